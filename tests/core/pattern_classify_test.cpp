// Line types and edge numbers of the pattern edges, the display names of parts, and the small
// walks over faces and vertices.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/PatternChecker.h"

namespace {

using tvtest::InstalledDocument;

struct Fixture {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  InstalledDocument installed{doc.get()};
};

TKedge* FoldOf(TKpart* part) {
  for (TKedge* e : part->edges)
    if (e->halfedgeB) return e;
  return nullptr;
}

// The record of `part` on the mesh edge shared with a face of another part.
TKedge* CutEdgeOf(TKpart* part) {
  for (TKedge* e : part->edges)
    if (!e->halfedgeB && e->halfedgeA->twin) return e;
  return nullptr;
}

TEST(PatternClassify, FoldsFollowCullAngleAndHiddenFlag) {
  struct Row {
    const char* name;
    double angle;
    bool cull;
    bool hidden;
    bool drawn;
  };
  const Row rows[] = {
      {"nearly flat, culled", 176, true, false, false},
      {"at the threshold", 175, true, false, true},
      {"culling off", 176, false, false, true},
      {"hidden by the user", 90, false, true, false},
      {"sharp fold", 90, true, false, true},
  };
  for (const bool mountain : {true, false}) {
    for (const Row& r : rows) {
      Fixture f;
      PMobject* o = tvtest::AddTwoTriangles(*f.doc->model, 120);
      tvtest::LayOutObject(*f.doc, o, {0, 0});
      TKedge* fold = FoldOf(f.doc->sheet->parts[0]);
      ASSERT_NE(fold, nullptr);
      fold->edge->angle = r.angle;
      fold->edge->mountain = mountain;
      fold->foldHidden = r.hidden;
      f.doc->bCullEdge = r.cull;
      f.doc->iAngleEps = 175;
      ClassifyPatternEdges(f.doc->sheet);
      const int want = !r.drawn ? TKedge::kHiddenFold : mountain ? TKedge::kMountain : TKedge::kValley;
      EXPECT_EQ(fold->lineType, want) << r.name << (mountain ? " mountain" : " valley");
    }
  }
}

TEST(PatternClassify, BoundaryEdgesFollowTheirFlapMode) {
  struct Row {
    int mode;
    int before;
    int want;
  };
  const Row rows[] = {{0, 3, TKedge::kCut},         {1, 3, TKedge::kFlapMountain},
                      {2, 3, TKedge::kFlapValley},   {3, 3, TKedge::kFlapNoFold},
                      {7, TKedge::kValley, TKedge::kValley}};
  for (const bool flapsShown : {true, false}) {
    for (const Row& r : rows) {
      Fixture f;
      f.doc->bDrawFlap = flapsShown;
      PMobject* o = tvtest::AddOpenStrip(*f.doc->model, 1);
      tvtest::LayOutObject(*f.doc, o, {0});
      TKedge* e = f.doc->sheet->parts[0]->edges[0];
      e->boundaryFlapMode = r.mode;
      e->lineType = r.before;
      ClassifyPatternEdges(f.doc->sheet);
      EXPECT_EQ(e->lineType, r.want) << "mode " << r.mode << " flaps shown " << flapsShown;
      EXPECT_EQ(e->edge->number, -1) << "open boundaries get no number";
    }
  }
}

TEST(PatternClassify, CutEdgesTakeTheirTypeAndNumberFromTheCarryingSide) {
  struct Row {
    const char* name;
    bool firstCarries, secondCarries, flapsShown;
    int wantFirst, wantSecond;
    bool numbered;
  };
  // The edge's sense decides 4 or 5; the two triangles folded to 120 degrees.
  const Row rows[] = {
      {"this side carries", true, false, true, 4, 0, true},
      {"the neighbour carries", false, true, true, 0, 4, true},
      {"flaps hidden", true, false, false, 0, 0, true},
      {"nobody carries", false, false, true, 0, 0, false},
  };
  for (const Row& r : rows) {
    Fixture f;
    f.doc->bDrawFlap = r.flapsShown;
    PMobject* o = tvtest::AddTwoTriangles(*f.doc->model, 120);
    tvtest::LayOutObject(*f.doc, o, {0, 1});
    TKedge* first = CutEdgeOf(f.doc->sheet->parts[0]);
    TKedge* second = CutEdgeOf(f.doc->sheet->parts[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(first->edge, second->edge);
    first->halfedgeA->flap.present = r.firstCarries;
    second->halfedgeA->flap.present = r.secondCarries;
    ClassifyPatternEdges(f.doc->sheet);
    const int flapType = first->edge->mountain ? TKedge::kFlapMountain : TKedge::kFlapValley;
    EXPECT_EQ(first->lineType, r.wantFirst ? flapType : 0) << r.name;
    EXPECT_EQ(second->lineType, r.wantSecond ? flapType : 0) << r.name;
    EXPECT_EQ(first->edge->number, r.numbered ? 1 : -1) << r.name;
  }
}

TEST(PatternClassify, NumbersFollowSheetOrderAndEdgeOrder) {
  Fixture f;
  // Two rows of three squares. Part X is the top middle square (three cut edges, all carried),
  // part Y the bottom middle one (carries its left and right edges); the rest one part each.
  std::vector<std::vector<Point2>> squares;
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col)
      squares.push_back({{col * 10.0, row * 10.0}, {col * 10.0 + 10, row * 10.0},
                         {col * 10.0 + 10, row * 10.0 + 10}, {col * 10.0, row * 10.0 + 10}});
  PMobject* o = tvtest::AddSheetPolygons(*f.doc->model, squares);
  // Face order follows the squares: 0 1 2 on top, 3 4 5 below.
  tvtest::LayOutObject(*f.doc, o, {2, 0, 3, 4, 1, 5});
  ASSERT_TRUE(tvtest::CheckPattern(*f.doc->sheet));
  TKpart* x = f.doc->sheet->parts[0];
  TKpart* y = f.doc->sheet->parts[1];
  for (TKedge* e : x->edges)
    if (e->halfedgeA->twin) e->halfedgeA->flap.present = true;
  for (TKedge* e : y->edges)
    if (e->halfedgeA->twin && e->halfedgeA->twin->face->part != x) e->halfedgeA->flap.present = true;
  ClassifyPatternEdges(f.doc->sheet);
  std::vector<int> numbers;
  for (TKpart* p : {x, y})
    for (TKedge* e : p->edges)
      if (e->halfedgeA->flap.present) numbers.push_back(e->edge->number);
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5}));
  // The other side of a numbered edge shows the same number.
  for (TKedge* e : y->edges)
    if (e->halfedgeA->twin && e->halfedgeA->twin->face->part == x) {
      EXPECT_GE(e->edge->number, 1);
    }

  // Hiding flaps turns the carrying edges into cut lines and keeps the numbers.
  f.doc->bDrawFlap = false;
  ClassifyPatternEdges(f.doc->sheet);
  std::vector<int> again;
  for (TKpart* p : {x, y})
    for (TKedge* e : p->edges) {
      EXPECT_EQ(e->lineType, TKedge::kCut);
      if (e->halfedgeA->flap.present) again.push_back(e->edge->number);
    }
  EXPECT_EQ(again, numbers);

  // Classified on several threads (a part or so to each): the same classes and numbers.
  f.doc->bDrawFlap = true;
  auto classes = [&f] {
    std::vector<std::pair<int, int>> out;
    for (TKpart* p : f.doc->sheet->parts)
      for (TKedge* e : p->edges) out.emplace_back(static_cast<int>(e->lineType), e->edge->number);
    return out;
  };
  ClassifyPatternEdges(f.doc->sheet);
  const auto one = classes();
  for (TKpart* p : f.doc->sheet->parts)
    for (TKedge* e : p->edges) e->lineType = TKedge::kHiddenFold;
  SetWorkerThreadLimit(4, 1);
  ClassifyPatternEdges(f.doc->sheet);
  SetWorkerThreadLimit(0);
  EXPECT_EQ(classes(), one);
}

