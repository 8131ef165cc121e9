// Hostile model files made here:
//  - a Metasequoia polygon whose outline crosses itself (n corners on a circle visited about
//    n/2 apart: some n^2/4 crossings), through the loader and through the whole reading road
//    with the clean-up (goal: loaded or refused within 2 s at 20,000 corners); the same corners
//    as a convex polygon (split by the tessellator as before) and a comb of as many corners
//    through the loader beside it, 2,000 to 40,000 corners. The comb, concave all along, is cut
//    by the loader's own sweep beyond 1,024 corners (goal: 40,000 corners within about 2 s; the
//    tessellator took 10 s and more);
//  - zip and 7z archives holding one entry of 2 GiB of one repeated byte, unpacked as the MQOZ
//    loader unpacks them (goal: refused within 1 s with under 10 MB written), the entry stating
//    its size or stating 1,000 bytes. The archives are written once per run (some seconds; the
//    7z one with deflate, LZMA would take far longer).
// "written" reports the bytes the unpacking left on disk in the last iteration.

#include <benchmark/benchmark.h>

#include <archive.h>
#include <archive_entry.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "importers/ArchiveUnpack.h"
#include "importers/LoaderMQO.h"
#include "importers/ReadModelFile.h"
#include "importers/TextImportSupport.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/UiRecorder.h"
#include "tests/importers/ArchiveTestSupport.h"
#include "tests/importers/HostileDaeFixtures.h"
#include "tests/importers/HostileFixtures.h"
#include "tests/importers/HostileLoopFixtures.h"
#include "tests/importers/HostileTextFixtures.h"
#include "tests/importers/ImportFixtures.h"

