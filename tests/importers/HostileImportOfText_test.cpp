// Hostile files of the text formats and the binary loaders through the import road, one case
// each: every one is read within the import budget, or refused with the message that names the
// count that ran out. The sizes finish in seconds under the sanitizers; where the case is about
// work growing with the square of the file (a folder listed for every material, a layer name
// converted for every face, every edge looked along for every edge record, every material
// searched for every material group, a library's materials copied for every library line), the
// count that would pass is made smaller in proportion, and the case says what the square would
// cost. Their full sizes are timed in bench/import_text_loaders.cpp, bench/import_loaders.cpp and
// bench/import_hostile.cpp.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "HostileFixtures.h"
#include "HostileTextFixtures.h"
#include "ImportTestSupport.h"
#include "core/ImportBudget.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "importers/ReadModelFile.h"
#include "importers/TextImportSupport.h"

using namespace imptest;
using namespace tvtest;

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

// Refused by the budget, naming `count` (whatever its size came to).
Check RefusedNaming(ImportCount count) {
  return [count](const Outcome& o) -> std::string {
    if (o.imported) return "imported";
    if (o.budget.exhausted() != std::optional<ImportCount>(count)) return "refused with another message: " + WideToUtf8(o.message);
    return o.message == ImportRefusalMessage(count, o.budget.size(count)) ? "" : "refused with another message: " + WideToUtf8(o.message);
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

// Imported as one object of that name.
std::string ObjectNamed(const Outcome& o, const std::wstring& name) {
  if (!o.imported) return "refused: " + WideToUtf8(o.message);
  const auto& objects = o.doc->model->objects;
  if (objects.size() != 1) return std::to_string(objects.size()) + " objects";
  return objects[0]->name == name ? "" : "named with " + std::to_string(objects[0]->name.size()) + " characters";
}

// The road's sizes with one count made smaller, so that a case passes it at a tenth of the size.
ImportBudgetSizes With(std::uint64_t ImportBudgetSizes::*count, std::uint64_t size) {
  ImportBudgetSizes s = kImportBudgetSizes;
  s.*count = size;
  return s;
}

struct HostileCase {
  const char* name;
  std::function<std::unique_ptr<Outcome>(const fs::path& folder)> run;
  Check check;
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

const HostileCase kCases[] = {
    {"Dxf2000IdenticalFacesOnOneLayer",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "same.dxf", DxfSameFaceOnOneLayer(2000))); },
     [](const Outcome& o) -> std::string {
       if (!o.imported) return "refused: " + WideToUtf8(o.message);
       // All share one object and its three vertices.
       const auto& objects = o.doc->model->objects;
       return objects.size() == 1 && objects[0]->faces.size() == 2000 && objects[0]->vertices.size() == 3 ? "" : "another model";
     }},
    // Layers five times the objects allowed; layers within them, with the default object, are read.
    {"Dxf5000LayersPastAThousandObjects",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "layers.dxf", DxfFaceLayers(5000)), With(&ImportBudgetSizes::objects, 1000)); },
     Refused(ImportCount::Objects, 1000)},
    {"Dxf5000PolyfaceLayersPastAThousandObjects",
     [](const fs::path& f) {
       return Read(tvtest::WriteFile(f / "layers.dxf", DxfPolyfaceLayers(5000)), With(&ImportBudgetSizes::objects, 1000));
     },
     Refused(ImportCount::Objects, 1000)},
    {"Dxf900LayersWithinAThousandObjectsAreRead",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "layers.dxf", DxfFaceLayers(900)), With(&ImportBudgetSizes::objects, 1000)); },
     ImportedWith(900)},
    // Converted again for every face, the name would cost 2 GB of work.
    {"DxfLayerNameOf1MBKeptBy2000Faces",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "long.dxf", DxfLongLayerName(std::size_t{1} << 20, 2000))); },
     ImportedWith(2000)},
    // A layer name is its object's name whole, however long.
    {"DxfLayerNameOf1MBIsKeptWhole",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "long.dxf", DxfLongLayerName(std::size_t{1} << 20, 3))); },
     [](const Outcome& o) { return ObjectNamed(o, std::wstring(std::size_t{1} << 20, L'N')); }},
    {"DxfLayerNameOf1MBPastTheTextHeld",
     [](const fs::path& f) {
       // (The text held bounded by its size alone, whatever the file's.)
       ImportBudgetSizes sizes = With(&ImportBudgetSizes::textBytes, std::uint64_t{1} << 20);
       sizes.textBytesPerInputByte = 0;
       return Read(tvtest::WriteFile(f / "long.dxf", DxfLongLayerName(std::size_t{1} << 20, 2)), sizes);
     },
     Refused(ImportCount::TextBytes, std::uint64_t{1} << 20)},
    {"DxfRunOfAMillionLoneCarriageReturns",
     [](const fs::path& f) {
       std::string text = tvtest::DxfTwoSquares("\r", "\r");
       text.insert(text.find("3DFACE") + 7, std::string(1'000'000, '\r'));
       return Read(tvtest::WriteFile(f / "cr.dxf", text));
     },
     ImportedWith(2)},
    // Listed for every material, the folder would cost 1 M names read.
    {"Mtl2000MissingTexturesInAFolderOf500Files",
     [](const fs::path& f) { return Read(WriteMissingTexturesInABigFolder(f, 2000, 500)); },
     ImportedWith(1, 2000)},
    // Libraries named and replaced before any use are never read: only the last one is.
    {"ObjNaming200LibrariesOf1001MaterialsReadsTheLast",
     [](const fs::path& f) { return Read(WriteObjNamingLibraries(f, 200, 1001)); },
     ImportedWith(1, 1001)},
    // Each used as it is named, every one is read and its materials held.
    {"ObjUsing20LibrariesOf1001MaterialsPast20000",
     [](const fs::path& f) { return Read(WriteObjNamingLibraries(f, 20, 1001, true), With(&ImportBudgetSizes::materials, 20000)); },
     Refused(ImportCount::Materials, 20000)},
    {"ObjNaming150LibrariesKeepsTheLast",
     [](const fs::path& f) { return Read(WriteObjNamingLibraries(f, 150, 1000)); },
     ImportedWith(1, 1000)},
    // Copied at every library line, the materials would cost 120 M copies.
    {"ObjNamingTwoLibrariesOf6000MaterialsByTurns20000Times",
     [](const fs::path& f) { return Read(WriteObjNamingTwoLibrariesByTurns(f, 6000, 20000)); },
     [](const Outcome& o) -> std::string {
       const std::string read = ImportedWith(1, 6000)(o);
       if (!read.empty()) return read;
       const PMmodel& model = *o.doc->model;
       if (model.materials.front()->name != L"b0" || model.materials.back()->name != L"b5999") return "not the last library's materials";
       return model.objects[0]->faces[0]->material == 5999 ? "" : "the face lost its material";
     }},
    {"MqoPolygonSplitPastTheFaces",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "p.mqo", MqoPolygon(30)), With(&ImportBudgetSizes::faces, 10)); },
     Refused(ImportCount::Faces, 10)},
    {"MqoPolygonOf20000CornersRoundThreeVertices",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "round.mqo", MqoPolygonRoundThreeVertices(20000))); },
     ImportedWith(1)},
    // The tessellator's time for a polygon is charged before it runs: polygons that cost it time in
    // the square of their corners and make one face each are refused once the import's work runs
    // out, within about a second (here a tenth of the work, a tenth of the polygons).
    {"Mqo20PolygonsOf1023CornersRoundOneTriangle",
     [](const fs::path& f) {
       return Read(tvtest::WriteFile(f / "round.mqo", MqoPolygonsRoundOneTriangle(20, 1023)),
                   With(&ImportBudgetSizes::work, kImportBudgetSizes.work / 10));
     },
     RefusedNaming(ImportCount::Work)},
    // Our own sweep cuts the square, and the clean-up removes every triangle: the message says why.
    // (The corners must lie closer than the clean-up's least distance: the size cannot shrink.)
    {"MqoSquareOf60000CornersOnItsSides",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "square.mqo", MqoSquareWithCornersOnItsSides(60000))); },
     [](const Outcome& o) -> std::string {
       if (o.imported) return "imported";
       return o.message == AllFacesDroppedMessage(59998) ? "" : "refused with another message: " + WideToUtf8(o.message);
     }},
    {"StlBinaryCountPastTheFacesMakesNothing",
     [](const fs::path& f) {
       const std::vector<std::array<float, 9>> triangles(3, {0, 0, 0, 1, 0, 0, 0, 1, 0});
       return Read(tvtest::WriteFile(f / "t.stl", StlBinary(triangles)), With(&ImportBudgetSizes::faces, 2));
     },
     [](const Outcome& o) -> std::string {
       const std::string refused = Refused(ImportCount::Faces, 2)(o);
       if (!refused.empty()) return refused;
       return o.budget.used(ImportCount::Vertices) == 0 ? "" : "vertices were made before the refusal";
     }},
    // 5,000 records, each looked for along the edges: walking all of them would take 50 M steps.
    {"SixKs5000EdgeRecordsOnNoEdge",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "grid.6ks", SksGridWithRecordsOnNoEdge(50))); },
     ImportedWith(2 * 2 * 50 * 50, 1)},
    {"Lwo20000DiscontinuousMapsOnA20000FaceLayer",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "maps.lwo", LwoGridWithManyMaps(100, 20000))); },
     ImportedWith(20000, 1)},
    // Each texture block's image would load its picture again; the material loads the last one once.
    {"Lwo200000ImageBlocksInOneSurface",
     [](const fs::path& f) {
       tvtest::WriteFile(f / "wood.tga", TinyTga());
       return Read(tvtest::WriteFile(f / "blocks.lwo", LwoSurfaceOfImageBlocks(200000, "wood.tga")));
     },
     [](const Outcome& o) -> std::string {
       const std::string read = ImportedWith(1, 1)(o);
       if (!read.empty()) return read;
       return o.doc->model->materials[0]->HasSourceImage() ? "" : "no texture";
     }},
    // Each entry would be compared with every corner of its polygon.
    {"LwoPolygonOf1023CornersWith400000DiscontinuousEntries",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "entries.lwo", LwoPolygonWithDiscontinuousEntries(1023, 400000))); },
     [](const Outcome& o) -> std::string {
       if (!o.imported) return "refused: " + WideToUtf8(o.message);
       // The corner on point 0 takes the last entry of point 0: entry 391 x 1,023.
       for (const PMface* face : o.doc->model->objects[0]->faces)
         for (const PMhalfedge* c : face->corners)
           if (c->vertex == o.doc->model->objects[0]->vertices[0]) return c->u == 399993 * 1e-7f ? "" : "another entry's coordinates";
       return "no corner on point 0";
     }},
    // Searched for every surface, the names would cost 100 M comparisons.
    {"Lwo10000SurfacesFoundByName",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "surfaces.lwo", LwoManySurfaces(10000))); },
     ImportedWith(1, 10000)},
    {"Tds6000MaterialGroupsAmong6000Materials",
     [](const fs::path& f) { return Read(tvtest::WriteFile(f / "groups.3ds", TdsManyMaterialGroups(6000, 6000))); },
     [](const Outcome& o) -> std::string {
       const std::string read = ImportedWith(2, 6000)(o);
       if (!read.empty()) return read;
       for (const PMface* face : o.doc->model->objects[0]->faces)
         if (face->material != 5999) return "a face without the last material";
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
