// Whole-model and whole-pattern transforms: flipping and mirroring the pattern, turning the
// model, aligning the selection, appending a document and replacing missing fonts.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "core/FontNames.h"
#include "core/PMdoc.h"
#include "core/mesh/ModelRotation.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "core/pattern/WholeTransforms.h"
#include "support/DocBuilder.h"
#include "support/MeshChecker.h"
#include "support/PatternBuilder.h"
#include "support/PatternChecker.h"
#include "support/UiRecorder.h"

namespace {

using tvtest::InstalledDocument;

// A strip of three unit squares laid out as two parts: the first two squares joined by a fold,
// the third alone; a flap on one cut side of the first part.
struct StripDoc {
  // Member order matters here: installed is built after doc and destroyed before it, so it never
  // refers to a document that has already been freed.
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  InstalledDocument installed{doc.get()};
  PMobject* strip = nullptr;
  // Each entry gives the part of one square in order, so the default puts squares 0 and 1 in part
  // 0 and square 2 in part 1; the MirroringSkips test passes -1 for a square left out of every
  // part and then checks that its part is null.
  explicit StripDoc(std::vector<int> parts = {0, 0, 1}) {
    doc->bDrawFlap = false;
    strip = tvtest::AddOpenStrip(*doc->model, 3);
    tvtest::FinishModel(*doc->model);
    tvtest::LayOutObject(*doc, strip, parts, tvtest::PlanarLayout(10.0));
    // The flap is marked on corner 0 of face 0 only after LayOutObject, and the sheet's bounds are
    // updated once it is in place.
    strip->faces[0]->corners[0]->flap.present = true;
    doc->sheet->UpdateBounds(true, false);
  }
};

using Pos = std::tuple<double, double, double>;
// A tuple lets EXPECT_EQ compare a whole position exactly, with no tolerance.
Pos At(const PMvertex* v) { return {v->x, v->y, v->z}; }

// The pattern position of every corner, by its face and vertex (corner records may move).
std::map<std::pair<const PMface*, const PMvertex*>, Point2> PatternPositions(const PMobject* o) {
  std::map<std::pair<const PMface*, const PMvertex*>, Point2> out;
  for (const PMface* f : o->faces)
    for (const PMhalfedge* h : f->corners) out[{f, h->vertex}] = h->pos2d;
  return out;
}

// Only face 0's x values are checked after one flip, against part 0's width read beforehand: a
// corner at x 3 in a part 20 wide must land at 17.
TEST(WholeTransforms, FlippingTwiceRestoresThePattern) {
  StripDoc s;
  const auto before = PatternPositions(s.strip);
  const TKpart* first = s.doc->sheet->parts[0];
  const double w = first->width;
  FlipPatternHorizontally(s.doc->sheet, s.doc.get());
  EXPECT_TRUE(s.doc->sheet->flipped);
  for (const PMhalfedge* h : s.strip->faces[0]->corners)
    EXPECT_NEAR(h->pos2d.x, w - before.at({s.strip->faces[0], h->vertex}).x, 1e-9);
  // The second flip must clear the flag and bring every corner back in both x and y.
  FlipPatternHorizontally(s.doc->sheet, s.doc.get());
  EXPECT_FALSE(s.doc->sheet->flipped);
  for (const auto& [key, p] : PatternPositions(s.strip)) {
    EXPECT_NEAR(p.x, before.at(key).x, 1e-9);
    EXPECT_NEAR(p.y, before.at(key).y, 1e-9);
  }
}

TEST(WholeTransforms, MirroringTwiceRestoresModelAndPattern) {
  StripDoc s;
  std::vector<Pos> vertices;
  for (const PMvertex* v : s.strip->vertices) vertices.push_back(At(v));
  const auto positions = PatternPositions(s.strip);
  std::vector<double> partX;
  for (const TKpart* p : s.doc->sheet->parts) partX.push_back(p->x);
  // Counts the edges whose first half-edge has a partner, that is the joined edges; with parts {0,
  // 0, 1} only the edge between squares 0 and 1 stays joined, because the edge between squares 1
  // and 2 joins different parts.
  auto folds = [&] {
    int n = 0;
    for (const PMedge* e : s.strip->edges) n += e->halfA->partner != nullptr;
    return n;
  };
  const int foldsBefore = folds();
  ASSERT_EQ(foldsBefore, 1);
  const PMhalfedge* flapCorner = s.strip->faces[0]->corners[0];
  // The flap edge is kept as its two vertices, not as a corner pointer, so it can be found again
  // after the faces are rebuilt.
  const std::pair<const PMvertex*, const PMvertex*> flapEdge{flapCorner->vertex, flapCorner->next->vertex};

  MirrorModelAndPattern(*s.doc);
  EXPECT_TRUE(tvtest::CheckModel(*s.doc->model));
  EXPECT_TRUE(tvtest::CheckPattern(*s.doc->sheet));
  EXPECT_EQ(folds(), foldsBefore);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const auto [x, y, z] = vertices[i];
    // Mirroring negates x and nothing else, and the comparison is exact.
    EXPECT_EQ(At(s.strip->vertices[i]), Pos(-x, y, z));
  }
  // Negating x alone would turn each face's winding and normal around; these normals, and the
  // reversed flap edge checked below, show that the corners' order is reversed as well.
  for (const PMface* f : s.strip->faces) EXPECT_NEAR(f->normal.z, 1.0, 1e-12) << "faces keep facing +z";
  // The flap went with its edge, which now runs the other way.
  int flaps = 0;
  for (const PMhalfedge* h : s.strip->faces[0]->corners)
    if (h->flap.present) {
      ++flaps;
      EXPECT_EQ(h->vertex, flapEdge.second);
      EXPECT_EQ(h->next->vertex, flapEdge.first);
      // The flap's owner must point back to the corner that now holds it.
      EXPECT_EQ(h->flap.owner, h);
    }
  EXPECT_EQ(flaps, 1);

