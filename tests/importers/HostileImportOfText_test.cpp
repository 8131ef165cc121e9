// Hostile files of the text formats and the binary loaders through the import road, one case
// each: every one is read within the import budget, or refused with the message that names the
// count that ran out. Each case runs under the time-out of the hostile import cases (set in the
// top CMakeLists.txt), which work growing with the square of the file (a folder listed for every
// material, a layer name converted for every face, every edge looked along for every edge record,
// every material searched for every material group) overruns many times. What each costs is
// measured in bench/import_text_loaders.cpp and bench/import_loaders.cpp.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "HostileFixtures.h"
#include "ImportTestSupport.h"
#include "core/ImportBudget.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMobject.h"
#include "importers/ReadModelFile.h"
#include "importers/TextImportSupport.h"

using namespace imptest;

namespace {

namespace fs = std::filesystem;

struct Outcome {
  bool imported = false;
  std::wstring message;
  std::unique_ptr<PMdoc> doc;
  ImportBudget budget;  // what the import used
};

// Reads through the import road with a budget of the given sizes (the road's own by default).
std::unique_ptr<Outcome> Read(const fs::path& path, const ImportBudgetSizes& sizes = kImportBudgetSizes) {
  auto o = std::make_unique<Outcome>();
  o->budget = ImportBudget(sizes);
  ImportBudgetScope scope(o->budget);
  ModelReadResult r = ReadModelFile(Utf8ToWide(path.string()));
  o->imported = r.doc != nullptr;
  o->message = r.message;
  o->doc = std::move(r.doc);
  return o;
}

std::size_t Faces(const Outcome& o) { return o.doc ? static_cast<std::size_t>(o.doc->model->CountFaces(false)) : 0; }
std::size_t Materials(const Outcome& o) { return o.doc ? o.doc->model->materials.size() : 0; }

using Check = std::function<std::string(const Outcome&)>;

Check Refused(ImportCount count, std::uint64_t size) {
  return [count, size](const Outcome& o) -> std::string {
    if (o.imported) return "imported";
    const std::wstring expected = ImportRefusalMessage(count, size);
    return o.message == expected ? "" : "refused with another message: " + WideToUtf8(o.message);
  };
}

Check ImportedWith(std::size_t faces, std::size_t materials = 0) {
  return [faces, materials](const Outcome& o) -> std::string {
    if (!o.imported) return "refused: " + WideToUtf8(o.message);
    if (Faces(o) != faces) return std::to_string(Faces(o)) + " faces";
    if (Materials(o) != materials) return std::to_string(Materials(o)) + " materials";
    return "";
  };
}

// --- DXF ---------------------------------------------------------------------------------

// A 3DFACE triangle, on `layer` unless it is null, `z` above the plane of the others.
std::string DxfFace(const std::string* layer, double z) {
  std::string s = "0\n3DFACE\n";
  if (layer) s += "8\n" + *layer + "\n";
  return s + "10\n0\n20\n0\n30\n" + std::to_string(z) + "\n11\n100\n21\n0\n31\n0\n12\n0\n22\n100\n32\n0\n";
}
std::string DxfEntities(const std::string& entities) { return "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n"; }

std::string DxfSameFaceOnOneLayer(int faces) {
  const std::string layer = "L";
  std::string s;
  for (int i = 0; i < faces; ++i) s += DxfFace(&layer, 0);
  return DxfEntities(s);
}

std::string DxfFaceLayers(int layers) {
  std::string s;
  for (int i = 0; i < layers; ++i) {
    const std::string layer = "L" + std::to_string(i);
    s += DxfFace(&layer, i * 1e-3);
  }
  return DxfEntities(s);
}

// Polyface meshes, a triangle on each of `layers` layers.
std::string DxfPolyfaceLayers(int layers) {
  std::string s;
  for (int i = 0; i < layers; ++i) {
    const std::string l = "8\nP" + std::to_string(i) + "\n";
    s += "0\nPOLYLINE\n";
    s += "0\nVERTEX\n" + l + "10\n0\n20\n0\n30\n" + std::to_string(i * 1e-3) + "\n70\n192\n";
    s += "0\nVERTEX\n" + l + "10\n100\n20\n0\n30\n0\n70\n192\n";
    s += "0\nVERTEX\n" + l + "10\n0\n20\n100\n30\n0\n70\n192\n";
    s += "0\nVERTEX\n" + l + "70\n128\n71\n1\n72\n2\n73\n3\n0\nSEQEND\n";
  }
  return DxfEntities(s);
}

// One layer code whose name is `nameBytes` long, then `faces` faces that keep that layer.
std::string DxfLongLayerName(std::size_t nameBytes, int faces) {
  const std::string layer(nameBytes, 'N');
  std::string s = DxfFace(&layer, 0);
  for (int i = 1; i < faces; ++i) s += DxfFace(nullptr, i * 1e-3);
  return DxfEntities(s);
}

// --- OBJ and MTL -------------------------------------------------------------------------

const std::string kObjTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m0\nf 1 2 3\n";

// `libraries` different libraries of `materials` materials each, all named by one OBJ file.
fs::path WriteObjNamingLibraries(const fs::path& folder, int libraries, int materials) {
  std::string obj;
  const std::string library = tvtest::MtlLibrary(materials);
  for (int i = 0; i < libraries; ++i) {
    const std::string name = "lib" + std::to_string(i) + ".mtl";
    tvtest::WriteFile(folder / name, library);
    obj += "mtllib " + name + "\n";
  }
  return tvtest::WriteFile(folder / "m.obj", obj + kObjTriangle);
}

// `materials` materials naming textures that are missing, beside `files` other files.
fs::path WriteMissingTexturesInABigFolder(const fs::path& folder, int materials, int files) {
  for (int i = 0; i < files; ++i) tvtest::WriteFile(folder / ("file" + std::to_string(i) + ".txt"), "");
  std::string mtl;
  for (int i = 0; i < materials; ++i) mtl += "newmtl m" + std::to_string(i) + "\nKd 1 0 0\nmap_Kd Missing" + std::to_string(i) + ".png\n";
  tvtest::WriteFile(folder / "lib.mtl", mtl);
  return tvtest::WriteFile(folder / "m.obj", "mtllib lib.mtl\n" + kObjTriangle);
}

// --- Metasequoia, STL --------------------------------------------------------------------

// One convex polygon of `corners` corners, which the loader splits into triangles.
std::string MqoPolygon(int corners) {
  std::string s = "Metasequoia Document\nFormat Text Ver 1.0\nObject \"p\" {\n vertex " + std::to_string(corners) + " {\n";
  for (int i = 0; i < corners; ++i) {
    const double a = 6.283185307179586 * i / corners;
    s += "  " + std::to_string(100 * std::cos(a)) + " " + std::to_string(100 * std::sin(a)) + " 0\n";
  }
  s += " }\n face 1 {\n  " + std::to_string(corners) + " V(";
  for (int i = 0; i < corners; ++i) s += (i ? " " : "") + std::to_string(i);
  return s + ")\n }\n}\nEof\n";
}

// --- 6KS, LightWave, 3DS -----------------------------------------------------------------

// An n x n grid of squares in triangles, with an edge record (count 2) on every point and the
// point two rows on, which no edge joins: each record is looked for among the edges.
std::string SksGridWithRecordsOnNoEdge(int n) {
  Sks::Node shape(4);
  const int side = n + 1;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) shape.points.push_back({double(x), double(y), 0});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * side + x;
      shape.faces.push_back({a, a + 1, a + side + 1});
      shape.faces.push_back({a, a + side + 1, a + side});
    }
  for (int i = 0; i + 2 * side < side * side; ++i) shape.edges.push_back({i, i + 2 * side, 2 << 16});
  shape.materials.push_back({});
  return Encode6ks(SksWithShapes({shape}));
}

