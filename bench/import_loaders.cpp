// The binary model loaders on large files made here: a binary STL of 320,000 triangles (goal:
// under 0.1 s), a LightWave LWO2 and a 3D Studio file of about 200,000 triangles each (goal:
// under 0.2 s). Each run reads the file through the loader's entry into a new document, with an
// import budget in progress as the import road has one (the clean-up that follows an import is
// not timed); faces per second are reported. Then files that cost the loaders work growing with
// the square of their size when an index is missing: 6KS edge records that name no edge, a
// LightWave file of 100,000 surfaces, a 3DS file of 60,000 material groups (each goal: the
// whole import of the file in linear time, well under a second).
// TV_BENCH_IMPORT_DIR=<folder> keeps the generated files there, to time another importer on
// the same bytes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "core/ImportBudget.h"
#include "core/PMdoc.h"
#include "core/PostLoad.h"
#include "core/mesh/EdgeWelding.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "importers/Loader3DS.h"
#include "importers/Loader6KS.h"
#include "importers/LoaderLWO.h"
#include "importers/LoaderSTL.h"
#include "importers/MeshAppend.h"
#include "importers/ReadModelFile.h"
#include "platform/codepage.h"
#include "tests/importers/HostileTextFixtures.h"
#include "tests/importers/ImportFixtures.cpp"
#include "tests/importers/OrdinaryModels.h"

namespace {

using namespace imptest;

// A wavy n x n grid of cells, each split into two triangles.
float Height(int i, int j) { return 0.1f * std::sin(i * 0.1f) * std::cos(j * 0.13f); }

std::string MakeStl(int n) {
  std::vector<std::array<float, 9>> tris;
  tris.reserve(static_cast<std::size_t>(2 * n * n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const float x0 = static_cast<float>(i), x1 = x0 + 1, y0 = static_cast<float>(j), y1 = y0 + 1;
      tris.push_back({x0, y0, Height(i, j), x1, y0, Height(i + 1, j), x1, y1, Height(i + 1, j + 1)});
      tris.push_back({x0, y0, Height(i, j), x1, y1, Height(i + 1, j + 1), x0, y1, Height(i, j + 1)});
    }
  return StlBinary(tris);
}

std::string MakeLwo(int n) {
  std::vector<std::array<float, 3>> pts;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) pts.push_back({static_cast<float>(i), static_cast<float>(j), Height(i, j)});
  std::vector<std::vector<std::uint32_t>> polys;
  auto at = [n](int i, int j) { return static_cast<std::uint32_t>(i * (n + 1) + j); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      polys.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      polys.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  Bytes ptag;
  ptag.raw("SURF");
  Bytes vmap;
  vmap.raw("TXUV").u16be(2).raw(LwoS0("uv"));
  for (std::size_t k = 0; k < polys.size(); ++k) ptag.raw(LwoVX(static_cast<std::uint32_t>(k))).u16be(k % 2);
  for (std::size_t k = 0; k < pts.size(); ++k)
    vmap.raw(LwoVX(static_cast<std::uint32_t>(k))).f32be(pts[k][0] / n).f32be(pts[k][1] / n);
  const std::string layer = LwoChunk("LAYR", Bytes().u16be(0).u16be(0).f32be(0).f32be(0).f32be(0).raw(LwoS0("grid")));
  const std::string surf = LwoChunk("SURF", Bytes().raw(LwoS0("B")).raw(LwoS0("")).raw(LwoSub("BLOK", LwoSub("VMAP", LwoS0("uv")))));
  return LwoForm("LWO2", LwoChunk("TAGS", LwoS0("A") + LwoS0("B")) + layer + LwoPoints(pts) + LwoChunk("VMAP", vmap) +
                             LwoFacePolygons(polys) + LwoChunk("PTAG", ptag) + surf);
}

// `objects` meshes of an n x n grid each (3DS counts are 16-bit).
std::string Make3ds(int objects, int n) {
  std::string editor = Chunk3ds(0xAFFF, Chunk3ds(0xA000, Name3ds("M")) + Chunk3ds(0xA010, Chunk3ds(0x0011, "\x80\x80\x80")));
  for (int o = 0; o < objects; ++o) {
    Bytes pts, uv, faces, group;
    pts.u16le(static_cast<std::uint16_t>((n + 1) * (n + 1)));
    uv.u16le(static_cast<std::uint16_t>((n + 1) * (n + 1)));
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n; ++j) {
        pts.f32le(static_cast<float>(i + o * n)).f32le(static_cast<float>(j)).f32le(Height(i, j));
        uv.f32le(static_cast<float>(i) / n).f32le(static_cast<float>(j) / n);
      }
    faces.u16le(static_cast<std::uint16_t>(2 * n * n));
    group.raw(Name3ds("M")).u16le(static_cast<std::uint16_t>(n * n));
    auto at = [n](int i, int j) { return static_cast<std::uint16_t>(i * (n + 1) + j); };
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        faces.u16le(at(i, j)).u16le(at(i + 1, j)).u16le(at(i + 1, j + 1)).u16le(7);
        faces.u16le(at(i, j)).u16le(at(i + 1, j + 1)).u16le(at(i, j + 1)).u16le(7);
        group.u16le(static_cast<std::uint16_t>(2 * (i * n + j)));
      }
    const std::string mesh = Chunk3ds(0x4110, pts) + Chunk3ds(0x4140, uv) + Chunk3ds(0x4120, faces.s + Chunk3ds(0x4130, group));
    editor += Chunk3ds(0x4000, Name3ds("part" + std::to_string(o)) + Chunk3ds(0x4100, mesh));
  }
  return Chunk3ds(0x4D4D, Chunk3ds(0x3D3D, editor));
}

