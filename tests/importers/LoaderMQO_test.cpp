#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>
#include <unordered_map>

#include "ArchiveTestSupport.h"
#include "importers/LoaderMQO.h"
#include "importers/LoaderMQOZ.h"
#include "importers/ReadModelFile.h"
#include "importers/OutlineTestSupport.h"
#include "importers/TextImportSupport.h"
#include "support/UiRecorder.h"

namespace {

using tvtest::Corners;
using tvtest::Uvs;

const char* kHeader = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\n";

std::string Square(const std::string& faces, const std::string& extra = "") {
  return std::string(kHeader) + extra +
         "Object \"obj 1\" {\r\n\tvisible 15\r\n\tvertex 4 {\r\n\t\t0 0 0\r\n\t\t1 0 0\r\n\t\t1 1 0\r\n\t\t0 1 0\r\n\t}\r\n"
         "\tface 1 {\r\n" + faces + "\t}\r\n}\r\nEof\r\n";
}

// Twice the signed area of a face projected on z = const, summed over faces.
double AreaXY(const PMobject* o) {
  double a = 0;
  for (const PMface* f : o->faces) {
    const auto& c = f->corners;
    for (std::size_t i = 0; i < c.size(); ++i) {
      const PMvertex* p = c[i]->vertex;
      const PMvertex* q = c[(i + 1) % c.size()]->vertex;
      a += p->x * q->y - q->x * p->y;
    }
  }
  return std::fabs(a) / 2;
}

class LoaderMQOTest : public ::testing::Test {
 protected:
  int Load(const std::string& text, const std::string& name = "m.mqo") {
    doc = tvtest::NewImportDoc();
    return ImportMQO(tvtest::W(tvtest::WriteFile(folder.path() / name, text)), doc.get());
  }
  PMmodel& model() { return *doc->model; }
  ScopedUiRecorder ui;
  TempFolder folder{"mqotest"};
  std::unique_ptr<PMdoc> doc;
};

TEST_F(LoaderMQOTest, HeaderVersionsAndStatus) {
  const struct {
    std::string text;
    int status;
  } cases[] = {
      {Square(""), 0},
      {"metasequoia document\nformat text ver 1.1\n", 0},
      {"Metasequoia Document\nFormat Text Ver 1.2\n", 0},
      {"Metasequoia Document\nFormat Text Ver 1.3\n", 1},
      {"Metasequoia Doc\nFormat Text Ver 1.0\n", 1},
      {"Metasequoia Document\nFormat Binary Ver 1.0\n", 1},
      {"", 1},
      {std::string(kHeader) + "Object \"a\" {\n vertex 1 {\n", 1},         // end of file inside
      {std::string(kHeader) + "Object \"a\"\n", 1},                         // no brace
      {std::string(kHeader) + "Object \"a\" {\n face 1 {\n 3 X(0 1 2)\n }\n}\n", 1},  // no V
      {std::string(kHeader) + "Object \"a\" {\n face 1 {\n 9 V(0 1 2)\n }\n}\n", 1},  // too few tokens
  };
  for (const auto& c : cases) EXPECT_EQ(Load(c.text), c.status) << c.text;
}

TEST_F(LoaderMQOTest, CornersRunBackwardsWithTheirUvs) {
  ASSERT_EQ(Load(Square("\t\t4 V(0 1 2 3) UV(0 0.5 1 0.5 1 1 0 1)\r\n")), 0);
  ASSERT_EQ(model().objects.size(), 1u);
  EXPECT_EQ(model().objects[0]->name, L"obj 1");
  const PMface* f = model().objects[0]->faces.at(0);
  EXPECT_EQ(Corners(f), "(0,1,0)(1,1,0)(1,0,0)(0,0,0)");
  EXPECT_EQ(Uvs(f), "(0,1)(1,1)(1,0.5)(0,0.5)");
  EXPECT_EQ(f->material, -1);
}

TEST_F(LoaderMQOTest, FaceLinesThatAreDroppedOrChecked) {
  const struct {
    const char* face;
    int faces;
  } cases[] = {
      {"3 V[0 1 2)\r\n", 0},           // parentheses not at their places: dropped
      {"3 V(0 1 9)\r\n", 0},           // vertex the object does not have
      {"3 V(0 1 -1)\r\n", 0},
      {"3 V(0 1 2) M 0 1)\r\n", 0},
      {"3 V(0 1 2) UV(0 0 1 0 1 1\r\n", 1},  // UV group too short: not looked at
      {"-2 V( ) x y\r\n", 0},
      {"2 V(0 1)\r\n", 0},             // corners that cannot make a face make none
      {"4 V(0 1 1 0)\r\n", 0},
      {"4 V(0 1 0 2)\r\n", 1},         // the rest of degenerate faces is the clean-up's business
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Load(Square(c.face)), 0) << c.face;
    EXPECT_EQ(model().objects[0]->faces.size(), static_cast<std::size_t>(c.faces)) << c.face;
  }
}