// An n x n grid of squares in triangles with `maps` discontinuous UV maps of one entry each.
std::string LwoGridWithManyMaps(int n, int maps) {
  std::vector<std::array<float, 3>> points;
  const int side = n + 1;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) points.push_back({float(x), float(y), 0});
  std::vector<std::vector<std::uint32_t>> polygons;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const auto a = static_cast<std::uint32_t>(y * side + x);
      polygons.push_back({a, a + 1, a + side + 1});
      polygons.push_back({a, a + side + 1, a + side});
    }
  const int faces = 2 * n * n;
  std::string chunks = LwoChunk("TAGS", LwoS0("S")) + LwoChunk("LAYR", Bytes().u16be(0).u16be(0).f32be(0).f32be(0).f32be(0).raw(LwoS0("l"))) +
                       LwoPoints(points) + LwoFacePolygons(polygons);
  for (int m = 0; m < maps; ++m) {
    const std::string entry = LwoVX(0) + LwoVX(std::uint32_t(m % faces)) + std::string(Bytes().f32be(0.5f).f32be(0.5f));
    chunks += LwoChunk("VMAD", Bytes().raw("TXUV").u16be(2).raw(LwoS0("map" + std::to_string(m))).raw(entry));
  }
  return LwoForm("LWO2", chunks);
}

