#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <unordered_map>

#include "HostileLoopFixtures.h"
#include "importers/LoaderDXF.h"
#include "importers/PointCells.h"
#include "importers/TextImportSupport.h"
#include "support/UiRecorder.h"

namespace {

using tvtest::Corners;

std::string Face(const std::vector<std::array<double, 3>>& c, const std::string& layer = "0", int colour = -99) {
  std::ostringstream s;
  s << "  0\r\n3DFACE\r\n  8\r\n" << layer << "\r\n";
  for (std::size_t i = 0; i < c.size(); ++i) {
    for (int a = 0; a < 3; ++a) s << " " << (a + 1) << i << "\r\n" << c[i][a] << "\r\n";
  }
  if (colour != -99) s << " 62\r\n" << colour << "\r\n";
  return s.str();
}

std::string Entities(const std::string& body) { return "  0\nSECTION\n  2\nENTITIES\n" + body + "  0\nENDSEC\n  0\nEOF\n"; }

// One polyface mesh: its vertices, then its face records.
std::string Polyface(const std::string& layer, const std::vector<std::array<double, 3>>& vs, const std::vector<std::vector<int>>& faces) {
  std::ostringstream s;
  s << "  0\nPOLYLINE\n  8\n" << layer << "\n 70\n64\n";
  for (const auto& v : vs) s << "  0\nVERTEX\n  8\n" << layer << "\n 10\n" << v[0] << "\n 20\n" << v[1] << "\n 30\n" << v[2] << "\n 70\n192\n";
  for (const auto& f : faces) {
    s << "  0\nVERTEX\n  8\n" << layer << "\n 70\n128\n";
    for (std::size_t i = 0; i < f.size(); ++i) s << " 7" << (i + 1) << "\n" << f[i] << "\n";
  }
  s << "  0\nSEQEND\n";
  return s.str();
}

class LoaderDXFTest : public ::testing::Test {
 protected:
  int Load(const std::string& text) {
    doc = tvtest::NewImportDoc();
    return ImportDXF(tvtest::W(tvtest::WriteFile(folder.path() / "m.dxf", text)), doc.get());
  }
  PMmodel& model() { return *doc->model; }
  const PMobject* Object(const std::wstring& name) {
    for (const PMobject* o : model().objects) {
      if (o->name == name) return o;
    }
    return nullptr;
  }
  ScopedUiRecorder ui;
  TempFolder folder{"dxftest"};
  std::unique_ptr<PMdoc> doc;
};

TEST_F(LoaderDXFTest, FacesLayersAndMerging) {
  const std::string text = Entities(Face({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}}, "A") +
                                    Face({{0, 0, 0}, {1, 1, 0.00005}, {0, 1, 0}, {0, 1, 1e-9}}, "A") +
                                    Face({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, "B") +
                                    "  0\nTEXT\n  8\nA\n  1\n3DFACE\n");
  ASSERT_EQ(Load(text), 0);
  const PMobject* a = Object(L"A");
  const PMobject* b = Object(L"B");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(model().objects[0]->name, L"");  // the default object comes first
  ASSERT_EQ(a->faces.size(), 2u);            // the text reading 3DFACE starts nothing
  EXPECT_EQ(a->faces[0]->corners.size(), 3u);  // fourth corner on the third
  EXPECT_EQ(a->faces[1]->corners.size(), 4u);  // fourth corner 1e-9 away: kept
  EXPECT_EQ(a->vertices.size(), 4u);           // shared (0,0,0) and (1,1,~0); 1e-9 merges too
  EXPECT_EQ(a->faces[0]->corners[2]->vertex, a->faces[1]->corners[1]->vertex);
  EXPECT_EQ(b->vertices.size(), 3u);           // other layers never share
  EXPECT_TRUE(tvtest::CornersInOwnObject(model()));
}

TEST_F(LoaderDXFTest, ColoursBecomeMaterials) {
  ASSERT_EQ(Load(Entities(Face({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, "0", 1) + Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "0", 1) +
                          Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "0") + Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "0", 256) +
                          Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "0", 0) + Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "0", -7) +
                          Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "0", 23))),
            0);
  ASSERT_EQ(model().materials.size(), 2u);
  EXPECT_EQ(model().materials[0]->name, L"Color001");
  EXPECT_FLOAT_EQ(model().materials[0]->diffuse[0], 1.0f);
  EXPECT_EQ(model().materials[1]->name, L"Color023");
  const auto& faces = Object(L"0")->faces;
  const int expected[] = {0, 0, -1, -1, -1, -1, 1};
  ASSERT_EQ(faces.size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(faces[i]->material, expected[i]) << i;
}