TEST_F(LoaderMQOTest, MaterialsColoursAndTextures) {
  tvtest::WriteFile(folder.path() / "wood.tga", tvtest::TinyTga());
  const std::string materials =
      "Material 3 {\r\n"
      "\t\"red\" shader(3) vcol(1) col(1.000 0.000 0.000 0.500) dif(0.800) tex(\"sub\\wood.tga\")\r\n"
      "\t\"plain\"\r\n"
      "\t\"broken\" col 1 0 0 1) dif(0.5)\r\n"
      "}\r\n";
  ASSERT_EQ(Load(Square("\t\t3 V(0 1 2) M(0)\r\n\t\t3 V(0 2 3) M(5)\r\n\t\t3 V(0 2 3) M(1) UV(0 0 1 0 1 1)\r\n", materials)), 0);
  ASSERT_EQ(model().materials.size(), 3u);
  const PMmaterial* red = model().materials[0];
  EXPECT_EQ(red->name, L"red");
  EXPECT_FLOAT_EQ(red->diffuse[0], 1.0f);
  EXPECT_FLOAT_EQ(red->ambient[3], 0.5f);
  EXPECT_FLOAT_EQ(red->emission[3], 1.0f);
  EXPECT_FLOAT_EQ(red->baseColor[1], 0.0f);
  EXPECT_TRUE(red->HasSourceImage());  // "sub\wood.tga" found by its bare name
  EXPECT_FLOAT_EQ(model().materials[1]->diffuse[0], PMmaterial().diffuse[0]);
  const auto& faces = model().objects[0]->faces;
  ASSERT_EQ(faces.size(), 3u);
  EXPECT_EQ(faces[0]->material, 0);
  EXPECT_EQ(faces[1]->material, -1);
  EXPECT_EQ(faces[2]->material, 1);
}

TEST_F(LoaderMQOTest, LongPolygonsAreTessellated) {
  const std::string hexagon =
      std::string(kHeader) +
      "Object \"h\" {\n vertex 6 {\n  2 0 0\n  1 1.7 0\n  -1 1.7 0\n  -2 0 0\n  -1 -1.7 0\n  1 -1.7 0\n }\n"
      " face 1 {\n  6 V(0 1 2 3 4 5) M(0) UV(0 0 1 0 2 0 3 0 4 0 5 0)\n }\n}\n";
  const std::string materials = "Material 1 {\n \"m\" col(1 1 1 1)\n}\n";
  ASSERT_EQ(Load(hexagon.substr(0, std::strlen(kHeader)) + materials + hexagon.substr(std::strlen(kHeader))), 0);
  const PMobject* o = model().objects[0];
  ASSERT_EQ(o->faces.size(), 4u);
  for (const PMface* f : o->faces) {
    EXPECT_EQ(f->corners.size(), 3u);
    EXPECT_EQ(f->material, 0);
    for (const PMhalfedge* c : f->corners) {
      // Each corner keeps the u of its vertex: u equals the vertex's file number.
      const auto it = std::find(o->vertices.begin(), o->vertices.end(), c->vertex);
      EXPECT_FLOAT_EQ(static_cast<float>(c->u), static_cast<float>(it - o->vertices.begin()));
    }
  }
  EXPECT_NEAR(AreaXY(o), 2 * 1.7 * 3, 1e-5);

  // A concave polygon (an L of area 3) becomes triangles of the same total area.
  const std::string ell = std::string(kHeader) +
                          "Object \"l\" {\n vertex 6 {\n  0 0 0\n  2 0 0\n  2 1 0\n  1 1 0\n  1 2 0\n  0 2 0\n }\n"
                          " face 1 {\n  6 V(0 1 2 3 4 5)\n }\n}\n";
  ASSERT_EQ(Load(ell), 0);
  EXPECT_EQ(model().objects[0]->faces.size(), 4u);
  EXPECT_NEAR(AreaXY(model().objects[0]), 3.0, 1e-9);

  // A self-crossing polygon the tessellator refuses keeps its own shape.
  const std::string bow = std::string(kHeader) +
                          "Object \"b\" {\n vertex 5 {\n  0 0 0\n  2 2 0\n  2 0 0\n  0 2 0\n  1 3 0\n }\n"
                          " face 1 {\n  5 V(0 1 2 3 4)\n }\n}\n";
  ASSERT_EQ(Load(bow), 0);
  ASSERT_EQ(model().objects[0]->faces.size(), 1u);
  EXPECT_EQ(model().objects[0]->faces[0]->corners.size(), 5u);
}

