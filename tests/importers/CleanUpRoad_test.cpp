// The clean-up of the import road gives exactly the model the plain steps give: for a table of
// model files, each read twice, once cleaned up by the road and once by the plain reference
// steps in the order the road has always run them (mirror pairs before and after the weld
// included), the two models are described record by record and must be equal, and so must the
// messages shown.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "HostileFixtures.h"
#include "ImportTestSupport.h"
#include "core/PostLoad.h"
#include "core/mesh/EdgeWelding.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMobject.h"
#include "importers/Loader6KS.h"
#include "support/CleanUpReference.h"
#include "support/MeshChecker.h"

using namespace imptest;

namespace {

// The road's clean-up as it ran before its steps were indexed, through the reference steps.
bool ReferenceCleanUpImportedModel(PMdoc& doc, int kind) {
  if (!BringImportedNumbersIntoRange(doc)) return false;
  tvtest::ReferenceCleanUpModel(doc, false);
  switch (kind) {
    case kImportKind6KS:
      ApplyRokinfoList(doc.model);
      MakeNamesUnique(doc);
      tvtest::ReferencePairMirrorEdges(doc.model);
      break;
    case kImportKindMQO:
      MakeNamesUnique(doc);
      tvtest::ReferencePairMirrorEdges(doc.model);
      break;
    case kImportKindKML:
      MakeNamesUnique(doc);
      tvtest::ReferenceJoinIsolatedEdges(doc.model, false);
      tvtest::ReferencePairMirrorEdges(doc.model);
      break;
    default:
      MakeNamesUnique(doc);
      break;
  }
  if (kind != kImportKindKML) tvtest::ReferenceJoinIsolatedEdges(doc.model, false);
  return true;
}

std::string Num(double v) {
  std::ostringstream s;
  s.precision(9);
  s << v;
  return s.str();
}

// A UV sphere of `rings` x `segments` about `centre`, as OBJ lines (vertices numbered from `base`).
std::string ObjSphere(int rings, int segments, double cx, double cy, double cz, double radius, int base = 1) {
  std::string s;
  s += "v " + Num(cx) + " " + Num(cy + radius) + " " + Num(cz) + "\n";
  for (int j = 1; j < rings; ++j)
    for (int i = 0; i < segments; ++i) {
      const double t = M_PI * j / rings, p = 2 * M_PI * i / segments;
      s += "v " + Num(cx + radius * std::sin(t) * std::cos(p)) + " " + Num(cy + radius * std::cos(t)) + " " +
           Num(cz + radius * std::sin(t) * std::sin(p)) + "\n";
    }
  s += "v " + Num(cx) + " " + Num(cy - radius) + " " + Num(cz) + "\n";
  auto at = [&](int j, int i) { return std::to_string(base + 1 + (j - 1) * segments + (i % segments)); };
  const std::string north = std::to_string(base), south = std::to_string(base + 1 + (rings - 1) * segments);
  for (int i = 0; i < segments; ++i) s += "f " + north + " " + at(1, i + 1) + " " + at(1, i) + "\n";
  for (int j = 1; j < rings - 1; ++j)
    for (int i = 0; i < segments; ++i) {
      s += "f " + at(j, i) + " " + at(j, i + 1) + " " + at(j + 1, i + 1) + "\n";
      s += "f " + at(j, i) + " " + at(j + 1, i + 1) + " " + at(j + 1, i) + "\n";
    }
  for (int i = 0; i < segments; ++i) s += "f " + south + " " + at(rings - 1, i) + " " + at(rings - 1, i + 1) + "\n";
  return s;
}

// The same sphere as separate triangles (every corner its own vertex), for a binary STL.
std::vector<std::array<float, 9>> StlSphere(int rings, int segments, double radius) {
  auto point = [&](int j, int i) {
    const double t = M_PI * j / rings, p = 2 * M_PI * i / segments;
    return std::array<float, 3>{static_cast<float>(radius * std::sin(t) * std::cos(p)), static_cast<float>(radius * std::cos(t)),
                                static_cast<float>(radius * std::sin(t) * std::sin(p))};
  };
  std::vector<std::array<float, 9>> out;
  auto tri = [&](std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c) {
    out.push_back({a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
  };
  for (int j = 0; j < rings; ++j)
    for (int i = 0; i < segments; ++i) {
      if (j > 0) tri(point(j, i), point(j, i + 1), point(j + 1, i + 1));
      if (j < rings - 1) tri(point(j, i), point(j + 1, i + 1), point(j + 1, i));
    }
  return out;
}

// Faces the clean-up must mend or drop: coincident corners, a last corner on the first, a sliver,
// a vertex no face uses, a group whose every face goes, two groups of one name, a non-manifold
// edge of three faces and a face turned against its neighbour.
std::string ObjDamaged() {
  return "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 1 0 0\nv 0.5 0.5 0\nv 2 0 0\nv 0 0 0.00000001\nv 9 9 9\n"
         "v 0 0 1\nv 1 0 1\nv 0 1 2\n"
         "g a\nf 1 2 5 3 4\nf 1 2 3 1\nf 1 7 2\nf 1 8 2\n"
         "g gone\nf 1 5 2\nf 6 6 6\n"
         "g a\nf 1 2 10\nf 2 1 11\nf 1 2 12\nf 4 3 12\n";
}

// A symmetric Metasequoia mesh: a grid of squares across the plane x = 0 with a ridge.
std::string MqoSymmetricRidge(int n) {
  std::ostringstream s;
  s << "Metasequoia Document\nFormat Text Ver 1.0\nObject \"ridge\" {\n vertex " << (n + 1) * (n + 1) << " {\n";
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const double x = i - n / 2.0;
      s << "  " << Num(x) << " " << Num(1.0 - std::fabs(x) / n) << " " << j << "\n";
    }
  s << " }\n face " << n * n << " {\n";
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i;
      s << "  4 V(" << a << " " << a + 1 << " " << a + n + 2 << " " << a + n + 1 << ")\n";
    }
  s << " }\n}\nEof\n";
  return s.str();
}

// A COLLADA scene that places one geometry `copies` times where it is and once more mirrored
// across the model's plane x = 0 (the file's y axis, a matrix of y scale -1) and moved up.
std::string DaeMirroredCopies(const std::string& positions, const std::string& primitives, int copies) {
  std::string scene = tvtest::DaeInstances(copies);
  scene += "<node><matrix>1 0 0 0 0 -1 0 0 0 0 1 0.5 0 0 0 1</matrix><instance_geometry url=\"#g\"/></node>";
  return tvtest::DaeWith(positions, primitives, scene);
}

// `copies` copies of the two triangles of a square across the model's plane x = 0 (the file's y
// axis) on one set of positions, in one primitive: one object whose open edges lie on top of
// each other by the hundred, and whose two sides are mirror images by the hundred.
std::string DaeStackedSquares(int copies) {
  std::string p;
  for (int k = 0; k < copies; ++k) p += (k ? " " : "") + std::string("0 1 2 1 3 2");
  return tvtest::DaeWith("0 -0.5 0 0 0.5 0 1 -0.5 0 1 0.5 0", tvtest::DaeTriangles(2 * copies, p), tvtest::DaeInstances(1));
}

// Copies of three triangles, on both sides of the plane x = 0: exact images and images moved by
// less than the mirror tolerance, turned either way, in three groups, in random order. Hundreds of
// edges share a key, so the windows are wide and a partner often lies far from its edge among
// edges that do not match; turned exact copies weld.
std::string ObjJitteredCopies(int copies, unsigned seed) {
  std::mt19937 random(seed);
  const double shapes[3][3][3] = {{{0.2, 0, 0}, {1.2, 0, 0}, {0.7, 1, 0.3}},
                                  {{0.5, 0.5, 0.5}, {1.5, 0.2, 0.1}, {0.9, 1.4, 0.7}},
                                  {{-0.3, 0.1, 0}, {0.3, 0.1, 0}, {0, 1, 0.5}}};
  std::uniform_real_distribution<double> jitter(-0.003, 0.003);
  std::string groups[3];
  std::string vertices;
  int next = 1;
  for (int k = 0; k < copies; ++k) {
    const unsigned pick = random();
    const auto& shape = shapes[pick % 3];
    const bool mirrored = (pick >> 12) & 1, turned = (pick >> 3) & 1, moved = (pick >> 4) % 5 == 0;
    for (const auto& c : shape) {
      double p[3] = {c[0], c[1], c[2]};
      if (mirrored) p[0] = -p[0];
      if (moved)
        for (double& v : p) v += jitter(random);
      vertices += "v " + Num(p[0]) + " " + Num(p[1]) + " " + Num(p[2]) + "\n";
    }
    const int a = next, b = next + 1, c = next + 2;
    next += 3;
    groups[(pick >> 8) % 3] += mirrored != turned ? "f " + std::to_string(a) + " " + std::to_string(c) + " " + std::to_string(b) + "\n"
                                                   : "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + "\n";
  }
  return vertices + "g one\n" + groups[0] + "g two\n" + groups[1] + "g three\n" + groups[2];
}

// A band of the sphere of radius 4.2 about the key corner (4, 4, 4) where it passes the plane
// x = 0, and its mirror image, each given `copies` times, in groups that take turns, the mirror
// images each moved a little further across the plane: every edge and its partners lie at about
// one distance from the corner, so the key windows hold hundreds of edges of both sides, nearly
// none of which match, and each edge has partners in several copies, some of them many places
// away in the key order.
std::string ObjMirroredBandRoundTheKeyCorner(int segments, int rings, int copies) {
  const double R = 4.2;
  std::string s;
  for (int k = 0; k < 2 * copies; ++k) {
    const int side = k % 2;
    for (int j = 0; j <= rings; ++j)
      for (int i = 0; i < segments; ++i) {
        const double rho = 1.3 + 0.7 * j / rings, phi = 2 * M_PI * i / segments;
        const double x = 4 - std::sqrt(R * R - rho * rho);
        s += "v " + Num(side ? -x - 4e-5 * (k / 2) : x) + " " + Num(4 + rho * std::cos(phi)) + " " +
             Num(4 + rho * std::sin(phi)) + "\n";
      }
  }
  const int perCopy = (rings + 1) * segments;
  for (int k = 0; k < 2 * copies; ++k) {
    const int side = k % 2;
    s += "g band" + std::to_string(k) + "\n";
    auto at = [&](int j, int i) { return std::to_string(1 + k * perCopy + j * segments + i % segments); };
    for (int j = 0; j < rings; ++j)
      for (int i = 0; i < segments; ++i) {
        const std::string a = at(j, i), b = at(j, i + 1), c = at(j + 1, i + 1), d = at(j + 1, i);
        s += side ? "f " + a + " " + d + " " + c + " " + b + "\n" : "f " + a + " " + b + " " + c + " " + d + "\n";
      }
  }
  return s;
}

struct Case {
  const char* name;
  const char* file;
  std::function<std::string()> bytes;
  std::function<void()> before;  // run before each read (6KS edge records)
};

class CleanUpRoad : public ImportTest {
 protected:
  struct Result {
    std::string model;
    std::vector<std::wstring> messages;
    bool kept = false;
  };
  Result ReadAndClean(const std::filesystem::path& path, bool reference) {
    const ImportFormat* format = FindImportFormat(W(path));
    EXPECT_NE(format, nullptr);
    Result r;
    if (!format) return r;
    ui_->Clear();
    Raw raw = RunLoader(format->loader, path);
    EXPECT_EQ(raw.status, kImportOk) << path;
    r.kept = reference ? ReferenceCleanUpImportedModel(*raw.doc, format->kind) : CleanUpImportedModel(*raw.doc, format->kind);
    r.model = tvtest::DescribeModel(raw.model());
    r.messages = ui_->texts();
    EXPECT_TRUE(tvtest::CheckModel(raw.model())) << path;
    return r;
  }
};

TEST_F(CleanUpRoad, EveryModelComesOutAsThePlainStepsMakeIt) {
  const Case cases[] = {
      {"damaged faces", "damaged.obj", [] { return ObjDamaged(); }, nullptr},
      // Closed on one side of the plane: wide key windows without any partner.
      {"sphere round the key corner", "corner.obj", [] { return ObjSphere(16, 30, 2, 2, 2, 1); }, nullptr},
      {"symmetric sphere", "sphere.obj", [] { return ObjSphere(20, 36, 0, 0, 0, 1); }, nullptr},
      {"two spheres, one mirrored by hand", "spheres.obj",
       [] { return ObjSphere(8, 12, 1.5, 0, 0, 1) + ObjSphere(8, 12, -1.5, 0.00002, 0, 1, 1 + 2 + 7 * 12); }, nullptr},
      {"triangle soup to weld", "soup.stl", [] { return StlBinary(StlSphere(12, 24, 1.0)); }, nullptr},
      {"symmetric ridge", "ridge.mqo", [] { return MqoSymmetricRidge(12); }, nullptr},
      // Copies of one ring in many objects and one mirrored: windows of copies wider than any
      // scan, pairs between objects.
      {"ring instanced 120 times", "rings.dae",
       [] { return DaeMirroredCopies(tvtest::DaeCircle(40), tvtest::DaeRing(40, 40), 120); }, nullptr},
      {"squares stacked 400 deep", "stack.dae", [] { return DaeStackedSquares(400); }, nullptr},
      {"6KS shapes", "shapes.6ks",
       [] {
         Sks::Node a;
         a.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 0, 0}, {-1, 1, 0}};
         a.faces = {{0, 1, 2}, {0, 2, 3}, {0, 3, 5}, {0, 5, 4}};
         a.edges = {{0, 2}, {0, 1}};
         return Encode6ks(SksWithShapes({a}));
       },
       nullptr},
      {"mirrored band round the key corner", "band.obj", [] { return ObjMirroredBandRoundTheKeyCorner(90, 5, 3); }, nullptr},
      {"jittered copies", "copies.obj", [] { return ObjJitteredCopies(700, 11); }, nullptr},
      {"DXF faces", "faces.dxf", [] { return tvtest::DxfFarFaces(300, 0.0); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = Write(c.file, c.bytes());
    const Result expected = ReadAndClean(path, true);
    const Result actual = ReadAndClean(path, false);
    EXPECT_TRUE(expected.kept);
    EXPECT_EQ(actual.kept, expected.kept);
    EXPECT_EQ(tvtest::FirstDifference(expected.model, actual.model), "");
    EXPECT_EQ(actual.messages, expected.messages);
    // The fixture is what it claims to be: a model was kept.
    EXPECT_NE(expected.model.find("object "), std::string::npos);
  }
}

}  // namespace
