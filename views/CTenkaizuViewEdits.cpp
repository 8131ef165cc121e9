// The 2D view's element commands that need the window: picture placement from a file.
#include <wx/filedlg.h>

#include "core/PMdoc.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "views/CTenkaizuView.h"
#include "views/PatternElementEdits.h"

namespace {

// The filter of string 114 without its trailing "||" (wx ends the list itself).
wxString PictureFilter() {
  wxString filter(LoadResString(114));
  while (filter.EndsWith(wxT("|"))) filter.RemoveLast();
  return filter;
}

}  // namespace

void CTenkaizuView::PasteImageFromFile() {
  core_.ClearSelectionState(true);
  PMdoc* doc = core_.Doc();
  if (!doc || !doc->sheet) return;
  wxFileDialog ask(this, wxEmptyString, wxEmptyString, wxEmptyString, PictureFilter(),
                   wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (ask.ShowModal() != wxID_OK) return;
  const wxSize client = GetClientSize();
  const Point2 a = core_.viewport.ScreenToPattern(0, 0);
  const Point2 b = core_.viewport.ScreenToPattern(client.x, client.y);
  const PicturePlacement result =
      PlacePictureFromFile(*doc, ask.GetPath().ToStdWstring(), (a.x + b.x) / 2, (a.y + b.y) / 2,
                           [this] { if (setModified_) setModified_(); });
  if (result == PicturePlacement::kNotAnImage) {
    ShowMessage(L"画像として読み込めないファイルです。\n" + ask.GetPath().ToStdWstring(), MB_OK | MB_ICONWARNING);
    return;
  }
  if (result != PicturePlacement::kPlaced) return;
  RebuildImageTextures();
  core_.UpdatePageGrid(false);
  Refresh(false);
}
