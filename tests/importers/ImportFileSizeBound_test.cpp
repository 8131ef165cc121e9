// What a model is made of is bounded by the import budget's sizes, not by the size of its files:
// ordinary files denser than any real model (OBJ of "f 1 2 3" lines, COLLADA instancing its parts
// many times, an archive at a real compression ratio) are built whole however small they are, and
// a file that repeats what it holds is refused only past the sizes of a real model, or when its
// faces have more corners than faces may have, naming the count, before the copies are made. Each
// class is read on both sides of its bound.
//
// The tables read under a budget a tenth of the road's (kTenth), so that a case past a bound
// builds some tens of thousands of corners rather than some hundreds of thousands; the bounds are
// the same functions of the sizes. The buildings the road refused once are read at full size
// under the road's own budget, and bench/import_loaders.cpp reads every ordinary model at the
// size of a real one.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "HostileFixtures.h"
#include "ImportTestSupport.h"
#include "OrdinaryModels.h"
#include "core/ImportBudget.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMobject.h"
#include "platform/StringTable.h"

using namespace imptest;

namespace {

struct Counts {
  std::uint64_t faces = 0, corners = 0, vertices = 0;
};

Counts CountsOf(const PMmodel& model) {
  Counts c;
  for (const PMobject* o : model.objects) {
    c.faces += o->faces.size();
    c.vertices += o->vertices.size();
    for (const PMface* f : o->faces) c.corners += f->corners.size();
  }
  return c;
}

// An OBJ of three vertices and `faces` lines "f 1 2 3": the densest listing of corners OBJ has.
std::string ObjOfOneTriangleRepeated(int faces) {
  std::string s = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  s.reserve(s.size() + 8 * static_cast<std::size_t>(faces));
  for (int i = 0; i < faces; ++i) s += "f 1 2 3\n";
  return s;
}

// A COLLADA part as a building model has it: a curved panel of `n` x `n` squares in triangles
// with a normal for every vertex (index lists of stride 2), placed by `instances` nodes with
// matrices.
std::string DaeInstancedPart(int n, int instances) {
  tvtest::DaePart part;
  part.cols = part.rows = n;
  part.instances = instances;
  part.uvs = false;
  return tvtest::DaeInstancedPart(part);
}

// One geometry of `faces` faces of one corner each (a polylist whose counts are all 1),
// instanced `instances` times: faces that cannot be faces, from a few bytes.
std::string DaeOneCornerFacesInstanced(int faces, int instances) {
  return tvtest::DaeWith(tvtest::kDaeTriangle, tvtest::DaePolylist(faces, tvtest::Repeated("1 ", faces), tvtest::Repeated("0 ", faces)),
                         tvtest::DaeInstances(instances));
}

// One geometry of `faces` copies of one triangle, instanced `instances` times: faces repeated,
// each costing its records, from a few bytes.
std::string DaeTrianglesInstanced(int faces, int instances) {
  return tvtest::DaeWith(tvtest::kDaeTriangle, tvtest::DaeTriangles(faces, tvtest::Repeated("0 1 2 ", faces)), tvtest::DaeInstances(instances));
}

// `elements` empty triangles elements, each reading the geometry's `positions` positions again.
std::string DaePositionsReread(int positions, int elements) {
  return tvtest::DaeWith(tvtest::DaeCircle(positions),
                         tvtest::Repeated("<triangles count=\"0\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/></triangles>", elements),
                         tvtest::DaeInstances(1));
}

// The road's sizes divided by ten where they bound what a model is made of and what reading it
// costs: faces, corners, vertices, the corners' floor and the floor of the work.
constexpr ImportBudgetSizes Tenth() {
  ImportBudgetSizes s = kImportBudgetSizes;
  s.faces /= 10;
  s.corners /= 10;
  s.vertices /= 10;
  s.work /= 10;
  s.cornersPerFace.floor /= 10;
  return s;
}
constexpr ImportBudgetSizes kTenth = Tenth();

class ImportFileSizeBound : public ImportTest {
 protected:
  // The road's loader alone, under a budget of `sizes` with the file noted (the clean-up of the
  // larger models would take most of the test's time and says nothing of the budget).
  struct Read {
    bool built = false;
    std::wstring message;
    Counts counts;
  };
  Read RoadLoader(const std::filesystem::path& path, const ImportBudgetSizes& sizes = kTenth) {
    Read r;
    auto doc = std::make_unique<PMdoc>();
    doc->model = new PMmodel(doc.get());
    ImportBudget budget(sizes);
    ImportBudgetScope scope(budget);
    const ImportFormat* format = FindImportFormat(W(path));
    r.built = RunImportLoader(format->loader, W(path), doc.get(), false, r.message) == kImportOk;
    if (r.built) r.counts = CountsOf(*doc->model);
    return r;
  }
};

TEST_F(ImportFileSizeBound, OrdinaryFilesPastTheFloorsAreBuiltWhole) {
  const struct {
    const char* why;
    const char* file;
    std::function<void(const std::filesystem::path&)> write;
    Counts expected;
  } cases[] = {
      {"OBJ of 15,000 lines f 1 2 3: 45,000 corners from 120 KB", "dense.obj",
       [](const std::filesystem::path& p) { WriteFile(p, ObjOfOneTriangleRepeated(15000)); }, {15000, 45000, 3}},
      {"COLLADA part of 200 triangles with normals instanced 75 times: 45,000 corners", "building.dae",
       [](const std::filesystem::path& p) { WriteFile(p, DaeInstancedPart(10, 75)); }, {15000, 45000, 75 * 11 * 11}},
      // The KML file is a few hundred bytes: the model it links counts with its size.
      {"KML linking that part's model", "doc.kml",
       [](const std::filesystem::path& p) {
         WriteFile(p.parent_path() / "linked.dae", DaeInstancedPart(10, 75));
         WriteFile(p, tvtest::KmlLinking("linked.dae"));
       },
       {15000, 45000, 75 * 11 * 11}},
      {"MQOZ of 11,025 quads deflated: 44,100 corners", "grid.mqoz",
       [](const std::filesystem::path& p) { tvtest::WriteArchive(p, "zip", {{"grid.mqo", tvtest::OrdinaryMqo(105)}}); }, {11025, 44100, 106 * 106}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const auto path = folder_.path() / c.file;
    c.write(path);
    const Read r = RoadLoader(path);
    ASSERT_TRUE(r.built) << WideToUtf8(r.message);
    EXPECT_GT(r.counts.corners, kTenth.cornersPerFace.floor);
    EXPECT_EQ(r.counts.faces, c.expected.faces);
    EXPECT_EQ(r.counts.corners, c.expected.corners);
    EXPECT_EQ(r.counts.vertices, c.expected.vertices);
  }
}

// A building as exporters write it: 200 instances of a part of 1,000 triangles with normals and
// texture coordinates in 86 KB (600,000 corners), under the road's own budget; and the same
// written compactly, 20 instances under the tenth.
TEST_F(ImportFileSizeBound, BuildingsInstancingTheirPartsAreBuiltWhole) {
  for (const bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact" : "with normals and texture coordinates");
    tvtest::DaePart part;
    part.normals = part.uvs = !compact;
    part.instances = compact ? 20 : 200;
    const Read r = RoadLoader(Write("building.dae", tvtest::DaeInstancedPart(part)), compact ? kTenth : kImportBudgetSizes);
    ASSERT_TRUE(r.built) << WideToUtf8(r.message);
    const std::uint64_t instances = static_cast<std::uint64_t>(part.instances);
    EXPECT_EQ(r.counts.faces, instances * 1000);
    EXPECT_EQ(r.counts.corners, instances * 3000);
    EXPECT_EQ(r.counts.vertices, instances * 26 * 21);
  }
}

TEST_F(ImportFileSizeBound, WhatAFileRepeatsIsBoundByTheSizesOfARealModel) {
  const std::string reread200 = DaePositionsReread(1000, 200);
  const struct {
    const char* why;
    const char* file;
    std::string bytes;
    std::wstring refusal;  // empty: built
  } cases[] = {
      {"2,000 triangles instanced 7 times: 14,000 faces", "faces7.dae", DaeTrianglesInstanced(2000, 7), L""},
      {"the same instanced 51 times: past 100,000 faces", "faces51.dae", DaeTrianglesInstanced(2000, 51),
       ImportRefusalMessage(ImportCount::Faces, kTenth.faces)},
      // Faces of one corner cannot be faces: none is made, whatever the instances.
      {"2,000 faces of one corner instanced 51 times", "corner51.dae", DaeOneCornerFacesInstanced(2000, 51), L""},
      {"a ring of 400 corners instanced 87 times: 34,800 corners", "ring87.dae",
       tvtest::DaeWith(tvtest::DaeCircle(400), tvtest::DaeRing(400, 400), tvtest::DaeInstances(87)), L""},
      {"the same instanced 120 times: 48,000 corners in 120 faces", "ring120.dae",
       tvtest::DaeWith(tvtest::DaeCircle(400), tvtest::DaeRing(400, 400), tvtest::DaeInstances(120)),
       LoadResString(113) + L"\n" + ImportCornersRefusalLine(kTenth.cornersPerFace.floor + 120 * kTenth.cornersPerFace.perFace, 120)},
      {"1,000 positions read by 40 elements", "reread40.dae", DaePositionsReread(1000, 40), L""},
      // The elements of one geometry share its positions: read once, whatever their number.
      {"the same read by 200 elements", "reread200.dae", reread200, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const auto path = Write(c.file, c.bytes);
    const Read r = RoadLoader(path);
    if (c.refusal.empty()) {
      EXPECT_TRUE(r.built) << WideToUtf8(r.message);
      continue;
    }
    EXPECT_FALSE(r.built);
    EXPECT_EQ(r.message, c.refusal);
  }
}

}  // namespace
