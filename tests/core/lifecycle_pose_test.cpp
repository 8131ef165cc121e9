#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "core/PMdoc.h"
#include "core/geometry/Matrix4.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/FoldPose.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

constexpr double kMm = 10.0;  // pattern millimetres per model unit

// An open net of a unit cube in the plane: the base square with four sides around it and the
// sixth face beyond the south side. Folding it along its five inner edges gives the closed cube
// z in [-1, 0] with outward faces (every fold a 90-degree mountain fold).
struct CubeNet {
  std::vector<Point2> netPoints;  // vertex i lies at netPoints[i] in the flat net
  std::vector<Point3> folded;
  std::vector<std::vector<int>> faces;

  int Vertex(const Point2& p, const Point3& q) {
    for (size_t i = 0; i < netPoints.size(); ++i)
      if (netPoints[i] == p) return static_cast<int>(i);
    netPoints.push_back(p);
    folded.push_back(q);
    return static_cast<int>(netPoints.size()) - 1;
  }
  template <class Fold>
  void Face(double x0, double y0, Fold fold) {
    std::vector<int> f;
    for (const Point2& c : {Point2(x0, y0), Point2(x0 + 1, y0), Point2(x0 + 1, y0 + 1), Point2(x0, y0 + 1)})
      f.push_back(Vertex(c, fold(c.x, c.y)));
    faces.push_back(f);
  }
  CubeNet() {
    Face(0, 0, [](double x, double y) { return Point3(x, y, 0); });            // base (top of the box)
    Face(0, -1, [](double x, double y) { return Point3(x, 0, y); });           // south
    Face(0, 1, [](double x, double y) { return Point3(x, 1, 1 - y); });        // north
    Face(-1, 0, [](double x, double y) { return Point3(0, y, x); });           // west
    Face(1, 0, [](double x, double y) { return Point3(1, y, 1 - x); });        // east
    Face(0, -2, [](double x, double y) { return Point3(x, -(y + 1), -1); });  // bottom
  }
};

class CubeNetPose : public ::testing::Test {
 protected:
  void SetUp() override {
    CubeNet net;
    cube = tvtest::AddMeshObject(*doc->model, net.folded, net.faces, L"cube");
    tvtest::FinishModel(*doc->model);
    std::map<const PMvertex*, Point2> place;
    for (size_t i = 0; i < cube->vertices.size(); ++i) place[cube->vertices[i]] = net.netPoints[i];
    tvtest::LayOutObject(*doc, cube, {0, 0, 0, 0, 0, 0}, [place](const PMhalfedge* h) {
      const Point2& p = place.at(h->vertex);
      return Point2(p.x * kMm + 30.0, -p.y * kMm + 40.0);
    });
  }
  static Point3 Posed(const PMhalfedge* h) {
    Point3 out;
    h->face->pose.TransformPoint(Point3(h->vertex->x, h->vertex->y, h->vertex->z), out);
    return out;
  }
  Point2 SheetPos(const PMhalfedge* h) const {
    const TKpart* p = h->face->part;
    return Point2(h->pos2d.x + p->x, h->pos2d.y + p->y);
  }
  // Every pair of corners of the part keeps its model distance.
  void ExpectRigid() const {
    std::vector<const PMhalfedge*> all;
    for (const PMface* f : cube->faces)
      for (const PMhalfedge* h : f->corners) all.push_back(h);
    for (const PMhalfedge* a : all)
      for (const PMhalfedge* b : all) {
        const double model = Distance(Point3(a->vertex->x, a->vertex->y, a->vertex->z),
                                      Point3(b->vertex->x, b->vertex->y, b->vertex->z));
        ASSERT_NEAR(Distance(Posed(a), Posed(b)), model, 1e-9);
      }
  }

  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  PMobject* cube = nullptr;
};

TEST_F(CubeNetPose, TheNetIsAClosedCubeWithMountainFolds) {
  int folds = 0;
  for (const PMedge* e : cube->edges)
    if (e->halfB) {
      ++folds;
      EXPECT_NEAR(e->angle, 90.0, 1e-9);
      EXPECT_TRUE(e->mountain);
    }
  EXPECT_EQ(folds, 5);
  EXPECT_EQ(doc->sheet->parts.size(), 1u);
}

TEST_F(CubeNetPose, PositionOneLeavesTheModelAsItIs) {
  PoseFoldAnimation(1.0, doc.get());
  for (const PMface* f : cube->faces) {
    Matrix4 id;
    id.SetIdentity();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(f->pose.matrix().m[i], id.m[i], 1e-12);
  }
}