  // A second mirror must restore the vertices exactly, and the pattern, the parts' x and the fold
  // count within 1e-9.
  MirrorModelAndPattern(*s.doc);
  for (std::size_t i = 0; i < vertices.size(); ++i) EXPECT_EQ(At(s.strip->vertices[i]), vertices[i]);
  for (const auto& [key, p] : PatternPositions(s.strip)) {
    EXPECT_NEAR(p.x, positions.at(key).x, 1e-9);
    EXPECT_NEAR(p.y, positions.at(key).y, 1e-9);
  }
  for (std::size_t i = 0; i < partX.size(); ++i) EXPECT_NEAR(s.doc->sheet->parts[i]->x, partX[i], 1e-9);
  EXPECT_EQ(folds(), foldsBefore);
  EXPECT_TRUE(tvtest::CheckPattern(*s.doc->sheet));
}

TEST(WholeTransforms, MirroringSkipsThePatternOfFacesWithoutAPart) {
  // Face 1 belongs to no part, so it has no pattern to mirror, but its model geometry is still
  // mirrored and its normal must still face +z.
  StripDoc s({0, -1, 1});
  MirrorModelAndPattern(*s.doc);
  EXPECT_TRUE(tvtest::CheckModel(*s.doc->model));
  EXPECT_TRUE(tvtest::CheckPattern(*s.doc->sheet));
  EXPECT_EQ(s.strip->faces[1]->part, nullptr);
  EXPECT_NEAR(s.strip->faces[1]->normal.z, 1.0, 1e-12);
}

