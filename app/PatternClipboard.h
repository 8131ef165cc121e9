#pragma once
// The pattern as a picture on the clipboard: the size dialog, the render and the hand-over.

#include <functional>
#include <map>

#include <wx/dialog.h>

#include "output/BitmapSize.h"

class PMdoc;
class wxTextCtrl;
class wxImage;
namespace gdi {
class Bitmap;
}

// The size dialog over BitmapSizeFields; Refuses OK with the fields' message.
class CBmpSizeDialog : public wxDialog {
 public:
  CBmpSizeDialog(wxWindow* parent, BitmapSizeFields& fields);
  // True on OK; the fields then hold the accepted width and height.
  bool DoModal();

 private:
  // Writes the fields' texts into the fields but `typedIn`.
  void WriteFields(const wxTextCtrl* typedIn);
  void Put(const char* name, const std::wstring& text);
  BitmapSizeFields& fields_;
  bool loaded_ = false;
  std::map<const wxTextCtrl*, wxString> shown_;  // each field's text as last accepted
};

// The whole pattern's size question: true with the accepted size, false on Cancel or without
// a pattern. `ask` replaces the dialog (tests); null shows it.
using AskBitmapSizeHook = std::function<bool(BitmapSizeFields&)>;
bool AskBitmapSize(PMdoc& doc, int& width, int& height, int maximum, int bx, int by, const AskBitmapSizeHook& ask);
// The same question for an area of widthMm x heightMm millimetres.
bool AskBitmapSizeOf(double widthMm, double heightMm, int& width, int& height, int maximum, int bx, int by,
                     const AskBitmapSizeHook& ask);

// The bitmap as a wxImage (RGB).
wxImage ToImage(const gdi::Bitmap& bitmap);
// The image handler the clipboard needs for pictures (PNG); done once at start-up.
void RegisterClipboardImageHandlers();
// Puts the bitmap on the clipboard and flushes it so that it stays after the program ends.
// False when the clipboard could not be opened or refused the data.
bool PutBitmapOnClipboard(const gdi::Bitmap& bitmap);

// The clipboard copy: size question (4096 pixels, borders 5), render, clipboard; failures are
// said (the drawing layer refusing the size, string 203 for the clipboard).
void CopyPatternToClipboard(PMdoc* doc, const AskBitmapSizeHook& ask = {});