// One object of n corners on a circle and one face visiting them `step` apart.
std::string Circle(int n, int step) {
  std::ostringstream s;
  s << kHeader << "Object \"c\" {\n vertex " << n << " {\n";
  for (int i = 0; i < n; ++i) s << "  " << std::cos(2 * M_PI * i / n) << ' ' << std::sin(2 * M_PI * i / n) << " 0\n";
  s << " }\n face 1 {\n  " << n << " V(";
  for (int i = 0; i < n; ++i) s << (i ? " " : "") << (static_cast<long long>(i) * step) % n;
  s << ")\n }\n}\n";
  return s.str();
}

// One object with a vertex per corner of the outline, lying in the plane x = 5 (`across` 0: the
// outline's coordinates become y and z), y = 5 (1: z and x) or z = 5 (2: x and y), and one face
// visiting the vertices in the order `numbers` with material 0 and u = each vertex's number.
std::string OutlineFile(const tvtest::Outline& at, const std::vector<int>& numbers, int across = 2) {
  std::ostringstream s;
  s.precision(17);
  s << kHeader << "Material 1 {\n \"m\" col(1 1 1 1)\n}\nObject \"o\" {\n vertex " << at.size() << " {\n";
  for (const auto& p : at) {
    double xyz[3];
    xyz[across] = 5;
    xyz[(across + 1) % 3] = p[0];
    xyz[(across + 2) % 3] = p[1];
    s << "  " << xyz[0] << ' ' << xyz[1] << ' ' << xyz[2] << '\n';
  }
  s << " }\n face 1 {\n  " << numbers.size() << " V(";
  for (std::size_t i = 0; i < numbers.size(); ++i) s << (i ? " " : "") << numbers[i];
  s << ") M(0) UV(";
  for (std::size_t i = 0; i < numbers.size(); ++i) s << (i ? " " : "") << numbers[i] << " 0";
  s << ")\n }\n}\n";
  return s.str();
}

std::vector<int> FirstNumbers(std::size_t n) {
  std::vector<int> numbers(n);
  for (std::size_t i = 0; i < n; ++i) numbers[i] = static_cast<int>(i);
  return numbers;
}

// Each face of the object as the numbers of its corners' vertices.
std::vector<std::vector<int>> FaceNumbers(const PMobject* o) {
  std::unordered_map<const PMvertex*, int> number;
  for (std::size_t i = 0; i < o->vertices.size(); ++i) number[o->vertices[i]] = static_cast<int>(i);
  std::vector<std::vector<int>> faces;
  for (const PMface* f : o->faces) {
    std::vector<int> t;
    for (const PMhalfedge* c : f->corners) t.push_back(number.at(c->vertex));
    faces.push_back(t);
  }
  return faces;
}

struct Triangles {
  std::vector<int> current;
  std::vector<std::vector<int>> made;
};
void CollectEdgeFlag(GLboolean, void*) {}
void CollectVertex(void* vertex, void* data) {
  auto* t = static_cast<Triangles*>(data);
  t->current.push_back(static_cast<int>(reinterpret_cast<std::intptr_t>(vertex)));
  if (t->current.size() == 3) {
    t->made.push_back(t->current);
    t->current.clear();
  }
}

// The triangles the tessellator itself gives for a face of the object's vertices in the face's
// corner order `numbers`, as vertex numbers.
std::vector<std::vector<int>> TessellatorTriangles(const PMobject* o, const std::vector<int>& numbers) {
  std::vector<std::array<double, 3>> at;
  for (int i : numbers) {
    const PMvertex* v = o->vertices.at(static_cast<std::size_t>(i));
    at.push_back({v->x, v->y, v->z});
  }
  GLUtesselator* tess = gluNewTess();
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&CollectEdgeFlag));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&CollectVertex));
  Triangles made;
  gluTessBeginPolygon(tess, &made);
  gluTessBeginContour(tess);
  for (std::size_t i = 0; i < at.size(); ++i) {
    gluTessVertex(tess, at[i].data(), reinterpret_cast<void*>(static_cast<std::intptr_t>(numbers[i])));
  }
  gluTessEndContour(tess);
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  return made.made;
}

