// The ordinary models of every kind users import, made small, through the whole reading road
// (loader, clean-up, weld): each is read whole, with its objects, materials and textures. The
// same models at the sizes of real ones are read by bench/import_loaders.cpp.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ImportTestSupport.h"
#include "OrdinaryModels.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMobject.h"

using namespace imptest;

namespace {

class OrdinaryModels : public ImportTest {};

// Four instances of a part of 100 triangles, with normals and texture coordinates or without.
std::string SmallBuilding(bool compact) {
  tvtest::DaePart part;
  part.cols = 10;
  part.rows = 5;
  part.instances = 4;
  part.normals = part.uvs = !compact;
  return tvtest::DaeInstancedPart(part);
}

TEST_F(OrdinaryModels, EveryKindIsReadWhole) {
  const struct {
    const char* why;
    const char* file;
    std::function<void(const std::filesystem::path&)> write;
    int faces;
    std::size_t objects, materials, textures;
  } cases[] = {
      {"COLLADA: 4 instances of a part of 100 triangles with normals and texture coordinates", "building.dae",
       [](const std::filesystem::path& p) { WriteFile(p, SmallBuilding(false)); }, 400, 4, 1, 0},
      {"COLLADA written compactly", "compact.dae", [](const std::filesystem::path& p) { WriteFile(p, SmallBuilding(true)); }, 400, 4, 1,
       0},
      {"binary STL of 800 triangles", "grid.stl", [](const std::filesystem::path& p) { WriteFile(p, tvtest::OrdinaryStl(20)); }, 800, 1, 0,
       0},
      {"OBJ of three textured parts", "textured.obj",
       [](const std::filesystem::path& p) { tvtest::WriteOrdinaryObj(p.parent_path(), "textured", 3, 10, 64); }, 600, 3, 3, 3},
      {"Metasequoia grid of 400 quads", "grid.mqo", [](const std::filesystem::path& p) { WriteFile(p, tvtest::OrdinaryMqo(20)); }, 400, 1, 1,
       0},
      {"KMZ of a textured part placed twice", "textured.kmz",
       [](const std::filesystem::path& p) { ASSERT_TRUE(tvtest::WriteOrdinaryKmz(p, 10, 5, 2, 64)); }, 200, 2, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const auto path = folder_.path() / c.file;
    c.write(path);
    const ModelReadResult r = ReadModelFile(W(path));
    ASSERT_NE(r.doc, nullptr) << WideToUtf8(r.message);
    const PMmodel& m = *r.doc->model;
    EXPECT_EQ(m.CountFaces(false), c.faces);
    EXPECT_EQ(m.objects.size(), c.objects);
    EXPECT_EQ(m.materials.size(), c.materials);
    std::size_t textures = 0;
    for (const PMmaterial* mat : m.materials) textures += mat->HasSourceImage() ? 1 : 0;
    EXPECT_EQ(textures, c.textures);
  }
}

}  // namespace