// One triangle, `tags` surface names and a surface chunk for each, the last named first.
std::string LwoManySurfaces(int tags) {
  std::string names;
  for (int i = 0; i < tags; ++i) names += LwoS0("s" + std::to_string(i));
  std::string chunks = LwoChunk("TAGS", names) + LwoChunk("LAYR", Bytes().u16be(0).u16be(0).f32be(0).f32be(0).f32be(0).raw(LwoS0("l"))) +
                       LwoPoints({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}) + LwoFacePolygons({{0, 1, 2}});
  for (int i = tags - 1; i >= 0; --i) {
    chunks += LwoChunk("SURF", LwoS0("s" + std::to_string(i)) + LwoS0("") + LwoSub("COLR", Bytes().f32be(1).f32be(0).f32be(0).u16be(0)));
  }
  return LwoForm("LWO2", chunks);
}

// A square in two triangles, `materials` materials and `groups` material groups naming the last.
std::string TdsManyMaterialGroups(int materials, int groups) {
  Bytes pts;
  pts.u16le(4);
  for (float v : {0.f, 0.f, 0.f, 10.f, 0.f, 0.f, 10.f, 10.f, 0.f, 0.f, 10.f, 0.f}) pts.f32le(v);
  Bytes faces;
  faces.u16le(2).u16le(0).u16le(1).u16le(2).u16le(0).u16le(0).u16le(2).u16le(3).u16le(0);
  const std::string last = "m" + std::to_string(materials - 1);
  for (int i = 0; i < groups; ++i) faces.raw(Chunk3ds(0x4130, Bytes().raw(Name3ds(last)).u16le(1).u16le(static_cast<std::uint16_t>(i % 2))));
  std::string library;
  for (int i = 0; i < materials; ++i) library += Chunk3ds(0xAFFF, Chunk3ds(0xA000, Name3ds("m" + std::to_string(i))));
  const std::string mesh = Chunk3ds(0x4100, Chunk3ds(0x4110, pts.s) + Chunk3ds(0x4120, faces.s));
  return Chunk3ds(0x4D4D, Chunk3ds(0x3D3D, library + Chunk3ds(0x4000, Name3ds("o") + mesh)));
}

ImportBudgetSizes WithTextBytes(std::uint64_t bytes) {
  ImportBudgetSizes s = kImportBudgetSizes;
  s.textBytes = bytes;
  return s;
}
ImportBudgetSizes WithFaces(std::uint64_t faces) {
  ImportBudgetSizes s = kImportBudgetSizes;
  s.faces = faces;
  return s;
}

