// Models of every format as modellers' exporters lay them out, each with a handful of faces that
// shows what a bound or a loader did wrong with them: several materials on one source, many
// objects, groups holding only vertices, polygons on vertices of their own, a library named again
// before each group, texture names in another letter case, a model named by a relative path, and
// the mirrored copies of a 6KS scene. Each is read through the whole reading road under the road's
// budget with its floors made small (the same functions of the faces held, so that a handful of
// faces shows what a million does); bench/import_layouts.cpp reads them at the sizes of real
// models. Beside them the hostile files that mimic them, small: names copied into instances, links
// no path can be, faces that cannot be faces.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ArchiveTestSupport.h"
#include "ExporterLayouts.h"
#include "ImportTestSupport.h"
#include "OrdinaryModels.h"
#include "TextImportSupport.h"
#include "core/ImportBudget.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "importers/LoaderDAE.h"
#include "importers/LoaderKML.h"
#include "importers/LoaderOBJ.h"
#include "platform/StringTable.h"

using namespace imptest;
namespace fs = std::filesystem;

namespace {

// The road's sizes with the floors of the counts that follow the faces a thousandth or less of
// the road's: past them only the faces held make room.
ImportBudgetSizes SmallFloors() {
  ImportBudgetSizes s = kImportBudgetSizes;
  s.cornersPerFace.floor = 40;
  s.verticesPerFace.floor = 150;
  s.objectsPerFace.floor = 4;
  s.nameBytesPerFace = {4096, 64};
  return s;
}

std::vector<int> FaceMaterials(const PMmodel& m) {
  std::vector<int> out;
  for (const PMobject* o : m.objects)
    for (const PMface* f : o->faces) out.push_back(f->material);
  return out;
}

std::size_t Textures(const PMmodel& m) {
  std::size_t n = 0;
  for (const PMmaterial* mat : m.materials) n += mat->HasSourceImage() ? 1 : 0;
  return n;
}

// The working folder changed for a scope.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() {
    std::error_code ec;
    fs::current_path(previous_, ec);
  }

 private:
  fs::path previous_;
};

class ExporterLayouts : public ImportTest {
 protected:
  struct Read {
    ModelReadResult result;
    std::vector<std::wstring> shown;  // the messages shown meanwhile
  };
  Read ReadUnder(const fs::path& path, const ImportBudgetSizes& sizes) {
    Read r;
    const std::size_t before = ui_->messages().size();
    ImportBudget budget(sizes);
    ImportBudgetScope scope(budget);
    r.result = ReadModelFile(W(path));
    for (std::size_t i = before; i < ui_->messages().size(); ++i) r.shown.push_back(ui_->messages()[i].text);
    return r;
  }
};

