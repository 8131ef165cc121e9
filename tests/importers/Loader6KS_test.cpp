// Scene files of the outside modeller: transforms and mirrored twins, names, materials with
// embedded textures, edge records applied after the clean-up, cancel and damaged files.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "HostileLoopFixtures.h"
#include "HostileTextFixtures.h"
#include "ImportTestSupport.h"
#include "core/ImportBudget.h"
#include "core/PostLoad.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "importers/Loader6KS.h"
#include "platform/StringTable.h"
#include "support/MeshChecker.h"

using namespace imptest;

namespace {

class SixKs : public ImportTest {};

Sks::Node Triangle(std::int32_t nameCode = 2) {
  Sks::Node n;
  n.type = 4;
  n.nameCode = nameCode;
  n.points = {{1, 2, 3}, {0, 0, 0}, {1, 0, 0}};
  Sks::Face f{0, 1, 2};
  f.uv = true;
  f.uvs[0][0] = 0.25;
  f.uvs[0][1] = 0.75;
  n.faces = {f};
  return n;
}

// Two triangles sharing the edge between points 0 and 2 (a unit square).
Sks::Node Square(std::int32_t edgeFlags) {
  Sks::Node n;
  n.type = 4;
  n.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  n.faces = {Sks::Face{0, 1, 2}, Sks::Face{0, 2, 3}};
  n.edges = {Sks::Edge{0, 2, edgeFlags}};
  return n;
}

TEST_F(SixKs, ShapesAndTheirMirroredTwins) {
  for (std::int32_t mirror : {0, 1}) {
    Sks s = SksWithShapes({Triangle()});
    s.mirrorMode = mirror;
    auto r = RunLoader(Import6KS, Write("m.6ks", Encode6ks(s)));
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.model().objects.size(), mirror == 1 ? 2u : 1u);
    const PMobject* o = r.model().objects[0];
    EXPECT_DOUBLE_EQ(o->vertices[0]->x, -1.0);
    EXPECT_DOUBLE_EQ(o->vertices[0]->y, 2.0);
    EXPECT_DOUBLE_EQ(o->vertices[0]->z, -3.0);
    EXPECT_EQ(o->faces[0]->corners[0]->vertex, o->vertices[0]);
    EXPECT_EQ(o->faces[0]->corners[2]->vertex, o->vertices[2]);
    EXPECT_DOUBLE_EQ(o->faces[0]->corners[0]->u, 0.25);
    EXPECT_DOUBLE_EQ(o->faces[0]->corners[0]->v, 0.25);
    if (mirror == 1) {
      const PMobject* t = r.model().objects[1];
      EXPECT_DOUBLE_EQ(t->vertices[0]->x, 1.0);
      EXPECT_DOUBLE_EQ(t->vertices[0]->z, -3.0);
      EXPECT_EQ(t->faces[0]->corners[0]->vertex, t->vertices[2]);
      EXPECT_EQ(t->faces[0]->corners[2]->vertex, t->vertices[0]);
      EXPECT_DOUBLE_EQ(t->faces[0]->corners[2]->u, 0.25);
    }
  }
}

TEST_F(SixKs, TransformsOfShapesAndGroupsCombine) {
  Sks::Node shape = Triangle();
  shape.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  shape.matrix[12] = 10;
  shape.matrix[13] = 20;
  shape.matrix[14] = 30;
  Sks::Node group;
  group.type = 2;
  group.matrix = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1};
  group.children = {shape};
  Sks s = SksWithShapes({group});
  s.mirrorMode = 0;
  auto r = RunLoader(Import6KS, Write("m.6ks", Encode6ks(s)));
  ASSERT_EQ(r.status, 0);
  const PMvertex* v = r.model().objects[0]->vertices[0];
  // (0,0,0) moved by (10,20,30), then scaled by 2 and moved by (1,1,1): x and z negated.
  EXPECT_DOUBLE_EQ(v->x, -21.0);
  EXPECT_DOUBLE_EQ(v->y, 41.0);
  EXPECT_DOUBLE_EQ(v->z, -61.0);
}

