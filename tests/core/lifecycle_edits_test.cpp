/*
 * Tests the model edits: mirroring, flipping faces and texture axes, texture coordinates taken
 * from the pattern, merging and deleting objects, the shortest edge path, outline walks and
 * attaching parts, plus two RGB pixel-buffer helpers. Each test builds a fresh document with
 * tvtest::MakeDocument, adds small primitive objects, optionally lays them out on the sheet, runs
 * one edit and then checks geometry, links and flags directly or through CheckModel and
 * CheckPattern. Pos, Ring, EdgeBetween and MarkedEdges compare results without depending on the
 * order in which the edits store corners or edges. ScopedUiRecorder captures the messages an edit
 * shows, so tests can require none or count them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/PMdoc.h"
#include "core/material/RGBImage.h"
#include "core/mesh/MeshWalks.h"
#include "core/mesh/ModelEdits.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/MeshChecker.h"
#include "support/PatternBuilder.h"
#include "support/PatternChecker.h"
#include "support/UiRecorder.h"

namespace {

// Copies the vertex's coordinates into a Point3 so Dot and Distance can be applied to it.
Point3 Pos(const PMvertex* v) { return Point3(v->x, v->y, v->z); }

// The vertex ring of a face, rotated to start at its smallest vertex pointer.
std::vector<const PMvertex*> Ring(const PMface* f) {
  std::vector<const PMvertex*> r;
  for (const PMhalfedge* h : f->corners) r.push_back(h->vertex);
  // Rotating to the smallest pointer makes two rings with the same cyclic order compare equal
  // whichever corner is stored first; a reversed ring still compares unequal.
  std::rotate(r.begin(), std::min_element(r.begin(), r.end()), r.end());
  return r;
}

// Scans the object's edges, matching either orientation; gives nullptr when no edge joins the two
// vertices.
PMedge* EdgeBetween(PMobject* o, const PMvertex* a, const PMvertex* b) {
  for (PMedge* e : o->edges)
    if ((e->v1 == a && e->v2 == b) || (e->v1 == b && e->v2 == a)) return e;
  return nullptr;
}

// The cube's box is expected to span x from -1 to 0 after the mirror, so mirroring in x maps x to
// -x. facesFlipped records the reflection, while the face checks below show the faces still point
// outwards.
TEST(Mirror, CubeInXKeepsMountainFoldsAndFacesOutwards) {
  auto doc = tvtest::MakeDocument();
  PMobject* cube = tvtest::AddCube(*doc->model);
  Mirror(*doc->model, 'x');
  const PMmodel& m = *doc->model;
  EXPECT_TRUE(m.facesFlipped);
  EXPECT_DOUBLE_EQ(m.bbMin.x, -1.0);
  EXPECT_DOUBLE_EQ(m.bbMax.x, 0.0);
  EXPECT_TRUE(tvtest::CheckModel(m));
  ASSERT_EQ(cube->edges.size(), 12u);
  for (const PMedge* e : cube->edges) {
    EXPECT_NEAR(e->angle, 90.0, 1e-9);
    EXPECT_TRUE(e->mountain);
  }
  const Point3 centre(-0.5, 0.5, 0.5);
  for (const PMface* f : cube->faces) {
    // For a unit cube each face centroid lies 0.5 from the centre along its normal, so an outward
    // unit normal gives a dot product of 0.5 and an inward one -0.5; 0.4 separates the two.
    EXPECT_GT(Dot(f->normal, f->centroid - centre), 0.4);
    // planeD must satisfy the plane equation n·p + d = 0 at the face's first corner.
    EXPECT_NEAR(f->planeD, -Dot(f->normal, Pos(f->corners[0]->vertex)), 1e-12);
  }
}

TEST(FlipFaces, TwiceRestoresRingsKeepsDesignationsLosesNumbers) {
  auto doc = tvtest::MakeDocument();
  PMobject* cube = tvtest::AddCube(*doc->model);
  std::vector<std::vector<const PMvertex*>> rings;
  for (const PMface* f : cube->faces) rings.push_back(Ring(f));
  PMvertex* a = cube->vertices[0];
  PMvertex* b = cube->vertices[1];
  EdgeBetween(cube, a, b)->designation = 2;
  // Every edge gets number 7 so the test can see that flipping resets numbers to -1.
  for (PMedge* e : cube->edges) e->number = 7;

  FlipFaces(*doc->model, false);
  EXPECT_TRUE(doc->model->facesFlipped);
  EXPECT_EQ(EdgeBetween(cube, a, b)->designation, 2);
  // After one flip the cube is inside out, so its folds turn from mountain to valley.
  for (const PMedge* e : cube->edges) EXPECT_FALSE(e->mountain) << "an inside-out cube folds valley";
  FlipFaces(*doc->model, false);
  EXPECT_FALSE(doc->model->facesFlipped);
  // Two flips restore each face's cyclic vertex order; Ring ignores which corner comes first.
  for (size_t i = 0; i < cube->faces.size(); ++i) EXPECT_EQ(Ring(cube->faces[i]), rings[i]);
  EXPECT_EQ(EdgeBetween(cube, a, b)->designation, 2);
  for (const PMedge* e : cube->edges) {
    EXPECT_EQ(e->number, -1);
    EXPECT_TRUE(e->mountain);
  }
  EXPECT_TRUE(tvtest::CheckModel(*doc->model));
}

TEST(FlipFaces, VisibleOnlyLeavesHiddenObjects) {
  auto doc = tvtest::MakeDocument();
  PMobject* hidden = tvtest::AddCube(*doc->model);
  hidden->visible = false;
  const auto ring = Ring(hidden->faces[0]);
  const PMhalfedge* first = hidden->faces[0]->corners[0];
  // With visible-only set, the hidden cube must keep both its rings and its halfedge links.
  FlipFaces(*doc->model, true);
  EXPECT_EQ(Ring(hidden->faces[0]), ring);
  EXPECT_EQ(hidden->faces[0]->corners[0]->next, first->next);
}

TEST(FlipTextureAxis, TwiceRestoresCoordinatesAndFlag) {
  auto doc = tvtest::MakeDocument();
  PMobject* tet = tvtest::AddTetrahedron(*doc->model);
  for (PMface* f : tet->faces)
    for (PMhalfedge* h : f->corners) {
      h->u = 0.25;
      h->v = 0.125;
    }
  // Flipping u maps u to 1 - u, so 0.25 becomes 0.75 and v stays 0.125.
  FlipTextureAxis(*doc->model, 'u');
  EXPECT_TRUE(doc->model->uFlipped);
  EXPECT_FALSE(doc->model->vFlipped);
  EXPECT_DOUBLE_EQ(tet->faces[0]->corners[0]->u, 0.75);
  EXPECT_DOUBLE_EQ(tet->faces[0]->corners[0]->v, 0.125);
  FlipTextureAxis(*doc->model, 'u');
  // The checks after this call show that 'w' leaves the u flag and coordinates as the second 'u'
  // flip left them.
  FlipTextureAxis(*doc->model, 'w');
  EXPECT_FALSE(doc->model->uFlipped);
  for (const PMface* f : tet->faces)
    for (const PMhalfedge* h : f->corners) EXPECT_DOUBLE_EQ(h->u, 0.25);
}

// The strip's two faces share one part, so the sheet box is two wide and one high; the tetrahedron
// is never laid out, and its corners start at 0.7 so a reset to 0 is visible.
class TextureFromPattern : public ::testing::Test {
 protected:
  void SetUp() override {
    strip = tvtest::AddOpenStrip(*doc->model, 2);  // 2 x 1 on the sheet
    loose = tvtest::AddTetrahedron(*doc->model);   // never unfolded
    tvtest::LayOutObject(*doc, strip, {0, 0});
    for (PMface* f : loose->faces)
      for (PMhalfedge* h : f->corners) h->u = h->v = 0.7;
  }
  // Takes maxima over the laid-out strip only; the loose object is checked on its own.
  std::pair<double, double> MaxUV() const {
    double u = 0, v = 0;
    for (const PMface* f : strip->faces)
      for (const PMhalfedge* h : f->corners) {
        u = std::max(u, h->u);
        v = std::max(v, h->v);
      }
    return {u, v};
  }
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  PMobject* strip = nullptr;
  PMobject* loose = nullptr;
};

// For a 2 by 1 box, keeping the aspect scales both axes by the width, so u reaches 1 and v only
// 0.5; without it v is stretched to 1. All faces end on material 0, and corners of an object not
// laid out get 0, 0.
TEST_F(TextureFromPattern, KeepAspectMapsAWideSheetIntoTheUpperHalf) {
  SetTextureCoordsFromPattern(*doc->model, true);
  EXPECT_DOUBLE_EQ(MaxUV().first, 1.0);
  EXPECT_DOUBLE_EQ(MaxUV().second, 0.5);
  SetTextureCoordsFromPattern(*doc->model, false);
  EXPECT_DOUBLE_EQ(MaxUV().second, 1.0);
  for (const PMobject* o : doc->model->objects)
    for (const PMface* f : o->faces) EXPECT_EQ(f->material, 0);
  for (const PMface* f : loose->faces)
    for (const PMhalfedge* h : f->corners) {
      EXPECT_EQ(h->u, 0.0);
      EXPECT_EQ(h->v, 0.0);
    }
}

TEST_F(TextureFromPattern, ZeroHeightBoxGivesFiniteCoordinates) {
  // A zero-height box would mean dividing by zero when v is scaled; the coordinates must still be
  // finite.
  doc->sheet->height = 0.0;
  SetTextureCoordsFromPattern(*doc->model, false);
  for (const PMface* f : strip->faces)
    for (const PMhalfedge* h : f->corners) {
      EXPECT_TRUE(std::isfinite(h->u));
      EXPECT_TRUE(std::isfinite(h->v));
    }
}

TEST(MergeObjects, FirstObjectReceivesEverythingWithMirrorLinks) {
  auto doc = tvtest::MakeDocument();
  PMobject* cube = tvtest::AddCube(*doc->model);
  PMobject* tet = tvtest::AddTetrahedron(*doc->model);
  tvtest::AddOpenStrip(*doc->model, 2);
  PMedge* cubeEdge = cube->edges[0];
  cubeEdge->linked = tet->edges[0];
  tet->edges[0]->linked = cubeEdge;
  tet->edges[1]->linked = tet->edges[2];
  tet->edges[2]->linked = tet->edges[1];

  // The counts below add up: faces 6 + 4 + 2, vertices 8 + 4 + 6, edges 12 + 6 + 7, the two-square
  // strip having six vertices and seven edges.
  MergeObjects(*doc->model);
  ASSERT_EQ(doc->model->objects.size(), 1u);
  ASSERT_EQ(doc->model->objects[0], cube);
  EXPECT_EQ(cube->name, L"cube");
  EXPECT_EQ(cube->faces.size(), 6u + 4u + 2u);
  EXPECT_EQ(cube->vertices.size(), 8u + 4u + 6u);
  EXPECT_EQ(cube->edges.size(), 12u + 6u + 7u);
  EXPECT_TRUE(tvtest::CheckModel(*doc->model));
  // The tetrahedron's edges are appended after the cube's twelve, so its edges 0, 1 and 2 become
  // indices 12, 13 and 14, and links both between objects and within one are moved onto those
  // copies.
  PMedge* tetCopy = cube->edges[12];
  EXPECT_EQ(cubeEdge->linked, tetCopy);
  EXPECT_EQ(tetCopy->linked, cubeEdge);
  EXPECT_EQ(cube->edges[13]->linked, cube->edges[14]);
  EXPECT_EQ(cube->edges[14]->linked, cube->edges[13]);
}

TEST(DeleteObject, ClearsLinksBackAndKeepsTheOrder) {
  auto doc = tvtest::MakeDocument();
  PMobject* a = tvtest::AddCube(*doc->model);
  PMobject* b = tvtest::AddTetrahedron(*doc->model);
  PMobject* c = tvtest::AddOpenStrip(*doc->model, 1);
  a->edges[0]->linked = b->edges[0];
  b->edges[0]->linked = a->edges[0];
  DeleteObject(*doc->model, b);
  EXPECT_EQ(doc->model->objects, (std::vector<PMobject*>{a, c}));
  EXPECT_EQ(a->edges[0]->linked, nullptr);
  // b has already been removed; deleting it again must leave the object list unchanged.
  DeleteObject(*doc->model, b);  // no longer in the model: nothing
  EXPECT_EQ(doc->model->objects.size(), 2u);
}

// The mirror pairing leaves one-sided links: an edge whose partner was taken over by a later
// link still points at it. Deleting the partner's object must not leave that link dangling.
TEST(DeleteObject, ClearsOneSidedLinksIntoTheObject) {
  auto doc = tvtest::MakeDocument();
  PMobject* a = tvtest::AddCube(*doc->model);
  PMobject* b = tvtest::AddTetrahedron(*doc->model);
  PMobject* c = tvtest::AddOpenStrip(*doc->model, 1);
  a->edges[1]->linked = b->edges[1];  // one-sided: b's edge was taken over by c's
  b->edges[1]->linked = c->edges[0];
  c->edges[0]->linked = b->edges[1];
  a->edges[2]->linked = c->edges[1];  // a link elsewhere stays
  // Both a->edges[1] and c->edges[0] pointed into b, so both must be cleared, while a's link into
  // c is kept.
  DeleteObject(*doc->model, b);
  EXPECT_EQ(a->edges[1]->linked, nullptr);
  EXPECT_EQ(c->edges[0]->linked, nullptr);
  EXPECT_EQ(a->edges[2]->linked, c->edges[1]);
}

// --- shortest edge path ---

std::set<PMedge*> MarkedEdges(const PMobject* o, int tool) {
  std::set<PMedge*> marked;
  for (PMedge* e : o->edges)
    if ((tool == 3 && e->subdivMark) || (tool != 3 && e->designation == tool)) marked.insert(e);
  return marked;
}

TEST(FindShortestEdgePath, EndsOfOneEdgeMarkOnlyThatEdgeForEachTool) {
  for (int tool : {1, 2, 3}) {
    ScopedUiRecorder ui;
    auto doc = tvtest::MakeDocument();
    PMobject* grid = tvtest::AddTriangleGrid(*doc->model, 4);
    PMvertex* from = grid->vertices[6];
    PMvertex* to = grid->vertices[7];
    // Vertices 6 and 7 of the grid are joined by one edge, so for every tool the path is that
    // single edge and no message is shown.
    ASSERT_TRUE(FindShortestEdgePath(from, to, tool));
    EXPECT_EQ(MarkedEdges(grid, tool), (std::set<PMedge*>{EdgeBetween(grid, from, to)})) << tool;
    EXPECT_TRUE(ui->messages().empty());
  }
}

TEST(FindShortestEdgePath, EqualPathsGoThroughTheLowerIndexedVertex) {
  ScopedUiRecorder ui;
  auto doc = tvtest::MakeDocument();
  PMobject* strip = tvtest::AddOpenStrip(*doc->model, 2);  // vertex 2i at (i, 0), 2i + 1 at (i, 1)
  auto v = [&](int i) { return strip->vertices[i]; };
  ASSERT_TRUE(FindShortestEdgePath(v(0), v(3), 1));
  // (0,0) -> (0,1) -> (1,1) and (0,0) -> (1,0) -> (1,1) are equally long; vertex 1 wins.
  EXPECT_EQ(MarkedEdges(strip, 1), (std::set<PMedge*>{EdgeBetween(strip, v(0), v(1)), EdgeBetween(strip, v(1), v(3))}));
  // Designations are cleared so the set below reflects only the reverse search, which must break
  // the tie through vertex 1 as well.
  for (PMedge* e : strip->edges) e->designation = 0;
  ASSERT_TRUE(FindShortestEdgePath(v(3), v(0), 1));
  EXPECT_EQ(MarkedEdges(strip, 1), (std::set<PMedge*>{EdgeBetween(strip, v(3), v(1)), EdgeBetween(strip, v(1), v(0))}));
}

TEST(FindShortestEdgePath, FailsAcrossComponentsAndObjectsWithoutMarking) {
  ScopedUiRecorder ui;
  auto doc = tvtest::MakeDocument();
  PMobject* two = tvtest::AddMeshObject(*doc->model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}},
                                        {{0, 1, 2}, {3, 4, 5}});
  PMobject* other = tvtest::AddTetrahedron(*doc->model);
  // The first search joins vertices in two separate triangles, the second joins two objects and
  // the third has no start; each fails without marking.
  EXPECT_FALSE(FindShortestEdgePath(two->vertices[0], two->vertices[4], 1));
  EXPECT_FALSE(FindShortestEdgePath(two->vertices[0], other->vertices[1], 1));
  EXPECT_FALSE(FindShortestEdgePath(nullptr, two->vertices[1], 1));
  EXPECT_TRUE(MarkedEdges(two, 1).empty());
  EXPECT_TRUE(MarkedEdges(other, 1).empty());
  // Each failed search shows the same message once, three in all.
  ASSERT_EQ(ui->messages().size(), 3u);
  for (const auto& m : ui->messages()) EXPECT_EQ(m.text, L"2点を結ぶ経路が見つかりませんでした");
}

TEST(FindShortestEdgePath, NoLimitOnTheNumberOfVertices) {
  ScopedUiRecorder ui;
  auto doc = tvtest::MakeDocument();
  // A grid of n cells a side has (n + 1)² vertices, 111² = 12,321.
  const int n = 110;  // 12,321 vertices
  PMobject* grid = tvtest::AddTriangleGrid(*doc->model, n);
  ASSERT_TRUE(FindShortestEdgePath(grid->vertices.front(), grid->vertices.back(), 1));
  // The diagonal of the grid is one straight chain of cell diagonals.
  const auto marked = MarkedEdges(grid, 1);
  // The path from the first to the last vertex takes n diagonals, each √2 long on the unit cells.
  EXPECT_EQ(marked.size(), static_cast<size_t>(n));
  for (const PMedge* e : marked) EXPECT_NEAR(e->length, std::sqrt(2.0), 1e-12);
  EXPECT_TRUE(ui->messages().empty());
}

// --- outline walks ---

TEST(Outline, SingleTriangleVisitsItsRing) {
  auto doc = tvtest::MakeDocument();
  PMobject* tri = tvtest::AddMeshObject(*doc->model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  tvtest::LayOutObject(*doc, tri, {0});
  PMhalfedge* a = tri->faces[0]->corners[0];
  // A lone triangle's outline is its own ring: NextOutline follows next and PrevOutline follows
  // prev.
  EXPECT_EQ(a->NextOutline(), a->next);
  EXPECT_EQ(a->next->NextOutline(), a->prev);
  EXPECT_EQ(a->prev->NextOutline(), a);
  EXPECT_EQ(a->PrevOutline(), a->prev);
}

TEST(Outline, WalkTurnsAcrossFoldsAndSkipsThem) {
  auto doc = tvtest::MakeDocument();
  PMobject* two = tvtest::AddTwoTriangles(*doc->model, 180.0);
  // Both triangles go into part 0, so their shared edge is a fold inside the part and the other
  // four halfedges form the outline.
  tvtest::LayOutObject(*doc, two, {0, 0});
  std::vector<PMhalfedge*> outline;
  PMhalfedge* fold = nullptr;
  for (PMface* f : two->faces)
    for (PMhalfedge* h : f->corners) (h->partner ? fold : outline.emplace_back(h)) = h;
  ASSERT_NE(fold, nullptr);
  ASSERT_EQ(outline.size(), 4u);
  // A fold is not on the outline, so both walks from it return nullptr.
  EXPECT_EQ(fold->NextOutline(), nullptr);
  EXPECT_EQ(fold->PrevOutline(), nullptr);
  PMhalfedge* h = outline[0];
  std::set<PMhalfedge*> seen;
  for (int i = 0; i < 4; ++i) {
    seen.insert(h);
    PMhalfedge* next = h->NextOutline();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->PrevOutline(), h);
    // Consecutive outline corners meet at a vertex.
    EXPECT_EQ(next->vertex, h->next->vertex);
    h = next;
  }
  // After four steps the walk is back at its start, having visited each outline halfedge once.
  EXPECT_EQ(h, outline[0]);
  EXPECT_EQ(seen.size(), 4u);
}

TEST(AttachPartToEdge, MovesTheOtherPartOntoTheEdgeAndJoinsIt) {
  auto doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  PMobject* two = tvtest::AddTwoTriangles(*doc->model, 180.0);
  // Layout {0, 1} puts the triangles in separate parts; the second is then moved and rotated away
  // from the first.
  tvtest::LayOutObject(*doc, two, {0, 1});
  TKsheet& sheet = *doc->sheet;
  sheet.parts[1]->Move(40.0, 25.0);
  sheet.parts[1]->Rotate(50.0, 30.0, 1.0);
  PMhalfedge* h = nullptr;
  for (PMhalfedge* c : two->faces[0]->corners)
    if (c->twin) h = c;
  ASSERT_NE(h, nullptr);
  PMhalfedge* t = h->twin;

  // h lies on face 0 and its twin on face 1; attaching must bring face 1's part onto h's edge and
  // merge the two parts into one.
  AttachPartToEdge(sheet, h);
  ASSERT_EQ(sheet.parts.size(), 1u);
  TKpart* p = sheet.parts[0];
  EXPECT_EQ(two->faces[1]->part, p);
  EXPECT_EQ(h->partner, t);
  EXPECT_EQ(t->partner, h);
  auto near = [](const Point2& a, const Point2& b) { return std::hypot(a.x - b.x, a.y - b.y) < 1e-9; };
  // The twin runs the other way, so its start lands on h's end and its end on h's start.
  EXPECT_TRUE(near(t->pos2d, h->next->pos2d));
  EXPECT_TRUE(near(t->next->pos2d, h->pos2d));
  // Side lengths of the moved triangle are kept.
  for (PMhalfedge* c : two->faces[1]->corners)
    EXPECT_NEAR(std::hypot(c->next->pos2d.x - c->pos2d.x, c->next->pos2d.y - c->pos2d.y),
                Distance(Pos(c->vertex), Pos(c->next->vertex)), 1e-9);
  EXPECT_TRUE(tvtest::CheckPattern(sheet));
}

// --- pixel buffers ---

TEST(PixelBuffers, ResampleRepeatsPixelsAndFlipsRows) {
  // Each source pixel has three equal channels, so checking the first byte of a pixel checks it
  // all.
  const unsigned char src[2 * 2 * 3] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  unsigned char dst[4 * 4 * 3] = {};
  auto at = [&](int x, int y) { return dst[(y * 4 + x) * 3]; };
  // Scaling 2 by 2 up to 4 by 4 repeats each source pixel as a 2 by 2 block; passing true also
  // reverses the row order.
  ResampleRGB24Nearest(2, 2, src, 4, 4, dst, false);
  const int expected[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(at(x, y), expected[y][x]) << x << "," << y;
  ResampleRGB24Nearest(2, 2, src, 4, 4, dst, true);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(at(x, y), expected[3 - y][x]) << x << "," << y;
}

TEST(PixelBuffers, FlipTurnsRowsUpsideDown) {
  RGBImage image(2, 3);
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < 6; ++i) image.pixels[y * 6 + i] = static_cast<unsigned char>(10 * y + i);
  FlipRGBImageVertical(image);
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(image.pixels[y * 6 + i], 10 * (2 - y) + i);
}

}  // namespace