std::vector<int> Backwards(std::vector<int> numbers) {
  std::reverse(numbers.begin(), numbers.end());
  return numbers;
}

TEST_F(LoaderMQOTest, LongPolygonsSplitAsTheTessellatorSplitsThemOrStayWhole) {
  // A convex polygon of 400 corners: the triangles the tessellator itself gives for its corners,
  // in the face's order (the file's order reversed).
  ASSERT_EQ(Load(Circle(400, 1)), 0);
  const PMobject* o = model().objects.at(0);
  const auto expected = TessellatorTriangles(o, Backwards(FirstNumbers(400)));
  EXPECT_EQ(expected.size(), 398u);
  EXPECT_EQ(FaceNumbers(o), expected);

  // 20,000 corners visited 9,999 apart: a star whose edges cross each other about 10^8 times. It
  // stays one face without being handed to the tessellator, which would take hours and
  // gigabytes finding that out.
  ASSERT_EQ(Load(Circle(20000, 9999)), 0);
  ASSERT_EQ(model().objects.at(0)->faces.size(), 1u);
  EXPECT_EQ(model().objects[0]->faces[0]->corners.size(), 20000u);
}

TEST_F(LoaderMQOTest, TheTessellatorSplitsPolygonsUpTo1024CornersAndLongerOnesThatRarelyTurnBack) {
  // Whatever the tessellator splits comes out as it always has: the same triangles in the same
  // order. A polygon of more than 1,024 corners that turns back along the sweep (x first) more
  // than 32 times is cut by the loader's own sweep instead, unless it touches itself.
  auto circle = [](int n, double radius) {
    tvtest::Outline o;
    for (int i = 0; i < n; ++i) o.push_back({radius * std::cos(2 * M_PI * i / n), radius * std::sin(2 * M_PI * i / n)});
    return o;
  };
  // Around the circle 15 notches, each turning back twice: 32 turns back with the circle's two.
  tvtest::Outline notched = circle(3000, 1);
  for (int i = 100; i < 3000; i += 200) notched[static_cast<std::size_t>(i)] = {0.5 * notched[static_cast<std::size_t>(i)][0], 0.5 * notched[static_cast<std::size_t>(i)][1]};
  tvtest::Outline moreNotched = notched;
  moreNotched[50] = {0.5 * moreNotched[50][0], 0.5 * moreNotched[50][1]};
  // A circle and a diamond-shaped hole reached by a bridge from corner 0: 1,106 corners.
  tvtest::Outline keyholeAt = circle(1100, 1000);
  for (const auto& p : {std::array<double, 2>{100, 0}, {0, -100}, {-100, 0}, {0, 100}}) keyholeAt.push_back(p);
  std::vector<int> keyhole = FirstNumbers(1100);
  for (int i : {0, 1100, 1101, 1102, 1103, 1100}) keyhole.push_back(i);
  // Teeth up from a base, each only one corner: monotone along x.
  tvtest::Outline saw;
  for (int i = 0; i < 4998; ++i) saw.push_back({static_cast<double>(i), i % 2 ? 10.0 : 5.0});
  saw.push_back({4998, 0});
  saw.push_back({-1, 0});
  const struct {
    const char* why;
    tvtest::Outline at;
    std::vector<int> numbers;
    bool asTheTessellator;
  } cases[] = {
      {"comb of 1,024 corners", tvtest::Comb(1024), FirstNumbers(1024), true},
      {"comb of 1,024 corners, the other way round", tvtest::Comb(1024), Backwards(FirstNumbers(1024)), true},
      {"comb of 1,025 corners", tvtest::Comb(1025), FirstNumbers(1025), false},
      {"circle of 40,000 corners", circle(40000, 1), FirstNumbers(40000), true},
      {"saw of 5,000 corners", saw, FirstNumbers(5000), true},
      {"circle of 3,000 corners with 15 notches", notched, FirstNumbers(3000), true},
      {"circle of 3,000 corners with 16 notches", moreNotched, FirstNumbers(3000), false},
      {"keyhole of 1,106 corners: touching itself", keyholeAt, keyhole, true},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Load(OutlineFile(c.at, c.numbers)), 0) << c.why;
    const PMobject* o = model().objects.at(0);
    const auto tessellated = TessellatorTriangles(o, Backwards(c.numbers));
    ASSERT_GT(tessellated.size(), 1000u) << c.why;
    if (c.asTheTessellator) {
      EXPECT_EQ(FaceNumbers(o), tessellated) << c.why;
    } else {
      EXPECT_NE(FaceNumbers(o), tessellated) << c.why;
      EXPECT_EQ(o->faces.size(), c.numbers.size() - 2) << c.why;
    }
  }
}