TEST_F(CubeNetPose, HalfwayTheRigidCubeStandsOnItsRootInThePatternPlane) {
  PoseFoldAnimation(0.5, doc.get());
  ExpectRigid();
  const PMface* root = FindRootFace(doc->sheet->parts[0]);
  ASSERT_NE(root, nullptr);
  const double z = doc->model->center.z;
  for (const PMhalfedge* h : root->corners) EXPECT_NEAR(Posed(h).z, z, 1e-9);
  // The rest of the cube hangs below or above the plane, not in it.
  const PMface* opposite = cube->faces[5];
  EXPECT_GT(std::fabs(Posed(opposite->corners[0]).z - z), 0.5);
}

TEST_F(CubeNetPose, FlatAtZeroIsThePatternScaledWithYReversed) {
  PoseFoldAnimation(0.0, doc.get());
  const double k = 1.0 / kMm;
  const PMhalfedge* ref = cube->faces[0]->corners[0];
  const Point3 r = Posed(ref);
  const Point2 rs = SheetPos(ref);
  for (const PMface* f : cube->faces)
    for (const PMhalfedge* h : f->corners) {
      const Point3 p = Posed(h);
      const Point2 s = SheetPos(h);
      EXPECT_NEAR(p.z, doc->model->center.z, 1e-9);
      EXPECT_NEAR(p.x - r.x, (s.x - rs.x) * k, 1e-9);
      EXPECT_NEAR(p.y - r.y, -(s.y - rs.y) * k, 1e-9);
    }
}

TEST_F(CubeNetPose, EveryFaceKeepsItsShapeAtEveryPosition) {
  for (double x : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    PoseFoldAnimation(x, doc.get());
    for (const PMface* f : cube->faces)
      for (const PMhalfedge* h : f->corners) EXPECT_NEAR(Distance(Posed(h), Posed(h->next)), 1.0, 1e-9) << x;
  }
}

// A valley fold opens the other way round; a single face is posed by its root alone.
TEST(FoldPose, ValleyFoldAndSingleFacePartsLieFlatAtZero) {
  auto doc = tvtest::MakeDocument();
  PMobject* two = tvtest::AddTwoTriangles(*doc->model, 90.0);  // folded up: valley
  PMobject* lone = tvtest::AddMeshObject(*doc->model, {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 2}});  // normal -x
  tvtest::FinishModel(*doc->model);
  ASSERT_FALSE(two->edges[0]->mountain);
  // Laid out by hand as the flat pair (the folded apex at y = -1) and a lone right triangle.
  tvtest::LayOutObject(*doc, two, {0, 0}, [](const PMhalfedge* h) {
    const PMvertex* v = h->vertex;
    const double y = v->z > 0.5 ? -1.0 : v->y;
    return Point2(v->x * 10.0, -y * 10.0 + 20.0);
  });
  tvtest::LayOutObject(*doc, lone, {0}, [](const PMhalfedge* h) {
    return Point2(h->vertex->z * 10.0 + 50.0, -h->vertex->y * 10.0 + 20.0);
  });
  PoseFoldAnimation(0.0, doc.get());
  const double z = doc->model->center.z;
  for (const PMobject* o : {two, lone})
    for (const PMface* f : o->faces)
      for (const PMhalfedge* h : f->corners) {
        Point3 p;
        f->pose.TransformPoint(Point3(h->vertex->x, h->vertex->y, h->vertex->z), p);
        EXPECT_NEAR(p.z, z, 1e-9);
      }
  // The faces of the pair end up on opposite sides of their shared edge.
  Point3 apexA, apexB;
  two->faces[0]->pose.TransformPoint(Point3(0.5, 1, 0), apexA);
  const PMvertex* folded = two->vertices[3];
  two->faces[1]->pose.TransformPoint(Point3(folded->x, folded->y, folded->z), apexB);
  Point3 e0, e1;
  two->faces[0]->pose.TransformPoint(Point3(0, 0, 0), e0);
  two->faces[0]->pose.TransformPoint(Point3(1, 0, 0), e1);
  const Point3 edge = e1 - e0;
  EXPECT_LT(Cross(edge, apexA - e0).z * Cross(edge, apexB - e0).z, 0.0);
}

TEST(FoldPose, NothingWithoutASheet) {
  auto doc = tvtest::MakeDocument();
  PMobject* tet = tvtest::AddTetrahedron(*doc->model);
  PoseFoldAnimation(0.0, doc.get());
  for (const PMface* f : tet->faces)
    for (double v : f->pose.matrix().m) EXPECT_EQ(v, 0.0);
}

}  // namespace
