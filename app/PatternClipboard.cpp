/*
 * Copies the document's pattern to the clipboard as a picture after asking its size in pixels.
 * CopyPatternToClipboard asks through AskBitmapSize, which proposes a size from the pattern's box
 * in millimetres and then runs either the test hook or CBmpSizeDialog over one BitmapSizeFields
 * object. The dialog passes each typed field into that object and rewrites the other fields from
 * it. After the question the pattern is rendered, copied from its cairo surface into an RGB
 * wxImage and handed to the clipboard, which is flushed so the picture outlives the program. A
 * failed render or hand-over shows one message.
 */
#include "app/PatternClipboard.h"

#include <algorithm>
#include <functional>
#include <memory>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <cairo.h>

#include "res/xrc/XrcResources.h"
#include "core/PMdoc.h"
#include "output/PatternBitmap.h"
#include "platform/UiServices.h"
#include "platform/gdi/Bitmap.h"

namespace {
enum : unsigned { IDS_CLIPBOARD_FAILED = 203, IDS_SIZE_REFUSED = 199 };
// The most characters typing puts in a size field.
constexpr std::size_t kTypedCharacters = 5;
}

CBmpSizeDialog::CBmpSizeDialog(wxWindow* parent, BitmapSizeFields& fields) : fields_(fields) {
  loaded_ = LoadDialogLayout(*this, parent, "CBmpSizeDialog");
}

void CBmpSizeDialog::Put(const char* name, const std::wstring& text) {
  auto* ctrl = XRCCTRL(*this, name, wxTextCtrl);
  if (!ctrl) return;
  ctrl->ChangeValue(wxString(text));
  // ChangeValue sends no text event, so writing a field here does not re-enter the handler. shown_
  // keeps the written text as the baseline for the typing limit.
  shown_[ctrl] = ctrl->GetValue();
}

void CBmpSizeDialog::WriteFields(const wxTextCtrl* typedIn) {
  // Only the other fields: the one typed in keeps its text and its caret.
  if (typedIn != XRCCTRL(*this, "1016", wxTextCtrl)) Put("1016", fields_.widthText);
  if (typedIn != XRCCTRL(*this, "1021", wxTextCtrl)) Put("1021", fields_.heightText);
  if (typedIn != XRCCTRL(*this, "1025", wxTextCtrl)) Put("1025", fields_.resolutionText);
}

bool CBmpSizeDialog::DoModal() {
  if (!loaded_) return false;
  auto* w = XRCCTRL(*this, "1016", wxTextCtrl);
  auto* h = XRCCTRL(*this, "1021", wxTextCtrl);
  auto* r = XRCCTRL(*this, "1025", wxTextCtrl);
  if (!w || !h || !r) return false;
  // All three fields are filled before the handlers are bound.
  WriteFields(nullptr);
  auto link = [this](wxTextCtrl* ctrl, std::function<void(BitmapSizeFields&, const std::wstring&)> on) {
    ctrl->Bind(wxEVT_TEXT, [this, ctrl, on](wxCommandEvent&) {
      // Typing stops at five characters. What the dialog writes (a height of six digits for a
      // wide picture) is shown whole: a length limit of the toolkit's would blank it.
      wxString& shown = shown_[ctrl];
      const wxString typed = ctrl->GetValue();
      // Only growth past five characters is refused. For example, with "12345" shown, typing a
      // sixth digit gives length 6, so "12345" is put back. A written "100000" can still be
      // shortened to "10000", because that is not longer than what is shown.
      if (typed.length() > kTypedCharacters && typed.length() > shown.length()) {
        // The caret moves back by the number of characters just added, so it returns to where the
        // insertion began. The next line clamps it to 0..last position.
        const long caret = ctrl->GetInsertionPoint() - static_cast<long>(typed.length() - shown.length());
        ctrl->ChangeValue(shown);
        ctrl->SetInsertionPoint(std::max(0L, std::min(caret, ctrl->GetLastPosition())));
        return;
      }
      shown = typed;
      // The fields object takes the new text first. WriteFields then shows what it derived from
      // that text in the other two fields.
      on(fields_, typed.ToStdWstring());
      WriteFields(ctrl);
    });
  };
  link(w, [](BitmapSizeFields& f, const std::wstring& t) { f.OnWidthText(t); });
  link(h, [](BitmapSizeFields& f, const std::wstring& t) { f.OnHeightText(t); });
  link(r, [](BitmapSizeFields& f, const std::wstring& t) { f.OnResolutionText(t); });
  // The OK button is bound here, so a non-empty CheckOk message keeps the dialog open instead of
  // closing it.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    const std::wstring message = fields_.CheckOk();
    if (!message.empty()) {
      ShowMessage(message);
      return;
    }
    EndModal(wxID_OK);
  }, wxID_OK);
  Fit();
  CentreOnParent();
  return ShowModal() == wxID_OK;
}