TEST_F(LoaderMQOTest, LongConcavePolygonsBecomeTrianglesThatTileThem) {
  // A comb past the tessellator's 1,024 corners turns back at every tooth, which costs the
  // tessellator time in the square of its corners (10 to 40 s at 40,000 corners); the loader's own
  // sweep cuts it into n - 2 triangles covering exactly the comb's area, each turning the way the
  // face does (the file's order reversed), with the face's material and each corner's texture
  // coordinates. Four times the tessellator's most corners show it; the importer tests' time-out
  // guards against a hang.
  const tvtest::Outline comb = tvtest::Comb(4096);
  const struct {
    const char* why;
    std::vector<int> numbers;
    int across;
  } cases[] = {
      {"in the x-y plane", FirstNumbers(comb.size()), 2},
      {"the other way round", Backwards(FirstNumbers(comb.size())), 2},
      {"in the y-z plane", FirstNumbers(comb.size()), 0},
      {"in the z-x plane, the other way round", Backwards(FirstNumbers(comb.size())), 1},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Load(OutlineFile(comb, c.numbers, c.across)), 0) << c.why;
    const PMobject* o = model().objects.at(0);
    ASSERT_EQ(o->faces.size(), comb.size() - 2) << c.why;
    // The face as the loader holds it, and its triangles as positions along it.
    tvtest::Outline face;
    std::vector<std::size_t> position(comb.size());
    for (std::size_t i = 0; i < c.numbers.size(); ++i) {
      const int number = c.numbers[c.numbers.size() - 1 - i];
      face.push_back(comb[static_cast<std::size_t>(number)]);
      position[static_cast<std::size_t>(number)] = i;
    }
    std::vector<std::array<std::size_t, 3>> triangles;
    bool cornersKeepTheirOwn = true;
    for (const auto& t : FaceNumbers(o)) {
      ASSERT_EQ(t.size(), 3u) << c.why;
      triangles.push_back({position[static_cast<std::size_t>(t[0])], position[static_cast<std::size_t>(t[1])], position[static_cast<std::size_t>(t[2])]});
    }
    for (const PMface* f : o->faces) {
      cornersKeepTheirOwn = cornersKeepTheirOwn && f->material == 0;
      for (const PMhalfedge* h : f->corners) {
        const auto& at = comb[static_cast<std::size_t>(h->u)];
        const double seen[3] = {h->vertex->x, h->vertex->y, h->vertex->z};
        cornersKeepTheirOwn = cornersKeepTheirOwn && seen[(c.across + 1) % 3] == at[0] && seen[(c.across + 2) % 3] == at[1];
      }
    }
    EXPECT_TRUE(cornersKeepTheirOwn) << c.why;
    EXPECT_EQ(tvtest::TilingFaults(face, triangles), "") << c.why;
  }
}

TEST_F(LoaderMQOTest, LongPolygonsOnOneLineOrPastTheTessellatorsMostCorners) {
  // 2,000 corners on one line enclose nothing: the face is kept whole, as the tessellator would
  // leave it (it gives no triangle for it), without asking it.
  tvtest::Outline line;
  for (int i = 0; i < 2000; ++i) line.push_back({static_cast<double>(i % 2 ? 1999 - i : i), 0});
  ASSERT_EQ(Load(OutlineFile(line, FirstNumbers(2000))), 0);
  const PMobject* o = model().objects.at(0);
  ASSERT_EQ(o->faces.size(), 1u);
  EXPECT_EQ(o->faces[0]->corners.size(), 2000u);
  EXPECT_TRUE(TessellatorTriangles(o, Backwards(FirstNumbers(2000))).empty());

  // A saw of 70,000 corners turns back only twice along the sweep, but passes the most corners
  // the tessellator is given: our own sweep cuts it into triangles that tile it.
  tvtest::Outline saw;
  for (int i = 0; i < 69998; ++i) saw.push_back({static_cast<double>(i), i % 2 ? 10.0 : 5.0});
  saw.push_back({69998, 0});
  saw.push_back({-1, 0});
  ASSERT_EQ(Load(OutlineFile(saw, FirstNumbers(saw.size()))), 0);
  o = model().objects.at(0);
  ASSERT_EQ(o->faces.size(), saw.size() - 2);
  tvtest::Outline face(saw.rbegin(), saw.rend());  // the face runs backwards
  std::vector<std::array<std::size_t, 3>> triangles;
  for (const auto& t : FaceNumbers(o)) {
    ASSERT_EQ(t.size(), 3u);
    triangles.push_back({saw.size() - 1 - static_cast<std::size_t>(t[0]), saw.size() - 1 - static_cast<std::size_t>(t[1]),
                         saw.size() - 1 - static_cast<std::size_t>(t[2])});
  }
  EXPECT_EQ(tvtest::TilingFaults(face, triangles), "");
}

