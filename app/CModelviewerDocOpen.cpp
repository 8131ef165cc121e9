// The document's roads: opening a document file as the current document, adding a second one
// to it, starting the companion viewer, and the document's own commands. Nothing here touches
// a window directly: the windows are reached through DocumentShell and UiServices.

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <memory>
#include <optional>
#include <unordered_set>

#include "app/CModelviewerDoc.h"
#include "app/DocumentShell.h"
#include "app/OpenProgress.h"
#include "app/SizeSetModel.h"
#include "core/CMyFilePath.h"
#include "core/ColorTable.h"
#include "core/PMdoc.h"
#include "core/PostLoad.h"
#include "core/Selection.h"
#include "core/Settings.h"
#include "core/mesh/EdgeWelding.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/ExplodedView.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/MirrorPairing.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "core/pattern/WholeTransforms.h"
#include "docformat/OpenTvdFile.h"
#include "platform/FileNames.h"
#include "platform/HeapTuning.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "views/DisplayState.h"
#include "views/UpdateHints.h"

namespace {
constexpr unsigned kMsgReadFailed = 113;    // "モデルデータを読み込めませんでした"
constexpr unsigned kMsgOpenFilter = 118;    // "タベルンデザイナー ファイル (*.tvd)|*.tvd||"
constexpr unsigned kMsgBadExtension = 189;  // "指定された拡張子のファイルは読み込めません"
constexpr unsigned kMsgNoFile = 195;        // "ファイルが存在しません"
constexpr unsigned kMsgViewerFailed = 208;
constexpr unsigned kMsgPatternStates = 212;
constexpr unsigned kMsgViewerTitle = 219;
constexpr unsigned kMsgViewerFilter = 220;
constexpr unsigned kMsgUntitled = 237;      // "無題"
constexpr unsigned kMsgNoPattern = 247;     // "展開図情報が含まれていません"
constexpr unsigned kMsgOnlyCurrentFlipped = 389;
constexpr unsigned kMsgOnlyAddedFlipped = 390;
constexpr int kProposalSteps = 64;          // 10^64 covers every extent a double can hold sensibly

std::wstring Lower(std::wstring s) {
  std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return s;
}

bool HasTvdExtension(const std::wstring& path) { return Lower(CMyFilePath::GetExtension(path)) == L".tvd"; }

// The file's name without its folder, as the progress of its open shows it: in the display form
// the title and the recent files show it in (a name that is not UTF-8 is read, not escaped).
std::wstring ShownFileName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L'/');
  return FileNameForDisplay(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

// A new document with an empty model whose default material takes display colour 0.
std::unique_ptr<PMdoc> NewDocument(const std::wstring& path) {
  auto doc = std::make_unique<PMdoc>();
  doc->model = new PMmodel(doc.get());
  doc->path = path;
  const COLORREF c = g_colorTable[kColorNoMaterialFace];
  doc->model->defaultMaterial.SetColor(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f);
  return doc;
}

// The faces and corners of every object, to tell afterwards which ones a clean-up removed.
struct MeshRecords {
  std::unordered_set<const PMface*> faces;
  std::unordered_set<const PMhalfedge*> corners;
  explicit MeshRecords(const PMmodel& model) {
    for (const PMobject* o : model.objects)
      for (const PMface* f : o->faces) {
        faces.insert(f);
        for (const PMhalfedge* h : f->corners) corners.insert(h);
      }
  }
};

// True when every face and corner the pattern names is still in the model. The clean-up of a
// text document may remove degenerate faces and corners; a pattern built on them cannot be kept.
bool PatternStillValid(const PMdoc& doc) {
  if (!doc.sheet) return true;
  const MeshRecords now(*doc.model);
  for (const TKpart* p : doc.sheet->parts) {
    for (const PMface* f : p->faces)
      if (!now.faces.count(f)) return false;
    for (const TKedge* e : p->edges)
      if ((e->halfedgeA && !now.corners.count(e->halfedgeA)) || (e->halfedgeB && !now.corners.count(e->halfedgeB)))
        return false;
  }
  return true;
}

// A failure: `message` 0 means it was already shown.
struct OpenFailure {
  unsigned message;
};
}  // namespace