TEST(DxfColour, Table) {
  const struct {
    int n;
    float r, g, b;
  } cases[] = {{1, 1, 0, 0},        {5, 0, 0, 1},           {7, 0, 0, 0},          {10, 1, 0, 0},     {11, 1, 0.5f, 0.5f},
               {13, 0.65f, 0.325f, 0.325f}, {20, 1, 0.25f, 0}, {23, 0.65f, 0.4063f, 0.325f}, {240, 1, 0, 0.25f},
               {249, 0.15f, 0.075f, 0.0938f}, {250, 0.33f, 0.33f, 0.33f}, {255, 1, 1, 1}};
  for (const auto& c : cases) {
    float rgb[3];
    ASSERT_TRUE(DxfColour(c.n, rgb)) << c.n;
    EXPECT_FLOAT_EQ(rgb[0], c.r) << c.n;
    EXPECT_FLOAT_EQ(rgb[1], c.g) << c.n;
    EXPECT_FLOAT_EQ(rgb[2], c.b) << c.n;
  }
  float rgb[3];
  for (int n : {0, 256, -1, 1000}) EXPECT_FALSE(DxfColour(n, rgb)) << n;
}

TEST_F(LoaderDXFTest, PolyfacesCountWithinEachPolyline) {
  // Four meshes on one layer, each a square of two triangles; the second and later meshes
  // number their vertices from 1 again.
  std::string body;
  for (int k = 0; k < 4; ++k) {
    const double x = 10.0 * k;
    body += Polyface("L", {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}}, {{1, 2, -3}, {1, 3, 4}});
  }
  ASSERT_EQ(Load(Entities(body)), 0);
  const PMobject* l = Object(L"L");
  ASSERT_TRUE(l);
  ASSERT_EQ(l->faces.size(), 8u);
  for (int k = 0; k < 4; ++k) {
    const PMface* f = l->faces[2 * k];
    for (const PMhalfedge* c : f->corners) {
      EXPECT_GE(c->vertex->x, 10.0 * k) << k;
      EXPECT_LE(c->vertex->x, 10.0 * k + 1) << k;
    }
  }
  EXPECT_EQ(Corners(l->faces[0]), "(0,0,0)(1,0,0)(1,1,0)");
  EXPECT_EQ(Corners(l->faces[7]), "(30,0,0)(31,1,0)(30,1,0)");
  EXPECT_EQ(l->vertices.size(), 16u);
  EXPECT_TRUE(tvtest::CornersInOwnObject(model()));
}

TEST_F(LoaderDXFTest, BadPolyfaceIndicesAreRefused) {
  const std::vector<std::array<double, 3>> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const struct {
    std::vector<int> face;
    std::size_t faces;
  } cases[] = {{{1, 2, 3}, 1}, {{1, 2, 0}, 0}, {{1, 2, 4}, 0}, {{1, 2, -2147483647}, 0}, {{1, 2}, 0}, {{1, 2, 3, 0}, 1}};
  for (const auto& c : cases) {
    ASSERT_EQ(Load(Entities(Polyface("P", tri, {c.face}))), 0);
    const PMobject* p = Object(L"P");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->faces.size(), c.faces) << ::testing::PrintToString(c.face);
  }
}

