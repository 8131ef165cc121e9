/*
 * Writes the pattern sheet to image files in three ways: one bitmap per printed page, the whole
 * pattern as one bitmap or a grid of tiles, and a texture bitmap that also rewrites the model's
 * texture coordinates and materials. Each export asks its questions first. It then renders windows
 * of the sheet through a PatternRenderer into bitmaps and saves them by file extension, stopping
 * at the first failure. TextureResetChange holds the texture change, so the change is taken back
 * unless the file is written. ConnectBitmapExportCommands wires the texture command to the frame
 * and looks up the document each time the command runs.
 */
#include "app/BitmapExportCommands.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/imagbmp.h>
#include <wx/imagjpeg.h>
#include <wx/imagpng.h>
#include <wx/imagtiff.h>

#include <cwchar>
#include <optional>
#include <utility>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CModelviewerDoc.h"
#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "app/OutputCommands.h"
#include "core/CMyFilePath.h"
#include "core/PMdoc.h"
#include "core/mesh/ModelEdits.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "output/BitmapSize.h"
#include "output/PageList.h"
#include "output/PatternBitmap.h"
#include "output/PatternBitmapFiles.h"
#include "output/PatternRenderer.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "platform/gdi/Bitmap.h"

namespace {

enum : unsigned {
  ID_EXPORT_BMP = 32824,
  ID_EXPORT_PAGE_BMPS = 32893,
  ID_EXPORT_TEXTURE_BMP = 32896,
  IDS_SIZE_REFUSED = 199,
  IDS_FILE = 299,
  IDS_TEXTURE_BMP_NOTE = 301,
  IDS_PAGE_FILES_NOTE = 303,
  IDS_SAVE_FAILED = 328,
  IDS_OVERWRITE = 343,
  IDS_TILED_FILES = 395,
};

// This is the largest pixel side the size questions allow, and the refusal message quotes it.
// Single-bitmap exports are split into tiles of at most kTileSide pixels per side.
constexpr int kFileBitmapMaximum = 50000;
constexpr int kTileSide = 5000;

// The resource text is a format that takes the given ints.
std::wstring Formatted(unsigned id, int a) {
  wchar_t buffer[512];
  std::swprintf(buffer, 512, LoadResString(id).c_str(), a);
  return buffer;
}

std::wstring Formatted(unsigned id, int a, int b) {
  wchar_t buffer[512];
  std::swprintf(buffer, 512, LoadResString(id).c_str(), a, b);
  return buffer;
}

void SayNotSaved(int status) { ShowMessage(Formatted(IDS_SAVE_FAILED, status)); }

// The image save dialog of `command` (its text is the title); empty when cancelled.
std::wstring ChooseImagePath(const PMdoc& doc, const BitmapExportHooks& hooks, unsigned command, bool overwritePrompt) {
  FileChooserRequest request;
  request.save = true;
  request.title = CommandTitle(command);
  request.overwritePrompt = overwritePrompt;
  request.addFilterExtension = true;
  request.filter = hooks.imageFilter ? hooks.imageFilter() : BuildImageSaveFilter();
  request.defaultExtension = L"bmp";
  request.defaultName = CMyFilePath::GetNameWithoutExtension(doc.path);
  return Ui().ChooseFile(request);
}

// Renders the window of the sheet at (left, top) mm into a new width x height bitmap and
// writes it; the failure's status otherwise.
int RenderAndSave(PatternRenderer& renderer, int width, int height, double s, double left, double top,
                  const std::wstring& path) {
  // A bitmap that cannot be created is reported as too large.
  std::optional<gdi::Bitmap> bitmap = gdi::Bitmap::Create(width, height);
  if (!bitmap) return kBitmapTooLarge;
  renderer.RenderToBitmap(*bitmap, s, left, top, true, true);
  return SaveBitmapByExtension(*bitmap, path) ? kBitmapFileOk : kBitmapWriteFailed;
}

// Every export needs the document, its sheet and its model.
bool HasSheet(const PMdoc* doc) { return doc && doc->sheet && doc->model; }

// The change the texture bitmap makes to the model, held so that it can be taken back until
// the file is written: texture coordinates and material index of every face, and the
// materials, which stay alive until Commit.
class TextureResetChange {
 public:
  explicit TextureResetChange(PMmodel& model) : model_(model) {}
  TextureResetChange(const TextureResetChange&) = delete;
  TextureResetChange& operator=(const TextureResetChange&) = delete;
  ~TextureResetChange() {
    if (applied_) Revert();
  }