// n polygons of `corners` corners each, every one on a vertex list of its own: `shape` gives the
// k-th corner of polygon p.
template <class Shape>
std::string ManyPolygons(int n, int corners, Shape&& shape) {
  std::ostringstream s;
  s.precision(9);
  s << kHeader << "Object \"o\" {\n vertex " << n * corners << " {\n";
  for (int p = 0; p < n; ++p)
    for (int k = 0; k < corners; ++k) {
      const std::array<double, 2> at = shape(p, k);
      s << "  " << at[0] << ' ' << at[1] << ' ' << p << '\n';
    }
  s << " }\n face " << n << " {\n";
  for (int p = 0; p < n; ++p) {
    s << "  " << corners << " V(";
    for (int k = 0; k < corners; ++k) s << (k ? " " : "") << p * corners + k;
    s << ")\n";
  }
  s << " }\n}\n";
  return s.str();
}

TEST_F(LoaderMQOTest, TheTessellatorsWorkIsChargedBeforeItRuns) {
  // With an import whose work may take 100 million steps besides what its size and faces allow:
  // polygons that cost the tessellator time in the square of their corners without making faces
  // are refused, naming the work; as many that it splits quickly, or that make a triangle for
  // almost every corner, are read.
  const double triangle[3][2] = {{0, 0}, {100, 0}, {0, 100}};
  const tvtest::Outline comb = tvtest::Comb(1022);
  const struct {
    const char* why;
    std::string text;
    bool refused;
    std::size_t faces;
  } cases[] = {
      {"20 polygons of 1,023 corners going round one triangle",
       ManyPolygons(20, 1023, [&](int, int k) { return std::array<double, 2>{triangle[k % 3][0], triangle[k % 3][1]}; }), true, 0},
      {"2 such polygons", ManyPolygons(2, 1023, [&](int, int k) { return std::array<double, 2>{triangle[k % 3][0], triangle[k % 3][1]}; }),
       false, 2},
      {"20 circles of 1,023 corners",
       ManyPolygons(20, 1023, [](int, int k) { return std::array<double, 2>{100 * std::cos(k * 0.00614), 100 * std::sin(k * 0.00614)}; }),
       false, 20 * 1021},
      {"20 combs of 1,022 corners",
       ManyPolygons(20, 1022, [&](int, int k) { return comb[static_cast<std::size_t>(k)]; }), false, 20 * 1020},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ImportBudgetSizes sizes = kImportBudgetSizes;
    sizes.work = 100'000'000;
    ImportBudget budget(sizes);
    ImportBudgetScope scope(budget);
    const ModelReadResult r = ReadModelFile(tvtest::W(tvtest::WriteFile(folder.path() / "m.mqo", c.text)));
    if (c.refused) {
      EXPECT_EQ(r.doc, nullptr);
      EXPECT_EQ(budget.exhausted(), std::optional<ImportCount>(ImportCount::Work));
      EXPECT_EQ(r.message, ImportRefusalMessage(ImportCount::Work, budget.size(ImportCount::Work)));
    } else {
      ASSERT_NE(r.doc, nullptr) << WideToUtf8(r.message);
      EXPECT_EQ(static_cast<std::size_t>(r.doc->model->CountFaces(false)), c.faces);
    }
  }
}