namespace {

const std::filesystem::path& Folder() {
  static TempFolder temp("bench_hostile_import");
  return temp.path();
}

enum Shape { kConvex, kCrossing, kComb };

// n corners; the face visits them in an order of the shape.
std::string Polygon(Shape shape, int n) {
  std::vector<std::pair<double, double>> at;
  std::vector<int> order;
  if (shape == kComb) {
    for (int t = 0; t < n / 4; ++t) {
      for (auto p : {std::pair{2.0 * t, 1.0}, {2.0 * t, 100.0}, {2.0 * t + 1, 100.0}, {2.0 * t + 1, 1.0}}) at.push_back(p);
    }
    at.push_back({n / 2.0, 0});
    at.push_back({-1, 0});
    for (int i = 0; i < static_cast<int>(at.size()); ++i) order.push_back(i);
  } else {
    for (int i = 0; i < n; ++i) at.push_back({std::cos(2 * M_PI * i / n), std::sin(2 * M_PI * i / n)});
    const long long step = shape == kConvex ? 1 : n / 2 - 1;  // coprime to n when 4 divides n
    for (int i = 0; i < n; ++i) order.push_back(static_cast<int>((i * step) % n));
  }
  std::ostringstream s;
  s.precision(9);
  s << "Metasequoia Document\nFormat Text Ver 1.0\nObject \"p\" {\n vertex " << at.size() << " {\n";
  for (const auto& [x, y] : at) s << "  " << x << ' ' << y << " 0\n";
  s << " }\n face 1 {\n  " << order.size() << " V(";
  for (std::size_t i = 0; i < order.size(); ++i) s << (i ? " " : "") << order[i];
  s << ")\n }\n}\n";
  return s.str();
}

std::string PolygonFile(Shape shape, int n) {
  const auto path = Folder() / ("polygon_" + std::to_string(shape) + "_" + std::to_string(n) + ".mqo");
  if (!std::filesystem::exists(path)) std::ofstream(path, std::ios::binary) << Polygon(shape, n);
  return path.string();
}

// The loader alone: the crossing outline stays one face, the others are split into triangles.
void BM_MqoPolygonLoader(benchmark::State& state) {
  const std::wstring path = Utf8ToWide(PolygonFile(static_cast<Shape>(state.range(0)), static_cast<int>(state.range(1))));
  ScopedUiRecorder ui;
  std::size_t faces = 0;
  for (auto _ : state) {
    auto doc = tvtest::MakeDocument();
    benchmark::DoNotOptimize(ImportMQO(path, doc.get()));
    faces = doc->model->objects.at(0)->faces.size();
  }
  state.counters["faces"] = static_cast<double>(faces);
}
// shape (0 convex, 1 crossing, 2 comb), corners
BENCHMARK(BM_MqoPolygonLoader)
    ->ArgsProduct({{kCrossing, kComb}, {2000, 5000, 10000, 20000, 40000}})
    ->ArgsProduct({{kConvex}, {2000, 20000, 40000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole reading road of the crossing outline: loader and clean-up (the goal). (The comb's
// teeth come closer than the clean-up's least distance, a ten-thousandth of the model's size, at
// 40,000 corners: all of it would be dropped.)
void BM_MqoCrossingPolygonRead(benchmark::State& state) {
  const std::wstring path = Utf8ToWide(PolygonFile(kCrossing, static_cast<int>(state.range(0))));
  ScopedUiRecorder ui;
  bool read = false;
  for (auto _ : state) {
    ModelReadResult r = ReadModelFile(path);
    read = r.doc != nullptr;
    benchmark::DoNotOptimize(r.doc);
  }
  state.counters["read"] = read;
}
BENCHMARK(BM_MqoCrossingPolygonRead)->Arg(2000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

// An archive of one entry of `bytes` bytes 'A', made once per run.
std::filesystem::path BigArchive(const std::string& format, std::int64_t bytes) {
  static std::map<std::string, std::filesystem::path> made;
  const std::string key = format + std::to_string(bytes);
  if (auto it = made.find(key); it != made.end()) return it->second;
  const auto path = Folder() / ("big_" + key + (format == "zip" ? ".zip" : ".7z"));
  archive* a = archive_write_new();
  if (format == "zip") {
    archive_write_set_format_zip(a);
  } else {
    archive_write_set_format_7zip(a);
    archive_write_set_format_option(a, "7zip", "compression", "deflate");
  }
  archive_write_open_filename(a, path.c_str());
  archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, "big.mqo");
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_perm(e, 0644);
  archive_entry_set_size(e, bytes);
  archive_write_header(a, e);
  const std::vector<char> block(1 << 20, 'A');
  for (std::int64_t left = bytes; left > 0; left -= static_cast<std::int64_t>(block.size())) {
    archive_write_data(a, block.data(), static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size()))));
  }
  archive_entry_free(e);
  archive_write_close(a);
  archive_write_free(a);
  return made[key] = path;
}

std::uint64_t BytesUnder(const std::filesystem::path& folder) {
  std::uint64_t n = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) n += e.file_size();
  }
  return n;
}

constexpr std::int64_t kTwoGiB = std::int64_t{2} << 30;

void Unpack(benchmark::State& state, const std::filesystem::path& archive) {
  std::uint64_t written = 0;
  int result = 0;
  for (auto _ : state) {
    TempFolder out("unpacked", Folder());
    result = static_cast<int>(UnpackArchive(Utf8ToWide(archive.string()), out.path(), true));
    state.PauseTiming();
    written = BytesUnder(out.path());
    state.ResumeTiming();
  }
  state.counters["written"] = static_cast<double>(written);
  state.counters["refused"] = result != 0;
}