std::vector<std::wstring> SortedDisplayNames(const std::vector<std::wstring>& names) {
  Fixture f;
  f.doc->sheet = new TKsheet;
  for (const std::wstring& n : names) {
    auto* p = new TKpart(f.doc->sheet, nullptr);
    p->name = n;
    f.doc->sheet->parts.push_back(p);
  }
  SortAndNumberParts(f.doc.get());
  std::vector<std::wstring> shown;
  for (TKpart* p : f.doc->sheet->parts) shown.push_back(p->displayName);
  return shown;
}

TEST(PatternClassify, PartNamesSortByUtf16UnitsAndNumberTheHashes) {
  struct Row {
    std::vector<std::wstring> names;
    std::vector<std::wstring> shown;
  };
  const Row rows[] = {
      {{L"A#", L"A#", L"B", L"A#"}, {L"A1", L"A2", L"A3", L"B"}},
      {{L"#-#"}, {L"1-1"}},
      {{L"a", L"Z"}, {L"Z", L"a"}},
      {{L"パーツ#", L"Part"}, {L"Part", L"パーツ1"}},
      // U+1F600 is the surrogate pair D83D DE00, below U+FF21 in UTF-16 although above it as a
      // code point.
      {{L"\xFF21", L"\U0001F600"}, {L"\U0001F600", L"\xFF21"}},
      {{L"ab", L"a"}, {L"a", L"ab"}},
      {{L"x#", L"x#", L"x#y"}, {L"x1", L"x2", L"x1y"}},
  };
  for (const Row& r : rows) EXPECT_EQ(SortedDisplayNames(r.names), r.shown);
}