double ProposeAssembledScale(double ex, double ey, double ez) {
  const double m = std::max(ex, std::max(ey, ez));
  if (!(m > 0.0) || !std::isfinite(m)) return 1.0;
  double c = 1.0;
  for (int i = 0; i < kProposalSteps; ++i) {
    if (m * c > 1000.0)
      c *= 0.1;
    else if (m * c < 10.0)
      c *= 10.0;
    else
      break;
  }
  return c;
}

void CModelviewerDoc::ConnectCommands() {
  commands_.Connect(ID_FILE_OPEN, [this] { OnFileOpen(); });
  commands_.Connect(32771, [this] { OnShowEdges(); });
  commands_.Connect(32772, [this] { OnShowFaces(); });
}

void CModelviewerDoc::OnShowEdges() {
  g_showEdges = !g_showEdges;
  UpdateAllViews(kHintRedraw);
}

void CModelviewerDoc::OnShowFaces() {
  g_showFaces = !g_showFaces;
  UpdateAllViews(kHintRedraw);
}

void CModelviewerDoc::OnFileOpen() {
  if (g_pmdoc && g_pmdoc->animRunning && shell_) shell_->StopAnimation();
  FileChooserRequest request;
  request.title = CommandTitle(ID_FILE_OPEN);
  request.filter = LoadResString(kMsgOpenFilter);
  if (!sLastDataOpenedDir.empty() && CMyFilePath::FileExists(sLastDataOpenedDir)) request.initialFolder = sLastDataOpenedDir;
  const std::wstring path = Ui().ChooseFile(request);
  if (!path.empty()) OpenFile(path);
}