  // Records each face's material and each corner's (u, v) in object, face, corner order. Revert
  // walks the same order, so no face or corner may be added or removed in between.
  void Apply() {
    for (PMobject* o : model_.objects)
      for (PMface* f : o->faces) {
        faceMaterials_.push_back(f->material);
        for (PMhalfedge* c : f->corners) uv_.emplace_back(c->u, c->v);
      }
    oldMaterials_.swap(model_.materials);
    // Set before the texture coordinates are rewritten, so the destructor also takes back a change
    // that stops part way.
    applied_ = true;
    // The model now holds only this new material; the old ones wait in oldMaterials_.
    model_.materials.push_back(new PMmaterial);
    SetTextureCoordsFromPattern(model_, false);
  }

  void Revert() {
    std::size_t face = 0, corner = 0;
    for (PMobject* o : model_.objects)
      for (PMface* f : o->faces) {
        f->material = faceMaterials_[face++];
        for (PMhalfedge* c : f->corners) {
          c->u = uv_[corner].first;
          c->v = uv_[corner].second;
          ++corner;
        }
      }
    // Deletes the materials made since Apply, then puts the kept ones back.
    for (PMmaterial* m : model_.materials) delete m;
    model_.materials.swap(oldMaterials_);
    oldMaterials_.clear();
    applied_ = false;
  }

  // Keeps the change: the old materials are deleted.
  void Commit() {
    for (PMmaterial* m : oldMaterials_) {
      // A highlight left on a deleted material would dangle.
      if (model_.highlightedMaterial == m) model_.highlightedMaterial = nullptr;
      delete m;
    }
    oldMaterials_.clear();
    applied_ = false;
  }

 private:
  PMmodel& model_;
  std::vector<int> faceMaterials_;
  std::vector<std::pair<double, double>> uv_;
  std::vector<PMmaterial*> oldMaterials_;
  bool applied_ = false;
};

}  // namespace

void RegisterImageSaveHandlers() {
  // In the order the save dialog lists them; the toolkit's start-up usually adds BMP itself.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP)) wxImage::AddHandler(new wxBMPHandler);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_TIFF)) wxImage::AddHandler(new wxTIFFHandler);
}

std::wstring BuildImageSaveFilter() {
  // The formats the image saver writes, by the handler type that stands for them.
  struct Format {
    wxBitmapType type;
    const wchar_t* description;
  };
  static constexpr Format kFormats[] = {
      {wxBITMAP_TYPE_BMP, L"BMP"}, {wxBITMAP_TYPE_PNG, L"PNG"}, {wxBITMAP_TYPE_JPEG, L"JPEG"},
      {wxBITMAP_TYPE_TIFF, L"TIFF"}};
  std::vector<std::wstring> descriptions;
  for (wxList::compatibility_iterator node = wxImage::GetHandlers().GetFirst(); node; node = node->GetNext()) {
    const auto* handler = static_cast<const wxImageHandler*>(node->GetData());
    // Handlers of any other type are left out of the filter.
    for (const Format& f : kFormats)
      if (handler->GetType() == f.type) descriptions.push_back(f.description);
  }
  return BuildImageSaveFilter(descriptions, LoadResString(IDS_FILE));
}

