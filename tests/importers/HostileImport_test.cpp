// Hostile model files through the import road, one case each: every one is read (within its
// bounds), or refused with a message, without aborting, and leaves nothing in the temporary folder.
// Each case runs under a time-out (set in the top CMakeLists.txt) that the work growing with the
// square of its size, or a token kept for every word of a long line, would overrun many times; where
// the clean-up after a loader would take most of the time, the loader runs alone. What each costs
// is measured in bench/import_hostile.cpp.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "HostileFixtures.h"
#include "HostileTextFixtures.h"
#include "ImportTestSupport.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/ImportBudget.h"
#include "core/PMdoc.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "docformat/CLoaderWorkInfoV4.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "importers/ArchiveUnpack.h"
#include "importers/LoaderDAE.h"
#include "importers/LoaderDXF.h"
#include "importers/LoaderKML.h"
#include "importers/LoaderMQO.h"
#include "importers/LoaderOBJ.h"
#include "importers/TextImportSupport.h"
#include "platform/StringTable.h"

namespace {

namespace fs = std::filesystem;

struct HostileCase;
void PrintTo(const HostileCase& c, std::ostream* os);

// What a case came to.
struct Outcome {
  bool imported = false;
  std::wstring message;  // the road's message, or the loader's own
  std::unique_ptr<PMdoc> doc;
};

struct HostileCase {
  const char* name;
  // Writes the fixture into the folder and reads it; `ui` records the loaders' own messages.
  std::function<Outcome(const fs::path& folder, ScopedUiRecorder& ui)> run;
  // Checks what came out (empty when all is as it should be).
  std::function<std::string(const Outcome&)> check;
};

void Save(const fs::path& path, const std::string& bytes) { tvtest::WriteFile(path, bytes); }

Outcome Read(const fs::path& path, ScopedUiRecorder& ui) {
  ModelReadResult r = ReadModelFile(Utf8ToWide(path.string()));
  Outcome o;
  o.imported = r.doc != nullptr;
  o.message = r.message;
  if (o.message.empty() && !ui->messages().empty()) o.message = ui->messages().back().text;
  o.doc = std::move(r.doc);
  return o;
}

Outcome ReadFile(const fs::path& folder, ScopedUiRecorder& ui, const std::string& name, const std::string& bytes) {
  Save(folder / name, bytes);
  return Read(folder / name, ui);
}

// The loader alone, where the clean-up after it would take longer than the loader's own work.
Outcome RunLoader(ModelLoaderEntry loader, const fs::path& path) {
  Outcome o;
  o.doc = tvtest::NewImportDoc();
  o.imported = loader(Utf8ToWide(path.string()), o.doc.get()) == kImportOk;
  return o;
}

int Faces(const Outcome& o) { return o.doc ? o.doc->model->CountFaces(false) : 0; }

std::function<std::string(const Outcome&)> Refused(std::wstring message) {
  return [message](const Outcome& o) -> std::string {
    if (o.imported) return "imported";
    return o.message == message ? "" : "refused with another message: " + WideToUtf8(o.message);
  };
}

std::function<std::string(const Outcome&)> ImportedWithFaces(int faces) {
  return [faces](const Outcome& o) -> std::string {
    if (!o.imported) return "refused: " + WideToUtf8(o.message);
    return Faces(o) == faces ? "" : std::to_string(Faces(o)) + " faces";
  };
}

// The face material numbers of an OBJ import, in file order.
std::vector<int> Materials(const Outcome& o) {
  std::vector<int> m;
  if (!o.doc) return m;
  for (const PMobject* ob : o.doc->model->objects)
    for (const PMface* f : ob->faces) m.push_back(f->material);
  return m;
}

// The model as the same DXF with CR LF line ends gives it: its faces' corners.
std::string DxfCorners(const Outcome& o) {
  std::string s;
  if (!o.doc) return s;
  for (const PMobject* ob : o.doc->model->objects)
    for (const PMface* f : ob->faces) s += tvtest::Corners(f) + ";";
  return s;
}

// The budget refused the import, naming `count` (of the road's sizes unless the case gave its own).
std::function<std::string(const Outcome&)> OverBudget(ImportCount count, std::uint64_t size) {
  return Refused(ImportRefusalMessage(count, size));
}
std::uint64_t RoadSize(ImportCount c) { return ImportBudget().size(c); }

// The budget refused the import, naming `count` at its bound for `inputBytes` bytes of model files.
std::function<std::string(const Outcome&)> OverBudgetForItsFiles(ImportCount count, std::uint64_t inputBytes) {
  ImportBudget road;
  road.NoteInputFile(0, 0, inputBytes);
  return Refused(ImportRefusalMessage(count, road.size(count), inputBytes));
}
std::uint64_t FileSize(const fs::path& p) { return fs::file_size(p); }

// The import road under a budget of the road's sizes but `count`, which is `size`, whatever the
// size of the file.
Outcome ReadWithin(const fs::path& path, ScopedUiRecorder& ui, ImportCount count, std::uint64_t size) {
  ImportBudgetSizes sizes = kImportBudgetSizes;
  switch (count) {
    case ImportCount::Faces: sizes.faces = size; break;
    case ImportCount::Corners: sizes.corners = size; break;
    case ImportCount::Vertices: sizes.vertices = size; break;
    case ImportCount::Objects: sizes.objects = size; break;
    case ImportCount::TextBytes: sizes.textBytes = size; break;
    case ImportCount::InflatedBytes: sizes.inflatedBytes = size; break;
    case ImportCount::TexturePixels: sizes.texturePixels = size; break;
    case ImportCount::Materials: sizes.materials = size; break;
    case ImportCount::Work: sizes.work = size; break;
    case ImportCount::NameBytes: sizes.nameBytes = size; break;
  }
  ImportBudget budget(sizes, false);
  ImportBudgetScope scope(budget);
  return Read(path, ui);
}

// The road's loader alone (the budget opened and the file noted as the road does), for models
// within their bounds whose clean-up would take most of a case's time.
Outcome RoadLoader(const fs::path& path) {
  Outcome o;
  o.doc = tvtest::NewImportDoc();
  const std::wstring w = Utf8ToWide(path.string());
  o.imported = RunImportLoader(FindImportFormat(w)->loader, w, o.doc.get(), false, o.message) == kImportOk;
  return o;
}
int Corners(const Outcome& o) {
  int n = 0;
  if (o.doc)
    for (const PMobject* ob : o.doc->model->objects)
      for (const PMface* face : ob->faces) n += static_cast<int>(face->corners.size());
  return n;
}

// The size of the archive a case wrote last (read by its check).
std::uint64_t kLastArchiveBytes = 0;

const HostileCase kCases[] = {
    // COLLADA: every count is charged before the geometry of a template is built, and the scene's
    // copies before they are instanced.
    // Past a fixed bound of objects, the instances are refused as they are counted.
    {"DaeOneObjectMoreThanAFixedBudgetByInstancing",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       Save(f / "objects.dae", tvtest::DaeWith(tvtest::kDaeTriangle, tvtest::DaeTriangles(1, "0 1 2"), tvtest::DaeInstances(10001)));
       return ReadWithin(f / "objects.dae", ui, ImportCount::Objects, 10000);
     },
     OverBudget(ImportCount::Objects, 10000)},
    // On the road the objects follow the faces: as many objects as faces are read.
    {"Dae10001InstancesOfOneTriangleAreBuilt",
     [](const fs::path& f, ScopedUiRecorder&) {
       Save(f / "objects.dae", tvtest::DaeWith(tvtest::kDaeTriangle, tvtest::DaeTriangles(1, "0 1 2"), tvtest::DaeInstances(10001)));
       return RoadLoader(f / "objects.dae");
     },
     [](const Outcome& o) -> std::string {
       if (!o.imported) return "refused: " + WideToUtf8(o.message);
       return o.doc->model->objects.size() == 10001 && Faces(o) == 10001 ? "" : std::to_string(o.doc->model->objects.size()) + " objects";
     }},
    {"DaeAsManyObjectsAsTheBudgetAreBuilt",
     [](const fs::path& f, ScopedUiRecorder&) {
       Save(f / "objects.dae", tvtest::DaeWith(tvtest::kDaeTriangle, tvtest::DaeTriangles(1, "0 1 2"), tvtest::DaeInstances(10000)));
       ImportBudget budget;
       ImportBudgetScope scope(budget);
       return RunLoader(ImportDAE, f / "objects.dae");
     },
     [](const Outcome& o) -> std::string {
       if (!o.imported) return "refused";
       return o.doc->model->objects.size() == 10000 && Faces(o) == 10000 ? "" : std::to_string(o.doc->model->objects.size()) + " objects";
     }},
    // The geometries are objects while they are read: past what their faces allow, refused.
    {"Dae12000EmptyGeometries",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       return ReadFile(f, ui, "empty.dae", tvtest::DaeWith(tvtest::kDaeTriangle, tvtest::DaeTriangles(1, "0 1 2"), tvtest::DaeInstances(1), "",
                                                          tvtest::Repeated("<geometry/>", 12000)));
     },
     Refused(LoadResString(113) + L"\n" + ImportPerFaceRefusalLine(ImportCount::Objects, kImportObjectsPerFace.floor + 1, 1))},
    {"Dae2000EmptyTrianglesEachRereadingTenThousandPositions",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       // The elements of one geometry share its positions: read once (the 300,000 vertices of a
       // fixed bound are never reached), the model holds no face.
       Save(f / "reread.dae", tvtest::DaeWith(tvtest::DaeCircle(10000), tvtest::Repeated("<triangles count=\"0\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/></triangles>", 2000),
                                              tvtest::DaeInstances(1)));
       return ReadWithin(f / "reread.dae", ui, ImportCount::Vertices, 300000);
     },
     Refused(LoadResString(113))},
    {"Dae20000TrianglesElementsOfOneTriangle",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       return ReadFile(f, ui, "many.dae", tvtest::DaeWith(tvtest::kDaeTriangle, tvtest::Repeated(tvtest::DaeTriangles(1, "0 1 2"), 20000), tvtest::DaeInstances(1)));
     },
     ImportedWithFaces(20000)},
    {"DaePolygonOf300000CornersOverThreeVertices",
     [](const fs::path& f, ScopedUiRecorder&) {
       Save(f / "ring.dae", tvtest::DaeWith(tvtest::kDaeTriangle, tvtest::DaeRing(300000, 3), tvtest::DaeInstances(1)));
       return RunLoader(ImportDAE, f / "ring.dae");
     },
     [](const Outcome& o) -> std::string {
       if (!o.imported) return "refused";
       return o.doc->model->objects.at(0)->faces.at(0)->corners.size() == 300000 ? "" : "another face";
     }},
    {"Dae749InstancesOfAFaceOf4000CornersOneCornerPastTheBudget",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       Save(f / "big.dae", tvtest::DaeWith(tvtest::DaeCircle(4000), tvtest::DaeRing(4000, 4000), tvtest::DaeInstances(749)));
       return ReadWithin(f / "big.dae", ui, ImportCount::Corners, 749 * 4000 - 1);
     },
     OverBudget(ImportCount::Corners, 749 * 4000 - 1)},
    // The same 3 M corners come in 749 faces, far more corners than faces may have: refused as
    // the scene is counted, before any copy is made.
    {"Dae749InstancesOfAFaceOf4000CornersPastWhatItsFacesMayHave",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       return ReadFile(f, ui, "big.dae", tvtest::DaeWith(tvtest::DaeCircle(4000), tvtest::DaeRing(4000, 4000), tvtest::DaeInstances(749)));
     },
     Refused(LoadResString(113) + L"\n" +
             ImportCornersRefusalLine(kImportCornersPerFace.floor + 749 * kImportCornersPerFace.perFace, 749))},
    // Instanced 87 times (348,000 corners) it is within the corners any model may have, and built.
    {"Dae87InstancesOfAFaceOf4000CornersWithinTheFloor",
     [](const fs::path& f, ScopedUiRecorder&) {
       Save(f / "many.dae", tvtest::DaeWith(tvtest::DaeCircle(4000), tvtest::DaeRing(4000, 4000), tvtest::DaeInstances(87)));
       return RoadLoader(f / "many.dae");
     },
     [](const Outcome& o) -> std::string {
       if (!o.imported) return "refused: " + WideToUtf8(o.message);
       return Corners(o) == 87 * 4000 ? "" : std::to_string(Corners(o)) + " corners";
     }},
    {"DaePositionOf1e300",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       return ReadFile(f, ui, "far.dae", tvtest::DaeWith("1e300 0 0 1 0 0 0 1 0", tvtest::DaeTriangles(1, "0 1 2"), tvtest::DaeInstances(1)));
     },
     Refused(kMsgModelOutOfRange)},
    // KMZ feeding COLLADA: what the model declares is charged before it is built, what the archive
    // inflates as it is inflated.
    // The model declares more faces than a model may have, over the indices of one triangle: no
    // face is made ahead of its corners, and the one triangle is read.
    {"KmzModelDeclaringMoreFacesThanTheBudget",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       tvtest::WriteArchive(f / "m.kmz", "zip",
                            {{"doc.kml", tvtest::KmlLinking("model.dae")},
                             {"model.dae", tvtest::DaeWith(tvtest::kDaeTriangle, tvtest::DaePolylist(100000000, tvtest::Repeated("3 ", 1000001), "0 1 2"), tvtest::DaeInstances(1))}});
       return Read(f / "m.kmz", ui);
     },
     ImportedWithFaces(1)},
    {"KmzOfZerosInflatingToTenMegabytesOfIndices",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       tvtest::WriteArchive(f / "m.kmz", "zip",
                            {{"doc.kml", tvtest::KmlLinking("model.dae")},
                             {"model.dae", tvtest::DaeWith(tvtest::kDaeTriangle, tvtest::DaeTriangles(10000000, tvtest::Repeated("0 ", 5 << 20)), tvtest::DaeInstances(1))}});
       return Read(f / "m.kmz", ui);
     },
     Refused(AllFacesDroppedMessage(1))},  // one triangle on one point, which the clean-up drops
    {"KmzInflatingPastTheBudget",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       tvtest::WriteArchive(f / "m.kmz", "zip", {{"doc.kml", tvtest::KmlLinking("model.dae")}, {"model.dae", tvtest::DaeSquare() + std::string(2 << 20, ' ')}});
       return ReadWithin(f / "m.kmz", ui, ImportCount::InflatedBytes, 1 << 20);
     },
     OverBudget(ImportCount::InflatedBytes, 1 << 20)},
    {"KmlLinkingAMissingModel",
     [](const fs::path& f, ScopedUiRecorder& ui) { return ReadFile(f, ui, "doc.kml", tvtest::KmlLinking("model.dae")); },
     Refused(KmlModelMissingMessage(L"model.dae"))},
    // Archives: the model is unpacked and read as a stream; what the archive inflates is charged.
    {"MqozFourTexturesOf30MBOfOneNameInFourFolders",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       // Stored as pictures are (a PNG does not deflate): the archive is as large as what it holds.
       std::vector<tvtest::ArchiveItem> items{{"m.mqo", tvtest::MqoSquare()}};
       for (char c : std::string("abcd")) items.push_back(tvtest::ArchiveItem::Filled(std::string(1, c) + "/wood.png", std::uint64_t{30} << 20, c));
       tvtest::WriteArchive(f / "m.mqoz", "zip", items, "store");
       return Read(f / "m.mqoz", ui);
     },
     ImportedWithFaces(1)},
    // The same four pictures of one repeated byte deflated into 120 KB: 120 MiB from an archive
    // that size passes the bound of its size, refused as the first picture passes it.
    {"MqozFourPicturesOf30MBOfOneByteDeflated",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       std::vector<tvtest::ArchiveItem> items{{"m.mqo", tvtest::MqoSquare()}};
       for (char c : std::string("abcd")) items.push_back(tvtest::ArchiveItem::Filled(std::string(1, c) + "/wood.png", std::uint64_t{30} << 20, c));
       tvtest::WriteArchive(f / "m.mqoz", "zip", items);
       kLastArchiveBytes = FileSize(f / "m.mqoz");
       return Read(f / "m.mqoz", ui);
     },
     [](const Outcome& o) { return OverBudgetForItsFiles(ImportCount::InflatedBytes, kLastArchiveBytes)(o); }},
    {"MqozModelPastTheInflatedBudget",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       tvtest::WriteArchive(f / "m.mqoz", "zip", {tvtest::ArchiveItem{"m.mqo", tvtest::MqoSquare()}, tvtest::ArchiveItem::Filled("n.mqo", 3 << 20, ' ')});
       return ReadWithin(f / "m.mqoz", ui, ImportCount::InflatedBytes, 2 << 20);
     },
     OverBudget(ImportCount::InflatedBytes, 2 << 20)},
    // 2,000,000 faces in 10^6 objects: past the faces a model may have, refused as counted.
    {"DaeInstancesTenWaysSixLevels",
     [](const fs::path& f, ScopedUiRecorder& ui) { return ReadFile(f, ui, "fan.dae", tvtest::DaeFanOut(6, 10)); },
     OverBudget(ImportCount::Faces, RoadSize(ImportCount::Faces))},
    // 200,000 faces in 10^5 objects are a model's (bench_import_hostile reads them); past a fixed
    // bound of faces they are refused as counted, before any object is made.
    {"DaeInstancesTenWaysFiveLevels",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       Save(f / "fan.dae", tvtest::DaeFanOut(5, 10));
       return ReadWithin(f / "fan.dae", ui, ImportCount::Faces, 150000);
     },
     OverBudget(ImportCount::Faces, 150000)},
    // 10^6 objects of one triangle each: as many objects as faces, but each costs more than its
    // face allows the import; refused as counted, naming the work.
    {"DaeInstancesOfOneTriangleTenWaysSixLevels",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       std::string fan = tvtest::DaeFanOut(6, 10);
       for (const auto& [two, one] : {std::pair<std::string, std::string>{"<triangles count=\"2\">", "<triangles count=\"1\">"},
                                      {"<p>0 1 2 1 3 2</p>", "<p>0 1 2</p>"}})
         fan.replace(fan.find(two), two.size(), one);
       return ReadFile(f, ui, "fan.dae", fan);
     },
     [](const Outcome& o) -> std::string {
       if (o.imported) return "imported";
       const std::wstring head = LoadResString(113) + L"\n" + ImportBudgetRefusalLine(ImportCount::Work, 0).substr(0, 20);
       return o.message.rfind(head, 0) == 0 ? "" : "refused with another message: " + WideToUtf8(o.message);
     }},
    {"DaeInstancesTenWaysTwentyLevels",  // 10^20 instances: the counts saturate
     [](const fs::path& f, ScopedUiRecorder& ui) { return ReadFile(f, ui, "fan.dae", tvtest::DaeFanOut(20, 10)); },
     OverBudget(ImportCount::Faces, RoadSize(ImportCount::Faces))},
    {"DaeInstancesTenWaysThreeLevelsAreBuilt",
     [](const fs::path& f, ScopedUiRecorder& ui) { return ReadFile(f, ui, "fan.dae", tvtest::DaeFanOut(3, 10)); },
     ImportedWithFaces(2000)},
    {"KmzWithAFile300FoldersDeep",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       tvtest::WriteDeepKmz(f / "deep.kmz", 300, 4096);
       return Read(f / "deep.kmz", ui);
     },
     ImportedWithFaces(2)},
    {"SolidSevenZipWhoseLaterEntriesRepeatTheModelsName",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       // Each later entry replaces the model; the bytes all count against the inflated budget.
       tvtest::WriteCollidingMqoz(f / "m.mqoz", 6, std::uint64_t{16} << 20, "deflate");
       return ReadWithin(f / "m.mqoz", ui, ImportCount::InflatedBytes, std::uint64_t{64} << 20);
     },
     OverBudget(ImportCount::InflatedBytes, std::uint64_t{64} << 20)},
    {"SolidSevenZipWhoseLaterEntriesRepeatTheModelsNameWithinTheBudget",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       // Stored: the archive is as large as what it unpacks, within the bound of its size.
       tvtest::WriteCollidingMqoz(f / "m.mqoz", 6, std::uint64_t{16} << 20, "copy");
       return Read(f / "m.mqoz", ui);
     },
     Refused(LoadResString(113))},  // the last "m.mqo", of zero bytes, is kept: not a model
    {"SolidSevenZipWhoseLaterEntriesRepeatTheModelsNamePastItsFileSize",
     [](const fs::path& f, ScopedUiRecorder& ui) {
       // Deflated, 96 MiB of zeros come from some 100 KB: past the bound of the archive's size.
       tvtest::WriteCollidingMqoz(f / "m.mqoz", 6, std::uint64_t{16} << 20, "deflate");
       kLastArchiveBytes = FileSize(f / "m.mqoz");
       return Read(f / "m.mqoz", ui);
     },
     [](const Outcome& o) { return OverBudgetForItsFiles(ImportCount::InflatedBytes, kLastArchiveBytes)(o); }},
    {"ObjNamingALibraryOf50000Materials600Times",
     [](const fs::path& f, ScopedUiRecorder&) {
       Save(f / "lib.mtl", tvtest::MtlLibrary(50000));
       Save(f / "m.obj", tvtest::ObjUsingLibrary(600, 2, 50000));
       return RunLoader(ImportOBJ, f / "m.obj");
     },
     [](const Outcome& o) -> std::string {
       if (!o.imported) return "refused";
       if (o.doc->model->materials.size() != 50000) return std::to_string(o.doc->model->materials.size()) + " materials";
       return Materials(o) == std::vector<int>{49999, 49998} ? "" : "other materials";
     }},
    {"Obj100000UsemtlLines",
     [](const fs::path& f, ScopedUiRecorder&) {
       Save(f / "lib.mtl", tvtest::MtlLibrary(100000) + "newmtl m7\nKd 0 1 0\n");  // a second m7: the first wins
       Save(f / "m.obj", tvtest::ObjUsingLibrary(1, 100000, 100000));
       return RunLoader(ImportOBJ, f / "m.obj");
     },
     [](const Outcome& o) -> std::string {
       const std::vector<int> m = Materials(o);
       if (m.size() != 100000) return std::to_string(m.size()) + " faces";
       for (int i = 0; i < 100000; ++i) {
         if (m[static_cast<std::size_t>(i)] != 99999 - i) return "face " + std::to_string(i) + " has material " + std::to_string(m[static_cast<std::size_t>(i)]);
       }
       return "";
     }},
    {"Dxf40000FacesNear9e11",
     [](const fs::path& f, ScopedUiRecorder&) {
       Save(f / "far.dxf", tvtest::DxfFarFaces(40000, 9.5e11));
       return RunLoader(ImportDXF, f / "far.dxf");
     },
     [](const Outcome& o) -> std::string {
       // Each triangle keeps its own three corners: nothing lies within the merge distance.
       if (Faces(o) != 40000) return std::to_string(Faces(o)) + " faces";
       std::size_t vertices = 0;
       for (const PMobject* ob : o.doc->model->objects) vertices += ob->vertices.size();
       return vertices == 120000 ? "" : std::to_string(vertices) + " vertices";
     }},
    {"Dxf20000FacesNear9e11ReadWhole",
     [](const fs::path& f, ScopedUiRecorder& ui) { return ReadFile(f, ui, "far.dxf", tvtest::DxfFarFaces(20000, 9.5e11)); },
     ImportedWithFaces(20000)},
    {"MqoComb60000CornersTouchingItselfOnce",
     [](const fs::path& f, ScopedUiRecorder&) {
       // The loader alone: the clean-up's least distance would drop teeth a unit wide.
       Save(f / "comb.mqo", tvtest::MqoTouchingComb(15000, 7500));
       return RunLoader(ImportMQO, f / "comb.mqo");
     },
     [](const Outcome& o) -> std::string {
       if (!o.imported) return "refused";
       // 60,002 corners, one point met twice: 60,000 triangles, all turning one way, filling the
       // comb but the gap the leaning tooth closes off: twice its area is 3,030,099 (the teeth
       // 14,999 x 99 and 1.5 x 99, the base of (30,001 + 29,999) / 2).
       const auto& faces = o.doc->model->objects.at(0)->faces;
       if (faces.size() != 60000) return std::to_string(faces.size()) + " faces";
       double area2 = 0;
       int turn = 0;
       for (const PMface* t : faces) {
         if (t->corners.size() != 3) return "a face of " + std::to_string(t->corners.size()) + " corners";
         const PMvertex *a = t->corners[0]->vertex, *b = t->corners[1]->vertex, *c = t->corners[2]->vertex;
         const double cross = (b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x);
         if (turn == 0) turn = cross > 0 ? 1 : -1;
         if (cross * turn <= 0) return "a triangle without area or turning the other way";
         area2 += cross * turn;
       }
       return area2 == 3030099 ? "" : "the triangles cover twice " + std::to_string(area2 / 2);
     }},
    {"MqoLine57MBLongInAChunkReadPast",
     [](const fs::path& f, ScopedUiRecorder& ui) { return ReadFile(f, ui, "long.mqo", tvtest::MqoLongSkippedLine(57u << 20)); },
     ImportedWithFaces(1)},
    {"DxfWithCRLineEndsAndALastLF",
     [](const fs::path& f, ScopedUiRecorder& ui) { return ReadFile(f, ui, "cr.dxf", tvtest::DxfTwoSquares("\r", "\n")); },
     [](const Outcome& o) -> std::string { return o.imported ? "" : "refused"; }},
    {"DxfWithLFCRLineEnds",
     [](const fs::path& f, ScopedUiRecorder& ui) { return ReadFile(f, ui, "lfcr.dxf", tvtest::DxfTwoSquares("\n\r", "\n\r")); },
     [](const Outcome& o) -> std::string { return o.imported ? "" : "refused"; }},
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileImport : public imptest::ImportTest, public ::testing::WithParamInterface<HostileCase> {
 protected:
  void SetUp() override {
    // The temporary folder the road unpacks into is a private one, empty before the case.
    temp_ = folder_.path() / "tmp";
    fs::create_directories(temp_);
    const char* previous = std::getenv("TMPDIR");
    previous_ = previous ? previous : "";
    hadPrevious_ = previous != nullptr;
    setenv("TMPDIR", temp_.c_str(), 1);
  }
  void TearDown() override {
    if (hadPrevious_) {
      setenv("TMPDIR", previous_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  fs::path temp_;
  std::string previous_;
  bool hadPrevious_ = false;
};

TEST_P(HostileImport, ReadOrRefusedWithAMessageAndNothingLeftBehind) {
  const HostileCase& c = GetParam();
  const fs::path files = folder_.path() / "files";
  fs::create_directories(files);
  Outcome o = c.run(files, ui_);
  EXPECT_EQ(c.check(o), "");
  o.doc.reset();
  EXPECT_TRUE(fs::is_empty(temp_)) << "left in the temporary folder: " << fs::begin(fs::recursive_directory_iterator(temp_))->path();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileImport, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

using DxfLineEnds = imptest::ImportTest;

// The same model whatever the DXF's line ends, with the LF and CR LF ones read as always.
TEST_F(DxfLineEnds, AllGiveTheSameModel) {
  const auto crlf = Read(Write("crlf.dxf", tvtest::DxfTwoSquares("\r\n", "\r\n")), ui_);
  ASSERT_TRUE(crlf.imported);
  const std::string model = DxfCorners(crlf);
  const struct {
    const char* why;
    std::string lineEnd, last;
  } cases[] = {
      {"LF", "\n", "\n"},
      {"CR", "\r", "\r"},
      {"CR with a last LF", "\r", "\n"},
      {"CR with a last CR LF", "\r", "\r\n"},
      {"LF CR", "\n\r", "\n\r"},
      {"LF CR with a last LF", "\n\r", "\n"},
      {"CR CR LF", "\r\r\n", "\r\r\n"},
      {"CR LF, no last line end", "\r\n", ""},
  };
  for (const auto& c : cases) {
    const auto o = Read(Write("m.dxf", tvtest::DxfTwoSquares(c.lineEnd, c.last)), ui_);
    EXPECT_TRUE(o.imported) << c.why;
    EXPECT_EQ(DxfCorners(o), model) << c.why;
  }
}

using LongObjectName = imptest::ImportTest;

// A layer name of a megabyte is the object's name whole, however long: the pattern's parts are
// named after it, and the written document holds the object's and every part's name and reads
// back as it was written (the writer checks that before it writes).
TEST_F(LongObjectName, KeptWholeThroughUnfoldingAndWriting) {
  const std::string layer(std::size_t{1} << 20, 'N');
  const std::wstring name(layer.size(), L'N');
  Outcome o = Read(Write("long.dxf", tvtest::DxfLongLayerName(layer.size(), 3)), ui_);
  ASSERT_TRUE(o.imported) << WideToUtf8(o.message);
  ASSERT_EQ(o.doc->model->objects.size(), 1u);
  EXPECT_TRUE(o.doc->model->objects[0]->name == name);
  PMdoc* previous = g_pmdoc;
  g_pmdoc = o.doc.get();
  const bool unfolded = UnfoldDocument(*o.doc);
  g_pmdoc = previous;
  ASSERT_TRUE(unfolded);
  ASSERT_EQ(o.doc->sheet->parts.size(), 3u);
  for (const TKpart* p : o.doc->sheet->parts) {
    EXPECT_EQ(p->name.size(), name.size() + 2);
    EXPECT_TRUE(p->name.compare(0, name.size(), name) == 0);
  }
  const fs::path out = Write("long.tvd", "");
  std::string error;
  ASSERT_EQ(SaveWorkInfoV4(Utf8ToWide(out.string()), o.doc.get(), &error), 0) << error;
  PMdoc back;
  back.model = new PMmodel(&back);
  ASSERT_EQ(LoadWorkInfoV4(Utf8ToWide(out.string()), &back, false), 0);
  ASSERT_EQ(back.model->objects.size(), 1u);
  EXPECT_TRUE(back.model->objects[0]->name == name);
  ASSERT_NE(back.sheet, nullptr);
  std::vector<std::wstring> written, read;
  for (const TKpart* p : o.doc->sheet->parts) written.push_back(p->name);
  for (const TKpart* p : back.sheet->parts) read.push_back(p->name);
  EXPECT_TRUE(read == written);
}

}  // namespace