TEST_F(SixKs, NamesFromTheNameTable) {
  Sks s = SksWithShapes({Triangle(2), Triangle(5), Triangle(65536 * 3 + 3)});
  s.nameTable = true;
  s.names = {"Box", "Lid", "Pin", "Cap"};
  auto r = RunLoader(Import6KS, Write("m.6ks", Encode6ks(s)));
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.model().objects.size(), 6u);
  const wchar_t* expected[] = {L"Box (1/2)", L"Box (2/2)", L"Cap (1/2)", L"Cap (2/2)", L"Lid (1/2)", L"Lid (2/2)"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.model().objects[i]->name, expected[i]);

  s.mirrorMode = 0;
  s.root.children = {Triangle(2)};
  auto single = RunLoader(Import6KS, Write("m.6ks", Encode6ks(s)));
  ASSERT_EQ(single.status, 0);
  EXPECT_EQ(single.model().objects[0]->name, L"Box");
}

TEST_F(SixKs, MaterialsAndEmbeddedTextures) {
  Sks::Node shape = Triangle();
  shape.faces[0].material = 1;
  Sks::Material plain, textured;
  textured.texWidth = 4;
  textured.texHeight = 4;
  shape.materials = {plain, textured};
  Sks::Node second = Triangle();
  second.faces[0].material = 0;  // counts from this shape's own first material
  second.materials = {plain};
  Sks s = SksWithShapes({shape, second});
  s.mirrorMode = 0;
  auto r = RunLoader(Import6KS, Write("m.6ks", Encode6ks(s)));
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.model().materials.size(), 3u);
  EXPECT_EQ(r.model().objects[0]->faces[0]->material, 1);
  EXPECT_EQ(r.model().objects[1]->faces[0]->material, 2);
  EXPECT_FLOAT_EQ(r.model().materials[0]->ambient[0], 1.0f);
  EXPECT_FLOAT_EQ(r.model().materials[0]->diffuse[0], 0.5f);
  EXPECT_FLOAT_EQ(r.model().materials[0]->specular[3], 1.0f);
  ASSERT_TRUE(r.model().materials[1]->HasSourceImage());
  EXPECT_EQ(r.model().materials[1]->sourceImage->width, 64);  // 4 x 4 goes to the next size
}

TEST(SixKsTexture, SquareSideRule) {
  struct Case {
    int w, h, max, side;
  };
  const Case cases[] = {{100, 100, 1024, 128}, {256, 100, 1024, 0},   {300, 200, 1024, 512},
                        {64, 64, 1024, 0},     {2000, 10, 1024, 1024}, {40000, 40000, 1024, 1024},
                        {1, 1, 1024, 64}};
  for (const Case& c : cases) EXPECT_EQ(TextureSquareSide6KS(c.w, c.h, c.max), c.side) << c.w << "x" << c.h;
}