// What exporters write, read whole: the faces, objects and textures the file holds, and the
// materials faces keep.
TEST_F(ExporterLayouts, EveryFormatAsExportersWriteItIsReadWhole) {
  const struct {
    const char* why;
    std::function<fs::path(const fs::path&)> write;
    int faces;
    std::size_t objects, textures;
    std::function<void(const PMmodel&)> more;  // further checks, or null
  } cases[] = {
      {"COLLADA: one source, a triangles element for each of 8 materials", [](const fs::path& f) {
         return tvtest::WriteFile(f / "torus.dae", tvtest::DaeTorusOfMaterials(6, 4, 8, 1, false));
       }, 48, 1, 0, [](const PMmodel& m) {
         ASSERT_EQ(m.materials.size(), 8u);
         const std::vector<int> materials = FaceMaterials(m);
         for (int k = 0; k < 8; ++k) EXPECT_EQ(std::count(materials.begin(), materials.end(), k), 6) << k;
       }},
      {"COLLADA: the same in polylists, placed by 3 nodes", [](const fs::path& f) {
         return tvtest::WriteFile(f / "torus3.dae", tvtest::DaeTorusOfMaterials(6, 4, 8, 3, true));
       }, 144, 3, 0, nullptr},
      {"COLLADA: 12 components placed by 24 nodes", [](const fs::path& f) {
         return tvtest::WriteFile(f / "components.dae", tvtest::DaeComponents(12, 24));
       }, 24 * 12, 24, 0, nullptr},
      {"KML: the first of 40 placemarks", [](const fs::path& f) {
         tvtest::WriteFile(f / "part.dae", tvtest::DaeTorusOfMaterials(4, 3, 2, 1, false));
         return tvtest::WriteFile(f / "collection.kml", tvtest::KmlPlacemarks(40, "part.dae"));
       }, 24, 1, 0, nullptr},
      {"KMZ: the same in an archive", [](const fs::path& f) {
         EXPECT_TRUE(tvtest::WriteArchive(f / "collection.kmz", "zip",
                                          {{"doc.kml", tvtest::KmlPlacemarks(40, "models/part.dae")},
                                           {"models/part.dae", tvtest::DaeTorusOfMaterials(4, 3, 2, 1, false)}}));
         return f / "collection.kmz";
       }, 24, 1, 0, nullptr},
      {"OBJ: 12 parts, each a \"g default\" of vertices then a group of faces", [](const fs::path& f) {
         tvtest::WriteFile(f / "parts.mtl", tvtest::ObjPartsLibrary(3));
         return tvtest::WriteFile(f / "parts.obj", tvtest::ObjParts(12, 1, true, 3));
       }, 12, 12, 0, [](const PMmodel& m) {
         EXPECT_EQ(m.objects[0]->name, L"Part0");
         EXPECT_EQ(m.objects[11]->name, L"Part11");
         EXPECT_EQ(FaceMaterials(m), (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}));
       }},
      {"OBJ: 12 groups", [](const fs::path& f) {
         tvtest::WriteFile(f / "parts.mtl", tvtest::ObjPartsLibrary(1));
         return tvtest::WriteFile(f / "groups.obj", tvtest::ObjParts(12, 2, false));
       }, 48, 12, 0, nullptr},
      {"OBJ: a polygon soup of 30 polygons of 4 to 8 corners on vertices of their own", [](const fs::path& f) {
         return tvtest::WriteFile(f / "soup.obj", tvtest::ObjPolygonSoup(30));
       }, 30, 1, 0, [](const PMmodel& m) { EXPECT_EQ(m.objects[0]->vertices.size(), 180u); }},
      {"OBJ: the library named again before each of 3 groups", [](const fs::path& f) {
         tvtest::WriteFile(f / "joined.mtl", tvtest::ObjJoinedLibrary(3));
         return tvtest::WriteFile(f / "joined.obj", tvtest::ObjLibraryNamedBeforeEveryGroup(3, 2));
       }, 6, 3, 0, [](const PMmodel& m) { EXPECT_EQ(FaceMaterials(m), (std::vector<int>{0, 0, 1, 1, 2, 2})); }},
      {"OBJ: a texture named in capitals", [](const fs::path& f) {
         tvtest::WriteFile(f / "wood.tga", tvtest::TinyTga());
         tvtest::WriteFile(f / "square.mtl", tvtest::MtlNaming("WOOD.TGA"));
         return tvtest::WriteFile(f / "square.obj", tvtest::ObjTexturedSquare("square.mtl"));
       }, 1, 1, 1, nullptr},
      // Archives from Windows exporters name files in another letter case than they bear, and
      // in the bytes of their code page (here Shift-JIS "t_家"): each is found by the name the
      // model gives it, whether the archive was unpacked keeping those bytes or as UTF-8 text.
      {"OBJ: the library named in capitals, its file in lower case", [](const fs::path& f) {
         tvtest::WriteFile(f / "skin.tga", tvtest::TinyTga());
         tvtest::WriteFile(f / "casemodel.mtl", tvtest::MtlNaming("SKIN.TGA") + "newmtl red\nKd 1 0 0\n");
         return tvtest::WriteFile(f / "model.obj", tvtest::ObjTexturedSquare("CASEMODEL.MTL") + "usemtl red\nf 1 3 2\n");
       }, 2, 1, 1, [](const PMmodel& m) {
         ASSERT_EQ(m.materials.size(), 2u);
         EXPECT_EQ(m.materials[1]->name, L"red");
         EXPECT_EQ(FaceMaterials(m), (std::vector<int>{0, 1}));
       }},
      {"OBJ: no library named, the one of the model's own name in other letter case", [](const fs::path& f) {
         tvtest::WriteFile(f / "skin.tga", tvtest::TinyTga());
         tvtest::WriteFile(f / "Square.MTL", tvtest::MtlNaming("skin.tga"));
         const std::string obj = tvtest::ObjTexturedSquare("");
         return tvtest::WriteFile(f / "square.obj", obj.substr(obj.find('\n') + 1));
       }, 1, 1, 1, nullptr},
      {"OBJ: a library in a folder, both named in other letter case", [](const fs::path& f) {
         tvtest::WriteFile(f / "skin.tga", tvtest::TinyTga());
         tvtest::WriteFile(f / "Materials" / "Lib.mtl", tvtest::MtlNaming("../skin.tga"));
         return tvtest::WriteFile(f / "square.obj", tvtest::ObjTexturedSquare("materials/LIB.MTL"));
       }, 1, 1, 1, nullptr},
      {"OBJ: a picture named by its Shift-JIS bytes", [](const fs::path& f) {
         tvtest::WriteFile(f / "t_\x89\xc6.tga", tvtest::TinyTga());
         tvtest::WriteFile(f / "square.mtl", tvtest::MtlNaming("t_\x89\xc6.tga"));
         return tvtest::WriteFile(f / "square.obj", tvtest::ObjTexturedSquare("square.mtl"));
       }, 1, 1, 1, nullptr},
      {"OBJ: the same picture unpacked with its name as UTF-8 text, in capitals", [](const fs::path& f) {
         tvtest::WriteFile(f / "T_\xE5\xAE\xB6.TGA", tvtest::TinyTga());
         tvtest::WriteFile(f / "square.mtl", tvtest::MtlNaming("t_\x89\xc6.tga"));
         return tvtest::WriteFile(f / "square.obj", tvtest::ObjTexturedSquare("square.mtl"));
       }, 1, 1, 1, nullptr},
      {"OBJ: a library named by its Shift-JIS bytes in a folder so named", [](const fs::path& f) {
         tvtest::WriteFile(f / "skin.tga", tvtest::TinyTga());
         tvtest::WriteFile(f / "\x8d\xde" / "\x83\x82.mtl", tvtest::MtlNaming("../skin.tga"));
         return tvtest::WriteFile(f / "square.obj", tvtest::ObjTexturedSquare("\x8d\xde/\x83\x82.mtl"));
       }, 1, 1, 1, nullptr},
      {"OBJ: a model whose own name is not UTF-8, with its library", [](const fs::path& f) {
         tvtest::WriteFile(f / "skin.tga", tvtest::TinyTga());
         tvtest::WriteFile(f / "\x83\x82.mtl", tvtest::MtlNaming("skin.tga"));
         const std::string obj = tvtest::ObjTexturedSquare("");
         return tvtest::WriteFile(f / "\x83\x82.obj", obj.substr(obj.find('\n') + 1));
       }, 1, 1, 1, nullptr},
      {"Metasequoia: a picture named by its Shift-JIS bytes", [](const fs::path& f) {
         tvtest::WriteFile(f / "t_\x89\xc6.tga", tvtest::TinyTga());
         return tvtest::WriteFile(f / "box.mqo", tvtest::MqoBoxes(1, "t_\x89\xc6.tga"));
       }, 6, 1, 1, nullptr},
      {"MQOZ: the same in an archive whose names carry no UTF-8 flag (unpacked as text)", [](const fs::path& f) {
         tvtest::ArchiveItem picture("t_\x89\xc6.tga", tvtest::TinyTga());
         picture.rawName = true;
         EXPECT_TRUE(tvtest::WriteArchive(f / "box.mqoz", "zip", {{"box.mqo", tvtest::MqoBoxes(1, "t_\x89\xc6.tga")}, picture}));
         return f / "box.mqoz";
       }, 6, 1, 1, nullptr},
      {"LightWave: a clip naming its picture by Shift-JIS bytes", [](const fs::path& f) {
         tvtest::WriteFile(f / "t_\x89\xc6.tga", tvtest::TinyTga());
         return tvtest::WriteFile(f / "tri.lwo", tvtest::LwoTexturedTriangle("t_\x89\xc6.tga"));
       }, 1, 1, 1, nullptr},
      {"3DS: a map naming its picture by Shift-JIS bytes in capitals", [](const fs::path& f) {
         tvtest::WriteFile(f / "t_\x89\xc6.tga", tvtest::TinyTga());
         return tvtest::WriteFile(f / "square.3ds", Tds2TriangleSquare({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, "T_\x89\xc6.TGA", "sq"));
       }, 2, 1, 1, nullptr},
      {"COLLADA: an image in a folder, both named in other letter case", [](const fs::path& f) {
         tvtest::WriteFile(f / "images" / "skin.tga", tvtest::TinyTga());
         tvtest::DaePart part;
         part.cols = part.rows = 2;
         part.instances = 1;
         part.image = "Images/SKIN.TGA";
         return tvtest::WriteFile(f / "part.dae", tvtest::DaeInstancedPart(part));
       }, 8, 1, 1, nullptr},
      {"STL: 72 triangles, each on vertices of its own", [](const fs::path& f) {
         return tvtest::WriteFile(f / "soup.stl", tvtest::OrdinaryStl(6));
       }, 72, 1, 0, nullptr},
      {"Metasequoia: 12 objects", [](const fs::path& f) { return tvtest::WriteFile(f / "boxes.mqo", tvtest::MqoBoxes(12)); }, 72, 12, 0, nullptr},
      {"Metasequoia: a texture named in capitals", [](const fs::path& f) {
         tvtest::WriteFile(f / "skin.tga", tvtest::TinyTga());
         return tvtest::WriteFile(f / "box.mqo", tvtest::MqoBoxes(1, "SKIN.TGA"));
       }, 6, 1, 1, nullptr},
      {"MQOZ: the same in an archive", [](const fs::path& f) {
         EXPECT_TRUE(tvtest::WriteArchive(f / "box.mqoz", "zip", {{"box.mqo", tvtest::MqoBoxes(1, "Skin.Tga")}, {"skin.tga", tvtest::TinyTga()}}));
         return f / "box.mqoz";
       }, 6, 1, 1, nullptr},
      {"LightWave: a clip naming its picture in capitals", [](const fs::path& f) {
         tvtest::WriteFile(f / "bark.tga", tvtest::TinyTga());
         return tvtest::WriteFile(f / "tri.lwo", tvtest::LwoTexturedTriangle("BARK.TGA"));
       }, 1, 1, 1, nullptr},
      {"3DS: a map naming its picture in capitals", [](const fs::path& f) {
         tvtest::WriteFile(f / "tex0.tga", tvtest::TinyTga());
         return tvtest::WriteFile(f / "square.3ds", Tds2TriangleSquare({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, "TEX0.TGA", "sq"));
       }, 2, 1, 1, nullptr},
      {"DXF: 3DFACEs on 12 layers", [](const fs::path& f) { return tvtest::WriteFile(f / "layers.dxf", tvtest::DxfFaceLayers(12)); }, 12, 12, 0,
       nullptr},
      {"6KS: a grid of 200 triangles whose mirrored copies go (mode 0)", [](const fs::path& f) {
         return tvtest::WriteFile(f / "grid0.6ks", tvtest::SksGridInMirrorMode(10, 0));
       }, 200, 1, 0, nullptr},
      {"6KS: the same in mode 2", [](const fs::path& f) { return tvtest::WriteFile(f / "grid2.6ks", tvtest::SksGridInMirrorMode(10, 2)); }, 200, 1, 0,
       nullptr},
  };
  ImportBudgetSizes sizes = SmallFloors();
  sizes.faces = 300;  // a 6KS scene's copies past it, were they made before they are dropped
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder folder("tv_layout_test");
    const fs::path path = c.write(folder.path());
    const Read r = ReadUnder(path, sizes);
    ASSERT_NE(r.result.doc, nullptr) << WideToUtf8(r.result.message);
    const PMmodel& m = *r.result.doc->model;
    EXPECT_EQ(m.CountFaces(false), c.faces);
    EXPECT_EQ(m.objects.size(), c.objects);
    EXPECT_EQ(Textures(m), c.textures);
    if (c.more) c.more(m);
  }
}