TEST_F(LoaderDXFTest, CodesWithBlanksNamesWithCarriageReturnsAndCancel) {
  ASSERT_EQ(Load(Entities("     0\r\n3DFACE\r\n     8\r\nLayer One\r\n    10\r\n1\r\n    11\r\n2\r\n    12\r\n3\r\n    22\r\n1\r\n")), 0);
  ASSERT_TRUE(Object(L"Layer One"));
  EXPECT_EQ(Corners(Object(L"Layer One")->faces.at(0)), "(1,0,0)(2,0,0)(3,1,0)");
  std::string many;
  for (int i = 0; i < 3000; ++i) many += Face({{0, 0, 0}, {1, 0, 0}, {static_cast<double>(i), 1, 0}});
  ui->CancelProgressAfter(1);
  EXPECT_EQ(Load(Entities(many)), 2);
  auto d = tvtest::NewImportDoc();
  EXPECT_EQ(ImportDXF(tvtest::W(folder.path() / "missing.dxf"), d.get()), 1);
}

TEST_F(LoaderDXFTest, LineEndsAndPaddedEntityNames) {
  auto endings = [](std::string text, const std::string& end) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      if (text[i] == '\n') {
        out += end;
      } else {
        out.push_back(text[i]);
      }
    }
    return out;
  };
  const std::string faces = Entities(Face({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, "A") + Face({{0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}}, "B layer") +
                                     Polyface("P", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{1, 2, 3}}));
  std::string padded = faces;
  for (const char* name : {"3DFACE", "VERTEX", "SEQEND", "POLYLINE"}) {
    for (std::size_t at = padded.find(std::string("\n") + name); at != std::string::npos; at = padded.find(std::string("\n") + name, at + 2)) {
      padded.insert(at + 1 + std::strlen(name), " \t ");
      padded.insert(at + 1, " ");
    }
  }
  const struct {
    const char* why;
    std::string text;
  } cases[] = {
      {"LF", endings(faces, "\n")},
      {"CR LF", endings(faces, "\r\n")},
      {"CR CR LF", endings(faces, "\r\r\n")},
      {"CR", endings(faces, "\r")},
      {"padded names", padded},
      {"padded names, CR", endings(padded, "\r")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(Load(c.text), 0);
    ASSERT_TRUE(Object(L"A") && Object(L"B layer") && Object(L"P"));
    EXPECT_EQ(Corners(Object(L"A")->faces.at(0)), "(0,0,0)(1,0,0)(1,1,0)");
    EXPECT_EQ(Object(L"B layer")->faces.at(0)->corners.size(), 4u);
    EXPECT_EQ(Corners(Object(L"P")->faces.at(0)), "(0,0,0)(1,0,0)(1,1,0)");
    EXPECT_EQ(tvtest::FaceCount(model()), 3);
  }
}