TEST_F(SixKs, EdgeRecordsMarkCutsAndJoinTriangles) {
  struct Case {
    const char* what;
    std::int32_t flags;
    std::size_t faces;
    int designation;  // of the diagonal, -1 when it is gone
  };
  const Case cases[] = {
      {"count 2 marks a cut", 2 << 16, 2, 1},
      {"split joins two triangles", 0x20, 1, -1},
      {"count 1 changes nothing", 1 << 16, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sks s = SksWithShapes({Square(c.flags)});
    s.mirrorMode = 0;
    const auto r = ReadModelFile(W(Write("m.6kt", Encode6ks(s))));
    ASSERT_NE(r.doc, nullptr) << WideToUtf8(r.message);
    const PMobject* o = r.doc->model->objects[0];
    ASSERT_EQ(o->faces.size(), c.faces);
    EXPECT_TRUE(tvtest::CheckModel(*r.doc->model));
    if (c.designation < 0) {
      EXPECT_EQ(o->faces[0]->corners.size(), 4u);
      EXPECT_EQ(o->edges.size(), 4u);
    } else {
      int marked = 0;
      for (const PMedge* e : o->edges) marked += e->designation;
      EXPECT_EQ(marked, c.designation);
    }
  }
}

TEST_F(SixKs, SplitRecordsOnlyJoinTwoDistinctTriangles) {
  // A fan of three triangles around point 0; splitting both inner edges would join a quad
  // with a triangle: only the first join happens.
  Sks::Node n;
  n.type = 4;
  n.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}};
  n.faces = {Sks::Face{0, 1, 2}, Sks::Face{0, 2, 3}, Sks::Face{0, 3, 4}};
  n.edges = {Sks::Edge{0, 2, 0x20}, Sks::Edge{0, 3, 0x20}, Sks::Edge{2, 0, 0x20}};
  Sks s = SksWithShapes({n});
  const auto r = ReadModelFile(W(Write("m.6ks", Encode6ks(s))));
  ASSERT_NE(r.doc, nullptr);
  ASSERT_EQ(r.doc->model->objects.size(), 2u);
  for (const PMobject* o : r.doc->model->objects) {
    ASSERT_EQ(o->faces.size(), 2u);
    EXPECT_TRUE(tvtest::CheckMesh(*o));
  }
  EXPECT_TRUE(tvtest::CheckModel(*r.doc->model));
}

TEST_F(SixKs, RecordsOnALargeGridJoinEveryDiagonalAndMarkTheBorder) {
  // An n x n grid of squares in triangles: a split record on every diagonal (named either way
  // round, and a second time once joined), a count record on every edge of the bottom row and
  // records on points no edge joins. Looked up through the index of edge ends, each record meets
  // the edge a search along the list meets.
  const int n = 40, side = n + 1;
  Sks::Node shape = tvtest::SksGrid(n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * side + x;
      const bool turned = (x + y) % 2 == 1;
      shape.edges.push_back({turned ? a + side + 1 : a, turned ? a : a + side + 1, 0x20});
      shape.edges.push_back({a, a + side + 1, 0x20});
      shape.edges.push_back({a, a + 2 * side < side * side ? a + 2 * side : 0, 2 << 16});
    }
  for (int x = 0; x < n; ++x) shape.edges.push_back({x + 1, x, 2 << 16});
  Sks s = SksWithShapes({shape});
  s.mirrorMode = 0;
  const auto r = ReadModelFile(W(Write("grid.6ks", Encode6ks(s))));
  ASSERT_NE(r.doc, nullptr) << WideToUtf8(r.message);
  ASSERT_EQ(r.doc->model->objects.size(), 1u);
  const PMobject* o = r.doc->model->objects[0];
  ASSERT_EQ(o->faces.size(), std::size_t(n * n));
  for (const PMface* f : o->faces) ASSERT_EQ(f->corners.size(), 4u);
  int marked = 0;
  for (const PMedge* e : o->edges) {
    if (e->designation != 1) continue;
    ++marked;
    EXPECT_EQ(e->v1->z, 0.0);
    EXPECT_TRUE(e->v1->y == e->v2->y && std::fabs(e->v1->x - e->v2->x) == 1.0) << "not a grid edge";
  }
  EXPECT_EQ(marked, n);
  EXPECT_EQ(o->edges.size(), std::size_t(2 * n * side));
  EXPECT_TRUE(tvtest::CheckModel(*r.doc->model));
}

// The model as the records left it: every face's corners by position, every edge's ends and
// designation, in list order.
std::vector<double> Shape(const PMmodel& m) {
  std::vector<double> out;
  for (const PMobject* o : m.objects) {
    out.push_back(-1);
    for (const PMface* f : o->faces) {
      out.push_back(static_cast<double>(f->corners.size()));
      for (const PMhalfedge* c : f->corners) out.insert(out.end(), {c->vertex->x, c->vertex->y, c->vertex->z, c->u, c->v});
    }
    for (const PMedge* e : o->edges) out.insert(out.end(), {e->v1->x, e->v1->y, e->v2->x, e->v2->y, double(e->designation)});
  }
  return out;
}