struct HostileCase {
  const char* name;
  std::function<std::unique_ptr<Outcome>(const fs::path& folder)> run;
  Check check;
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

const HostileCase kCases[] = {
    {"Dxf20000IdenticalFacesOnOneLayer",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "same.dxf", DxfSameFaceOnOneLayer(20000))); },
     [](const Outcome& o) -> std::string {
       if (!o.imported) return "refused: " + WideToUtf8(o.message);
       // All share one object and its three vertices.
       const auto& objects = o.doc->model->objects;
       return objects.size() == 1 && objects[0]->faces.size() == 20000 && objects[0]->vertices.size() == 3 ? "" : "another model";
     }},
    {"Dxf50000Layers",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "layers.dxf", DxfFaceLayers(50000))); },
     Refused(ImportCount::Objects, kImportBudgetSizes.objects)},
    {"Dxf50000PolyfaceLayers",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "layers.dxf", DxfPolyfaceLayers(50000))); },
     Refused(ImportCount::Objects, kImportBudgetSizes.objects)},
    {"Dxf9000LayersAreRead",  // within the objects of the budget, with the default object
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "layers.dxf", DxfFaceLayers(9000))); },
     ImportedWith(9000)},
    {"DxfLayerNameOf4MBKeptBy20000Faces",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "long.dxf", DxfLongLayerName(std::size_t{4} << 20, 20000))); },
     ImportedWith(20000)},
    {"DxfLayerNameOf4MBPastTheTextHeld",
     [](const fs::path& f) {
       return Read(tvtest::WriteFile(f / "long.dxf", DxfLongLayerName(std::size_t{4} << 20, 2)), WithTextBytes(std::uint64_t{4} << 20));
     },
     Refused(ImportCount::TextBytes, std::uint64_t{4} << 20)},
    {"DxfRunOfAMillionLoneCarriageReturns",
     [](const fs::path& f) {
       std::string text = tvtest::DxfTwoSquares("\r", "\r");
       text.insert(text.find("3DFACE") + 7, std::string(1'000'000, '\r'));
       return Read(tvtest::WriteFile(f / "cr.dxf", text));
     },
     ImportedWith(2)},
    {"Mtl20000MissingTexturesInAFolderOf5000Files",
     [](const fs::path& f) { return Read(WriteMissingTexturesInABigFolder(f, 20000, 5000)); },
     ImportedWith(1, 20000)},
    {"ObjNaming200LibrariesOf1001Materials",
     [](const fs::path& f) { return Read(WriteObjNamingLibraries(f, 200, 1001)); },
     Refused(ImportCount::Materials, kImportBudgetSizes.materials)},
    {"ObjNaming150LibrariesKeepsTheLast",
     [](const fs::path& f) { return Read(WriteObjNamingLibraries(f, 150, 1000)); },
     ImportedWith(1, 1000)},
    {"MqoPolygonSplitPastTheFaces",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "p.mqo", MqoPolygon(30)), WithFaces(10)); },
     Refused(ImportCount::Faces, 10)},
    {"StlBinaryCountPastTheFacesMakesNothing",
     [](const fs::path& f) {
       const std::vector<std::array<float, 9>> triangles(3, {0, 0, 0, 1, 0, 0, 0, 1, 0});
       return Read(tvtest::WriteFile(f / "t.stl", StlBinary(triangles)), WithFaces(2));
     },
     [](const Outcome& o) -> std::string {
       const std::string refused = Refused(ImportCount::Faces, 2)(o);
       if (!refused.empty()) return refused;
       return o.budget.used(ImportCount::Vertices) == 0 ? "" : "vertices were made before the refusal";
     }},
    {"SixKs51000EdgeRecordsOnNoEdge",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "grid.6ks", SksGridWithRecordsOnNoEdge(160))); },
     ImportedWith(2 * 2 * 160 * 160, 1)},
    {"Lwo20000DiscontinuousMapsOnA20000FaceLayer",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "maps.lwo", LwoGridWithManyMaps(100, 20000))); },
     ImportedWith(20000, 1)},
    {"Lwo100000SurfacesFoundByName",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "surfaces.lwo", LwoManySurfaces(100000))); },
     ImportedWith(1, 100000)},
    {"Tds60000MaterialGroupsAmong60000Materials",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "groups.3ds", TdsManyMaterialGroups(60000, 60000))); },
     [](const Outcome& o) -> std::string {
       const std::string read = ImportedWith(2, 60000)(o);
       if (!read.empty()) return read;
       for (const PMface* face : o.doc->model->objects[0]->faces)
         if (face->material != 59999) return "a face without the last material";
       return "";
     }},
};

class HostileImportOfText : public ImportTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileImportOfText, ReadWithinTheBudgetOrRefusedNamingWhatRanOut) {
  const HostileCase& c = GetParam();
  const fs::path files = folder_.path() / "files";
  fs::create_directories(files);
  const auto outcome = c.run(files);
  EXPECT_EQ(c.check(*outcome), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileImportOfText, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
