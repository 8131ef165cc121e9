// The text model loaders on large files made here:
//  - a Wavefront OBJ of 160,000 quads (goal: under 0.15 s through the import entry),
//  - DXF vertex merging of a soup of 100,000 3D faces (goal: under 1 s; a search of the whole
//    vertex list for every corner is quadratic),
//  - the COLLADA back-side test on 200,000 triangles (goal: under 0.5 s for the whole load),
//  - one Metasequoia line of almost 64 MiB (read in linear time),
//  - a Metasequoia grid of 160,000 quads and a text STL of 200,000 triangles, read as streams,
// and files that cost the text loaders work growing with the square of their size when an index
// or a bounded reader is missing (each goal: linear, within the whole import's 2 s + 0.1 s per MB):
//  - a DXF layer name of 16 MB kept by 20,000 faces,
//  - an MTL of 20,000 materials naming missing textures in a folder of 5,000 files,
//  - an OBJ naming 150 different libraries of 1,000 materials.
// Each run reads through the loader into a new document, with an import budget in progress as
// the import road has one; the clean-up of the import is not timed. TV_BENCH_IMPORT_DIR=<folder>
// keeps the generated files there, to time another importer on the same bytes.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/ImportBudget.h"
#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "importers/LoaderDAE.h"
#include "importers/LoaderDXF.h"
#include "importers/LoaderMQO.h"
#include "importers/LoaderOBJ.h"
#include "importers/LoaderSTL.h"
#include "importers/ModelLoader.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "tests/importers/HostileTextFixtures.h"

namespace {

std::filesystem::path Folder() {
  static TempFolder temp("bench_text_import");
  const char* keep = std::getenv("TV_BENCH_IMPORT_DIR");
  return keep ? std::filesystem::path(keep) : temp.path();
}

std::wstring Write(const std::string& name, const std::string& bytes) {
  const auto path = Folder() / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return Utf8ToWide(path.string());
}

std::unique_ptr<PMdoc> NewDoc() {
  auto doc = std::make_unique<PMdoc>();
  doc->model = new PMmodel(doc.get());
  return doc;
}

// One run of a loader entry on a new document, with a budget in progress as on the import road.
int ReadWithBudget(ModelLoaderEntry loader, const std::wstring& path) {
  auto doc = NewDoc();
  ImportBudget budget;
  ImportBudgetScope scope(budget);
  return loader(path, doc.get());
}

// A 400 x 400 grid of quads with texture coordinates.
std::string ObjGrid(int n) {
  std::ostringstream s;
  s << "g grid\n";
  for (int y = 0; y <= n; ++y) {
    for (int x = 0; x <= n; ++x) s << "v " << x * 0.01 << ' ' << y * 0.01 << " 0\n";
  }
  for (int y = 0; y <= n; ++y) {
    for (int x = 0; x <= n; ++x) s << "vt " << x / double(n) << ' ' << y / double(n) << "\n";
  }
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
      s << "f " << a << '/' << a << ' ' << b << '/' << b << ' ' << c << '/' << c << ' ' << d << '/' << d << "\n";
    }
  }
  return s.str();
}