bool AskPageBitmapSize(PMdoc& doc, int& width, int& height, int maximum, const AskBitmapSizeHook& ask) {
  // The printable page in mm, with each margin taken off on both sides.
  const double pw = doc.paper.GetWidth() - 2.0 * doc.paper.marginSide;
  const double ph = doc.paper.GetHeight() - 2.0 * doc.paper.marginTop;
  return AskBitmapSizeOf(pw, ph, width, height, maximum, 0, 0, ask);
}

void ExportPageBMPs(PMdoc* doc, const BitmapExportHooks& hooks) {
  if (!HasSheet(doc)) return;
  int w = 0, h = 0;
  if (!AskPageBitmapSize(*doc, w, h, kFileBitmapMaximum, hooks.askSize)) return;
  if (ShowMessage(IDS_PAGE_FILES_NOTE, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return;
  const std::wstring chosen = ChooseImagePath(*doc, hooks, ID_EXPORT_PAGE_BMPS, false);
  if (chosen.empty()) return;
  // Only the first page's file is checked before replacing.
  if (CMyFilePath::FileExists(BitmapExportPath(chosen, PageBitmapSuffix(1))) &&
      ShowMessage(IDS_OVERWRITE, MB_YESNO) != IDYES)
    return;
  WaitCursor wait;
  // Built before g_printPageCount and GetPrintPagePosition are read below.
  BuildPrintPageList(doc);
  const double pw = doc->paper.GetWidth() - 2.0 * doc->paper.marginSide;
  const double ph = doc->paper.GetHeight() - 2.0 * doc->paper.marginTop;
  // Pixels per mm; page n's window starts at its column and row times the page size. Example: 190
  // mm pages at 1900 pixels give s = 10, and the page in column 1 starts at x = 190 mm.
  const double s = w / pw;
  PatternRenderer renderer(doc);
  for (int n = 1; n <= g_printPageCount; ++n) {
    const PrintPageCell cell = GetPrintPagePosition(n);
    const int status =
        RenderAndSave(renderer, w, h, s, cell.column * pw, cell.row * ph, BitmapExportPath(chosen, PageBitmapSuffix(n)));
    if (status != kBitmapFileOk) {
      SayNotSaved(status);
      break;
    }
  }
  renderer.Clear();
}

void ExportSingleBMP(PMdoc* doc, int bx, int by, const BitmapExportHooks& hooks) {
  if (!HasSheet(doc)) return;
  int w = 0, h = 0;
  if (!AskBitmapSize(*doc, w, h, kFileBitmapMaximum, 0, 0, hooks.askSize)) return;
  // The borders are kept inside the chosen size: a bitmap too small to hold them has no room
  // for the pattern.
  if (w <= 2 * bx || h <= 2 * by) {
    ShowMessage(Formatted(IDS_SIZE_REFUSED, kFileBitmapMaximum));
    return;
  }
  const std::wstring chosen = ChooseImagePath(*doc, hooks, ID_EXPORT_BMP, true);
  if (chosen.empty()) return;
  const std::optional<SheetBox> box = PatternBitmapBox(*doc);
  if (!box) return;
  WaitCursor wait;
  // The pattern's width fills the bitmap less both borders.
  const double s = (w - 2.0 * bx) / box->width;
  const std::vector<BitmapTile> tiles = PlanBitmapTiles(w, h, kTileSide);
  if (tiles.empty()) return;
  if (tiles.size() > 1) {
    const BitmapTile& last = tiles.back();
    // Tells the user the last tile's column and row, plus one, before any file is written.
    ShowMessage(Formatted(IDS_TILED_FILES, last.column + 1, last.row + 1), MB_OK | MB_ICONINFORMATION);
  }
  PatternRenderer renderer(doc);
  for (const BitmapTile& t : tiles) {
    // Tile offsets are turned from pixels into mm, and the border shifts the window left and up.
    // Example: w 1010, bx 5 and a box 100 mm wide give s 10, so the tile at x 5000 starts at
    // box->x - 0.5 + 500 mm.
    const double left = box->x - bx / s + t.x / s;
    const double top = box->y - by / s + t.y / s;
    // A single tile keeps the chosen name; several tiles each get a column-row suffix.
    const std::wstring path = tiles.size() == 1 ? chosen : BitmapExportPath(chosen, TileBitmapSuffix(t.column, t.row));
    const int status = RenderAndSave(renderer, t.width, t.height, s, left, top, path);
    if (status != kBitmapFileOk) {
      SayNotSaved(status);
      break;
    }
  }
  renderer.Clear();
}

void ExportPatternBitmaps(PMdoc* doc, int kind, const BitmapExportHooks& hooks) {
  if (!HasSheet(doc)) return;
  if (kind == 0)
    ExportSingleBMP(doc, 5, 5, hooks);
  else if (kind == 1)
    ExportPageBMPs(doc, hooks);
}

void OnExportTextureBmp(PMdoc* doc, const BitmapExportHooks& hooks) {
  if (!HasSheet(doc)) return;
  // Every question first: until the file is written the document is not touched.
  if (ShowMessage(IDS_TEXTURE_BMP_NOTE, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return;
  // No borders, so the bitmap covers exactly the box the texture coordinates are measured in.
  constexpr int bx = 0, by = 0;
  int w = 0, h = 0;
  if (!AskBitmapSize(*doc, w, h, kFileBitmapMaximum, bx, by, hooks.askSize)) return;
  const std::wstring path = ChooseImagePath(*doc, hooks, ID_EXPORT_TEXTURE_BMP, true);
  if (path.empty()) return;
  // The box of the bitmap is the one the texture coordinates are measured in.
  const std::optional<SheetBox> box = PatternBitmapBox(*doc);
  if (!box) return;
  if (hooks.hideTextureSettings) hooks.hideTextureSettings();

  int status = kBitmapFileOk;
  {
    // The scope ends the wait cursor and, on failure, reverts the change before the message is
    // shown.
    WaitCursor wait;
    TextureResetChange change(*doc->model);
    change.Apply();
    std::optional<gdi::Bitmap> bitmap = RenderPatternBitmap(*doc, *box, w, h, bx, by);
    if (!bitmap)
      status = kBitmapTooLarge;
    else if (!SaveBitmapByExtension(*bitmap, path))
      status = kBitmapWriteFailed;
    if (status == kBitmapFileOk) change.Commit();
    // Otherwise the change is taken back here.
  }
  if (status != kBitmapFileOk) {
    SayNotSaved(status);
    return;
  }
  // The earlier undo states come from before the texture change, so both lists are cleared and the
  // layout list starts again from here.
  doc->ClearLayoutUndo();
  doc->ClearModelUndo();
  doc->PushLayoutUndo(0);
  Ui().Refresh(UiRefresh::MaterialList);
  if (hooks.setModified) hooks.setModified();
  if (hooks.updateAllViews) hooks.updateAllViews(0);
}

void ConnectBitmapExportCommands(CommandTarget& frame, BitmapExportHooks hooks) {
  // The hook is copied in and called at each command; without it, g_pmdoc is read when the command
  // runs, not when it is connected.
  auto document = [get = hooks.document]() -> PMdoc* { return get ? get() : g_pmdoc; };
  frame.Connect(ID_EXPORT_TEXTURE_BMP, [document, hooks] { OnExportTextureBmp(document(), hooks); });
  // The whole-pattern and per-page bitmap commands (32824, 32893) have empty handlers in this
  // edition (connected with the output commands); ExportPatternBitmaps is reached from code.
}

BitmapExportHooks FrameBitmapExportHooks(CMainFrame& frame, CModelviewerDoc& doc) {
  BitmapExportHooks hooks;
  // The frame and document are captured by reference and must outlive the hooks.
  hooks.updateAllViews = [&doc](int hint) { doc.UpdateAllViews(hint); };
  hooks.setModified = [&doc] { doc.SetModifiedFlag(true); };
  hooks.hideTextureSettings = [&frame] { HideTextureSettingsOf(frame); };
  return hooks;
}
