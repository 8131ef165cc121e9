#pragma once
// Where a window of the program opens over the window it belongs to, and which windows the
// window manager keeps above which: the print preview over its main window, the main window's
// modeless panels (fold animation, lists, settings) over both.

#include <wx/gdicmn.h>

class wxTopLevelWindow;
class wxWindow;

// A window of `size` centred on `owner` (both in screen pixels), then moved as little as it
// takes to lie in `area` (the work area of the owner's screen); larger than the area, it is
// shrunk to it.
wxRect CentredOver(const wxRect& owner, wxSize size, const wxRect& area);

// The window manager keeps `window` above `owner` (and above the windows `owner` is kept above):
// raising `owner` raises `window` with it.
void KeepAbove(wxTopLevelWindow& window, wxTopLevelWindow& owner);

// The window `window` is kept above now (null when none).
wxTopLevelWindow* KeptAbove(const wxTopLevelWindow& window);

// The modeless panels of `main` (its dialogs that are not run modally) are kept above `over`:
// the main window itself, or a window over it such as the print preview.
void KeepPanelsAbove(wxWindow& main, wxTopLevelWindow& over);

// Gives `window`, made but not shown yet, the window manager's frame size that `like` (a shown
// window with the same decorations) has, when the toolkit has not learnt it for this kind of
// window (the size an ordinary such window had, when `like` is maximised and has no borders).
// Call it before the window is sized. Without it the toolkit may hold back the window's
// showing until the window manager has answered, realize it at one pixel and show it before it
// has its size: the window manager then places it in the screen's corner and the toolkit warns
// about controls laid out too small.
void TakeFrameSizeOf(wxTopLevelWindow& window, const wxTopLevelWindow& like);