TEST_F(LoaderMQOTest, AnOrdinaryModelUsesLittleOfItsWork) {
  // 6,000 polygons of 3 to 8 corners, convex and concave, with materials and texture
  // coordinates: the work charged stays under a tenth of what the import may do.
  std::ostringstream s;
  s << kHeader << "Material 2 {\n \"a\" col(1 0 0 1)\n \"b\" col(0 1 0 1)\n}\n";
  const int n = 6000;
  std::vector<std::vector<std::array<double, 2>>> shapes;
  for (int k = 3; k <= 8; ++k) {
    std::vector<std::array<double, 2>> convex;
    for (int i = 0; i < k; ++i) convex.push_back({std::cos(6.283185 * i / k), std::sin(6.283185 * i / k)});
    shapes.push_back(convex);
  }
  shapes.push_back({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});                        // an L
  shapes.push_back({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}});        // a U
  shapes.push_back({{0, 2}, {1, 1}, {2, 2}, {1.5, 1}, {2, 0}, {1, 0.5}, {0, 0}, {0.5, 1}});  // a star
  std::size_t vertices = 0;
  for (int p = 0; p < n; ++p) vertices += shapes[static_cast<std::size_t>(p) % shapes.size()].size();
  s << "Object \"o\" {\n vertex " << vertices << " {\n";
  for (int p = 0; p < n; ++p)
    for (const auto& at : shapes[static_cast<std::size_t>(p) % shapes.size()])
      s << "  " << at[0] + 3 * (p % 100) << ' ' << at[1] + 3 * (p / 100) << " 0\n";
  s << " }\n face " << n << " {\n";
  std::size_t first = 0;
  for (int p = 0; p < n; ++p) {
    const std::size_t k = shapes[static_cast<std::size_t>(p) % shapes.size()].size();
    s << "  " << k << " V(";
    for (std::size_t i = 0; i < k; ++i) s << (i ? " " : "") << first + i;
    s << ") M(" << p % 2 << ") UV(";
    for (std::size_t i = 0; i < k; ++i) s << (i ? " " : "") << 0.1 * static_cast<double>(i) << " 0.5";
    s << ")\n";
    first += k;
  }
  s << " }\n}\n";
  ImportBudget budget;
  ImportBudgetScope scope(budget);
  const ModelReadResult r = ReadModelFile(tvtest::W(tvtest::WriteFile(folder.path() / "ordinary.mqo", s.str())));
  ASSERT_NE(r.doc, nullptr) << WideToUtf8(r.message);
  EXPECT_LT(budget.used(ImportCount::Work), budget.size(ImportCount::Work) / 10);
}

TEST_F(LoaderMQOTest, AModelWhoseEveryFaceTheCleanUpDropsSaysWhy) {
  // A polygon of six corners on one line and a triangle whose corners meet: read, then removed.
  const std::string text = std::string(kHeader) +
                           "Object \"o\" {\n vertex 6 {\n  0 0 0\n  1 0 0\n  2 0 0\n  3 0 0\n  4 0 0\n  5 0 0\n }\n"
                           " face 2 {\n  6 V(0 1 2 3 4 5)\n  3 V(0 0 1)\n }\n}\n";
  const ModelReadResult r = ReadModelFile(tvtest::W(tvtest::WriteFile(folder.path() / "flat.mqo", text)));
  EXPECT_EQ(r.doc, nullptr);
  EXPECT_EQ(r.message, AllFacesDroppedMessage(2));
}

TEST_F(LoaderMQOTest, CornerCountsNearTheIntegerLimits) {
  // The count is weighed against the tokens of the line without overflowing.
  const struct {
    const char* count;
    int status;
    std::size_t faces;
  } cases[] = {
      {"9223372036854775807", 1, 0},
      {"9223372036854775806", 1, 0},
      {"99999999999999999999999", 1, 0},  // saturates at the largest count
      {"2147483648", 1, 0},
      {"4294967299", 1, 0},
      {"-9223372036854775808", 0, 0},     // no face
      {"-99999999999999999999999", 0, 0},
      {"3", 0, 1},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Load(Square(std::string("\t\t") + c.count + " V(0 1 2)\r\n")), c.status) << c.count;
    if (c.status == 0) {
      EXPECT_EQ(model().objects.at(0)->faces.size(), c.faces) << c.count;
    }
  }
}

std::string FloatBytes(std::initializer_list<float> values) {
  std::string s;
  for (float f : values) {
    unsigned char b[4];
    std::memcpy(b, &f, 4);  // the machine is little-endian like the file
    s.append(reinterpret_cast<char*>(b), 4);
  }
  return s;
}