std::filesystem::path FileFor(const char* name, const std::string& bytes) {
  const char* keep = std::getenv("TV_BENCH_IMPORT_DIR");
  const std::filesystem::path dir =
      keep ? std::filesystem::path(keep) : std::filesystem::temp_directory_path() / ("tv_bench_import_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path p = dir / name;
  WriteFile(p, bytes);
  return p;
}

void RunLoader(benchmark::State& state, ModelLoaderEntry loader, const std::filesystem::path& path) {
  const std::wstring wpath = Utf8ToWide(path.string());
  std::size_t faces = 0;
  for (auto _ : state) {
    auto doc = std::make_unique<PMdoc>();
    doc->model = new PMmodel(doc.get());
    ImportBudget budget;
    ImportBudgetScope scope(budget);
    if (loader(wpath, doc.get()) != 0) state.SkipWithError("the loader failed");
    faces = 0;
    for (const PMobject* o : doc->model->objects) faces += o->faces.size();
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["faces_per_s"] = benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kIsIterationInvariantRate);
  if (!std::getenv("TV_BENCH_IMPORT_DIR")) std::filesystem::remove(path);
}

void BM_ImportSTLBinary320k(benchmark::State& state) {
  RunLoader(state, ImportSTLBinary, FileFor("grid.stl", MakeStl(400)));
}
BENCHMARK(BM_ImportSTLBinary320k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same 320,000 triangles appended to a model straight from memory, without any file or
// parsing: the cost of the mesh records themselves, which bounds what any loader can reach.
void BM_AppendOnly320k(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = std::make_unique<PMdoc>();
    doc->model = new PMmodel(doc.get());
    PMobject* o = AppendObject(doc->model);
    for (int t = 0; t < 320000; ++t) {
      PMvertex* a = AppendVertex(o, t, 0, 0);
      PMvertex* b = AppendVertex(o, t, 1, 0);
      PMvertex* c = AppendVertex(o, t, 0, 1);
      AppendFace(o, {a, b, c});
    }
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["faces_per_s"] = benchmark::Counter(320000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AppendOnly320k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole reading half of the import road (loader, clean-up, edge records) on `path`.
void RunRoad(benchmark::State& state, const std::filesystem::path& path) {
  const std::wstring wpath = Utf8ToWide(path.string());
  for (auto _ : state) {
    ModelReadResult read = ReadModelFile(wpath);
    if (!read.doc) state.SkipWithError("the import failed");
    state.PauseTiming();
    read.doc.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(std::filesystem::file_size(path)) * state.iterations());
  if (!std::getenv("TV_BENCH_IMPORT_DIR")) std::filesystem::remove(path);
}

// The reading half of the import road on the same file: the loader, the clean-up, the names and
// the weld that joins the triangles' duplicated corners into one closed-up mesh.
void BM_ReadModelFileSTL320k(benchmark::State& state) {
  RunRoad(state, FileFor("grid-road.stl", MakeStl(400)));
  state.counters["faces_per_s"] = benchmark::Counter(320000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadModelFileSTL320k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two halves of that road apart, on a model the loader has just read (not timed): the
// clean-up with the names, then the weld alone on the cleaned model.
void RoadStep(benchmark::State& state, bool weld) {
  const std::filesystem::path path = FileFor(weld ? "grid-weld.stl" : "grid-clean.stl", MakeStl(400));
  const std::wstring wpath = Utf8ToWide(path.string());
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = std::make_unique<PMdoc>();
    doc->model = new PMmodel(doc.get());
    if (ImportSTLBinary(wpath, doc.get()) != 0) state.SkipWithError("the loader failed");
    if (weld) {
      CleanUpModel(*doc, false);
      MakeNamesUnique(*doc);
    }
    state.ResumeTiming();
    if (weld) {
      benchmark::DoNotOptimize(JoinIsolatedEdges(doc->model, false));
    } else {
      CleanUpModel(*doc, false);
      MakeNamesUnique(*doc);
    }
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["faces_per_s"] = benchmark::Counter(320000.0, benchmark::Counter::kIsIterationInvariantRate);
  if (!std::getenv("TV_BENCH_IMPORT_DIR")) std::filesystem::remove(path);
}

void BM_CleanUpSTL320k(benchmark::State& state) { RoadStep(state, false); }
BENCHMARK(BM_CleanUpSTL320k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WeldSTL320k(benchmark::State& state) { RoadStep(state, true); }
BENCHMARK(BM_WeldSTL320k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportLWO200k(benchmark::State& state) { RunLoader(state, ImportLWO, FileFor("grid.lwo", MakeLwo(317))); }
BENCHMARK(BM_ImportLWO200k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Import3DS200k(benchmark::State& state) { RunLoader(state, Import3DS, FileFor("grid.3ds", Make3ds(4, 158))); }
BENCHMARK(BM_Import3DS200k)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 6KS grid of 200 x 200 squares (160,000 triangles, and as many in the mirrored twin) with an
// edge record on every point and the point two rows on, which no edge joins: 80,000 records
// each looked for among the edges (8.7 MB).
void BM_SixKsRecordsOnNoEdge(benchmark::State& state) {
  RunRoad(state, FileFor("records.6ks", tvtest::SksGridWithRecordsOnNoEdge(200)));
}
BENCHMARK(BM_SixKsRecordsOnNoEdge)->Unit(benchmark::kMillisecond)->UseRealTime();

// A LightWave triangle with 100,000 surface names and a surface chunk for each, the last first.
void BM_LwoSurfaces100k(benchmark::State& state) { RunRoad(state, FileFor("surfaces.lwo", tvtest::LwoManySurfaces(100000))); }
BENCHMARK(BM_LwoSurfaces100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 3DS square with 60,000 materials and 60,000 material groups naming the last of them.
void BM_TdsMaterialGroups60k(benchmark::State& state) {
  RunRoad(state, FileFor("groups.3ds", tvtest::TdsManyMaterialGroups(60000, 60000)));
}
BENCHMARK(BM_TdsMaterialGroups60k)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ordinary models at the sizes of real ones, through the reading half of the import road
// (loader, clean-up, weld): every limit on hostile input must leave them as they are. Goal: within
// 2 s + 0.1 s per MB read + 15 us per face kept + 20 ns per texture pixel kept.
//  0  COLLADA building: 200 instances of a 1,000-triangle part with normals and texture
//     coordinates (about 100 KB; 200,000 faces);
//  1  the same written compactly: no normals, no texture coordinates;
//  2  a binary STL of 500,000 triangles;
//  3  an OBJ of 300,000 triangles in three parts, each textured by its own 4096 x 4096 PNG;
//  4  a Metasequoia grid of 200,000 quads;
//  5  a KMZ: a KML linking a COLLADA part of 5,000 triangles placed 8 times, textured by a
//     2048 x 2048 PNG, unpacked from the archive.
// The files are written once per run; TV_BENCH_IMPORT_DIR=<folder> keeps them there, to compare
// what another build imports from the same bytes. "faces" is what the model kept.
std::filesystem::path OrdinaryModel(int which) {
  const char* keep = std::getenv("TV_BENCH_IMPORT_DIR");
  const std::filesystem::path dir =
      keep ? std::filesystem::path(keep) : std::filesystem::temp_directory_path() / ("tv_bench_ordinary_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  static const char* const kNames[] = {"building.dae", "building-compact.dae", "grid500k.stl", "textured300k.obj", "grid200k.mqo",
                                       "textured.kmz"};
  const std::filesystem::path path = dir / kNames[which];
  if (std::filesystem::exists(path)) return path;
  switch (which) {
    case 0: WriteFile(path, tvtest::DaeInstancedPart({})); break;
    case 1: {
      tvtest::DaePart compact;
      compact.normals = false;
      compact.uvs = false;
      WriteFile(path, tvtest::DaeInstancedPart(compact));
      break;
    }
    case 2: WriteFile(path, tvtest::OrdinaryStl(500)); break;
    case 3: tvtest::WriteOrdinaryObj(dir, "textured300k", 3, 224, 4096); break;
    case 4: WriteFile(path, tvtest::OrdinaryMqo(447)); break;
    case 5: tvtest::WriteOrdinaryKmz(path, 50, 50, 8, 2048); break;
  }
  return path;
}

void BM_OrdinaryModelRead(benchmark::State& state) {
  const std::filesystem::path path = OrdinaryModel(static_cast<int>(state.range(0)));
  const std::wstring wpath = Utf8ToWide(path.string());
  std::size_t faces = 0;
  for (auto _ : state) {
    ModelReadResult read = ReadModelFile(wpath);
    if (!read.doc) {
      state.SkipWithError(("refused: " + WideToUtf8(read.message)).c_str());
      break;
    }
    faces = static_cast<std::size_t>(read.doc->model->CountFaces(false));
    state.PauseTiming();
    read.doc.reset();
    state.ResumeTiming();
  }
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_OrdinaryModelRead)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