// A model named by a path relative to the working folder finds its textures where the same
// model named by its full path does: beside it and in a folder of it.
TEST_F(ExporterLayouts, AModelNamedByARelativePathKeepsItsTextures) {
  const fs::path in = folder_.path() / "in";
  tvtest::WriteFile(in / "wood.tga", tvtest::TinyTga());
  tvtest::WriteFile(in / "tex" / "bark.tga", tvtest::TinyTga());
  tvtest::WriteFile(in / "m.mtl", "newmtl a\nmap_Kd wood.tga\nnewmtl b\nmap_Kd tex/bark.tga\n");
  tvtest::WriteFile(in / "m.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nusemtl a\nf 1/1 2/2 3/3\nusemtl b\nf 1/1 3/3 2/2\n");
  tvtest::WriteFile(in / "square.3ds", Tds2TriangleSquare({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, "tex/bark.tga", "sq"));
  InFolder working(folder_.path());
  for (const char* relative : {"in/m.obj", "./in/m.obj", "in/square.3ds"}) {
    SCOPED_TRACE(relative);
    const Read r = ReadUnder(relative, kImportBudgetSizes);
    ASSERT_NE(r.result.doc, nullptr) << WideToUtf8(r.result.message);
    EXPECT_EQ(Textures(*r.result.doc->model), r.result.doc->model->materials.size());
    // The document keeps where the model was, wherever the program runs next.
    EXPECT_EQ(r.result.doc->importedModelPath.front(), L'/');
  }
}

// The elements of one COLLADA geometry, one for each material, number the vertices of their one
// source: it is read into the geometry once, and the clean-up has none left over to remove.
TEST_F(ExporterLayouts, ASourceSharedByEveryMaterialIsReadOnce) {
  for (const bool polylist : {false, true}) {
    SCOPED_TRACE(polylist ? "polylists" : "triangles");
    const auto path = Write("torus.dae", tvtest::DaeTorusOfMaterials(6, 4, 8, 3, polylist));
    auto raw = RunLoader(ImportDAE, path);
    ASSERT_EQ(raw.status, kImportOk);
    ASSERT_EQ(raw.model().objects.size(), 3u);
    for (const PMobject* o : raw.model().objects) {
      EXPECT_EQ(o->vertices.size(), 24u);
      EXPECT_EQ(o->faces.size(), 48u);
    }
    const Read r = ReadUnder(path, kImportBudgetSizes);
    ASSERT_NE(r.result.doc, nullptr);
    EXPECT_TRUE(r.shown.empty()) << WideToUtf8(r.shown.front());  // nothing for the clean-up to remove
  }
}

// An object's faces, each as its corners' positions and u in order from its least corner, sorted:
// the same for the same faces whatever their order and first corners.
using Corner = std::array<double, 4>;
std::vector<std::vector<Corner>> SortedFaces(std::vector<std::vector<Corner>> faces) {
  for (auto& f : faces) std::rotate(f.begin(), std::min_element(f.begin(), f.end()), f.end());
  std::sort(faces.begin(), faces.end());
  return faces;
}
std::vector<std::vector<Corner>> Faces(const PMobject& o) {
  std::vector<std::vector<Corner>> faces;
  for (const PMface* f : o.faces) {
    faces.emplace_back();
    for (const PMhalfedge* c : f->corners) faces.back().push_back({c->vertex->x, c->vertex->y, c->vertex->z, c->u});
  }
  return SortedFaces(faces);
}
std::vector<std::vector<Corner>> MirroredFaces(const PMobject& o) {
  std::vector<std::vector<Corner>> faces;
  for (const PMface* f : o.faces) {
    faces.emplace_back();
    for (auto c = f->corners.rbegin(); c != f->corners.rend(); ++c)
      faces.back().push_back({-(*c)->vertex->x, (*c)->vertex->y, (*c)->vertex->z, (*c)->u});
  }
  return SortedFaces(faces);
}

// A 6KS scene's shapes stand in the model mirrored as well when the scene keeps its copies (mode
// 1): each copy beside its shape, its vertices mirrored in x, its faces the other way round with
// their texture coordinates, its edge records joining its triangles as the shape's do. When the
// scene drops them (any other mode) they are never made: only what is kept is charged.
TEST_F(ExporterLayouts, SksMirroredCopiesAreMadeOnlyWhenKept) {
  auto scene = [](std::int32_t mode) {
    Sks::Node shape = tvtest::SksGrid(3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) shape.edges.push_back({y * 4 + x, y * 4 + x + 5, 0x20});  // join each square
    for (Sks::Face& f : shape.faces) {
      f.uv = true;
      const std::int32_t points[3] = {f.i0, f.i1, f.i2};
      for (int k = 0; k < 3; ++k) f.uvs[k][0] = (points[k] % 4) / 3.0 + (points[k] / 4) / 30.0;  // one u for each point
    }
    shape.materials.push_back({});
    Sks s = SksWithShapes({shape, tvtest::SksGrid(1)});
    s.mirrorMode = mode;
    return Encode6ks(s);
  };
  for (const std::int32_t mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    const Read r = ReadUnder(Write("grid.6ks", scene(mode)), kImportBudgetSizes);
    ASSERT_NE(r.result.doc, nullptr) << WideToUtf8(r.result.message);
    const auto& objects = r.result.doc->model->objects;
    ASSERT_EQ(objects.size(), mode == 1 ? 4u : 2u);
    const std::size_t copies = mode == 1 ? 2 : 1;
    for (std::size_t k = 0; k < objects.size(); ++k) {
      // The squares are joined again, in the shape and in its copy.
      EXPECT_EQ(objects[k]->faces.size(), k / copies == 0 ? 9u : 2u) << k;
      if (k / copies == 0) {
        for (const PMface* f : objects[k]->faces) EXPECT_EQ(f->corners.size(), 4u);
      }
    }
    if (mode != 1) continue;
    // The copy of the first shape: its faces those of the shape mirrored in x and run the other
    // way round, each corner with its texture coordinates.
    EXPECT_EQ(MirroredFaces(*objects[0]), Faces(*objects[1]));
  }
  // Only what is kept is charged: the 20 faces of mode 0 fit a bound of 20 faces, the 40 of mode 1
  // do not.
  ImportBudgetSizes twenty = kImportBudgetSizes;
  twenty.faces = 20;
  EXPECT_NE(ReadUnder(Write("grid0.6ks", scene(0)), twenty).result.doc, nullptr);
  const Read kept = ReadUnder(Write("grid1.6ks", scene(1)), twenty);
  EXPECT_EQ(kept.result.doc, nullptr);
  EXPECT_EQ(kept.result.message, ImportRefusalMessage(ImportCount::Faces, 20));
}

// A name the file holds once is copied into every object that instances it: charged, so that a
// long one instanced many times is refused at once, saying so, while short names of many
// instances are made unique as ever.
TEST_F(ExporterLayouts, NamesCopiedIntoInstancesAreCharged) {
  const Read refused = ReadUnder(Write("long.dae", tvtest::DaeLongIdInstanced(500, 20)), SmallFloors());
  EXPECT_EQ(refused.result.doc, nullptr);
  const ImportPerFace& names = SmallFloors().nameBytesPerFace;
  EXPECT_EQ(refused.result.message,
            LoadResString(113) + L"\n" + ImportPerFaceRefusalLine(ImportCount::NameBytes, names.floor + names.perFace * 40, 40));

  const Read read = ReadUnder(Write("long.dae", tvtest::DaeLongIdInstanced(500, 20)), kImportBudgetSizes);
  ASSERT_NE(read.result.doc, nullptr) << WideToUtf8(read.result.message);
  const auto& objects = read.result.doc->model->objects;
  ASSERT_EQ(objects.size(), 20u);
  const std::wstring id(500, L'g');
  EXPECT_EQ(objects[0]->name, id);
  EXPECT_EQ(objects[1]->name, id + L"-2");
  EXPECT_EQ(objects[19]->name, id + L"-20");
}

// A KML link longer than any path names no file: the message says so, quoting the link's ends.
TEST_F(ExporterLayouts, ALinkNoPathCanBeIsQuotedShort) {
  const std::string link = "models/" + std::string(50000, 'a') + "/end.dae";
  const Read r = ReadUnder(Write("long.kml", tvtest::KmlPlacemarks(1, link)), kImportBudgetSizes);
  EXPECT_EQ(r.result.doc, nullptr);
  ASSERT_EQ(r.shown.size(), 1u);
  const std::wstring& shown = r.shown[0];
  EXPECT_LT(shown.size(), 400u);
  EXPECT_EQ(shown.rfind(KmlModelMissingMessage(L"models/aaa"), 0), 0u);
  EXPECT_NE(shown.find(L"\u2026"), std::wstring::npos);
  EXPECT_EQ(shown.substr(shown.size() - 12), L"aaaa/end.dae");
  // A short one is quoted whole.
  EXPECT_EQ(KmlModelMissingMessage(L"model.dae").substr(KmlModelMissingMessage(L"").size()), L"model.dae");
}

// Faces whose corners cannot make one are not made, nor held first: the one face that can is
// read, and the clean-up still tells how many the file held that it removed. A file of nothing
// else says that its every face was removed.
TEST_F(ExporterLayouts, FacesThatCannotBeFacesAreNotMadeButCounted) {
  const struct {
    const char* why;
    const char* file;
    std::string bytes;
    int faces;
    const wchar_t* removed;  // in the clean-up's report
  } cases[] = {
      {"OBJ faces on one vertex thrice", "one.obj", tvtest::ObjFacesOnOneVertex(50), 1, L"、50個の面、"},
      {"a COLLADA vcount past the indices of one triangle", "vcount.dae", tvtest::DaeVcountPastItsIndices(50), 1, L"、49個の面、"},
      {"LWOB fans on one point", "fans.lwo", tvtest::LwobFansOnOnePoint(2, 10), 1, L"、16個の面、"},
      {"3DS faces 0 0 0", "zero.3ds", tvtest::TdsFacesOnOnePoint(2, 5), 2, L"、10個の面、"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Read r = ReadUnder(Write(c.file, c.bytes), SmallFloors());
    ASSERT_NE(r.result.doc, nullptr) << WideToUtf8(r.result.message);
    EXPECT_EQ(r.result.doc->model->CountFaces(false), c.faces);
    ASSERT_FALSE(r.shown.empty());
    EXPECT_NE(r.shown.front().find(c.removed), std::wstring::npos) << WideToUtf8(r.shown.front());
  }
  const Read none = ReadUnder(Write("none.obj", "v 0 0 0\nv 1 0 0\n" + tvtest::Repeated("f 1 1 2\n", 5)), SmallFloors());
  EXPECT_EQ(none.result.doc, nullptr);
  EXPECT_EQ(none.result.message, AllFacesDroppedMessage(5));
}

// Faces the clean-up removes (here triangles without area) are given back to the budget: they pay
// for nothing the model keeps. Polygons whose clean-up their own faces and bytes do not pay for
// are refused, whatever faces removed beside them brought, and read when faces kept pay for them.
TEST_F(ExporterLayouts, FacesTheCleanUpRemovesPayForNothing) {
  // Ten polygons going round one triangle a thousand times (3,000 corners each, two bytes a
  // corner), and 2,000 triangles on three points in a line (`slivers`) or on a triangle.
  auto model = [](int triangles, bool slivers) {
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 5\nv 1 0 5\n" + std::string(slivers ? "v 2 0 5\n" : "v 0 1 5\n");
    for (int p = 0; p < 10; ++p) obj += "f" + tvtest::Repeated(" 1 2 3", 1000) + "\n";
    return obj + tvtest::Repeated("f 4 5 6\n", triangles);
  };
  ImportBudgetSizes sizes = kImportBudgetSizes;
  sizes.work = 5'000'000;
  const struct {
    const char* why;
    std::string obj;
    bool read;
  } cases[] = {
      {"the polygons alone", model(0, false), false},
      {"with triangles the clean-up removes", model(2000, true), false},
      {"with triangles it keeps", model(2000, false), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Read r = ReadUnder(Write("round.obj", c.obj), sizes);
    if (!c.read) {
      EXPECT_EQ(r.result.doc, nullptr);
      EXPECT_EQ(r.result.exhausted, ImportCount::Work);
      continue;
    }
    ASSERT_NE(r.result.doc, nullptr) << WideToUtf8(r.result.message);
    EXPECT_EQ(r.result.doc->model->CountFaces(false), 2010);
  }
}

// Objects without faces (groups of vertices, Metasequoia objects of bones or guides) do not count
// against the objects the faces allow, and the clean-up reports them removed as before.
TEST_F(ExporterLayouts, ObjectsWithoutFacesDoNotCount) {
  std::string mqo = tvtest::MqoBoxes(1);
  std::string empty;
  for (int k = 0; k < 12; ++k) empty += "Object \"bone" + std::to_string(k) + "\" {\n\tvertex 1 {\n\t\t0 0 0\n\t}\n}\n";
  mqo.insert(mqo.find("Object"), empty);
  const Read r = ReadUnder(Write("bones.mqo", mqo), SmallFloors());
  ASSERT_NE(r.result.doc, nullptr) << WideToUtf8(r.result.message);
  EXPECT_EQ(r.result.doc->model->objects.size(), 1u);
  ASSERT_FALSE(r.shown.empty());
  EXPECT_NE(r.shown.front().find(L"、12個のオブジェクト"), std::wstring::npos);

  const Read obj = ReadUnder(Write("parts.obj", tvtest::ObjParts(12, 1, true)), SmallFloors());
  ASSERT_NE(obj.result.doc, nullptr) << WideToUtf8(obj.result.message);
  ASSERT_FALSE(obj.shown.empty());
  EXPECT_NE(obj.shown.front().find(L"、12個のオブジェクト"), std::wstring::npos);  // the "g default" groups
}

// The KML loader reads only the root and the placemark it imports, yet takes the placemark a
// parse of the whole document gives: the root's own first placemark before any in its first
// folder, nothing hidden in comments or character data, nothing of a second folder or deeper; and
// markup that does not nest is refused as a parse refuses it.
TEST_F(ExporterLayouts, TheKmlPlacemarkIsTheOneTheWholeDocumentGives) {
  tvtest::WriteFile(folder_.path() / "square.dae", tvtest::DaeSquare());
  tvtest::WriteFile(folder_.path() / "triangle.dae", tvtest::DaeWith(tvtest::kDaeTriangle, tvtest::DaeTriangles(1, "0 1 2"), tvtest::DaeInstances(1)));
  auto placemark = [](const std::string& model) {
    return "<Placemark><name>p</name><Model><Link><href>" + model + "</href></Link></Model></Placemark>";
  };
  auto kml = [](const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- exported -->\n<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"x\">" + body +
           "</kml>\n";
  };
  const struct {
    const char* why;
    std::string text;
    int faces;  // 0: not read
  } cases[] = {
      {"the first folder's first placemark", kml("<Folder id=\"a>b\">" + placemark("square.dae") + placemark("triangle.dae") + "</Folder>"), 2},
      {"the root's own placemark after the folder", kml("<Folder>" + placemark("square.dae") + "</Folder>" + placemark("triangle.dae")), 1},
      {"one in a comment, one in character data", kml("<Folder><!-- " + placemark("triangle.dae") + " --><description><![CDATA[</Folder>" +
                                                       placemark("triangle.dae") + "]]></description>" + placemark("square.dae") + "</Folder>"),
       2},
      {"a placemark of the second folder", kml("<Folder><name>x</name></Folder><Folder>" + placemark("square.dae") + "</Folder>"), 0},
      {"a placemark two folders deep", kml("<Folder><Folder>" + placemark("square.dae") + "</Folder></Folder>"), 0},
      {"an empty root", "<kml xmlns=\"http://www.opengis.net/kml/2.2\"/>", 0},
      {"an end tag closing another element", kml("<Folder>" + placemark("square.dae") + "</Document></Folder>"), 0},
      {"markup cut short", kml("<Folder>" + placemark("square.dae")).substr(0, 150), 0},
      // The rest of the document after the placemark read is checked as a whole parse checks it.
      {"a placemark after the root's own that does not nest", kml(placemark("square.dae") + "<Placemark><b></Placemark>"), 0},
      {"a folder left open after the root's own placemark", kml(placemark("square.dae") + "<Folder><name>x</name>"), 0},
      {"an attribute without a value after it", kml(placemark("square.dae") + "<Folder id>" + placemark("triangle.dae") + "</Folder>"), 0},
      {"an attribute given twice after it", kml(placemark("square.dae") + "<Folder id=\"a\" id=\"b\"/>"), 0},
      {"a comment that does not end after it", kml(placemark("square.dae") + "<!-- note"), 0},
      {"a declaration after it", kml(placemark("square.dae") + "<?note x?>"), 0},
      {"a second folder that does not nest after the first's placemark", kml("<Folder>" + placemark("square.dae") + "</Folder><Folder></Placemark>"), 0},
      {"text after the document", kml(placemark("square.dae")) + "trailing", 0},
      {"a second document element that does not nest", kml(placemark("square.dae")) + "<kml><a></kml>", 0},
      {"elements nested past the parser's depth after it", kml(placemark("square.dae") + tvtest::Repeated("<a>", 100) + tvtest::Repeated("</a>", 100)), 0},
      {"elements nested just within it", kml(placemark("square.dae") + tvtest::Repeated("<a>", 97) + tvtest::Repeated("</a>", 97)), 2},
      {"an end tag outside every element, after which the parser reads nothing", kml(placemark("square.dae")) + "</x><a></b>", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Read r = ReadUnder(Write("doc.kml", c.text), kImportBudgetSizes);
    if (c.faces == 0) {
      EXPECT_EQ(r.result.doc, nullptr);
      EXPECT_EQ(r.result.message, LoadResString(113));
      continue;
    }
    ASSERT_NE(r.result.doc, nullptr) << WideToUtf8(r.result.message);
    EXPECT_EQ(r.result.doc->model->CountFaces(false), c.faces);
  }
  // The namespace is the root's, as before.
  const Read other = ReadUnder(Write("doc.kml", "<kml xmlns=\"urn:other\">" + placemark("square.dae") + "</kml>"), kImportBudgetSizes);
  EXPECT_EQ(other.result.doc, nullptr);
  ASSERT_EQ(other.shown.size(), 1u);
  EXPECT_EQ(other.shown[0], LoadResString(309));
}

// The document the KML loader reads agrees with a parse of the whole document on every variant of
// an exported collection: both refuse it (or find no element in it), or both find the same root
// and the same placemark's link. The variants insert, remove and repeat markup anywhere.
TEST_F(ExporterLayouts, TheKmlOutlineAgreesWithAWholeParseOnDamagedDocuments) {
  const std::string base =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- exported -->\n<kml xmlns=\"http://www.opengis.net/kml/2.2\" "
      "a='1'>\n<Document><name>n</name></Document>\n<Folder id=\"f\"><name>x</name><![CDATA[</Folder>]]>"
      "<Placemark><Model><Link><href>folder.dae</href></Link></Model></Placemark></Folder>\n"
      "<Placemark id=\"p\"><description>a &lt; b</description><Model><Link><href>root.dae</href></Link></Model></Placemark>\n"
      "<Placemark><Model><Link><href>second.dae</href></Link></Model></Placemark>\n<Folder/>\n</kml>\n";
  // The placemark a loader takes from a parsed document, as the link it names ("" without one).
  auto link = [](const tinyxml2::XMLDocument& doc) -> std::string {
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root) return "(no root)";
    const tinyxml2::XMLElement* p = root->FirstChildElement("Placemark");
    if (!p) {
      const tinyxml2::XMLElement* folder = root->FirstChildElement("Folder");
      p = folder ? folder->FirstChildElement("Placemark") : nullptr;
    }
    const tinyxml2::XMLElement* href = p ? p->FirstChildElement("Model") : nullptr;
    href = href ? href->FirstChildElement("Link") : nullptr;
    href = href ? href->FirstChildElement("href") : nullptr;
    return std::string(root->Name()) + ":" + (href && href->GetText() ? href->GetText() : "");
  };
  static const std::string_view kPieces[] = {"<", ">", "/", "/>", "</", "=", "\"", "'", " ", "a", "<a>", "</a>", "<Placemark>",
                                             "</Placemark>", "<Folder>", "</Folder>", "<!--", "-->", "<![CDATA[", "]]>", "<?x?>",
                                             "<!x>", "&", "\x01", std::string_view("\0", 1), "kml", "<kml>", "</kml>"};
  std::mt19937 random(20240615);
  int agreedRefusals = 0, agreedReads = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % (text.size() + 1);
      switch (random() % 3) {
        case 0: {
          text.insert(at, std::string(kPieces[random() % std::size(kPieces)]));
          break;
        }
        case 1:
          text.erase(at, 1 + random() % 6);
          break;
        default:
          text.insert(at, text.substr(random() % text.size(), random() % 40));
          break;
      }
    }
    tinyxml2::XMLDocument whole(false), outlined(false);
    // (A document without an element is refused by the loader as well.)
    const bool parsed = whole.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS && whole.RootElement();
    const bool read = ParseKmlOutline(text, outlined);
    ASSERT_EQ(read, parsed) << "round " << round << ": " << text;
    if (!parsed) {
      ++agreedRefusals;
      continue;
    }
    ++agreedReads;
    EXPECT_EQ(link(outlined), link(whole)) << "round " << round << ": " << text;
  }
  // Both kinds of variant were met often.
  EXPECT_GT(agreedRefusals, 400);
  EXPECT_GT(agreedReads, 400);
}

}  // namespace