bool AskBitmapSize(PMdoc& doc, int& width, int& height, int maximum, int bx, int by, const AskBitmapSizeHook& ask) {
  const std::optional<SheetBox> box = PatternBitmapBox(doc);
  if (!box) return false;
  return AskBitmapSizeOf(box->width, box->height, width, height, maximum, bx, by, ask);
}

bool AskBitmapSizeOf(double widthMm, double heightMm, int& width, int& height, int maximum, int bx, int by,
                     const AskBitmapSizeHook& ask) {
  const std::optional<BitmapSizeProposal> proposal = ProposeBitmapSize(widthMm, heightMm, maximum, bx, by);
  if (!proposal) return false;
  BitmapSizeFields fields(*proposal, maximum, bx);
  bool ok = false;
  if (ask) {
    // The hook path must also pass CheckOk, as the dialog's OK does.
    ok = ask(fields) && fields.CheckOk().empty();
  } else {
    // The dialog has no parent when no application object exists.
    CBmpSizeDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, fields);
    ok = dialog.DoModal();
  }
  if (!ok) return false;
  width = fields.width;
  height = fields.height;
  return true;
}

wxImage ToImage(const gdi::Bitmap& bitmap) {
  // Pending drawing is flushed before the raw pixel memory is read.
  cairo_surface_flush(bitmap.Surface());
  const unsigned char* data = cairo_image_surface_get_data(bitmap.Surface());
  const int w = bitmap.Width(), h = bitmap.Height(), stride = bitmap.Stride();
  wxImage image(w, h, false);
  unsigned char* out = image.GetData();
  for (int y = 0; y < h; ++y) {
    // Rows start at multiples of the stride, which can be wider than 4 x width.
    const unsigned char* row = data + std::ptrdiff_t(y) * stride;
    for (int x = 0; x < w; ++x, out += 3) {
      // Each pixel takes four bytes. Bytes 2, 1 and 0 become red, green and blue, and byte 3 is
      // dropped.
      out[0] = row[4 * x + 2];
      out[1] = row[4 * x + 1];
      out[2] = row[4 * x + 0];
    }
  }
  return image;
}

void RegisterClipboardImageHandlers() {
  // The clipboard offers pictures to other programs as PNG.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
}

bool PutBitmapOnClipboard(const gdi::Bitmap& bitmap) {
  RegisterClipboardImageHandlers();
  wxClipboard* clipboard = wxTheClipboard;
  if (!clipboard || !clipboard->Open()) return false;
  // The clipboard takes ownership of the data object it is given.
  const bool ok = clipboard->SetData(new wxBitmapDataObject(wxBitmap(ToImage(bitmap))));
  // The picture stays on the clipboard after the program ends.
  if (ok) clipboard->Flush();
  clipboard->Close();
  return ok;
}

void CopyPatternToClipboard(PMdoc* doc, const AskBitmapSizeHook& ask) {
  if (!doc || !doc->sheet) return;
  int w = 0, h = 0;
  // The size is capped at 4096 pixels with borders of 5. Cancel ends here silently.
  if (!AskBitmapSize(*doc, w, h, 4096, 5, 5, ask)) return;
  const std::optional<SheetBox> box = PatternBitmapBox(*doc);
  if (!box) return;
  WaitCursor wait;
  const std::optional<gdi::Bitmap> bitmap = RenderPatternBitmap(*doc, *box, w, h, 5, 5);
  // A refused render and a refused clipboard give the same message.
  if (!bitmap || !PutBitmapOnClipboard(*bitmap)) ShowMessage(IDS_CLIPBOARD_FAILED);
}
