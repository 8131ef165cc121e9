// The document's import road without windows: a model file imported into the empty start-up
// document, an edited copy imported onto the current pattern, every failure leaving the current
// document, its selection and undo lists as they were, the question about watching the file,
// the undo entry, mirror links of a model flipped like the current one, and model files
// reaching the import through the open road.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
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
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "platform/StringTable.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/MeshChecker.h"
#include "support/PatternChecker.h"
#include "support/UiRecorder.h"
#include "views/DisplayState.h"
#include "views/UpdateHints.h"

namespace {

using Triangle = std::array<float, 9>;

// Binary STL: 80-byte header, the count, 50 bytes per triangle (normal left 0).
std::string StlBytes(const std::vector<Triangle>& triangles, std::int64_t count = -1) {
  std::string s(80, ' ');
  auto put32 = [&s](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  put32(static_cast<std::uint32_t>(count < 0 ? static_cast<std::int64_t>(triangles.size()) : count));
  for (const Triangle& t : triangles) {
    s.append(12, '\0');
    for (float f : t) {
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      put32(bits);
    }
    s.append(2, '\0');
  }
  return s;
}

// The two triangles of a square a-b-c-d (counter-clockwise seen from outside).
void Quad(std::vector<Triangle>& out, const std::array<float, 3>& a, const std::array<float, 3>& b,
          const std::array<float, 3>& c, const std::array<float, 3>& d) {
  out.push_back({a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
  out.push_back({a[0], a[1], a[2], c[0], c[1], c[2], d[0], d[1], d[2]});
}

// A closed cube of side 2 as twelve outward triangles. With `peaked` its top is a pyramid of
// four triangles instead of the flat square: the other ten triangles are unchanged.
std::vector<Triangle> Cube(bool peaked = false) {
  std::vector<Triangle> t;
  Quad(t, {0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0});  // bottom
  Quad(t, {0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2});  // front
  Quad(t, {2, 0, 0}, {2, 2, 0}, {2, 2, 2}, {2, 0, 2});  // right
  Quad(t, {2, 2, 0}, {0, 2, 0}, {0, 2, 2}, {2, 2, 2});  // back
  Quad(t, {0, 2, 0}, {0, 0, 0}, {0, 0, 2}, {0, 2, 2});  // left
  if (!peaked) {
    Quad(t, {0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2});  // top
  } else {
    const float apex[3] = {1, 1, 3};
    const std::array<std::array<float, 3>, 4> ring = {{{0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2}}};
    for (int i = 0; i < 4; ++i) {
      const auto& a = ring[i];
      const auto& b = ring[(i + 1) % 4];
      t.push_back({a[0], a[1], a[2], b[0], b[1], b[2], apex[0], apex[1], apex[2]});
    }
  }
  return t;
}

// A tetrahedron far away from the cube: no face of it matches.
std::vector<Triangle> FarTetrahedron() {
  const float o = 50;
  return {{o, o, o, o + 1, o, o, o, o + 1, o},
          {o, o, o, o, o, o + 1, o + 1, o, o},
          {o, o, o, o, o + 1, o, o, o, o + 1},
          {o + 1, o, o, o, o, o + 1, o, o + 1, o}};
}

struct RecordingShell : DocumentShell {
  int timerStarts = 0, animationStops = 0, statusRefreshes = 0;
  void StartReloadTimer() override { ++timerStarts; }
  void StopAnimation() override { ++animationStops; }
  void RefreshStatusBar() override { ++statusRefreshes; }
};

// A hub with a recording shell and the empty start-up document, as the program has after start.
struct Road {
  ScopedUiRecorder ui;
  RecordingShell shell;
  TempFolder folder{"import_road"};
  std::vector<int> hints;
  std::unique_ptr<CModelviewerDoc> hub;

  Road() {
    g_pmdoc = new PMdoc;
    hub = std::make_unique<CModelviewerDoc>();
    hub->SetShell(&shell);
    hub->AddHintListener([this](int h) { hints.push_back(h); });
  }
  ~Road() { hub.reset(); }  // deletes the installed document

  std::wstring Write(const std::string& name, const std::string& bytes) {
    const auto p = folder.path() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return Utf8ToWide(p.string());
  }

  // The cube imported into the empty document and unfolded, as a design to replace the model of.
  void CubeDesign() {
    hub->ImportModelFile(Write("design.stl", StlBytes(Cube())), false);
    ASSERT_NE(g_pmdoc->model, nullptr);
    g_pmdoc->patternScale = 10.0;
    ASSERT_TRUE(UnfoldDocument(*g_pmdoc));
    ASSERT_NE(g_pmdoc->sheet, nullptr);
    g_pmdoc->path = L"/designs/cube.tvd";
    hub->SetModifiedFlag(false);
    ui->Clear();
    hints.clear();
    shell = RecordingShell();
  }

  // Answers the question about watching the file; the count of welded edges comes before it.
  void AnswerWatch(int answer) {
    ui->QueueResult(IDOK);
    ui->QueueResult(answer);
  }
  // The answer the question about watching the file got (0: not asked).
  int WatchAnswer() {
    for (const auto& m : ui->messages())
      if (m.text == LoadResString(321)) return m.result;
    return 0;
  }

  bool Shown(unsigned id) {
    for (const std::wstring& t : ui->texts())
      if (t == LoadResString(id)) return true;
    return false;
  }

  // String `id` followed, on a line of its own, by a reason that names `why`.
  bool ShownWithReason(unsigned id, const std::wstring& why) {
    const std::wstring head = LoadResString(id) + L"\n";
    for (const std::wstring& t : ui->texts())
      if (t.rfind(head, 0) == 0 && t.find(why, head.size()) != std::wstring::npos) return true;
    return false;
  }
};

// Where each corner of every face lies on the sheet, keyed by the face's corner positions.
using Key = std::vector<double>;
Key FaceKey(const PMface* f) {
  Key k;
  for (const PMhalfedge* c : f->corners) k.insert(k.end(), {c->vertex->x, c->vertex->y, c->vertex->z});
  return k;
}
std::map<Key, std::vector<Point2>> SheetPlaces(const PMmodel& model) {
  std::map<Key, std::vector<Point2>> places;
  for (const PMobject* o : model.objects)
    for (const PMface* f : o->faces) {
      std::vector<Point2>& p = places[FaceKey(f)];
      for (const PMhalfedge* c : f->corners) p.push_back({c->pos2d.x + f->part->x, c->pos2d.y + f->part->y});
    }
  return places;
}

int OpenEdges(const PMmodel& model) {
  int n = 0;
  for (const PMobject* o : model.objects)
    for (const PMedge* e : o->edges)
      if (!e->halfB) ++n;
  return n;
}

TEST(ImportModelFile, IntoTheEmptyDocumentTheModelComesInWeldedWithoutPattern) {
  Road road;
  PMdoc* startup = g_pmdoc;
  const std::wstring path = road.Write("cube.stl", StlBytes(Cube()));
  road.hub->ImportModelFile(path, false);

  ASSERT_NE(g_pmdoc, startup);
  PMdoc& doc = *g_pmdoc;
  ASSERT_NE(doc.model, nullptr);
  EXPECT_EQ(doc.model->CountFaces(false), 12);
  // The triangles arrive with vertices of their own; the weld closes the cube.
  EXPECT_EQ(OpenEdges(*doc.model), 0);
  EXPECT_EQ(doc.model->objects[0]->vertices.size(), 8u);
  EXPECT_TRUE(tvtest::CheckModel(*doc.model));
  EXPECT_EQ(doc.sheet, nullptr);
  EXPECT_EQ(doc.importedModelPath, path);
  EXPECT_EQ(doc.sourceModelTime, CMyFilePath::GetModifiedTime(path));
  EXPECT_GT(doc.sourceModelTime, 0);
  // One undo entry of the model, the views told once, the document changed.
  EXPECT_EQ(doc.modelUndo.size(), 1u);
  EXPECT_TRUE(doc.layoutUndo.empty());
  EXPECT_EQ(road.hints, std::vector<int>{kHintNewDocument});
  EXPECT_TRUE(road.hub->modified());
  EXPECT_EQ(road.shell.statusRefreshes, 1);
  // Without the question the watch starts at once.
  EXPECT_FALSE(road.Shown(321));
  EXPECT_EQ(road.shell.timerStarts, 1);
  EXPECT_FALSE(road.Shown(113));
  EXPECT_FALSE(road.Shown(339));
}

TEST(ImportModelFile, EditedCopyKeepsThePlacesOfItsUnchangedFaces) {
  Road road;
  road.CubeDesign();
  PMdoc* before = g_pmdoc;
  TKsheet* oldSheet = before->sheet;
  const double oldScale = oldSheet->scale;
  const auto oldPlaces = SheetPlaces(*before->model);
  // A selected part of the document that goes: the install lets go of it.
  AddToSelection(before->selection, oldSheet->parts[0], false);

  road.AnswerWatch(IDYES);
  const std::wstring path = road.Write("cube-v2.STL", StlBytes(Cube(true)));
  road.hub->ImportModelFile(path, true);

  ASSERT_NE(g_pmdoc, before);
  EXPECT_FALSE(road.Shown(339));
  PMdoc& doc = *g_pmdoc;
  ASSERT_NE(doc.sheet, nullptr);
  EXPECT_TRUE(tvtest::CheckPattern(*doc.sheet));
  EXPECT_DOUBLE_EQ(doc.sheet->scale, oldScale);
  EXPECT_EQ(doc.model->CountFaces(false), 14);
  // The ten unchanged triangles lie exactly where they lay; the four new ones are laid out
  // below the old layout.
  int kept = 0, fresh = 0;
  double oldBottom = 0;
  for (const auto& [key, places] : oldPlaces)
    for (const Point2& p : places) oldBottom = std::max(oldBottom, p.y);
  for (const auto& [key, places] : SheetPlaces(*doc.model)) {
    auto old = oldPlaces.find(key);
    if (old != oldPlaces.end()) {
      ++kept;
      ASSERT_EQ(places.size(), old->second.size());
      for (std::size_t i = 0; i < places.size(); ++i) {
        EXPECT_NEAR(places[i].x, old->second[i].x, 1e-9);
        EXPECT_NEAR(places[i].y, old->second[i].y, 1e-9);
      }
    } else {
      ++fresh;
      for (const Point2& p : places) EXPECT_GE(p.y, oldBottom - 1e-9);
    }
  }
  EXPECT_EQ(kept, 10);
  EXPECT_EQ(fresh, 4);
  // Nothing of either model points at the other one any more (corners hold no pairing: the
  // unfolder that paired them is gone).
  for (const PMobject* o : doc.model->objects)
    for (const PMface* f : o->faces) EXPECT_EQ(f->matched, nullptr);
  // The design's path and scale stay; the model file is the new one.
  EXPECT_EQ(doc.path, L"/designs/cube.tvd");
  EXPECT_EQ(doc.importedModelPath, path);
  EXPECT_TRUE(doc.selection.empty());
  EXPECT_EQ(doc.layoutUndo.size(), 1u);
  EXPECT_TRUE(doc.modelUndo.empty());
  EXPECT_EQ(road.hints, std::vector<int>{kHintNewDocument});
  EXPECT_TRUE(road.hub->modified());
  // Asked about the watch, answered Yes.
  EXPECT_EQ(road.WatchAnswer(), IDYES);
  for (const auto& m : road.ui->messages())
    if (m.text == LoadResString(321)) {
      EXPECT_EQ(m.type, unsigned(MB_YESNO | MB_ICONINFORMATION));
    }
  EXPECT_EQ(road.shell.timerStarts, 1);
}

TEST(ImportModelFile, UndoComesBackToTheImportedLayout) {
  Road road;
  road.CubeDesign();
  road.hub->ImportModelFile(road.Write("again.stl", StlBytes(Cube(true))), false);
  PMdoc& doc = *g_pmdoc;
  ASSERT_NE(doc.sheet, nullptr);
  ASSERT_EQ(doc.layoutUndo.size(), 1u);
  // Nothing before the import to go back to: the document that went is not restored.
  std::vector<Point2> imported;
  for (const TKpart* p : doc.sheet->parts) imported.push_back({p->x, p->y});
  doc.Undo();
  ASSERT_EQ(doc.sheet->parts.size(), imported.size());
  for (std::size_t i = 0; i < imported.size(); ++i) {
    EXPECT_DOUBLE_EQ(doc.sheet->parts[i]->x, imported[i].x);
    EXPECT_DOUBLE_EQ(doc.sheet->parts[i]->y, imported[i].y);
  }
  TKpart* part = doc.sheet->parts[0];
  const double x = part->x, y = part->y;
  // An edit after the import is undone back to the imported layout.
  part->Move(30, 40);
  doc.PushLayoutUndo(0);
  doc.Undo();
  bool found = false;
  for (const TKpart* p : doc.sheet->parts)
    if (std::abs(p->x - x) < 1e-9 && std::abs(p->y - y) < 1e-9) found = true;
  EXPECT_TRUE(found);
  EXPECT_TRUE(tvtest::CheckPattern(*doc.sheet));
}

// Everything a failed import must leave as it was.
struct DocumentState {
  PMdoc* doc;
  TKsheet* sheet;
  std::size_t parts, layoutUndo, modelUndo, faces, edges;
  SelectionList selection;
  std::vector<double> coordinates;
  explicit DocumentState(PMdoc& d)
      : doc(&d), sheet(d.sheet), parts(d.sheet ? d.sheet->parts.size() : 0), layoutUndo(d.layoutUndo.size()),
        modelUndo(d.modelUndo.size()), faces(d.model ? d.model->CountFaces(false) : 0), edges(0),
        selection(d.selection) {
    if (d.model)
      for (const PMobject* o : d.model->objects) {
        edges += o->edges.size();
        for (const PMvertex* v : o->vertices) coordinates.insert(coordinates.end(), {v->x, v->y, v->z});
      }
  }
  void ExpectSame(const PMdoc& d) const {
    EXPECT_EQ(&d, doc);
    EXPECT_EQ(d.sheet, sheet);
    EXPECT_EQ(d.sheet ? d.sheet->parts.size() : 0, parts);
    EXPECT_EQ(d.layoutUndo.size(), layoutUndo);
    EXPECT_EQ(d.modelUndo.size(), modelUndo);
    EXPECT_EQ(d.selection, selection);
    const DocumentState now(const_cast<PMdoc&>(d));
    EXPECT_EQ(now.faces, faces);
    EXPECT_EQ(now.edges, edges);
    EXPECT_EQ(now.coordinates, coordinates);
    if (d.model) {
      for (const PMobject* o : d.model->objects)
        for (const PMface* f : o->faces) {
          EXPECT_EQ(f->matched, nullptr);
        }
    }
  }
};

TEST(ImportModelFile, FailuresLeaveTheDocumentItsSelectionAndUndoListsAsTheyWere) {
  struct Row {
    const char* what;
    std::string name;
    std::string bytes;  // not written when empty and the name says "missing"
    unsigned message;   // string id expected
    int option = -2;    // answer to the format question (-2: the default)
    int cancelAfterPumps = -1;
    const wchar_t* why = nullptr;  // the reason shown below the message, when there is one
  };
  std::vector<Triangle> many(400, Triangle{0, 0, 0, 1, 0, 0, 0, 1, 0});
  for (std::size_t i = 0; i < many.size(); ++i) many[i][2] = many[i][5] = many[i][8] = float(i);
  const std::vector<Row> rows = {
      {"missing file", "missing.stl", "", 195},
      {"unknown extension", "model.xyz", "solid x", 189},
      {"cut short", "short.stl", StlBytes(Cube()).substr(0, 84 + 50 * 3 + 20), 113},
      {"format question closed", "closed.stl", StlBytes(Cube()), 113, -1},
      {"cancelled while reading", "cancel.stl", StlBytes(many), 113, -2, 1},
      {"no triangles", "empty.stl", StlBytes({}), 113},
      // Faces were read and the clean-up removed them all: the message says so.
      {"only degenerate triangles", "flat.stl", StlBytes({{0, 0, 0, 0, 0, 0, 1, 1, 1}}), 113, -2, -1, L"1 個の面がすべて"},
      {"shapes too different", "far.stl", StlBytes(FarTetrahedron()), 339},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Road road;
    road.CubeDesign();
    PMdoc& doc = *g_pmdoc;
    // A selection and an edit to undo.
    AddToSelection(doc.selection, doc.sheet->parts[0], false);
    doc.PushLayoutUndo(0);
    doc.sheet->parts[0]->Move(5, 0);
    doc.PushLayoutUndo(0);
    const DocumentState state(doc);
    std::wstring path = Utf8ToWide((road.folder.path() / r.name).string());
    if (!r.bytes.empty() || r.name != "missing.stl") path = road.Write(r.name, r.bytes);
    if (r.option != -2) road.ui->QueueOption(r.option);
    if (r.cancelAfterPumps >= 0) road.ui->CancelProgressAfter(r.cancelAfterPumps);

    road.hub->ImportModelFile(path, true);

    state.ExpectSame(*g_pmdoc);
    if (r.why)
      EXPECT_TRUE(road.ShownWithReason(r.message, r.why));
    else
      EXPECT_TRUE(road.Shown(r.message));
    EXPECT_FALSE(road.Shown(321));
    EXPECT_TRUE(road.hints.empty());
    EXPECT_FALSE(road.hub->modified());
    EXPECT_EQ(road.shell.timerStarts, 0);
    // The document still works: its edit is undone.
    g_pmdoc->Undo();
    EXPECT_EQ(g_pmdoc->layoutUndo.size(), state.layoutUndo - 1);
  }
}

TEST(ImportModelFile, WeldsTheNewModelNeverTheCurrentOne) {
  Road road;
  // The current design: two triangles that touch along an edge without sharing it.
  auto design = tvtest::MakeDocument();
  tvtest::AddMeshObject(*design->model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                        {{0, 1, 2}, {3, 4, 5}});
  tvtest::FinishModel(*design->model);
  design->patternScale = 10.0;
  ASSERT_TRUE(UnfoldDocument(*design));
  road.hub->InstallDocument(design.release());
  ASSERT_EQ(OpenEdges(*g_pmdoc->model), 6);
  PMdoc* current = g_pmdoc;

  // A failed import leaves the current design's touching edges apart.
  road.hub->ImportModelFile(road.Write("far.stl", StlBytes(FarTetrahedron())), false);
  ASSERT_TRUE(road.Shown(339));
  EXPECT_EQ(g_pmdoc, current);
  EXPECT_EQ(OpenEdges(*g_pmdoc->model), 6);

  // The same two triangles from a file: the new model is welded (one shared edge) and takes
  // over the pattern.
  road.hub->ImportModelFile(road.Write("square.stl", StlBytes({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0, 0, 1, 0}})),
                            false);
  ASSERT_NE(g_pmdoc, current);
  EXPECT_EQ(OpenEdges(*g_pmdoc->model), 4);
  ASSERT_NE(g_pmdoc->sheet, nullptr);
  EXPECT_TRUE(tvtest::CheckPattern(*g_pmdoc->sheet));
}

TEST(ImportModelFile, MirrorLinksSurviveTheFlipOfTheCurrentModel) {
  // Two triangles mirrored across x = 0; the current model's faces are flipped, so the new
  // model's faces are flipped too, which rebuilds its edges.
  const std::vector<Triangle> pair = {{1, 0, 0, 2, 0, 0, 1, 1, 0}, {-1, 0, 0, -1, 1, 0, -2, 0, 0}};
  for (const bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "flipped" : "as read");
    Road road;
    g_pmdoc->model = new PMmodel(g_pmdoc);
    tvtest::AddTetrahedron(*g_pmdoc->model);
    tvtest::FinishModel(*g_pmdoc->model);
    g_pmdoc->model->facesFlipped = flipped;
    road.hub->ImportModelFile(road.Write("pair.stl", StlBytes(pair)), false);
    ASSERT_NE(g_pmdoc->model, nullptr);
    EXPECT_EQ(g_pmdoc->model->facesFlipped, flipped);
    int edges = 0;
    for (const PMobject* o : g_pmdoc->model->objects)
      for (const PMedge* e : o->edges) {
        ++edges;
        ASSERT_NE(e->linked, nullptr);
        EXPECT_NEAR((e->v1->x + e->v2->x), -(e->linked->v1->x + e->linked->v2->x), 1e-9);
        EXPECT_NEAR((e->v1->y + e->v2->y), (e->linked->v1->y + e->linked->v2->y), 1e-9);
      }
    EXPECT_EQ(edges, 6);
  }
}

TEST(ImportModelFile, WatchQuestionAndTimer) {
  struct Row {
    bool ask;
    int answer;  // 0: not asked
    int timerStarts;
  };
  const std::vector<Row> rows = {{true, IDYES, 1}, {true, IDNO, 0}, {false, 0, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.ask) + " " + std::to_string(r.answer));
    Road road;
    if (r.answer) road.AnswerWatch(r.answer);
    road.hub->ImportModelFile(road.Write("cube.stl", StlBytes(Cube())), r.ask);
    EXPECT_NE(g_pmdoc->model, nullptr);
    EXPECT_EQ(road.WatchAnswer(), r.answer);
    EXPECT_EQ(road.shell.timerStarts, r.timerStarts);
  }
}

// The viewer opens only documents: a model file dropped or named is refused like any other
// extension and the current document stays (the import is reached from code only).
TEST(ImportModelFile, ModelFilesDoNotReachTheImportThroughTheOpenRoad) {
  Road road;
  PMdoc* current = g_pmdoc;
  road.hub->OpenFile(road.Write("Dropped.STL", StlBytes(Cube())));
  EXPECT_TRUE(road.Shown(189));
  EXPECT_EQ(g_pmdoc, current);
  EXPECT_TRUE(g_pmdoc->importedModelPath.empty());
  EXPECT_EQ(road.shell.timerStarts, 0);
}

TEST(ImportModelFile, RunningFoldAnimationStopsWithTheDocumentItShowed) {
  Road road;
  road.CubeDesign();
  g_pmdoc->animRunning = true;
  g_patternTool = 0;
  road.hub->ImportModelFile(road.Write("again.stl", StlBytes(Cube())), false);
  EXPECT_FALSE(g_pmdoc->animRunning);
  EXPECT_EQ(road.shell.animationStops, 1);
  EXPECT_EQ(g_patternTool, 1);
  // A failed import leaves it running.
  g_pmdoc->animRunning = true;
  g_patternTool = 0;
  road.hub->ImportModelFile(road.Write("far.stl", StlBytes(FarTetrahedron())), false);
  EXPECT_TRUE(g_pmdoc->animRunning);
  EXPECT_EQ(road.shell.animationStops, 1);
  EXPECT_EQ(g_patternTool, 0);
  g_patternTool = 1;
}

}  // namespace