TEST(PatternClassify, HighlightsAcrossHiddenFoldsOnly) {
  Fixture f;
  PMobject* o = tvtest::AddOpenStrip(*f.doc->model, 3);
  tvtest::LayOutObject(*f.doc, o, {0, 0, 0});
  TKpart* part = f.doc->sheet->parts[0];
  // The strip is flat: with culling every fold is hidden and the flood reaches all three.
  MarkFacesAcrossHiddenFolds(o->faces[0]);
  for (PMface* face : o->faces) EXPECT_TRUE(face->highlighted);
  ClearFaceHighlights(f.doc->sheet);
  for (PMface* face : o->faces) EXPECT_FALSE(face->highlighted);
  // Without culling only a fold hidden by the user lets the flood pass.
  f.doc->bCullEdge = false;
  for (TKedge* e : part->edges)
    if (e->halfedgeB && (e->halfedgeA->face == o->faces[0] || e->halfedgeB->face == o->faces[0]))
      e->foldHidden = true;
  MarkFacesAcrossHiddenFolds(o->faces[0]);
  EXPECT_TRUE(o->faces[0]->highlighted);
  EXPECT_TRUE(o->faces[1]->highlighted);
  EXPECT_FALSE(o->faces[2]->highlighted);
}

TEST(PatternClassify, VertexOnCutOrBoundary) {
  Fixture f;
  PMobject* grid = tvtest::AddTriangleGrid(*f.doc->model, 2);
  const PMvertex* centre = grid->vertices[4];
  const PMvertex* rim = grid->vertices[1];
  EXPECT_FALSE(VertexOnCutOrBoundary(centre));
  EXPECT_TRUE(VertexOnCutOrBoundary(rim));
  centre->corners.front()->edge->designation = 1;
  EXPECT_TRUE(VertexOnCutOrBoundary(centre));
}