void BM_ObjQuads160k(benchmark::State& state) {
  const std::wstring path = Write("grid.obj", ObjGrid(400));
  for (auto _ : state) benchmark::DoNotOptimize(ReadWithBudget(ImportOBJ, path));
  state.counters["faces/s"] = benchmark::Counter(160000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ObjQuads160k)->Unit(benchmark::kMillisecond);

// 100,000 triangles of a 2D grid written face by face, every shared corner repeated.
std::string DxfSoup(int faces) {
  std::ostringstream s;
  s << "  0\nSECTION\n  2\nENTITIES\n";
  const int n = 224;  // 2 x 224 x 224 > 100,000 triangles
  int written = 0;
  for (int y = 0; y < n && written < faces; ++y) {
    for (int x = 0; x < n && written < faces; ++x) {
      const double x0 = x * 0.1, y0 = y * 0.1, x1 = x0 + 0.1, y1 = y0 + 0.1;
      for (int t = 0; t < 2 && written < faces; ++t, ++written) {
        const double c[3][2] = {{x0, y0}, {t ? x1 : x1, t ? y1 : y0}, {t ? x0 : x1, y1}};
        s << "  0\n3DFACE\n  8\nsoup\n";
        for (int k = 0; k < 3; ++k) s << " 1" << k << "\n" << c[k][0] << "\n 2" << k << "\n" << c[k][1] << "\n 3" << k << "\n0\n";
      }
    }
  }
  s << "  0\nENDSEC\n  0\nEOF\n";
  return s.str();
}

void BM_DxfSoup100k(benchmark::State& state) {
  const std::wstring path = Write("soup.dxf", DxfSoup(100000));
  for (auto _ : state) benchmark::DoNotOptimize(ReadWithBudget(ImportDXF, path));
}
BENCHMARK(BM_DxfSoup100k)->Unit(benchmark::kMillisecond);

// 200,000 triangles of a grid in one element; every second one is followed by its back side.
std::string DaeTriangles(int triangles) {
  const int n = 317;  // (n+1)^2 vertices, 2 n^2 > 200,000 triangle slots
  std::ostringstream pos, p;
  for (int y = 0; y <= n; ++y) {
    for (int x = 0; x <= n; ++x) pos << x << ' ' << y << " 0 ";
  }
  int written = 0;
  for (int y = 0; y < n && written < triangles; ++y) {
    for (int x = 0; x < n && written < triangles; ++x) {
      const int a = y * (n + 1) + x, b = a + 1, c = a + n + 2;
      p << a << ' ' << b << ' ' << c << ' ';
      ++written;
      if (written < triangles) {
        p << c << ' ' << b << ' ' << a << ' ';  // its back side, dropped
        ++written;
      }
    }
  }
  return "<?xml version=\"1.0\"?><COLLADA><library_geometries><geometry id=\"g\"><mesh><source id=\"p\"><float_array count=\"1\">" +
         pos.str() + "</float_array></source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
         "<triangles count=\"" + std::to_string(written) + "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>" + p.str() +
         "</p></triangles></mesh></geometry></library_geometries><library_visual_scenes><visual_scene><node>"
         "<instance_geometry url=\"#g\"/></node></visual_scene></library_visual_scenes></COLLADA>";
}

void BM_DaeBackSides200k(benchmark::State& state) {
  const std::wstring path = Write("backsides.dae", DaeTriangles(200000));
  for (auto _ : state) benchmark::DoNotOptimize(ReadWithBudget(ImportDAE, path));
}
BENCHMARK(BM_DaeBackSides200k)->Unit(benchmark::kMillisecond);

void BM_MqoLine64MiB(benchmark::State& state) {
  std::string text = "Metasequoia Document\nFormat Text Ver 1.0\nScene {\n\tcomment \"";
  text.append((std::size_t{64} << 20) - 4096, 'x');
  text += "\"\n}\nObject \"o\" {\n vertex 3 {\n  0 0 0\n  1 0 0\n  0 1 0\n }\n face 1 {\n  3 V(0 1 2)\n }\n}\nEof\n";
  for (auto _ : state) {
    auto doc = NewDoc();
    ImportBudget budget;
    ImportBudgetScope scope(budget);
    benchmark::DoNotOptimize(ImportMQOBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), L"line.mqo", doc.get()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_MqoLine64MiB)->Unit(benchmark::kMillisecond);

// A 400 x 400 Metasequoia grid of quads with a material each and texture coordinates.
std::string MqoGrid(int n) {
  std::ostringstream s;
  s << "Metasequoia Document\nFormat Text Ver 1.0\nMaterial 2 {\n \"a\" col(1 0 0 1)\n \"b\" col(0 1 0 1)\n}\nObject \"grid\" {\n vertex "
    << (n + 1) * (n + 1) << " {\n";
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) s << "  " << x * 0.01 << ' ' << y * 0.01 << " 0\n";
  s << " }\n face " << n * n << " {\n";
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
      s << "  4 V(" << a << ' ' << b << ' ' << c << ' ' << d << ") M(" << (x + y) % 2 << ") UV(0 0 1 0 1 1 0 1)\n";
    }
  s << " }\n}\nEof\n";
  return s.str();
}

void BM_MqoQuads160k(benchmark::State& state) {
  const std::wstring path = Write("grid.mqo", MqoGrid(400));
  for (auto _ : state) benchmark::DoNotOptimize(ReadWithBudget(ImportMQO, path));
  state.counters["faces/s"] = benchmark::Counter(160000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MqoQuads160k)->Unit(benchmark::kMillisecond);

// 200,000 triangles of text STL.
std::string StlText(int facets) {
  std::ostringstream s;
  s << "solid strip\n";
  for (int i = 0; i < facets; ++i) {
    s << " facet normal 0 0 1\n  outer loop\n";
    for (int k = 0; k < 3; ++k) s << "   vertex " << i * 0.01 + k * 0.005 << ' ' << (k == 2 ? 0.01 : 0.0) << " 0\n";
    s << "  endloop\n endfacet\n";
  }
  return s.str() + "endsolid strip\n";
}

void BM_StlText200k(benchmark::State& state) {
  const std::wstring path = Write("strip.stl", StlText(200000));
  for (auto _ : state) benchmark::DoNotOptimize(ReadWithBudget(ImportSTLAscii, path));
  state.counters["faces/s"] = benchmark::Counter(200000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StlText200k)->Unit(benchmark::kMillisecond);

void BM_DxfLayerName16MBKeptBy20000Faces(benchmark::State& state) {
  const std::wstring path = Write("long.dxf", tvtest::DxfLongLayerName(std::size_t{16} << 20, 20000));
  for (auto _ : state) benchmark::DoNotOptimize(ReadWithBudget(ImportDXF, path));
  state.SetBytesProcessed(static_cast<std::int64_t>((std::size_t{16} << 20) * state.iterations()));
}
BENCHMARK(BM_DxfLayerName16MBKeptBy20000Faces)->Unit(benchmark::kMillisecond);

void BM_Mtl20000MissingTexturesInAFolderOf5000(benchmark::State& state) {
  const auto folder = Folder() / "missing";
  std::filesystem::create_directories(folder);
  const std::wstring path = Utf8ToWide(tvtest::WriteMissingTexturesInABigFolder(folder, 20000, 5000).string());
  for (auto _ : state) benchmark::DoNotOptimize(ReadWithBudget(ImportOBJ, path));
}
BENCHMARK(BM_Mtl20000MissingTexturesInAFolderOf5000)->Unit(benchmark::kMillisecond);

void BM_ObjNaming150Libraries(benchmark::State& state) {
  const auto folder = Folder() / "libraries";
  std::filesystem::create_directories(folder);
  const std::wstring path = Utf8ToWide(tvtest::WriteObjNamingLibraries(folder, 150, 1000).string());
  for (auto _ : state) benchmark::DoNotOptimize(ReadWithBudget(ImportOBJ, path));
}
BENCHMARK(BM_ObjNaming150Libraries)->Unit(benchmark::kMillisecond);

}  // namespace