// The grid finds exactly the vertex a search of the whole list finds: the first match for
// polyface vertices, the last for 3DFACE corners. So it does far from the origin, where points a
// merge distance apart are neighbouring numbers or the same number (and the numbers between are
// a few or none), and across 2^40, where the grid's cells change from steps of the merge distance
// to single numbers; for points on steps of 0.4e-4 and for points anywhere, so that every part of
// a cell, its edges and middle too, decides which neighbouring cells a point looks in.
TEST_F(LoaderDXFTest, GridMergingMatchesTheListSearch) {
  const double offsets[] = {0.0, 9.0e11, 0x1p40 - 3e-3, -0x1p40 - 2e-4, -1.5e12, 3e15, 3.0e11, 1.5e11, 7.0e10, -3.3e11, 1e-3};
  // Pairs: a point, then one as far from it along an axis as still merges (from near the middle
  // of its cell, the second looks across the edge its reach only just crosses).
  enum Placing { kSteps, kAnywhere, kPairs, kPairsFromTheMiddleOfACell };
  for (const Placing placing : {kSteps, kAnywhere, kPairs, kPairsFromTheMiddleOfACell})
  for (const double offset : offsets) {
    SCOPED_TRACE(offset);
    SCOPED_TRACE(placing);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> step(0, 40);
    std::uniform_int_distribution<int> axis(0, 2);
    std::uniform_real_distribution<double> spread(0.0, 16e-4);
    auto coordinate = [&] { return placing == kSteps ? step(rng) * 0.4e-4 : spread(rng); };
    std::vector<std::array<double, 3>> points;
    for (int i = 0; i < 600; ++i) {
      if (placing >= kPairs && i % 2 == 1) {
        std::array<double, 3> q = points.back();
        const int a = axis(rng);
        if (placing == kPairsFromTheMiddleOfACell) {
          // The second point near the middle of its cell, the first as far from it as merges.
          const double cell = 2e-4;
          q[a] = (std::floor(q[a] / cell) + 0.5) * cell + spread(rng) * 1e-3;
          std::array<double, 3> p = q;
          p[a] = q[a] + (i % 4 == 1 ? 1e-4 : -1e-4);
          while (!(std::fabs(p[a] - q[a]) < 1e-4)) p[a] = std::nextafter(p[a], q[a]);
          points.back() = p;
        } else {
          const double from = q[a];
          q[a] = from + (i % 4 == 1 ? 1e-4 : -1e-4);
          while (!(std::fabs(q[a] - from) < 1e-4)) q[a] = std::nextafter(q[a], from);
        }
        points.push_back(q);
        continue;
      }
      points.push_back({offset + coordinate(), offset + coordinate(), coordinate()});
    }
    std::ostringstream body;
    body.precision(17);
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
      body << "  0\n3DFACE\n  8\nG\n";
      for (std::size_t k = 0; k < 3; ++k) {
        for (int a = 0; a < 3; ++a) body << " " << (a + 1) << k << "\n" << points[i + k][static_cast<std::size_t>(a)] << "\n";
      }
    }
    ASSERT_EQ(Load(Entities(body.str())), 0);
    // Reference: the list search of the original algorithm.
    std::vector<std::array<double, 3>> list;
    std::vector<std::size_t> chosen;
    for (const auto& p : points) {
      long found = -1;
      for (long j = static_cast<long>(list.size()) - 1; j >= 0 && found < 0; --j) {
        const double dx = list[j][0] - p[0], dy = list[j][1] - p[1], dz = list[j][2] - p[2];
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < 1e-4) found = j;
      }
      if (found < 0) {
        found = static_cast<long>(list.size());
        list.push_back(p);
      }
      chosen.push_back(static_cast<std::size_t>(found));
    }
    const PMobject* g = Object(L"G");
    ASSERT_TRUE(g);
    ASSERT_EQ(g->vertices.size(), list.size());
    // A face whose corners came to lie on fewer than three vertices is not made.
    std::size_t face = 0;
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
      if (chosen[i] == chosen[i + 1] || chosen[i + 1] == chosen[i + 2] || chosen[i + 2] == chosen[i]) continue;
      ASSERT_LT(face, g->faces.size());
      for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(g->faces[face]->corners[k]->vertex, g->vertices[chosen[i + k]]) << i + k;
      ++face;
    }
    EXPECT_EQ(face, g->faces.size());
  }
}

// Cells that a fixed hash sends to one value spread over the buckets of the merge grid's table,
// whose hash is keyed afresh in every run: no bucket holds more than a few of them.
TEST(MergeGridHash, CellsChosenForOneFixedHashSpreadOverTheBuckets) {
  const std::vector<tvtest::CollidingCell> cells = tvtest::CellsOfOneFixedHash(20000);
  std::unordered_map<CellKey, int, CellHash> table;
  for (const auto& c : cells) {
    ASSERT_EQ(tvtest::FixedCellHash(c.x, c.y, c.z), tvtest::FixedCellHash(cells[0].x, cells[0].y, cells[0].z));
    table.emplace(CellKey{c.x, c.y, c.z}, 0);
  }
  ASSERT_EQ(table.size(), cells.size());
  std::size_t fullest = 0;
  for (std::size_t b = 0; b < table.bucket_count(); ++b) fullest = std::max(fullest, table.bucket_size(b));
  EXPECT_LE(fullest, 16u);
}

