// Models as modellers' exporters write them, and the hostile files that mimic them, at the sizes
// of real work, each read through the whole reading road (loader, clean-up, weld). Goal: every
// ordinary model read within 2 s + 0.1 s per MB + 15 us per face kept + 20 ns per texture pixel
// (and 300 MB + 20 MB per MB + 3 KB per face + 3 B per texture pixel); every hostile one read
// within the same or refused within 1 s saying why.
//  - COLLADA: one geometry, one position source and one primitive element per material on it: a
//    torus of 50,000 triangles in 40 materials, 100,000 in 30, 497,728 in 8 (triangles and
//    polylists), and a part of 20,000 triangles in 8 materials placed by 40 nodes;
//  - more objects than a fixed bound of 10,000 allowed: an OBJ of 6,000 parts written as
//    "g default" with the vertices then "g Part<k>" with the faces, an OBJ of 20,000 groups,
//    COLLADA of 20,000 component instances, Metasequoia of 12,000 objects;
//  - more vertices than a fixed bound of 3,000,000 allowed: an OBJ polygon soup of 600,000
//    polygons of 4 to 8 corners, each with its own vertices (about 330 MB);
//  - a 6KS grid of 627,200 triangles in mirror mode 0 (the mirrored copies dropped);
//  - a KML of 100,000 placemarks (70 MB) of which the first is read;
//  - an OBJ naming its library again before each of 1,000 groups;
//  - hostile: a geometry id of 30,000 characters instanced by 9,000 nodes, one of 2,600 instanced
//    100,000 times by five levels of library nodes (beside a short id); a KML link of 20 MB
//    that cannot be followed; 990,000 OBJ faces "f 1 1 1"; a COLLADA vcount of 990,000 faces over
//    the indices of one triangle; LWOB fans of 65,535 corners on one point; 3DS faces "0 0 0".
// Each file is written once per run; TV_BENCH_IMPORT_DIR=<folder> keeps them there, to time the
// whole `tvdtool import` on them and compare builds. "read" says whether the model was read,
// "faces", "objects", "materials" and "textures" what it kept, "peak_MB" the largest resident
// size of the process so far (run one benchmark alone for its own figure).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "BenchFiles.h"
#include "core/PMdoc.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMmodel.h"
#include "importers/ReadModelFile.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/UiRecorder.h"
#include "tests/importers/ExporterLayouts.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
  static const fs::path folder = [] {
    static TempFolder temp("bench_import_layouts");
    const char* keep = std::getenv("TV_BENCH_IMPORT_DIR");
    const fs::path f = keep ? fs::path(keep) : temp.path();
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

void Save(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The model file `name`, written by `make` (into the folder, beside whatever else it needs) when
// it is not there yet.
fs::path LayoutFile(const std::string& name, const std::function<void(const fs::path&)>& make) {
  const fs::path path = Folder() / name;
  if (!fs::exists(path)) make(path);
  return path;
}

void ReadWhole(benchmark::State& state, const fs::path& path);

// The model file `name` of the bytes `make` gives, read whole.
void ReadMade(benchmark::State& state, const std::string& name, const std::function<std::string()>& make) {
  ReadWhole(state, LayoutFile(name, [&](const fs::path& p) { Save(p, make()); }));
}

void ReadWhole(benchmark::State& state, const fs::path& path) {
  ScopedUiRecorder ui;
  double faces = 0, objects = 0, materials = 0, textures = 0;
  bool read = false;
  for (auto _ : state) {
    ModelReadResult r = ReadModelFile(Utf8ToWide(path.string()));
    read = r.doc != nullptr;
    faces = objects = materials = textures = 0;
    if (r.doc) {
      const PMmodel& m = *r.doc->model;
      faces = m.CountFaces(false);
      objects = static_cast<double>(m.objects.size());
      materials = static_cast<double>(m.materials.size());
      for (const PMmaterial* mat : m.materials) textures += mat->HasSourceImage() ? 1 : 0;
    }
    state.PauseTiming();
    r.doc.reset();
    state.ResumeTiming();
  }
  state.counters["read"] = read;
  state.counters["faces"] = faces;
  state.counters["objects"] = objects;
  state.counters["materials"] = materials;
  state.counters["textures"] = textures;
  state.counters["peak_MB"] = PeakMegabytes();
}

// rings, sides, materials, instances, polylist
void BM_DaeMaterialsOnOneSource(benchmark::State& state) {
  const int rings = static_cast<int>(state.range(0)), sides = static_cast<int>(state.range(1));
  const int materials = static_cast<int>(state.range(2)), instances = static_cast<int>(state.range(3));
  const bool polylist = state.range(4) != 0;
  const std::string name = "torus_" + std::to_string(2 * rings * sides) + "_" + std::to_string(materials) + "_" +
                           std::to_string(instances) + (polylist ? "_polylist" : "") + ".dae";
  ReadMade(state, name, [&] { return tvtest::DaeTorusOfMaterials(rings, sides, materials, instances, polylist); });
}
BENCHMARK(BM_DaeMaterialsOnOneSource)
    ->Args({250, 100, 40, 1, 0})
    ->Args({500, 100, 30, 1, 0})
    ->Args({707, 352, 8, 1, 0})
    ->Args({707, 352, 8, 1, 1})
    ->Args({100, 100, 8, 40, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// parts, quads a side, "g default" first
void BM_ObjParts(benchmark::State& state) {
  const int parts = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  const bool defaultFirst = state.range(2) != 0;
  const std::string name = "parts_" + std::to_string(parts) + "_" + std::to_string(n) + (defaultFirst ? "_default" : "") + ".obj";
  ReadWhole(state, LayoutFile(name, [&](const fs::path& p) {
              Save(p, tvtest::ObjParts(parts, n, defaultFirst, 20));
              Save(p.parent_path() / "parts.mtl", tvtest::ObjPartsLibrary(20));
            }));
}
BENCHMARK(BM_ObjParts)->Args({6000, 3, 1})->Args({20000, 2, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_DaeComponentInstances(benchmark::State& state) {
  const int components = static_cast<int>(state.range(0)), instances = static_cast<int>(state.range(1));
  ReadMade(state, "components_" + std::to_string(components) + "_" + std::to_string(instances) + ".dae",
           [&] { return tvtest::DaeComponents(components, instances); });
}
BENCHMARK(BM_DaeComponentInstances)->Args({200, 20000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_MqoObjects(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  ReadMade(state, "boxes_" + std::to_string(objects) + ".mqo", [&] { return tvtest::MqoBoxes(objects); });
}
BENCHMARK(BM_MqoObjects)->Arg(12000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ObjPolygonSoup(benchmark::State& state) {
  const int polygons = static_cast<int>(state.range(0));
  ReadMade(state, "soup_" + std::to_string(polygons) + ".obj", [&] { return tvtest::ObjPolygonSoup(polygons); });
}
BENCHMARK(BM_ObjPolygonSoup)->Arg(600000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// squares a side, mirror mode
void BM_SksGridMirrored(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto mode = static_cast<std::int32_t>(state.range(1));
  ReadMade(state, "grid_" + std::to_string(2 * n * n) + "_mirror" + std::to_string(mode) + ".6ks",
           [&] { return tvtest::SksGridInMirrorMode(n, mode); });
}
BENCHMARK(BM_SksGridMirrored)->Args({560, 0})->Args({560, 2})->Args({350, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_KmlPlacemarks(benchmark::State& state) {
  const int placemarks = static_cast<int>(state.range(0));
  ReadWhole(state, LayoutFile("placemarks_" + std::to_string(placemarks) + ".kml", [&](const fs::path& p) {
              Save(p.parent_path() / "placemarks.dae", tvtest::DaeTorusOfMaterials(40, 20, 2, 1, false));
              Save(p, tvtest::KmlPlacemarks(placemarks, "placemarks.dae"));
            }));
}
BENCHMARK(BM_KmlPlacemarks)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ObjLibraryNamedBeforeEveryGroup(benchmark::State& state) {
  const int groups = static_cast<int>(state.range(0));
  ReadWhole(state, LayoutFile("joined_" + std::to_string(groups) + ".obj", [&](const fs::path& p) {
              Save(p.parent_path() / "joined.mtl", tvtest::ObjJoinedLibrary(groups));
              Save(p, tvtest::ObjLibraryNamedBeforeEveryGroup(groups, 1));
            }));
}
BENCHMARK(BM_ObjLibraryNamedBeforeEveryGroup)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---- hostile ---------------------------------------------------------------------------------

// characters of the id, instances
void BM_HostileDaeLongIdInstanced(benchmark::State& state) {
  const int chars = static_cast<int>(state.range(0)), instances = static_cast<int>(state.range(1));
  ReadMade(state, "longid_" + std::to_string(chars) + "_" + std::to_string(instances) + ".dae",
           [&] { return tvtest::DaeLongIdInstanced(chars, instances); });
}
BENCHMARK(BM_HostileDaeLongIdInstanced)->Args({30000, 9000})->Args({100000, 9000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// characters of the id, faces of the geometry, levels of ten placements each
void BM_HostileDaeLongIdNested(benchmark::State& state) {
  const int chars = static_cast<int>(state.range(0)), faces = static_cast<int>(state.range(1)), levels = static_cast<int>(state.range(2));
  ReadMade(state, "longid_nested_" + std::to_string(chars) + "_" + std::to_string(faces) + "_" + std::to_string(levels) + ".dae",
           [&] { return tvtest::DaeLongIdNested(chars, faces, levels); });
}
// 100,000 instances of ten faces: an id of 2,600 characters, and a short one beside it.
BENCHMARK(BM_HostileDaeLongIdNested)->Args({2600, 10, 5})->Args({8, 10, 5})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HostileKmlLongLink(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0));
  ReadMade(state, "longlink_" + std::to_string(bytes) + ".kml",
           [&] { return tvtest::KmlPlacemarks(1, "missing/" + std::string(bytes, 'a') + ".dae"); });
}
BENCHMARK(BM_HostileKmlLongLink)->Arg(20 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HostileObjFacesOnOneVertex(benchmark::State& state) {
  const int faces = static_cast<int>(state.range(0));
  ReadMade(state, "onevertex_" + std::to_string(faces) + ".obj", [&] { return tvtest::ObjFacesOnOneVertex(faces); });
}
BENCHMARK(BM_HostileObjFacesOnOneVertex)->Arg(990000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HostileDaeVcountPastItsIndices(benchmark::State& state) {
  const int faces = static_cast<int>(state.range(0));
  ReadMade(state, "vcount_" + std::to_string(faces) + ".dae", [&] { return tvtest::DaeVcountPastItsIndices(faces); });
}
BENCHMARK(BM_HostileDaeVcountPastItsIndices)->Arg(990000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// polygons, corners
void BM_HostileLwobFansOnOnePoint(benchmark::State& state) {
  const int polygons = static_cast<int>(state.range(0)), corners = static_cast<int>(state.range(1));
  ReadMade(state, "fans_" + std::to_string(polygons) + "_" + std::to_string(corners) + ".lwo",
           [&] { return tvtest::LwobFansOnOnePoint(polygons, corners); });
}
BENCHMARK(BM_HostileLwobFansOnOnePoint)->Args({20, 65535})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// meshes, faces each
void BM_HostileTdsFacesOnOnePoint(benchmark::State& state) {
  const int meshes = static_cast<int>(state.range(0)), faces = static_cast<int>(state.range(1));
  ReadMade(state, "onepoint_" + std::to_string(meshes) + "_" + std::to_string(faces) + ".3ds",
           [&] { return tvtest::TdsFacesOnOnePoint(meshes, faces); });
}
BENCHMARK(BM_HostileTdsFacesOnOnePoint)->Args({20, 65534})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