void CModelviewerDoc::OpenFile(std::wstring path) {
  // 1. A missing file changes nothing.
  if (!CMyFilePath::FileExists(path)) {
    // A name longer than the system takes is not missing: it cannot be used at all.
    if (IsFileNameTooLong(path))
      ShowMessage(UnusableFileNameMessage(FileNameForDisplay(path)), MB_OK);
    else
      ShowMessage(kMsgNoFile, MB_OK);
    return;
  }
  // What one step of the open frees, the next one takes: the heap keeps it until the views have
  // drawn the new document.
  std::optional<HeapTopKept> heapKept(std::in_place);
  // 2-3. The new document, owned here until it is installed.
  std::unique_ptr<PMdoc> doc = NewDocument(path);
  // From half a second on, the file's name and the stage in a progress window; its Cancel
  // stops the open until the new document is installed.
  OpenProgress progress(ShownFileName(path), openClock_);
  // A read sets the options the file stores; an open that stops after the read puts them back.
  const int faceDisplayMode = g_faceDisplayMode;
  const bool autoMergeFlaps = g_autoMergeFlaps;
  int kind = 0;
  auto abandon = [&](unsigned message) {
    progress.Close();
    g_faceDisplayMode = faceDisplayMode;
    g_autoMergeFlaps = autoMergeFlaps;
    if (message) ShowMessage(message, MB_OK);
  };
  try {
    // 4. The extension.
    if (!HasTvdExtension(path)) throw OpenFailure{kMsgBadExtension};
    // 5. The read; only regular files are read (a FIFO or a device gets result 1). The mirror
    // pairing is left to the steps after loading, which run it once the model's size is known.
    TvdReadOptions options;
    options.progress = [&progress](std::uint64_t done, std::uint64_t total) { return progress.Reading(done, total); };
    options.pairMirrorEdges = false;
    const int result = OpenTvdFile(path, doc.get(), false, kind, options);
    if (result == kTvdReadCancelled) throw OpenFailure{0};
    if (result == 3) throw OpenFailure{0};
    if (result != 0) throw OpenFailure{kMsgReadFailed};
    // 6. The steps after loading, by generation; the user may still cancel between them.
    auto step = [&progress] {
      if (!progress.Building()) throw OpenFailure{0};
    };
    switch (kind) {
      case kTvdKindBinaryV4:
        MakeNamesUnique(*doc);
        step();
        PairMirrorEdges(doc->model);
        step();
        break;
      case kTvdKindBinaryV3:
        MakeNamesUnique(*doc);
        if (doc->sheet) doc->sheet->UpdateBounds(true, doc->bDrawFlap);
        step();
        PairMirrorEdges(doc->model);
        step();
        break;
      default:
        // The text generation: the clean-up rebuilds the edges (the pattern is pointed at the
        // new ones); a pattern built on faces or corners it removed cannot be kept. The weld
        // comes before the sheet is classified, so the edges are classified once, as welded.
        CleanUpModel(*doc, true);
        if (!PatternStillValid(*doc)) throw OpenFailure{kMsgReadFailed};
        RepointPatternEdges(*doc);
        step();
        MakeNamesUnique(*doc);
        PairMirrorEdges(doc->model);
        step();
        JoinIsolatedEdges(doc->model, false);
        break;
    }
    // 10 and 15, the edge classes, merged flaps and exploded positions, are made here, on the
    // new document, before it is installed: a large document that runs out of memory on the
    // way is refused like one that cannot be read, and the current one stays. Nothing between
    // here and the install reads or changes them.
    if (doc->sheet) {
      ClassifyPatternEdges(doc->sheet, doc.get());
      // Only sub-version 6 stores the flap auto-merge option (step 8 below).
      if (kind == kTvdKindBinaryV4 && g_autoMergeFlaps) UpdateSheetFlapMerging(doc->sheet);
      UpdateExplodedView(doc->model);
    }
  } catch (const OpenFailure& failure) {
    abandon(failure.message);
    return;  // the new document goes; the current one stays with everything as it was
  } catch (const std::bad_alloc&) {
    // Out of memory while reading or preparing, on this thread or a worker: the same.
    abandon(kMsgReadFailed);
    return;
  }
  const bool binary = kind == kTvdKindBinaryV3 || kind == kTvdKindBinaryV4;
  doc->readFromDocument = binary;

  // 7. Informational: the document opens without a pattern.
  if (!doc->sheet) ShowMessage(kMsgNoPattern, MB_OK);
  // 8. Fonts the system cannot draw.
  if (binary && doc->sheet) ReplaceMissingFonts(doc->sheet);
  // Only sub-version 6 stores the flap auto-merge option; the older generations start without
  // it instead of keeping the previous document's.
  if (kind != kTvdKindBinaryV4) g_autoMergeFlaps = false;

  // 9. The document becomes current; the previous one goes. The heap it frees is the first
  // the views' new arrays take: it is given back only once they are made.
  InstallDocument(doc.release(), true);
  PMdoc* current = g_pmdoc;

  // 12. Title, last folder and recent files; a temporary document is "無題" and leaves both.
  const std::wstring name = CMyFilePath::GetNameWithoutExtension(path);
  if (Lower(name).ends_with(L".tmp")) {
    title_ = LoadResString(kMsgUntitled);
  } else {
    title_ = FileNameForDisplay(name);
    sLastDataOpenedDir = CMyFilePath::GetFolder(path);
    if (shell_) shell_->AddToRecentFileList(path);
  }
  path_ = path;
  if (shell_) shell_->SetTitle(title_);
  // 13.
  modified_ = false;
  // 14. The tools start afresh.
  g_modelTool = 0;
  current->animRunning = false;
  g_patternTool = 1;
  RefreshObjectList();
  Ui().Refresh(UiRefresh::MaterialList);
  RefreshPartsList(current);
  if (shell_) {
    shell_->StopAnimation();
    shell_->ResetTools();
  }
  // 16. The guide lines cross in the middle of the printable area.
  const CPaper& paper = current->paper;
  g_guidePos = Point2((paper.GetWidth() - 2.0 * paper.marginSide) * 0.5, (paper.GetHeight() - 2.0 * paper.marginTop) * 0.5);
  // 17. Both views start on the new document, and draw it now, while the progress says so.
  UpdateAllViews(kHintNewDocument);
  progress.Drawing();
  if (shell_) shell_->PaintViews([&progress] { progress.Drawing(); });
  progress.Close();
  heapKept.reset();
  ReturnFreedMemory();
  // 19. The work information, when the document asks for it.
  if (current->showAuthorInfo && shell_) shell_->ShowWorkInfo(current->author, current->comment);
  // 20. A scale for a model that has none yet.
  if (!(current->patternScale > 0.0)) {
    double ex = 0, ey = 0, ez = 0;
    if (current->model) {
      current->model->UpdateBoundingBox();
      const Point3 e = current->model->bbMax - current->model->bbMin;
      ex = e.x;
      ey = e.y;
      ez = e.z;
    }
    const double proposed = ProposeAssembledScale(ex, ey, ez);
    double scale = proposed;
    if (shell_) {
      SizeSetModel dialog = SizeSetModel::ForDocument(*current, proposed);
      if (shell_->RunSizeSetDialog(dialog)) scale = dialog.ResultScaleMM();
    }
    current->patternScale = scale;
    UpdateAllViews(kHintRedraw);
  }
  // 21.
  if (shell_) shell_->RefreshStatusBar();
}

