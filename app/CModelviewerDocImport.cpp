// The document's import road: a foreign model file read into a new document, turned and set up
// like the current one, unfolded onto the current pattern and installed in its place. Nothing
// here touches a window directly: the windows are reached through DocumentShell and UiServices.

#include <functional>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/CModelviewerDoc.h"
#include "app/DocumentShell.h"
#include "core/CMyFilePath.h"
#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/unfold/CUnfolder.h"
#include "importers/ImportReplacement.h"
#include "importers/ReadModelFile.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "views/DisplayState.h"
#include "views/UpdateHints.h"

namespace {
constexpr unsigned kMsgReadFailed = 113;     // "モデルデータを読み込めませんでした"
constexpr unsigned kMsgAskReloadWatch = 321;  // "これ以降、この3Dファイルが変更されたら..."
constexpr unsigned kMsgShapesDiffer = 339;    // "形が大幅に異なるためモデルの置換ができませんでした。"

using VertexPair = std::pair<const PMvertex*, const PMvertex*>;

struct VertexPairHash {
  std::size_t operator()(const VertexPair& p) const {
    return std::hash<const void*>()(p.first) * 31u + std::hash<const void*>()(p.second);
  }
};

VertexPair EndsOf(const PMedge* e) {
  return e->v1 < e->v2 ? VertexPair(e->v1, e->v2) : VertexPair(e->v2, e->v1);
}

// Reversing faces rebuilds their edges, and the rebuilt edges come without mirror links. The
// vertices stay, so the links found by the clean-up are kept by their end points and put back
// on the rebuilt edges.
class MirrorLinks {
 public:
  MirrorLinks() = default;
  explicit MirrorLinks(const PMmodel& model) {
    for (const PMobject* o : model.objects)
      for (const PMedge* e : o->edges)
        if (e->linked) links_.emplace_back(EndsOf(e), EndsOf(e->linked));
  }

  void Restore(PMmodel& model) const {
    if (links_.empty()) return;
    std::unordered_map<VertexPair, PMedge*, VertexPairHash> byEnds;
    for (PMobject* o : model.objects)
      for (PMedge* e : o->edges) byEnds.emplace(EndsOf(e), e);
    for (const auto& [ends, mirrorEnds] : links_) {
      auto edge = byEnds.find(ends);
      auto mirror = byEnds.find(mirrorEnds);
      if (edge != byEnds.end() && mirror != byEnds.end()) edge->second->linked = mirror->second;
    }
  }

 private:
  std::vector<std::pair<VertexPair, VertexPair>> links_;
};

// Unfolding onto a layout leaves each model's faces pointing at the other model's (the corner
// pairs stay with the unfolder); once one of the two documents is gone those would point at
// freed records.
void ClearMatchLinks(PMmodel* model) {
  if (!model) return;
  for (PMobject* o : model->objects)
    for (PMface* f : o->faces) f->matched = nullptr;
}

// A failure: `text` empty means it was already shown.
struct ImportFailure {
  std::wstring text;
};
}  // namespace

void CModelviewerDoc::ImportModelFile(const std::wstring& path, bool askReload) {
  PMdoc* current = g_pmdoc;
  std::unique_ptr<PMdoc> fresh;
  try {
    // Missing file, extension, loader, clean-up and the weld of the new model: everything
    // happens on the new document only.
    ModelReadResult read = ReadModelFile(path);
    if (!read.doc) throw ImportFailure{std::move(read.message)};
    fresh = std::move(read.doc);

    // The current model's orientation and flips, the current document's settings and paper.
    if (current) {
      // Only reversing the faces rebuilds the edges.
      const bool flips = current->model && current->model->facesFlipped;
      const MirrorLinks links = flips ? MirrorLinks(*fresh->model) : MirrorLinks();
      MatchCurrentDocument(*fresh, *current);
      if (flips) links.Restore(*fresh->model);
    }

    // The new model takes over the current pattern where its faces match. A document without
    // a pattern has nothing to keep: the model comes in as it is, to be unfolded later.
    if (current && current->sheet && current->model) {
      WaitCursor wait;
      // Whatever ends the unfolding, the current model keeps no link into the new one.
      struct CurrentLinks {
        PMmodel* model;
        ~CurrentLinks() { ClearMatchLinks(model); }
      } currentLinks{current->model};
      CUnfolder unfolder;
      const bool matched = unfolder.UnfoldReusingLayout(*fresh, *current);
      ClearMatchLinks(fresh->model);
      if (!matched) throw ImportFailure{LoadResString(kMsgShapesDiffer)};
    }
  } catch (const ImportFailure& failure) {
    if (!failure.text.empty()) ShowMessage(failure.text, MB_OK);
    return;  // the new document goes; the current one stays with everything as it was
  } catch (const std::wstring& message) {
    if (!message.empty()) ShowMessage(message, MB_OK);
    return;
  } catch (const std::bad_alloc&) {
    ShowMessage(kMsgReadFailed, MB_OK);
    return;
  }

  // The replacement.
  const bool animating = current && current->animRunning;
  fresh->sourceModelTime = CMyFilePath::GetModifiedTime(path);
  InstallDocument(fresh.release());
  PMdoc* installed = g_pmdoc;
  // The fold animation belonged to the document that is gone; the pattern view goes back to
  // its selection tool.
  if (animating) {
    g_patternTool = 1;
    if (shell_) shell_->StopAnimation();
  }
  modified_ = true;
  RefreshObjectList();
  Ui().Refresh(UiRefresh::MaterialList);
  RefreshPartsList(installed);
  if (shell_) shell_->RefreshStatusBar();
  UpdateAllViews(kHintNewDocument);
  // The state the next edit can be undone back to.
  if (installed->sheet)
    installed->PushLayoutUndo(0);
  else
    installed->PushModelUndo();

  // The watch of the model file.
  bool watch = true;
  if (askReload) watch = ShowMessage(kMsgAskReloadWatch, MB_YESNO | MB_ICONINFORMATION) == IDYES;
  if (watch && shell_) shell_->StartReloadTimer();
}