TEST_F(LoaderMQOTest, BinaryVerticesAndSkippedBlocks) {
  const std::string vectors = FloatBytes({0, 0, 0, 1, 0, 0, 1, 1, 0});
  const std::string body = std::string(kHeader) + "Scene {\n blob 3 [4]\nABCD\n inner {\n }\n}\n" +
                           "Object \"b\" {\n BVertex 3 {\n  Vector 3 [36]\n" + vectors +
                           "  weit {\n 0 1\n }\n }\n face 1 {\n  3 V(0 1 2)\n }\n}\n";
  ASSERT_EQ(Load(body), 0);
  ASSERT_EQ(model().objects.size(), 1u);
  EXPECT_EQ(Corners(model().objects[0]->faces.at(0)), "(1,1,0)(1,0,0)(0,0,0)");

  const struct {
    std::string text;
    const char* why;
  } bad[] = {
      {std::string(kHeader) + "Object \"b\" {\n BVertex 3 {\n  Vector 3 [35]\n" + vectors + " }\n}\n", "count x 12 differs"},
      {std::string(kHeader) + "Object \"b\" {\n BVertex 3 {\n  Vector -3 [-36]\n }\n}\n", "negative count"},
      {std::string(kHeader) + "Object \"b\" {\n BVertex 3 {\n  Vector 3 [36]\n" + vectors.substr(0, 20), "short data"},
      {std::string(kHeader) + "blob 3 [-40]\nObject \"b\" {\n}\n", "negative skip"},
      {std::string(kHeader) + "blob 3 [99999]\n", "skip past the end"},
  };
  for (const auto& b : bad) EXPECT_EQ(Load(b.text), 1) << b.why;
}

TEST_F(LoaderMQOTest, CodePagesOfNames) {
  const std::string sjis = "\x83\x65\x83\x58\x83\x67";  // テスト
  const std::string utf8 = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";
  const struct {
    std::string text;
    std::wstring name;
  } cases[] = {
      {std::string(kHeader) + "Object \"" + sjis + "\" {\n}\n", L"テスト"},
      {std::string(kHeader) + "CodePage utf8\nObject \"" + utf8 + "\" {\n}\n", L"テスト"},
      {std::string(kHeader) + "CodePage 65001\nObject \"" + utf8 + "\" {\n}\n", L"テスト"},
      {std::string(kHeader) + "CodePage 1252\nObject \"\xC9\" {\n}\n", L"É"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Load(c.text), 0) << c.text;
    ASSERT_EQ(model().objects.size(), 1u);
    EXPECT_EQ(model().objects[0]->name, c.name);
  }
}

TEST_F(LoaderMQOTest, CancelReturnsTwo) {
  std::string many = std::string(kHeader) + "Object \"a\" {\n vertex 5000 {\n";
  for (int i = 0; i < 5000; ++i) many += "  1 2 3\n";
  many += " }\n}\n";
  ui->CancelProgressAfter(1);
  EXPECT_EQ(Load(many), 2);
}

TEST_F(LoaderMQOTest, ArchivedModelsFindTexturesInSubFolders) {
  const std::string text =
      std::string(kHeader) + "Material 1 {\n \"m\" col(1 1 1 1) tex(\"wood.tga\")\n}\n" +
      "Object \"a\" {\n vertex 3 {\n  0 0 0\n  1 0 0\n  1 1 0\n }\n face 1 {\n  3 V(0 1 2) M(0)\n }\n}\n";
  for (const char* format : {"zip", "7zip"}) {
    SCOPED_TRACE(format);
    const auto arc = folder.path() / (std::string("pack_") + format + ".mqoz");
    ASSERT_TRUE(tvtest::WriteArchive(arc, format,
                                     {{"x/other.mqo", text}, {"tex/deeper/wood.tga", tvtest::TinyTga()}, {"../up.txt", "u"}}));
    doc = tvtest::NewImportDoc();
    ASSERT_EQ(ImportMQOZ(tvtest::W(arc), doc.get()), 0);
    ASSERT_EQ(model().materials.size(), 1u);
    EXPECT_TRUE(model().materials[0]->HasSourceImage());
    EXPECT_EQ(model().objects.at(0)->faces.size(), 1u);
  }
  // Nothing of the working folders is left behind.
  for (const auto& e : std::filesystem::directory_iterator(SystemTempFolder())) {
    EXPECT_FALSE(std::filesystem::exists(e.path() / "other.mqo")) << e.path();
  }
  const auto empty = folder.path() / "none.mqoz";
  ASSERT_TRUE(tvtest::WriteArchive(empty, "zip", {{"readme.txt", "no model"}}));
  doc = tvtest::NewImportDoc();
  EXPECT_EQ(ImportMQOZ(tvtest::W(empty), doc.get()), 3);
  tvtest::WriteFile(folder.path() / "junk.mqoz", "junk");
  EXPECT_EQ(ImportMQOZ(tvtest::W(folder.path() / "junk.mqoz"), doc.get()), 3);
  EXPECT_EQ(ui->texts(), (std::vector<std::wstring>{L"Error: Can not find MQO file in the MQOZ.", L"Error: Failed to unzip"}));
}

}  // namespace