TEST(PatternClassify, RebuildingCornerListsRestoresThem) {
  Fixture f;
  PMobject* cube = tvtest::AddCube(*f.doc->model);
  std::vector<std::vector<PMhalfedge*>> before;
  for (PMvertex* v : cube->vertices) before.push_back(v->corners);
  for (PMvertex* v : cube->vertices) v->corners.assign(2, nullptr);
  RebuildModelVertexHalfedgeLists(f.doc->model);
  for (std::size_t i = 0; i < cube->vertices.size(); ++i) {
    auto got = cube->vertices[i]->corners;
    auto want = before[i];
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    for (PMhalfedge* h : cube->vertices[i]->corners) EXPECT_EQ(h->vertex, cube->vertices[i]);
  }
}

}  // namespace

namespace {

// Each vertex's corner list, in order, and its working number as the rebuild leaves it.
std::vector<std::pair<std::vector<PMhalfedge*>, int>> VertexLists(const PMobject* o) {
  std::vector<std::pair<std::vector<PMhalfedge*>, int>> lists;
  for (const PMvertex* v : o->vertices) lists.emplace_back(v->corners, v->index);
  return lists;
}

// The corner lists built from ranges of faces on several threads are those built face by face:
// the same corners in the same order, whatever the ranges (odd sizes, a vertex whose corners lie
// in several ranges, vertices without a corner, a face visiting a vertex twice); a corner on a
// vertex of another object sends the rebuild back to the one-by-one road.
TEST(VertexCornerLists, RangesOnThreadsBuildTheListsOfOneThread) {
  auto doc = tvtest::MakeDocument();
  std::vector<Point3> v;
  for (int k = 0; k < 60; ++k) v.push_back(Point3(k % 7, k / 7, (k * 13) % 5));
  std::vector<std::vector<int>> faces;
  for (int k = 0; k < 300; ++k) faces.push_back({k % 50, (k * 7 + 1) % 50, (k * 11 + 3) % 50});
  faces.push_back({0, 1, 2, 0, 3, 4});  // visits vertex 0 twice; vertices 50-59 have no corner
  PMobject* o = tvtest::AddMeshObject(*doc->model, v, faces);
  PMobject* other = tvtest::AddMeshObject(*doc->model, {{0, 0, 9}, {1, 0, 9}, {0, 1, 9}}, {{0, 1, 2}});
  SetWorkerThreadLimit(1);
  RebuildVertexHalfedgeLists(o);
  const auto expected = VertexLists(o);
  ASSERT_EQ(o->vertices[0]->corners.size(), expected[0].first.size());
  EXPECT_TRUE(o->vertices[55]->corners.empty());
  for (const auto& [threads, least] : {std::pair<unsigned, std::size_t>{4, 7}, {3, 101}, {2, 1}, {4, 1000}}) {
    for (PMvertex* vertex : o->vertices) vertex->corners.assign(3, nullptr);  // stale lists go
    SetWorkerThreadLimit(threads, least);
    RebuildVertexHalfedgeLists(o);
    EXPECT_EQ(VertexLists(o), expected) << threads << " threads, ranges of " << least;
  }
  // A corner moved onto the other object's vertex: listed there, as one by one would.
  PMhalfedge* moved = o->faces[150]->corners[1];
  moved->vertex = other->vertices[0];
  const std::vector<PMhalfedge*> otherBefore = other->vertices[0]->corners;
  SetWorkerThreadLimit(1);
  RebuildVertexHalfedgeLists(o);
  const auto expectedMoved = VertexLists(o);
  const std::vector<PMhalfedge*> otherList = other->vertices[0]->corners;
  other->vertices[0]->corners = otherBefore;
  SetWorkerThreadLimit(4, 7);
  RebuildVertexHalfedgeLists(o);
  SetWorkerThreadLimit(0);
  EXPECT_EQ(VertexLists(o), expectedMoved);
  EXPECT_EQ(other->vertices[0]->corners, otherList);
  EXPECT_NE(std::find(other->vertices[0]->corners.begin(), other->vertices[0]->corners.end(), moved),
            other->vertices[0]->corners.end());
}

}  // namespace
