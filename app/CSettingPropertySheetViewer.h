#pragma once
// The settings sheet of the viewer: the general page over SettingsSheetValues (filled from the
// settings, written back on OK with their limits).

#include <functional>

#include "app/SettingsSheetLogic.h"

class wxPanel;
class wxWindow;

// The colour page both settings sheets show: one swatch per display colour, each choice stored
// in the colour table at once, and a button that returns them to their defaults. After every
// change `colourChanged` runs (the views redraw with the new colours).
wxPanel* CreateColourPage(wxWindow* book, std::function<void()> colourChanged = {});

// Runs the sheet; true on OK (the values then hold what the user left). `colourChanged` as for
// the colour page.
bool RunSettingsSheet(wxWindow* parent, SettingsSheetValues& values, std::function<void()> colourChanged = {});