void CModelviewerDoc::AddTvdFile(const std::wstring& path) {
  PMdoc* current = g_pmdoc;
  if (!current || !current->model) return;
  std::unique_ptr<PMdoc> other = NewDocument(path);
  try {
    if (!HasTvdExtension(path)) throw OpenFailure{kMsgBadExtension};
    int kind = 0;
    const int result = OpenTvdFile(path, other.get(), true, kind);
    if (result == 3) throw OpenFailure{0};
    if (result != 0) throw OpenFailure{kMsgReadFailed};
    if ((current->sheet != nullptr) != (other->sheet != nullptr)) throw OpenFailure{kMsgPatternStates};
    if (current->sheet && other->sheet && current->sheet->flipped != other->sheet->flipped) {
      const unsigned question = current->sheet->flipped ? kMsgOnlyCurrentFlipped : kMsgOnlyAddedFlipped;
      if (ShowMessage(question, MB_YESNO | MB_ICONWARNING) != IDYES) throw OpenFailure{0};
    }
  } catch (const OpenFailure& failure) {
    if (failure.message) ShowMessage(failure.message, MB_OK);
    return;
  }
  if (other->sheet) ReplaceMissingFonts(other->sheet);
  AppendDocument(*current, *other);
  // Everything that moved belongs to the current document now; the emptied shell goes.
  other.reset();
  if (current->sheet) UpdateExplodedView(current->model);
  current->model->UpdateBoundingBox();
  current->model->ComputeCornerShades();
  RefreshObjectList();
  Ui().Refresh(UiRefresh::MaterialList);
  RefreshPartsList(current);
  if (shell_) shell_->RefreshStatusBar();
  if (current->sheet) {
    current->sheet->UpdateBounds(true, current->bDrawFlap);
    ClassifyPatternEdges(current->sheet, current);
    if (g_autoMergeFlaps) UpdateSheetFlapMerging(current->sheet);
  }
  UpdateAllViews(kHintNewDocument);
  modified_ = true;
  current->ClearLayoutUndo();
  current->ClearModelUndo();
  current->PushLayoutUndo(0);
}

bool CModelviewerDoc::LaunchViewer(const std::wstring& path) {
  if (shell_ && !sViewerPath.empty() && shell_->StartProgram(sViewerPath, path)) return true;
  ShowMessage(kMsgViewerFailed, MB_OK);
  FileChooserRequest request;
  request.title = LoadResString(kMsgViewerTitle);
  request.filter = LoadResString(kMsgViewerFilter);
  request.initialFolder = CMyFilePath::GetModuleFolder();
  const std::wstring chosen = Ui().ChooseFile(request);
  if (chosen.empty()) return false;
  sViewerPath = chosen;
  if (shell_ && shell_->StartProgram(sViewerPath, path)) return true;
  ShowMessage(kMsgViewerFailed, MB_OK);
  return false;
}
