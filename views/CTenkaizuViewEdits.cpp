// The 2D view's element commands that need the window: picture placement from a file.
#include <wx/filedlg.h>

#include "core/FontNames.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/pattern/TKelement.h"
#include "platform/DialogNumber.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "views/CTenkaizuView.h"
#include "views/DisplayState.h"
#include "views/PatternElementEdits.h"

namespace {

// The filter of string 114 without its trailing "||" (wx ends the list itself).
wxString PictureFilter() {
  wxString filter(LoadResString(114));
  while (filter.EndsWith(wxT("|"))) filter.RemoveLast();
  return filter;
}

CTenkaizuView::TextDialog& TextDialogHook() {
  static CTenkaizuView::TextDialog dialog;
  return dialog;
}

// The style new texts take: the last confirmed text's, the fallback face at 10 points first.
TKstring& TextStyleTemplate() {
  static TKstring* style = [] {
    auto* s = new TKstring();  // lives as long as the program
    s->font = LoadResString(158);
    s->size = 10;
    s->lineGap = 2;
    s->color = 0;
    return s;
  }();
  return *style;
}

}  // namespace

void CTenkaizuView::SetTextDialog(TextDialog dialog) { TextDialogHook() = std::move(dialog); }

void CTenkaizuView::EditText(TKstring* text, int x, int y) {
  PMdoc* doc = core_.Doc();
  if (!doc || !doc->sheet || !TextDialogHook()) return;
  const bool inch = iLengthUnitID == 1;
  TextInputFields fields;
  std::wstring title;
  TKstring& style = TextStyleTemplate();
  if (text) {
    fields.text = JoinDialogText(text->lines);
    fields.fontName = text->font;
    fields.sizeText = FormatDialogInt(text->size);
    fields.lineSpacingText = FormatDialogInt(LineGapForDialog(text->lineGap, inch, true));
    fields.color = static_cast<COLORREF>(text->color);
    title = LoadResString(154);
  } else {
    if (bLoadLastTextInfo) {
      // The last text of the previous run, once per run.
      style.font = sLastTextFontName.empty() ? style.font : sLastTextFontName;
      style.size = iLastTextFontSize;
      style.lineGap = iLastTextLineSpaceMM;
      style.color = static_cast<int>(sLastTextFontColor);
      bLoadLastTextInfo = false;
    }
    fields.fontName = style.font;
    fields.sizeText = FormatDialogInt(style.size);
    fields.lineSpacingText = FormatDialogInt(LineGapForDialog(style.lineGap, inch, false));
    fields.color = static_cast<COLORREF>(style.color);
    title = LoadResString(152);
  }
  if (!TextDialogHook()(title, inch, fields)) return;
  const Point2 at = core_.viewport.ScreenToPattern(x, y);
  TKstring* made = nullptr;
  // A new text snaps where it is placed, before its undo entry records it.
  auto snap = [this](TKstring* t) {
    if (bSnapToGrid || g_showGuides) core_.SnapText(t, false);
  };
  const TextEditResult result = ApplyTextDialog(
      *doc, text, fields, inch, at.x, at.y, snap, [this] { if (setModified_) setModified_(); }, &made);
  if (result == TextEditResult::kNone) return;
  if (result == TextEditResult::kDeleted) {
    core_.ClearSelectionState(true);
  } else {
    TKstring* edited = text ? text : made;
    style.CopyStyle(*edited);
    sLastTextFontColor = static_cast<COLORREF>(edited->color);
    sLastTextFontName = edited->font;
    iLastTextFontSize = edited->size;
    iLastTextLineSpaceMM = edited->lineGap;
    g_lastTextUsed = true;
  }
  core_.UpdatePageGrid(false);
  Refresh(false);
}

void CTenkaizuView::PasteImageFromFile() {
  core_.ClearSelectionState(true);
  PMdoc* doc = core_.Doc();
  if (!doc || !doc->sheet) return;
  // The command's status text is the dialog's title ("ファイルから画像を貼り付ける").
  const std::wstring command = LoadResString(32880);
  wxFileDialog ask(this, wxString(command.substr(0, command.find(L'\n'))), wxEmptyString, wxEmptyString, PictureFilter(),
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