// Loads the scene and cleans its model up as the import does up to the records.
std::unique_ptr<PMdoc> LoadedAndCleaned(const std::string& bytes) {
  auto doc = std::make_unique<PMdoc>();
  doc->model = new PMmodel(doc.get());
  Loader6KS loader(L"/nonexistent/m.6ks", doc->model);
  EXPECT_EQ(loader.Load(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
  CleanUpModel(*doc, false);
  return doc;
}

// Records on points that lie on, beside (closer than 1e-5) and near (a little further) each
// other, cuts and joins mixed: applied all at once, where the records of one place go on from
// where the one before stopped, they leave the model that applying them one at a time leaves, and
// the cuts are those a search along the edge list finds.
TEST_F(SixKs, RecordsAppliedTogetherActAsEachOnItsOwn) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pick(0, 3);
  Sks::Node shape = tvtest::SksGrid(12);
  const int side = 13;
  // Every third point again, moved along x and z alike: onto itself, 5.7e-6 or 9.99e-6 beside it
  // (within the records' 1e-5), or 4.2e-5 from it, with triangles of its own.
  const double offsets[4] = {0, 4e-6, 3e-5, 7.064e-6};
  const std::size_t gridPoints = shape.points.size();
  for (std::size_t i = 0; i + side + 1 < gridPoints; i += 3) {
    const double d = offsets[pick(rng)];
    const auto base = static_cast<std::int32_t>(shape.points.size());
    for (std::size_t k : {i, i + 1, i + side + 1}) shape.points.push_back({shape.points[k][0] + d, shape.points[k][1], d});
    shape.faces.push_back({base, base + 1, base + 2});
  }
  std::uniform_int_distribution<int> point(0, static_cast<int>(shape.points.size()) - 1);
  for (int r = 0; r < 3000; ++r) {
    const int a = point(rng);
    const int b = pick(rng) == 0 ? point(rng) : (a + (pick(rng) % 2 ? 1 : side + 1)) % static_cast<int>(shape.points.size());
    shape.edges.push_back({a, b, pick(rng) < 2 ? 0x20 : (2 + pick(rng)) << 16});
  }
  Sks s = SksWithShapes({shape});
  const std::string bytes = Encode6ks(s);

  auto together = LoadedAndCleaned(bytes);
  std::vector<std::unique_ptr<CRokinfo>> records;
  for (const auto& r : g_rokinfoList) records.push_back(std::make_unique<CRokinfo>(*r));
  ApplyRokinfoList(together->model);

  auto alone = LoadedAndCleaned(bytes);
  ClearRokinfoList();
  for (const auto& r : records) {
    g_rokinfoList.push_back(std::make_unique<CRokinfo>(*r));
    ApplyRokinfoList(alone->model);
    ClearRokinfoList();
  }
  EXPECT_EQ(Shape(*together->model), Shape(*alone->model));
  EXPECT_TRUE(tvtest::CheckModel(*together->model));

  // Cuts alone, against the search along the edge list.
  auto cuts = LoadedAndCleaned(bytes);
  std::vector<int> expected;
  for (const PMobject* o : cuts->model->objects)
    for (const PMedge* e : o->edges) expected.push_back(e->designation);
  ClearRokinfoList();
  for (const auto& r : records) {
    if (r->split || r->count <= 1 || r->objectSerial <= 0) continue;
    g_rokinfoList.push_back(std::make_unique<CRokinfo>(*r));
    std::size_t at = 0;
    for (const PMobject* o : cuts->model->objects) {
      bool found = false;
      for (const PMedge* e : o->edges) {
        const auto near = [](const PMvertex* v, const double p[3]) {
          const double dx = v->x - p[0], dy = v->y - p[1], dz = v->z - p[2];
          return dx * dx + dy * dy + dz * dz < 1e-10;
        };
        if (!found && o->index == r->objectSerial &&
            ((near(e->v1, r->end1) && near(e->v2, r->end2)) || (near(e->v1, r->end2) && near(e->v2, r->end1)))) {
          expected[at] = 1;
          found = true;
        }
        ++at;
      }
    }
  }
  ApplyRokinfoList(cuts->model);
  std::vector<int> marked;
  for (const PMobject* o : cuts->model->objects)
    for (const PMedge* e : o->edges) marked.push_back(e->designation);
  EXPECT_EQ(marked, expected);
  ClearRokinfoList();
}

// Records that all name the same two places, where every triangle has an edge of its own: each
// record meets the first edge there, and the edges are gathered once for all of them, so the work
// grows with the records, not with records times edges.
TEST_F(SixKs, RecordsOfOnePlaceCostTheirEdgesOnce) {
  const struct {
    const char* what;
    std::int32_t flags;
  } cases[] = {{"cuts", 2 << 16}, {"joins of edges with one side", 0x20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint64_t work[2] = {};
    for (int n : {500, 2000}) {
      auto doc = LoadedAndCleaned(tvtest::SksRecordsOnOnePlace(n, n, c.flags));
      ImportBudget budget;
      {
        ImportBudgetScope scope(budget);
        ApplyRokinfoList(doc->model);
      }
      work[n == 2000] = budget.used(ImportCount::Work);
      ASSERT_EQ(doc->model->objects.size(), 1u);
      const PMobject* o = doc->model->objects[0];
      EXPECT_EQ(o->faces.size(), static_cast<std::size_t>(n));  // an edge with one side is never joined
      int marked = 0;
      for (const PMedge* e : o->edges) marked += e->designation;
      EXPECT_EQ(marked, c.flags == 0x20 ? 0 : 1);
      ClearRokinfoList();
    }
    // Four times the records and edges: about four times the work (sixteen, were each record to
    // gather every edge).
    EXPECT_LT(work[1], 6 * work[0]);
  }
}

// Records on places all a little apart, none of them the same: each gathers its own edges, and
// the import that asks far more of that work than its file allows is refused, naming the work.
TEST_F(SixKs, RecordsThatEachWalkEveryEdgeAreRefusedForTheWork) {
  const auto path = Write("apart.6ks", tvtest::SksRecordsOnOnePlace(5000, 5000, 0x20, 1e-9));
  ImportBudgetSizes sizes = kImportBudgetSizes;
  sizes.work /= 100;
  ImportBudget budget(sizes);
  ImportBudgetScope scope(budget);
  const ModelReadResult r = ReadModelFile(W(path));
  EXPECT_EQ(r.doc, nullptr);
  EXPECT_EQ(r.exhausted, ImportCount::Work);
  EXPECT_NE(r.message.find(ImportBudgetRefusalLine(ImportCount::Work, budget.size(ImportCount::Work))), std::wstring::npos)
      << WideToUtf8(r.message);
}

TEST_F(SixKs, HeaderlessAndRefusedFiles) {
  Sks s = SksWithShapes({Triangle()});
  s.headerless = true;
  auto r = RunLoader(Import6KS, Write("m.6ks", Encode6ks(s)));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.model().objects.size(), 2u);

  Sks old = SksWithShapes({Triangle()});
  old.formatCode = -100;
  auto refused = RunLoader(Import6KS, Write("m.6ks", Encode6ks(old)));
  EXPECT_EQ(refused.status, 3);
  EXPECT_EQ(ui_->texts().back(), LoadResString(295));
  EXPECT_TRUE(refused.model().objects.empty());
}

TEST_F(SixKs, CancelReturns2) {
  Sks::Node shape = Triangle();
  shape.points.assign(5000, {0, 0, 0});
  ui_->CancelProgressAfter(4);
  auto r = RunLoader(Import6KS, Write("m.6ks", Encode6ks(SksWithShapes({shape}))));
  EXPECT_EQ(r.status, 2);
}

TEST_F(SixKs, MalformedFiles) {
  Sks::Node bigTexture = Triangle();
  Sks::Material m;
  m.texWidth = 1;
  m.texHeight = 1;
  bigTexture.materials = {m};
  std::string hugeTex = Encode6ks(SksWithShapes({bigTexture}));
  // The width and height of the picture are the 8 bytes before its 4 pixel bytes.
  const std::size_t wh = hugeTex.find(Bytes().i32be(1).i32be(1).u8(0).s);
  ASSERT_NE(wh, std::string::npos);
  std::string negTex = hugeTex;
  hugeTex.replace(wh, 8, Bytes().i32be(65536).i32be(65536));
  negTex.replace(wh, 8, Bytes().i32be(-4).i32be(4));

  Sks negExt = SksWithShapes({Triangle()});
  negExt.formatCode = -5;
  negExt.extensionLength = -8;
  Sks posExt = SksWithShapes({Triangle()});
  posExt.formatCode = -5;
  posExt.extensionLength = 3;
  posExt.extensionBytes = "abc";

  Sks::Node deep = Triangle();
  for (int i = 0; i < 200; ++i) {
    Sks::Node g;
    g.type = 2;
    g.children = {deep};
    deep = g;
  }
  Sks::Node lying;
  lying.type = 2;
  lying.childCountOverride = 0x7FFFFFFF;
  lying.children = {Triangle()};

  Sks::Node badFace = Triangle();
  badFace.faces.push_back(Sks::Face{0, 1, 3});
  badFace.faces.push_back(Sks::Face{-1, 1, 2});
  badFace.faces.push_back(Sks::Face{0, 1, 2, 40});  // material beyond the list
  badFace.edges = {Sks::Edge{0, 99, 0x20}, Sks::Edge{-3, 1, 2 << 16}};

  Sks::Node empty;
  empty.type = 2;
  Sks::Node afterEmpty = Triangle();
  afterEmpty.matrix[12] = 5;

  struct Case {
    const char* what;
    std::string bytes;
    int status;
    int objects;  // -1 not checked
  };
  const Case cases[] = {
      {"empty file", "", 1, -1},
      {"cut short", Encode6ks(SksWithShapes({Triangle()})).substr(0, 200), 1, -1},
      {"picture of 65536 x 65536 with four bytes", hugeTex, 1, -1},
      {"picture of negative width", negTex, 1, -1},
      {"negative extension length", Encode6ks(negExt), 1, -1},
      {"extension blocks with bytes", Encode6ks(posExt), 0, 2},
      {"groups nested 200 deep", Encode6ks(SksWithShapes({deep})), 1, -1},
      {"group claiming 2^31 children", Encode6ks(SksWithShapes({lying})), 1, -1},
      {"faces and edges on points that do not exist", Encode6ks(SksWithShapes({badFace})), 0, 2},
      {"empty group before a shape", Encode6ks(SksWithShapes({empty, afterEmpty})), 0, 2},
      {"unknown record type", Encode6ks(SksWithShapes({Sks::Node{9}, Triangle()})), 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RunLoader(Import6KS, Write("bad.6ks", c.bytes));
    EXPECT_EQ(r.status, c.status);
    if (c.objects >= 0) {
      EXPECT_EQ(static_cast<int>(r.model().objects.size()), c.objects);
    }
    const int materials = static_cast<int>(r.model().materials.size());
    for (const PMobject* o : r.model().objects)
      for (const PMface* f : o->faces) EXPECT_LT(f->material, materials);
    ApplyRokinfoList(&r.model());  // records never reach outside their shape
  }
}

}  // namespace