TEST(WholeTransforms, TurnsAboutAnAxisThroughTheCentre) {
  struct Row {
    int axis;
    Pos from, to;
  };
  // Quarter turns (cos 0, sin 1) of points around the centre (1, 2, 3); code 4 does nothing.
  const Row rows[] = {{1, {1, 3, 3}, {1, 2, 4}}, {2, {1, 2, 4}, {2, 2, 3}}, {3, {2, 2, 3}, {1, 3, 3}},
                      {4, {2, 2, 3}, {2, 2, 3}}};
  // Traced relative to the centre: code 1 takes (0,1,0) to (0,0,1), giving (1,2,4); code 2 takes
  // (0,0,1) to (1,0,0), giving (2,2,3); code 3 takes (1,0,0) to (0,1,0), giving (1,3,3). A fresh
  // document for each row keeps the turns from adding up.
  for (const Row& r : rows) {
    auto doc = tvtest::MakeDocument();
    PMobject* o = tvtest::AddTetrahedron(*doc->model);
    // Only vertex 0 is placed, and the centre is set on the model directly, so the turn does not
    // depend on the other vertices.
    doc->model->center = Point3(1, 2, 3);
    auto [x, y, z] = r.from;
    o->vertices[0]->x = x;
    o->vertices[0]->y = y;
    o->vertices[0]->z = z;
    RotateModelAboutAxis(doc->model, r.axis, 0.0, 1.0);
    const auto [tx, ty, tz] = r.to;
    EXPECT_NEAR(o->vertices[0]->x, tx, 1e-12) << r.axis;
    EXPECT_NEAR(o->vertices[0]->y, ty, 1e-12) << r.axis;
    EXPECT_NEAR(o->vertices[0]->z, tz, 1e-12) << r.axis;
  }
  // A matrix turn recomputes the normals: a half turn about y turns +z faces to -z.
  auto doc = tvtest::MakeDocument();
  PMobject* strip = tvtest::AddOpenStrip(*doc->model, 1);
  // The matrix is symmetric, so its row or column order does not matter; x maps to 0.5 - (x -
  // 0.5), so vertex 0 moves from x 0 to x 1.
  const double halfTurnY[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
  RotateModelVertices(doc->model, halfTurnY, Point3(0.5, 0, 0));
  EXPECT_NEAR(strip->faces[0]->normal.z, -1.0, 1e-12);
  EXPECT_NEAR(strip->vertices[0]->x, 1.0, 1e-12);
}

TEST(WholeTransforms, AlignsTheSelectionAndPushesALayoutEntry) {
  struct Row {
    int mode;
    double ax, aw, bx, bw;
    double wantA, wantB;
  };
  // Mode 0 takes the leftmost x (10). Mode 4 centres on the whole selection's box: 0 to 60 has
  // centre 30, so a (width 20) goes to 20 and b (width 10) to 25. Modes 1 and 7 give 30 and 30,
  // and 10 and 30, for these equal widths.
  const Row rows[] = {
      {0, 10, 5, 30, 5, 10, 10},  {1, 10, 5, 30, 5, 30, 30},  {4, 0, 20, 50, 10, 20, 25},
      {7, 10, 5, 30, 5, 10, 30},
  };
  for (const Row& r : rows) {
    auto doc = tvtest::MakeDocument();
    doc->sheet = new TKsheet;
    auto* a = new TKstring;
    auto* b = new TKstring;
    doc->sheet->texts = {a, b};
    a->x = r.ax;
    a->width = r.aw;
    b->x = r.bx;
    b->width = r.bw;
    a->height = b->height = 4;
    doc->selection = {a, b};
    AlignSelectedParts(*doc, r.mode);
    EXPECT_DOUBLE_EQ(a->x, r.wantA) << r.mode;
    EXPECT_DOUBLE_EQ(b->x, r.wantB) << r.mode;
    // Each call pushes exactly one layout undo entry, whatever the mode.
    EXPECT_EQ(doc->layoutUndo.size(), 1u);
  }
  auto doc = tvtest::MakeDocument();
  doc->sheet = new TKsheet;
  AlignSelectedParts(*doc, 0);
  EXPECT_EQ(doc->layoutUndo.size(), 1u) << "an empty selection still pushes";
}

// The target's sheet is 300 wide and 200 high, or empty; the other document's pattern has
// half the scale, one part and one text.
TEST(WholeTransforms, AppendingMovesEverythingAndLeavesTheOtherEmpty) {
  // The other pattern's scale 5 against the target's 10 doubles lengths: text size 10 becomes 20
  // and text y 2 becomes 4. Everything appended also lands below the full target's 200-high text,
  // so part y becomes 2 * partY + 200.
  for (bool emptyTarget : {false, true}) {
    SCOPED_TRACE(emptyTarget ? "empty target sheet" : "full target sheet");
    auto target = tvtest::MakeDocument();
    InstalledDocument installed(target.get());
    // The target already holds one material, so the other document's material 0 must become index
    // 1.
    tvtest::AddMaterial(*target->model, L"t0");
    target->sheet = new TKsheet;
    target->sheet->scale = 10;
    if (!emptyTarget) {
      auto* t = new TKstring;
      t->width = 300;
      t->height = 200;
      target->sheet->texts.push_back(t);
    }
    // The target's bounds are updated before the append, so its extent (200 high, or nothing) is
    // known.
    target->sheet->UpdateBounds(false);

    auto other = tvtest::MakeDocument();
    tvtest::AddMaterial(*other->model, L"o0");
    PMobject* strip = tvtest::AddOpenStrip(*other->model, 1);
    strip->faces[0]->material = 0;
    tvtest::FinishModel(*other->model);
    tvtest::LayOutObject(*other, strip, {0}, tvtest::PlanarLayout(5.0));
    other->sheet->scale = 5;
    auto* text = new TKstring;
    text->x = 1;
    text->y = 2;
    text->size = 10;
    other->sheet->texts.push_back(text);
    TKpart* part = other->sheet->parts[0];
    // These are read before the append because the part is rescaled in place; the same pointers
    // are checked afterwards since the objects move rather than being copied.
    const double partWidth = part->width, partY = part->y;

    AppendDocument(*target, *other);
    EXPECT_TRUE(other->model->objects.empty());
    EXPECT_TRUE(other->model->materials.empty());
    EXPECT_TRUE(other->sheet->parts.empty());
    EXPECT_TRUE(other->sheet->texts.empty());
    ASSERT_EQ(target->model->objects.size(), 1u);
    EXPECT_EQ(strip->model, target->model);
    EXPECT_EQ(part->sheet, target->sheet);
    EXPECT_EQ(strip->faces[0]->material, 1) << "indices follow the target's materials";
    EXPECT_EQ(target->model->materials.size(), 2u);
    EXPECT_DOUBLE_EQ(part->width, 2 * partWidth) << "brought to the target's scale";
    EXPECT_EQ(text->size, 20);
    EXPECT_TRUE(std::isfinite(part->x) && std::isfinite(part->y));
    EXPECT_DOUBLE_EQ(part->y, 2 * partY + (emptyTarget ? 0 : 200));
    EXPECT_DOUBLE_EQ(text->y, 4 + (emptyTarget ? 0 : 200));
    // The target must still hold valid parts after the other document is destroyed.
    other.reset();  // frees nothing that moved (checked by the sanitizers)
    EXPECT_TRUE(tvtest::CheckPattern(*target->sheet));
  }
}

TEST(WholeTransforms, ReplacesOnlyFontsThatCannotBeDrawn) {
  const std::vector<std::wstring> saved = g_fontNames;
  // The list holds a single name, so the rows test names outside it that are still kept (the first
  // three) as well as the listed one.
  g_fontNames = {L"Exactly Listed Face"};
  struct Row {
    const wchar_t* font;
    bool replaced;
  };
  const Row rows[] = {{L"ＭＳ ゴシック", false}, {L"MS Gothic", false},          {L"Arial", false},
                      {L"Exactly Listed Face", false}, {L"NoSuchFontXyz123", true}, {L"", true}};
  ScopedUiRecorder ui;
  TKsheet sheet;
  for (const Row& r : rows) {
    auto* t = new TKstring;
    t->font = r.font;
    sheet.texts.push_back(t);
  }
  // Only the unknown name and the empty name are replaced, both with the first row's font, so the
  // count is 2.
  EXPECT_EQ(ReplaceMissingFonts(&sheet), 2);
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(sheet.texts[i]->font, rows[i].replaced ? L"ＭＳ ゴシック" : rows[i].font) << i;
  // One message is shown for the whole sheet, not one for each replaced text.
  ASSERT_EQ(ui->messages().size(), 1u);
  EXPECT_EQ(ui->messages()[0].text.substr(0, 10), L"システムに存在しない");
  ui->Clear();
  // Nothing is left to replace, so this returns 0 and shows no message.
  EXPECT_EQ(ReplaceMissingFonts(&sheet), 0);
  EXPECT_TRUE(ui->messages().empty());
  g_fontNames = saved;
}

}  // namespace