// Layer names to which the standard library's string hash gives one value spread over the
// buckets of the loader's tables of layers, and read as any others.
TEST_F(LoaderDXFTest, LayerNamesOfOneStandardHashSpreadOverTheBuckets) {
  const std::vector<std::string> names = tvtest::NamesOfOneStandardHash(20000);
  ASSERT_EQ(names.size(), 20000u) << "the standard library's string hash is not the one the names were made for";
  std::unordered_map<std::string, int, KeyedStringHash> table;
  for (const std::string& n : names) table.emplace(n, 0);
  std::size_t fullest = 0;
  for (std::size_t b = 0; b < table.bucket_count(); ++b) fullest = std::max(fullest, table.bucket_size(b));
  EXPECT_LE(fullest, 16u);
  ASSERT_EQ(Load(tvtest::DxfVerticesOnLayersOfOneStandardHash(2000, 6000)), 0);
  EXPECT_EQ(model().objects.size(), 2001u);  // the default object and one a layer
  EXPECT_EQ(model().objects.back()->vertices.size(), 3u);
}

// 3DFACEs on such cells read as any others: each corner a point of its own.
TEST_F(LoaderDXFTest, FacesOnCellsChosenForOneFixedHashMergeAsAnyOthers) {
  ASSERT_EQ(Load(tvtest::DxfFacesInCellsOfOneFixedHash(2000)), 0);
  const PMobject* l = Object(L"L");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->faces.size(), 2000u);
  EXPECT_EQ(l->vertices.size(), 6000u);
}

}  // namespace

namespace {

// Damaged DXF text: every input ends with status 0 and what it holds.
TEST(LoaderDXF, MalformedFiles) {
  const struct {
    std::string text;
    int faces;
  } cases[] = {
      {"", 0},
      {"0", 0},                                   // a code without its value
      // Cut inside the entity: the face as read so far, whose corners lie at one place here or
      // on two points (no face: the clean-up would remove it) ...
      {"0\n3DFACE\n10", 0},
      {"0\n3DFACE\n10\n1\n", 0},                  // the end of the file ends the entity
      {"0\n3DFACE\n10\nabc\n20\n1e999\n30\n-\n", 0},
      // ... and on three points here.
      {"0\n3DFACE\n10\n0\n20\n0\n11\n1\n21\n0\n12\n0\n22\n1", 1},
      {"0\nVERTEX\n70\n128\n71\n1\n72\n2\n73\n3\n", 0},  // a face record before any vertex
      {"0\nVERTEX\n70\n192\n0\nVERTEX\n70\n128\n71\n1\n72\n1\n73\n1\n", 0},  // one vertex thrice
      {"0\nVERTEX\n70\n192\n0\nVERTEX\n10\n1\n70\n192\n0\nVERTEX\n20\n1\n70\n192\n0\nVERTEX\n70\n128\n71\n1\n72\n2\n73\n3\n",
       1},
      {"0\nVERTEX\n8\n" + std::string(5000, 'L') + "\n70\n192\n", 0},
      {std::string("0\n3DFACE\n8\na\0b\n", 15), 0},
      {"  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n  0\nEOF\n", 0},
  };
  for (const auto& c : cases) {
    auto doc = tvtest::NewImportDoc();
    LoaderDXF loader(L"(test)", doc->model);
    EXPECT_EQ(loader.LoadBytes(c.text.data(), c.text.size(), nullptr), 0) << c.text.substr(0, 40);
    EXPECT_EQ(tvtest::FaceCount(*doc->model), c.faces) << c.text.substr(0, 40);
    EXPECT_TRUE(tvtest::CornersInOwnObject(*doc->model));
  }
}

}  // namespace