void BM_Unpack2GiBZip(benchmark::State& state) { Unpack(state, BigArchive("zip", kTwoGiB)); }
BENCHMARK(BM_Unpack2GiBZip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Unpack2GiB7z(benchmark::State& state) { Unpack(state, BigArchive("7zip", kTwoGiB)); }
BENCHMARK(BM_Unpack2GiB7z)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Unpack2GiBZipStating1000Bytes(benchmark::State& state) {
  const auto path = Folder() / "lying.zip";
  std::ifstream in(BigArchive("zip", kTwoGiB), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::ofstream(path, std::ios::binary) << tvtest::WithDeclaredZipSize(bytes, 1000);
  Unpack(state, path);
}
BENCHMARK(BM_Unpack2GiBZipStating1000Bytes)->Unit(benchmark::kMillisecond)->UseRealTime();


// Hostile files of the whole import road (reading and clean-up), each made once per run:
//  - a COLLADA scene whose library nodes instance each other ten ways, 4 to 6 levels deep
//    (goal: read, or refused before anything is built, within 2 s and 300 MB);
//  - a KMZ holding a file 300 folders deep, and a solid 7z MQOZ whose later entries (512 MiB
//    each) repeat the model's name (goal: nothing left in the temporary folder; the 7z refused
//    within 1 s);
//  - an OBJ naming one library of 50,000 materials 300 times, and one with 50,000 "usemtl"
//    lines (goal: within 2 s);
//  - a DXF of 20,000 faces whose corners lie near 9.5e11 (goal: within 2 s);
//  - a Metasequoia comb of 20,000 and 40,000 corners touching itself once, through the loader
//    (goal: within 2 s);
//  - a Metasequoia file with one 57 MB line of one-letter words in a chunk the loader reads past
//    (goal: within 2 s and 300 MB).
// "left" counts the files and folders the import left in the temporary folder ("leftBytes" their
// bytes), "faces" what it read.

const std::filesystem::path& PrivateTemp() {
  static const std::filesystem::path folder = [] {
    const auto p = Folder() / "tmpdir";
    std::filesystem::create_directories(p);
    setenv("TMPDIR", p.c_str(), 1);
    return p;
  }();
  return folder;
}

std::filesystem::path HostileFile(const std::string& name, const std::function<void(const std::filesystem::path&)>& make) {
  const auto path = Folder() / name;
  if (!std::filesystem::exists(path)) make(path);
  return path;
}

void ReadWhole(benchmark::State& state, const std::filesystem::path& path) {
  PrivateTemp();
  ScopedUiRecorder ui;
  double faces = 0;
  bool read = false;
  for (auto _ : state) {
    ModelReadResult r = ReadModelFile(Utf8ToWide(path.string()));
    read = r.doc != nullptr;
    faces = r.doc ? r.doc->model->CountFaces(false) : 0;
    state.PauseTiming();
    r.doc.reset();
    state.ResumeTiming();
  }
  state.counters["read"] = read;
  state.counters["faces"] = faces;
  state.counters["left"] = static_cast<double>(std::distance(std::filesystem::recursive_directory_iterator(PrivateTemp()), {}));
  state.counters["leftBytes"] = static_cast<double>(BytesUnder(PrivateTemp()));
}

void Save(const std::filesystem::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

void BM_HostileDaeFanOut(benchmark::State& state) {
  const int levels = static_cast<int>(state.range(0));
  ReadWhole(state, HostileFile("fan" + std::to_string(levels) + ".dae", [&](const auto& p) { Save(p, tvtest::DaeFanOut(levels, 10)); }));
}
BENCHMARK(BM_HostileDaeFanOut)->DenseRange(4, 6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HostileDeepKmz(benchmark::State& state) {
  ReadWhole(state, HostileFile("deep.kmz", [](const auto& p) { tvtest::WriteDeepKmz(p, 300, 1 << 20); }));
}
BENCHMARK(BM_HostileDeepKmz)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HostileCollidingMqoz(benchmark::State& state) {
  const std::string compression = state.range(0) == 0 ? "deflate" : "lzma2";
  ReadWhole(state, HostileFile("colliding_" + compression + ".mqoz",
                               [&](const auto& p) { tvtest::WriteCollidingMqoz(p, 10, std::uint64_t{512} << 20, compression); }));
}
// 0 deflate, 1 LZMA2
BENCHMARK(BM_HostileCollidingMqoz)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HostileObjLibraryNamed300Times(benchmark::State& state) {
  HostileFile("lib.mtl", [](const auto& p) { Save(p, tvtest::MtlLibrary(50000)); });
  ReadWhole(state, HostileFile("libs.obj", [](const auto& p) { Save(p, tvtest::ObjUsingLibrary(300, 10, 50000)); }));
}
BENCHMARK(BM_HostileObjLibraryNamed300Times)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HostileObj50000Usemtl(benchmark::State& state) {
  HostileFile("lib.mtl", [](const auto& p) { Save(p, tvtest::MtlLibrary(50000)); });
  ReadWhole(state, HostileFile("uses.obj", [](const auto& p) { Save(p, tvtest::ObjUsingLibrary(1, 50000, 50000)); }));
}
BENCHMARK(BM_HostileObj50000Usemtl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HostileDxfFarCorners(benchmark::State& state) {
  ReadWhole(state, HostileFile("far.dxf", [](const auto& p) { Save(p, tvtest::DxfFarFaces(20000, 9.5e11)); }));
}
BENCHMARK(BM_HostileDxfFarCorners)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The loader alone: past the loader the clean-up's least distance, a ten-thousandth of the
// model's size, would drop teeth a unit wide (see above).
void BM_HostileMqoTouchingComb(benchmark::State& state) {
  const int teeth = static_cast<int>(state.range(0)) / 4;
  const auto path = HostileFile("touching" + std::to_string(teeth) + ".mqo",
                                [&](const auto& p) { Save(p, tvtest::MqoTouchingComb(teeth, teeth / 2)); });
  ScopedUiRecorder ui;
  std::size_t faces = 0;
  for (auto _ : state) {
    auto doc = tvtest::MakeDocument();
    benchmark::DoNotOptimize(ImportMQO(Utf8ToWide(path.string()), doc.get()));
    faces = doc->model->objects.at(0)->faces.size();
  }
  state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_HostileMqoTouchingComb)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HostileMqoLongSkippedLine(benchmark::State& state) {
  ReadWhole(state, HostileFile("longline.mqo", [](const auto& p) { Save(p, tvtest::MqoLongSkippedLine(57u << 20)); }));
}
BENCHMARK(BM_HostileMqoLongSkippedLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---- Loops of the unpacking and the loaders (archives, merge grid, 6KS records, OBJ libraries) ----
// Hostile files whose cost lies in loops over what they list, each through the whole reading road
// (goal: time <= 2 s + 0.1 s per MB read + 15 us per face kept, memory <= 300 MB + 20 MB per MB
// read, or refused within 1 s naming what ran out):
//  - KMZ archives of one-byte files each in a chain of folders of its own: 500 files 64 folders
//    deep, 9,990 files one folder deep; beside them 9,990 files in one chain of 64 folders and an
//    ordinary KMZ of 300 files in two folders (refused for the work of making and removing their
//    folders, or read; "left" counts what stayed in the temporary folder);
//  - a DXF of 60,000 3DFACEs whose corners lie in cells that a fixed, computable hash sends to one
//    value (read in a moment; the model is then refused for its coordinates beyond 10^12), and one
//    of 300,000 polyface vertices on 9,000 layers whose names the standard library's string hash
//    sends to one value (read; the clean-up then drops the faceless layers);
//  - a 6KS shape of 60,000 triangles on the same three places with 60,000 edge records naming them
//    (cuts; joins of edges with one side), and the same with the triangles 1e-9 apart, where each
//    record is a place of its own (refused for the work);
//  - an OBJ file naming 1,000,000 missing material libraries, and 300,000 each used at once.

void BM_HostileKmzFolders(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0)), depth = static_cast<int>(state.range(1));
  const bool shared = state.range(2) != 0;
  const std::string name = "folders_" + std::to_string(entries) + "_" + std::to_string(depth) + (shared ? "_shared" : "") + ".kmz";
  ReadWhole(state, HostileFile(name, [&](const auto& p) { tvtest::WriteKmzWithFolders(p, entries, depth, shared); }));
}
// files, folders above each, one chain shared
BENCHMARK(BM_HostileKmzFolders)
    ->Args({500, 64, 0})
    ->Args({9990, 1, 0})
    ->Args({9990, 64, 1})
    ->Args({300, 2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_HostileDxfCellsOfOneFixedHash(benchmark::State& state) {
  const int faces = static_cast<int>(state.range(0));
  ReadWhole(state, HostileFile("fixedhash" + std::to_string(faces) + ".dxf",
                               [&](const auto& p) { Save(p, tvtest::DxfFacesInCellsOfOneFixedHash(faces)); }));
}
BENCHMARK(BM_HostileDxfCellsOfOneFixedHash)->Arg(60000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HostileDxfLayersOfOneStandardHash(benchmark::State& state) {
  const int layers = static_cast<int>(state.range(0)), vertices = static_cast<int>(state.range(1));
  ReadWhole(state, HostileFile("layers" + std::to_string(layers) + "_" + std::to_string(vertices) + ".dxf",
                               [&](const auto& p) { Save(p, tvtest::DxfVerticesOnLayersOfOneStandardHash(layers, vertices)); }));
}
// layers, polyface vertices naming them
BENCHMARK(BM_HostileDxfLayersOfOneStandardHash)->Args({9000, 300000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Hostile6ksRecordsOnOnePlace(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::int32_t flags = state.range(1) == 0 ? (2 << 16) : 0x20;
  const double apart = state.range(2) == 0 ? 0.0 : 1e-9;
  const std::string name = "records" + std::to_string(n) + "_" + std::to_string(state.range(1)) + "_" + std::to_string(state.range(2)) + ".6ks";
  ReadWhole(state, HostileFile(name, [&](const auto& p) { Save(p, tvtest::SksRecordsOnOnePlace(n, n, flags, apart)); }));
}
// triangles and records, 0 cuts / 1 joins, 0 on one place / 1 each a place of its own
BENCHMARK(BM_Hostile6ksRecordsOnOnePlace)
    ->Args({60000, 0, 0})
    ->Args({60000, 1, 0})
    ->Args({60000, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_HostileObjMissingLibraries(benchmark::State& state) {
  const int names = static_cast<int>(state.range(0));
  const bool useEach = state.range(1) != 0;
  ReadWhole(state, HostileFile("libraries" + std::to_string(names) + (useEach ? "_used" : "") + ".obj",
                               [&](const auto& p) { Save(p, tvtest::ObjNamingMissingLibraries(names, useEach)); }));
}
// names, each used at once
BENCHMARK(BM_HostileObjMissingLibraries)->Args({1000000, 0})->Args({300000, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---- end of the loops of the unpacking and the loaders ----
// ---- Metasequoia polygons, LightWave blocks and what follows the import ----------------------
// Hostile files made here once per run, read through the whole import road (the whole `tvdtool
// import`), those that cost after the import also unfolded and written as `tvdtool import FILE
// --unfold OUT.tvd` does:
//  - MQO: 2,000 polygons of 1,023 corners going round one triangle (goal: refused within 1 s,
//    naming the work); 970 combs of 1,024 corners (goal: 2 s + 0.1 s per MB + 15 us per face
//    kept); a square of 400,000 corners on its sides, which the clean-up removes whole (goal:
//    refused, saying why, within 2 s + 0.1 s per MB and 300 MB + 20 MB per MB);
//  - LWO: 1,250,000 texture blocks naming one picture in one surface, and 5,000,000
//    discontinuous UV entries on one polygon of 1,023 corners (goal: 2 s + 0.1 s per MB);
//  - DXF, unfolded and written: 20,000 identical 3DFACEs of 100 units on one layer, each part
//    taking half a page; one layer name of 50 MB on one face, and of 1 MB on 1,000 faces (goal:
//    2 s + 0.1 s per MB + 15 us per face).

const std::filesystem::path& PictureBeside() {
  static const std::filesystem::path p = [] {
    const auto path = Folder() / "wood.tga";
    Save(path, tvtest::TinyTga());
    return path;
  }();
  return p;
}

void BM_HostileMqoPolygonsRoundOneTriangle(benchmark::State& state) {
  ReadWhole(state, HostileFile("round.mqo", [](const auto& p) { Save(p, tvtest::MqoPolygonsRoundOneTriangle(2000, 1023)); }));
}
BENCHMARK(BM_HostileMqoPolygonsRoundOneTriangle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HostileMqoCombs(benchmark::State& state) {
  ReadWhole(state, HostileFile("combs.mqo", [](const auto& p) { Save(p, tvtest::MqoCombs(970, 1024)); }));
}
BENCHMARK(BM_HostileMqoCombs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HostileMqoSquareOnItsSides(benchmark::State& state) {
  ReadWhole(state, HostileFile("square.mqo", [](const auto& p) { Save(p, tvtest::MqoSquareWithCornersOnItsSides(400000)); }));
}
BENCHMARK(BM_HostileMqoSquareOnItsSides)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HostileLwoImageBlocks(benchmark::State& state) {
  PictureBeside();
  ReadWhole(state, HostileFile("blocks.lwo", [](const auto& p) { Save(p, tvtest::LwoSurfaceOfImageBlocks(1250000, "wood.tga")); }));
}
BENCHMARK(BM_HostileLwoImageBlocks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HostileLwoDiscontinuousEntries(benchmark::State& state) {
  ReadWhole(state, HostileFile("entries.lwo", [](const auto& p) { Save(p, tvtest::LwoPolygonWithDiscontinuousEntries(1023, 5000000)); }));
}
BENCHMARK(BM_HostileLwoDiscontinuousEntries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Read, unfolded and written, the read document installed meanwhile (flap widths and the layout
// read the installed document); "parts" counts the pattern's parts, "bytes" the file written.
void ReadUnfoldAndWrite(benchmark::State& state, const std::filesystem::path& path) {
  ScopedUiRecorder ui;
  const std::wstring target = Utf8ToWide((Folder() / "unfolded.tvd").string());
  double parts = 0;
  bool written = false;
  for (auto _ : state) {
    ModelReadResult r = ReadModelFile(Utf8ToWide(path.string()));
    written = false;
    if (r.doc) {
      PMdoc* previous = g_pmdoc;
      g_pmdoc = r.doc.get();
      written = UnfoldDocument(*r.doc) && r.doc->sheet && SaveWorkInfoV4(target, r.doc.get()) == 0;
      parts = r.doc->sheet ? static_cast<double>(r.doc->sheet->parts.size()) : 0;
      g_pmdoc = previous;
    }
    state.PauseTiming();
    r.doc.reset();
    state.ResumeTiming();
  }
  state.counters["written"] = written;
  state.counters["parts"] = parts;
  state.counters["bytes"] = written ? static_cast<double>(std::filesystem::file_size(Folder() / "unfolded.tvd")) : 0;
}

void BM_HostileDxfIdenticalFacesUnfolded(benchmark::State& state) {
  ReadUnfoldAndWrite(state, HostileFile("same.dxf", [](const auto& p) { Save(p, tvtest::DxfSameFaceOnOneLayer(20000)); }));
}
BENCHMARK(BM_HostileDxfIdenticalFacesUnfolded)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HostileDxfLongLayerNameUnfolded(benchmark::State& state) {
  const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
  const int faces = static_cast<int>(state.range(1));
  ReadUnfoldAndWrite(state, HostileFile("name" + std::to_string(megabytes) + "_" + std::to_string(faces) + ".dxf",
                                        [&](const auto& p) { Save(p, tvtest::DxfLongLayerName(megabytes << 20, faces)); }));
}
// megabytes of the name, faces. Every part is named after its object and the document holds
// every part's name, so a name of a megabyte on 100 separate faces writes 200 MB of names.
BENCHMARK(BM_HostileDxfLongLayerNameUnfolded)->Args({50, 1})->Args({1, 100})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// ---- end of the Metasequoia, LightWave and after-the-import block ----------------------------

}  // namespace

// ---- COLLADA and KML: classes inside every count that cost far more than their size ----------
// Each file is made once per run (kept in TV_BENCH_IMPORT_DIR when it is set, to time the whole
// command on it too) and read through the whole reading road (loader and clean-up). Goal: read
// within 2 s + 0.1 s per MB + 15 us per face kept, or refused within 1 s naming what ran out:
//  - 20,000 and 60,000 triangles elements naming a missing source (took 5.6 s and over 120 s);
//  - 100,000 triangles elements of as many materials (took 83 s);
//  - 1,000,000 empty materials (imported 1,000,001 materials against a budget of 200,000);
//  - 1,000,000 primitive elements that make no face;
//  - 20,000 triangles elements reading positions through a vertices element and a source that
//    hold 20,000 other children before the ones read;
//  - library nodes instancing each other two ways through a cycle, 40 levels (2^40 paths);
//  - library nodes instancing each other ten ways, 7 levels deep, without any geometry (10^7
//    node visits that make nothing);
//  - a library node of 1,000 instance_geometry elements of 1 KB urls naming no geometry,
//    instanced 50,000 times;
//  - a face of 4,000 corners instanced 90 and 749 times (360,000 and 3 M corners from 120 KB).
// "read" says whether the model was read, "faces" how many faces it kept.

std::filesystem::path DaeClassFile(const std::string& name, const std::function<std::string()>& make) {
  const char* keep = std::getenv("TV_BENCH_IMPORT_DIR");
  const std::filesystem::path folder = keep ? std::filesystem::path(keep) : Folder();
  std::filesystem::create_directories(folder);
  const auto path = folder / name;
  if (!std::filesystem::exists(path)) Save(path, make());
  return path;
}

void BM_DaeTrianglesNamingAMissingSource(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ReadWhole(state, DaeClassFile("missing-source-" + std::to_string(n) + ".dae", [n] { return tvtest::DaeTrianglesNamingAMissingSource(n); }));
}
BENCHMARK(BM_DaeTrianglesNamingAMissingSource)->Arg(20000)->Arg(60000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_DaeTrianglesOfManyMaterials(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ReadWhole(state, DaeClassFile("material-names-" + std::to_string(n) + ".dae", [n] { return tvtest::DaeTrianglesOfManyMaterials(n); }));
}
BENCHMARK(BM_DaeTrianglesOfManyMaterials)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_DaeManyMaterials(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ReadWhole(state, DaeClassFile("materials-" + std::to_string(n) + ".dae", [n] { return tvtest::DaeManyMaterials(n); }));
}
BENCHMARK(BM_DaeManyMaterials)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_DaeEmptyPrimitives(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ReadWhole(state, DaeClassFile("empty-primitives-" + std::to_string(n) + ".dae", [n] { return tvtest::DaeEmptyPrimitives(n); }));
}
BENCHMARK(BM_DaeEmptyPrimitives)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_DaeCrowdedVerticesAndSource(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ReadWhole(state, DaeClassFile("crowded-" + std::to_string(n) + ".dae", [n] { return tvtest::DaeCrowdedVerticesAndSource(n, n); }));
}
BENCHMARK(BM_DaeCrowdedVerticesAndSource)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_DaeCyclicFanOut(benchmark::State& state) {
  const int levels = static_cast<int>(state.range(0));
  ReadWhole(state, DaeClassFile("cyclic-" + std::to_string(levels) + ".dae", [levels] { return tvtest::DaeCyclicFanOut(levels); }));
}
BENCHMARK(BM_DaeCyclicFanOut)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_DaeEmptyFanOut(benchmark::State& state) {
  const int levels = static_cast<int>(state.range(0));
  ReadWhole(state, DaeClassFile("empty-fan-" + std::to_string(levels) + ".dae", [levels] { return tvtest::DaeEmptyFanOut(levels, 10); }));
}
BENCHMARK(BM_DaeEmptyFanOut)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_DaeLongUnknownReferencesInstanced(benchmark::State& state) {
  ReadWhole(state, DaeClassFile("long-references.dae", [] { return tvtest::DaeLongUnknownReferencesInstanced(1000, 1000, 50000); }));
}
BENCHMARK(BM_DaeLongUnknownReferencesInstanced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A face of 4,000 corners instanced 749 times: 3 M corners in 749 faces from 120 KB.
void BM_DaeRingInstanced(benchmark::State& state) {
  const int instances = static_cast<int>(state.range(0));
  ReadWhole(state, DaeClassFile("ring-" + std::to_string(instances) + ".dae", [instances] {
              return tvtest::DaeWith(tvtest::DaeCircle(4000), tvtest::DaeRing(4000, 4000), tvtest::DaeInstances(instances));
            }));
}
BENCHMARK(BM_DaeRingInstanced)->Arg(90)->Arg(749)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---- end of the COLLADA and KML block ---------------------------------------------------------
// ---------------------------------------------------------------------------------------
// Texture pictures named by a model, through the whole reading road (a square OBJ model whose
// materials name them). Goal: each read within 2 s + 20 ns per texture pixel kept and 300 MB + 3
// bytes per pixel kept, or refused within 1 s:
//  - a PNG of one pixel with 200 zTXt chunks of 8 KB, each inflating to 8 MB;
//  - a progressive JPEG of 16384 x 8192 with one of its scans repeated 2,000 times;
//  - a YCbCr TIFF of 16384 x 8192 in one deflated strip;
//  - a GIF of a 16 x 16 screen whose frame is 65535 x 65535;
//  - a PNG and a TIFF of 1 x 134,217,728 pixels;
//  - five run-length BMPs of 16384 x 8192 in 64 bytes each, named by five materials.
// "read" says whether the model was imported, "pictures" how many of its materials kept a picture.

#include "core/material/PMmaterial.h"
#include "tests/core/material_test_pictures.h"

namespace {

std::filesystem::path ModelNamingPictures(const std::string& stem, const std::vector<std::string>& pictures) {
  return HostileFile(stem + ".obj", [&](const std::filesystem::path& p) {
    std::string mtl, faces;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      mtl += "newmtl m" + std::to_string(i) + "\nmap_Kd " + pictures[i] + "\n";
      faces += "usemtl m" + std::to_string(i) + "\nf 1/1 2/2 3/3\n";
    }
    Save(Folder() / (stem + ".mtl"), mtl);
    Save(p, "mtllib " + stem + ".mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n" + faces);
  });
}

struct HostilePictureFile {
  const char* name;
  std::function<std::string()> bytes;
  int copies;  // files of these bytes, each named by a material of its own
};

const std::vector<HostilePictureFile>& HostilePictureFiles() {
  static const std::vector<HostilePictureFile> files = {
      {"texts.png", [] { return tvtest::PngWithCompressedTexts(200, 8 << 20); }, 1},
      {"scans.jpg",
       [] {
         const std::string jpeg = tvtest::EncodeJpegRows(16384, 8192, true, 2, [](int, unsigned char* row) {
           for (int x = 0; x < 16384; ++x) row[3 * x] = 200, row[3 * x + 1] = 100, row[3 * x + 2] = 50;
         });
         return tvtest::JpegRepeatingAScan(jpeg, 2000);
       },
       1},
      {"ycbcr.tif", [] { return tvtest::OneColourYCbCrTiff(16384, 8192, 120, 90, 160); }, 1},
      {"frame.gif", [] { return tvtest::OneIndexGif(16, 16, 65535, 65535); }, 1},
      {"rows.png", [] { return tvtest::RepeatedRowPng(1, 134217728, 8, 2, std::string("\0\x10\x20\x30", 4), 134217728); }, 1},
      {"rows.tif", [] { return tvtest::OneColourDeflateTiff(1, 134217728, 10, 20, 30); }, 1},
      {"rle.bmp", [] { return tvtest::BmpFile(16384, 8192, 8, 1, {{0, 0, 0}, {9, 9, 9}}, std::string("\0\x01", 2)); }, 5},
  };
  return files;
}

void BM_HostileTexturePicture(benchmark::State& state) {
  const HostilePictureFile& file = HostilePictureFiles()[static_cast<std::size_t>(state.range(0))];
  std::vector<std::string> names;
  for (int i = 0; i < file.copies; ++i) {
    names.push_back(std::to_string(i) + "-" + file.name);
    HostileFile(names.back(), [&](const std::filesystem::path& p) { Save(p, file.bytes()); });
  }
  const std::filesystem::path model = ModelNamingPictures(std::string("picture-") + file.name, names);
  PrivateTemp();
  ScopedUiRecorder ui;
  bool read = false;
  double pictures = 0;
  for (auto _ : state) {
    ModelReadResult r = ReadModelFile(Utf8ToWide(model.string()));
    read = r.doc != nullptr;
    pictures = 0;
    if (r.doc)
      for (PMmaterial* m : r.doc->model->materials) pictures += m->sourceImage && m->sourceImage->width > 0 ? 1 : 0;
    state.PauseTiming();
    r.doc.reset();
    state.ResumeTiming();
  }
  state.SetLabel(file.name);
  state.counters["read"] = read;
  state.counters["pictures"] = pictures;
}
BENCHMARK(BM_HostileTexturePicture)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
// ---------------------------------------------------------------------------------------
