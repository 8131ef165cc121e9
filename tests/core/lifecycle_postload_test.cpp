/*
 * Tests the steps run on a document after it loads: giving objects and materials names, removing
 * degenerate mesh data with a single report, naming pattern parts after their objects, grouping
 * and ungrouping the selection, and comparing a source model file's time with the import time.
 * Each test builds its own document with the tvtest helpers, so no state carries between them.
 * ScopedUiRecorder captures message boxes and refresh requests so tests can count and read them
 * instead of showing them. The face-count warning depends on the global
 * bDispFirstFaceNumCheckAlartDialog, which its test saves and restores.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/PMdoc.h"
#include "core/PostLoad.h"
#include "core/Selection.h"
#include "core/Settings.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKsheet.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/MeshChecker.h"
#include "support/PatternBuilder.h"
#include "support/PatternChecker.h"
#include "support/UiRecorder.h"

namespace {

// Collects the names in model order so a whole case can be compared in one assertion.
std::vector<std::wstring> ObjectNames(const PMmodel& m) {
  std::vector<std::wstring> names;
  for (const PMobject* o : m.objects) names.push_back(o->name);
  return names;
}

TEST(MakeNamesUnique, NamesTable) {
  struct Case {
    std::vector<std::wstring> given;
    std::vector<std::wstring> expected;
  };
  // Worked rows: in the first, the three empty names get the numbered default 1, 2, 3, and the
  // given "-1" name then collides with the first generated one and gets "-2" appended. In {box,
  // box-2, box} the third becomes box-3 because box-2 is taken. {Box, box} shows the comparison is
  // case sensitive. In the last row the counter skips box-3, which the second object already
  // holds, and goes 2, 4, 5.
  const Case cases[] = {
      {{L"", L"", L"", L"オブジェクト-1"}, {L"オブジェクト-1", L"オブジェクト-2", L"オブジェクト-3", L"オブジェクト-1-2"}},
      {{L"box", L"box", L"box"}, {L"box", L"box-2", L"box-3"}},
      {{L"box", L"box-2", L"box"}, {L"box", L"box-2", L"box-3"}},
      {{L"Box", L"box"}, {L"Box", L"box"}},
      // A suffix taken by a later object's own name is skipped when the later object is named.
      {{L"box", L"box", L"box-3", L"box", L"box-3"}, {L"box", L"box-2", L"box-3", L"box-4", L"box-3-2"}},
      {{L"box", L"box-3", L"box", L"box", L"box"}, {L"box", L"box-3", L"box-2", L"box-4", L"box-5"}},
  };
  for (const Case& c : cases) {
    auto doc = tvtest::MakeDocument();
    // Each case gets a fresh document; the last given name is streamed so a failure shows which
    // row broke.
    for (const std::wstring& name : c.given) tvtest::AddTetrahedron(*doc->model)->name = name;
    MakeNamesUnique(*doc);
    EXPECT_EQ(ObjectNames(*doc->model), c.expected) << WideToUtf8(c.given.back());
  }
}

// Twenty thousand objects of one name (one triangle repeated on as many layers or groups) are
// numbered without counting up from 2 for each of them.
TEST(MakeNamesUnique, DuplicateNamesByTheTensOfThousands) {
  auto doc = tvtest::MakeDocument();
  constexpr int kCopies = 20000;
  PMobject* first = tvtest::AddTetrahedron(*doc->model);
  first->name = L"layer";
  // The copies are bare objects with no mesh, since only their names matter here; the first keeps
  // the plain name and the rest are numbered 2 up to 20000 in model order.
  for (int i = 1; i < kCopies; ++i) {
    auto* o = new PMobject(doc->model);
    o->name = L"layer";
    doc->model->objects.push_back(o);
  }
  MakeNamesUnique(*doc);
  const auto& objects = doc->model->objects;
  ASSERT_EQ(objects.size(), std::size_t(kCopies));
  EXPECT_EQ(objects[0]->name, L"layer");
  EXPECT_EQ(objects[1]->name, L"layer-2");
  EXPECT_EQ(objects[kCopies - 1]->name, L"layer-" + std::to_wstring(kCopies));
}

// Empty material names get numbered defaults in order (1, then 2), while the two "paper" materials
// keep the same name, unlike duplicate object names.
TEST(MakeNamesUnique, MaterialsGetDefaultNamesButMayShareOne) {
  auto doc = tvtest::MakeDocument();
  tvtest::AddTetrahedron(*doc->model);
  tvtest::AddMaterial(*doc->model, L"");
  tvtest::AddMaterial(*doc->model, L"paper");
  tvtest::AddMaterial(*doc->model, L"");
  tvtest::AddMaterial(*doc->model, L"paper");
  MakeNamesUnique(*doc);
  const auto& m = doc->model->materials;
  EXPECT_EQ(m[0]->name, L"パターン-1");
  EXPECT_EQ(m[1]->name, L"paper");
  EXPECT_EQ(m[2]->name, L"パターン-2");
  EXPECT_EQ(m[3]->name, L"paper");
  EXPECT_GT(doc->model->size, 0.0);  // the box is computed on the way
}

// --- clean-up ---

struct CleanCase {
  // Label shown by PrintTo and turned into the test name by the generator below.
  const char* what;
  std::vector<Point3> vertices;
  std::vector<std::vector<int>> faces;
  // Expected counts for the test object only; objectsLeft is 0 or 1, and the tetrahedron is
  // counted separately.
  int facesLeft;
  std::vector<size_t> cornersLeft;  // per remaining face
  int objectsLeft;
  std::wstring message;             // empty: none
};

// gtest calls this overload to print a parameter, so failures show the label instead of dumping
// the vectors.
void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.what; }

class CleanUp : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanUp, RemovesDegenerateDataAndReports) {
  const CleanCase& c = GetParam();
  ScopedUiRecorder ui;
  auto doc = tvtest::MakeDocument();
  // A healthy neighbour gives the model its size, so the tolerances are those of a unit model.
  tvtest::AddTetrahedron(*doc->model);
  tvtest::AddMeshObject(*doc->model, c.vertices, c.faces, L"test");
  // Passing false keeps the many-faces warning out, so the only message expected is the clean-up
  // report.
  CleanUpModel(*doc, false);

  const auto& objects = doc->model->objects;
  // The tetrahedron at index 0 must survive, so it is always one of the objects counted.
  ASSERT_EQ(static_cast<int>(objects.size()), 1 + c.objectsLeft);
  if (c.objectsLeft == 1) {
    const PMobject* o = objects[1];
    ASSERT_EQ(static_cast<int>(o->faces.size()), c.facesLeft);
    for (size_t i = 0; i < c.cornersLeft.size(); ++i) EXPECT_EQ(o->faces[i]->corners.size(), c.cornersLeft[i]);
  }
  EXPECT_TRUE(tvtest::CheckModel(*doc->model));
  if (c.message.empty()) {
    EXPECT_TRUE(ui->messages().empty());
  } else {
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->messages()[0].text, c.message);
    // The report must carry the information icon; masking with MB_ICONMASK ignores the button bits
    // of the type.
    EXPECT_EQ(ui->messages()[0].type & MB_ICONMASK, static_cast<unsigned>(MB_ICONINFORMATION));
  }
}

// Trace of "zero area": face {0, 1, 3} has all three corners on the x axis, so it has no area and
// goes; vertex 3 is then used by no face and goes too, giving 1 vertex, 1 face and 0 objects in
// the report.
INSTANTIATE_TEST_SUITE_P(
    Table, CleanUp,
    ::testing::Values(
        CleanCase{"clean", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, 1, {4}, 1, L""},
        // Corners 1 and 2 coincide: the quad becomes a triangle, vertex 2 is left unused.
        CleanCase{"quad to triangle", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, 1, {3}, 1,
                  L"データ整理のために1個の頂点、0個の面、0個のオブジェクトを削除しました"},
        // The last corner coincides with the first.
        CleanCase{"last equals first", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {{0, 1, 2, 3}}, 1, {3}, 1,
                  L"データ整理のために1個の頂点、0個の面、0個のオブジェクトを削除しました"},
        // A triangle with two coincident corners goes, and its object with it.
        CleanCase{"degenerate triangle", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {{0, 1, 2}}, 0, {}, 0,
                  L"データ整理のために3個の頂点、1個の面、1個のオブジェクトを削除しました"},
        // A sliver of no area next to a good triangle.
        CleanCase{"zero area", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}}, {{0, 1, 2}, {0, 1, 3}}, 1, {3}, 1,
                  L"データ整理のために1個の頂点、1個の面、0個のオブジェクトを削除しました"},
        // A vertex no face uses.
        CleanCase{"unused vertex", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}}, 1, {3}, 1,
                  L"データ整理のために1個の頂点、0個の面、0個のオブジェクトを削除しました"}),
    [](const auto& info) {
      // gtest allows only letters, digits and underscores in test names, so the spaces in each
      // label become underscores.
      std::string n = info.param.what;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

// All three corners coincide, so the whole model has zero size; the face, its three vertices and
// the object are all removed and reported once.
TEST(CleanUpModel, ZeroSizeModelLosesEveryFaceWithoutDividingByZero) {
  ScopedUiRecorder ui;
  auto doc = tvtest::MakeDocument();
  tvtest::AddMeshObject(*doc->model, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{0, 1, 2}});
  CleanUpModel(*doc, false);
  EXPECT_TRUE(doc->model->objects.empty());
  ASSERT_EQ(ui->messages().size(), 1u);
  EXPECT_EQ(ui->messages()[0].text, L"データ整理のために3個の頂点、1個の面、1個のオブジェクトを削除しました");
}

// A hidden cube is expected to come through untouched: all six faces stay and no report appears.
TEST(CleanUpModel, ModelWithoutDisplayedObjectsIsNotWipedOut) {
  ScopedUiRecorder ui;
  auto doc = tvtest::MakeDocument();
  tvtest::AddCube(*doc->model)->visible = false;
  CleanUpModel(*doc, false);
  ASSERT_EQ(doc->model->objects.size(), 1u);
  EXPECT_EQ(doc->model->objects[0]->faces.size(), 6u);
  EXPECT_TRUE(ui->messages().empty());
  EXPECT_TRUE(tvtest::CheckModel(*doc->model));
}

TEST(CleanUpModel, ManyFacesWarningAndItsCheckBox) {
  // The flag is global, so it is saved here and restored at the end for later tests.
  const bool saved = bDispFirstFaceNumCheckAlartDialog;
  bDispFirstFaceNumCheckAlartDialog = true;
  {
    ScopedUiRecorder ui;
    auto doc = tvtest::MakeDocument();
    // A grid of n gives 2·n·n faces: 16 gives 512 and warns, 15 gives 450 and does not, so the
    // threshold lies above 450 and at most 512.
    tvtest::AddTriangleGrid(*doc->model, 16);  // 512 faces
    // With false no warning appears, even on 512 faces.
    CleanUpModel(*doc, false);
    EXPECT_TRUE(ui->messages().empty());
    // The queued answer ticks the dialog's check box; that clears the global flag, so the third
    // call adds no second message.
    ui->QueueChecked(true);
    CleanUpModel(*doc, true);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->messages()[0].withCheckBox);
    EXPECT_EQ(ui->messages()[0].text,
              L"面の数が大変多いです(面数:512)。\r\n実際の工作が大変になる可能性があります。");
    EXPECT_FALSE(bDispFirstFaceNumCheckAlartDialog);
    CleanUpModel(*doc, true);
    EXPECT_EQ(ui->messages().size(), 1u);
  }
  {
    bDispFirstFaceNumCheckAlartDialog = true;
    ScopedUiRecorder ui;
    auto doc = tvtest::MakeDocument();
    tvtest::AddTriangleGrid(*doc->model, 15);  // 450 faces
    CleanUpModel(*doc, true);
    EXPECT_TRUE(ui->messages().empty());
  }
  bDispFirstFaceNumCheckAlartDialog = saved;
}

// --- part names ---

TEST(NamePartsFromObjects, OnePartTakesTheNameSeveralAreNumbered) {
  auto doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  // The strip of three is laid out as three parts and the strip of one as one part.
  PMobject* wing = tvtest::AddOpenStrip(*doc->model, 3);
  wing->name = L"wing";
  PMobject* body = tvtest::AddOpenStrip(*doc->model, 1);
  body->name = L"body";
  tvtest::LayOutObject(*doc, wing, {0, 1, 2});
  tvtest::LayOutObject(*doc, body, {0});
  auto* orphan = new TKpart(doc->sheet, nullptr);
  orphan->name = L"loose";
  doc->sheet->parts.push_back(orphan);

  // Several parts from one object get -1, -2, -3 suffixes; a single part takes the object's name
  // unchanged; the orphan part with no object keeps its own name.
  NamePartsFromObjects(*doc);
  const auto& parts = doc->sheet->parts;
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts[0]->name, L"wing-1");
  EXPECT_EQ(parts[1]->name, L"wing-2");
  EXPECT_EQ(parts[2]->name, L"wing-3");
  EXPECT_EQ(parts[3]->name, L"body");
  EXPECT_EQ(parts[4]->name, L"loose");
}

// --- selection and groups ---

class Grouping : public ::testing::Test {
 protected:
  void SetUp() override {
    PMobject* strip = tvtest::AddOpenStrip(*doc->model, 3);
    // The list gives each face its part index, so the three faces become three separate parts.
    tvtest::LayOutObject(*doc, strip, {0, 1, 2});
  }
  TKpart* Part(int i) { return doc->sheet->parts[i]; }

  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed{doc.get()};
  ScopedUiRecorder ui;
};

// The last argument asks for a notification: the silent first add and the notifying re-add leave
// one entry and one refresh; clearing with false sends no refresh.
TEST_F(Grouping, AddingTwiceKeepsOneEntryAndNotifiesOnlyWhenAsked) {
  AddToSelection(doc->selection, Part(0), false);
  AddToSelection(doc->selection, Part(0), true);
  EXPECT_EQ(doc->selection.size(), 1u);
  EXPECT_TRUE(Part(0)->selected);
  ASSERT_EQ(ui->refreshes().size(), 1u);
  EXPECT_EQ(ui->refreshes()[0], UiRefresh::PartsListSelection);
  ClearSelection(doc->selection, false);
  EXPECT_TRUE(doc->selection.empty());
  EXPECT_FALSE(Part(0)->selected);
  EXPECT_EQ(ui->refreshes().size(), 1u);
}

// Grouping replaces the selected parts with the new group in the selection; ungrouping removes the
// group, puts its members back at top level and selects them.
TEST_F(Grouping, GroupThenUngroupTwoParts) {
  AddToSelection(doc->selection, Part(0), false);
  AddToSelection(doc->selection, Part(1), false);
  GroupSelection(*doc);
  ASSERT_EQ(doc->sheet->groups.size(), 1u);
  TKgroup* g = doc->sheet->groups[0];
  EXPECT_EQ(g->children, (std::vector<TKelement*>{Part(0), Part(1)}));
  EXPECT_EQ(Part(0)->parent, g);
  ASSERT_EQ(doc->selection.size(), 1u);
  EXPECT_EQ(doc->selection.front(), g);
  EXPECT_TRUE(g->selected);
  EXPECT_FALSE(Part(0)->selected);

  UngroupSelection(*doc);
  EXPECT_TRUE(doc->sheet->groups.empty());
  EXPECT_EQ(doc->selection, (std::list<TKelement*>{Part(0), Part(1)}));
  EXPECT_TRUE(Part(0)->selected && Part(1)->selected);
  EXPECT_EQ(Part(0)->parent, nullptr);
  EXPECT_EQ(Part(1)->parent, nullptr);
  EXPECT_TRUE(tvtest::CheckPattern(*doc->sheet));
}

// Part 1 moves from the first group to the second; the first group stays with its one remaining
// member.
TEST_F(Grouping, RegroupingTakesMembersOutOfTheirOldGroup) {
  AddToSelection(doc->selection, Part(0), false);
  AddToSelection(doc->selection, Part(1), false);
  GroupSelection(*doc);
  TKgroup* first = doc->sheet->groups[0];
  ClearSelection(doc->selection, false);
  AddToSelection(doc->selection, Part(1), false);
  AddToSelection(doc->selection, Part(2), false);
  GroupSelection(*doc);
  ASSERT_EQ(doc->sheet->groups.size(), 2u);
  TKgroup* second = doc->sheet->groups[1];
  EXPECT_EQ(first->children, (std::vector<TKelement*>{Part(0)}));
  EXPECT_EQ(second->children, (std::vector<TKelement*>{Part(1), Part(2)}));
  EXPECT_EQ(Part(1)->parent, second);
  EXPECT_TRUE(tvtest::CheckPattern(*doc->sheet));
}

// Ungrouping the inner group appends its members after the outer group's existing child, which
// gives the order part 2, part 0, part 1, and leaves only the two released parts selected.
TEST_F(Grouping, UngroupingAnInnerGroupHandsItsMembersToTheOuterOne) {
  AddToSelection(doc->selection, Part(0), false);
  AddToSelection(doc->selection, Part(1), false);
  GroupSelection(*doc);
  TKgroup* inner = doc->sheet->groups[0];
  AddToSelection(doc->selection, Part(2), false);
  GroupSelection(*doc);  // outer = {inner, part 2}
  TKgroup* outer = doc->sheet->groups[1];
  ASSERT_EQ(inner->parent, outer);

  ClearSelection(doc->selection, false);
  AddToSelection(doc->selection, inner, false);
  UngroupSelection(*doc);
  ASSERT_EQ(doc->sheet->groups.size(), 1u);
  EXPECT_EQ(outer->children, (std::vector<TKelement*>{Part(2), Part(0), Part(1)}));
  EXPECT_EQ(Part(0)->parent, outer);
  EXPECT_EQ(doc->selection.size(), 2u);
  EXPECT_TRUE(tvtest::CheckPattern(*doc->sheet));

  // Both levels selected at once: everything ends at top level, nothing deleted stays selected.
  ClearSelection(doc->selection, false);
  // Grouping an empty selection still creates a group and selects it, so the group count rises to
  // two.
  GroupSelection(*doc);  // an empty group, selected
  EXPECT_EQ(doc->sheet->groups.size(), 2u);
  ClearSelection(doc->selection, false);
  AddToSelection(doc->selection, outer, false);
  // The outer group holds the three parts, so ungrouping it selects all three at top level.
  UngroupSelection(*doc);
  EXPECT_EQ(doc->selection.size(), 3u);
  for (TKelement* e : doc->selection) EXPECT_EQ(e->parent, nullptr);
}

TEST_F(Grouping, NothingWithoutASheet) {
  // A default document has no sheet; both calls must return without touching the selection.
  PMdoc empty;
  GroupSelection(empty);
  UngroupSelection(empty);
  EXPECT_TRUE(empty.selection.empty());
}

// --- source model time ---

TEST(IsSourceModelNewer, ComparesTheFileTimeWithTheImportTime) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::filesystem::path obj = folder.path() / "model.obj";
  const std::filesystem::path tvd = folder.path() / "model.tvd";
  // Both files are written now, so their modification times are about the current time.
  std::ofstream(obj) << "v 0 0 0\n";
  std::ofstream(tvd) << "x";
  PMdoc doc;
  // Whole seconds since the epoch, the unit sourceModelTime is compared in; the hour of margin
  // each way keeps clock rounding out of the result.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  doc.importedModelPath = Utf8ToWide(obj.string());
  doc.sourceModelTime = now - 3600;
  EXPECT_TRUE(IsSourceModelNewer(doc));
  doc.sourceModelTime = now + 3600;
  EXPECT_FALSE(IsSourceModelNewer(doc));
  doc.sourceModelTime = 0;
  // A .tvd path is not treated as a newer source model even with an import time of 0, and a
  // missing file also gives false.
  doc.importedModelPath = Utf8ToWide(tvd.string());
  EXPECT_FALSE(IsSourceModelNewer(doc));
  doc.importedModelPath = Utf8ToWide((folder.path() / "missing.obj").string());
  EXPECT_FALSE(IsSourceModelNewer(doc));
}

}  // namespace
