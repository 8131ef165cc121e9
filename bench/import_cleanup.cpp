// The clean-up the import road runs after its loader, on large models made here: a wavy grid of
// 1,000,000 triangles as OBJ (one side of the mirror plane, nothing to weld), a sphere of about
// 1,000,000 triangles as OBJ about the origin (mirror pairs everywhere), the same grid as a
// binary STL (every corner its own vertex: 1,500,000 welds), and a ring of 4,000 corners placed
// 125 times by a COLLADA scene (the largest such copy a file of its size may make). Each is read
// by its loader once per run (not timed); then the whole clean-up of its kind is timed, and each
// of its steps alone: the clean-up proper (corners, faces, corner lists, edges), the weld with the
// mirror pairing that ends it, and the mirror pairing by itself. "peak_MB" is the process's
// highest resident memory during the timed work above what it held before (Linux's peak is reset
// before each run), the working memory of the step over the model.
//
// Goals (the import of these models whole, loader included, as a fresh process): within 2 s plus
// 0.1 s per MB of file. Compare a build of the previous clean-up by running both binaries in turn.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "core/PMdoc.h"
#include "core/PostLoad.h"
#include "core/mesh/EdgeWelding.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/MirrorPairing.h"
#include "importers/LoaderDAE.h"
#include "importers/LoaderOBJ.h"
#include "importers/LoaderSTL.h"
#include "importers/ReadModelFile.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "tests/importers/HostileFixtures.h"

namespace {

const std::filesystem::path& Folder() {
  static TempFolder temp("bench_import_cleanup");
  return temp.path();
}

double Height(int i, int j) { return 0.05 * std::sin(i * 0.05) * std::cos(j * 0.07); }

// 1000 x 500 cells of two triangles each, shared vertices.
std::string GridObj() {
  const int nx = 1000, ny = 500;
  std::ostringstream s;
  s.precision(6);
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) s << "v " << i * 0.01 << ' ' << j * 0.01 << ' ' << Height(i, j) << '\n';
  const int w = nx + 1;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int a = j * w + i + 1, b = a + 1, c = a + w + 1, d = a + w;
      s << "f " << a << ' ' << b << ' ' << c << "\nf " << a << ' ' << c << ' ' << d << '\n';
    }
  return s.str();
}

// The same cells as separate triangles in a binary STL.
std::string GridStl() {
  const int nx = 1000, ny = 500;
  std::string out(80, ' ');
  auto u32 = [&out](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  auto f32 = [&out](double v) {
    const float f = static_cast<float>(v);
    out.append(reinterpret_cast<const char*>(&f), 4);
  };
  u32(2u * nx * ny);
  out.reserve(out.size() + 50u * 2 * nx * ny);
  auto triangle = [&](int i0, int j0, int i1, int j1, int i2, int j2) {
    for (int k = 0; k < 3; ++k) f32(k == 2 ? 1 : 0);
    for (const auto& [i, j] : {std::pair{i0, j0}, {i1, j1}, {i2, j2}}) {
      f32(i * 0.01);
      f32(j * 0.01);
      f32(Height(i, j));
    }
    out.append(2, '\0');
  };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      triangle(i, j, i + 1, j, i + 1, j + 1);
      triangle(i, j, i + 1, j + 1, i, j + 1);
    }
  return out;
}

// 1000 segments by 500 rings about the origin.
std::string SphereObj() {
  const int nu = 1000, nv = 500;
  std::ostringstream s;
  s.precision(9);
  s << "v 0 1 0\n";
  for (int j = 1; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      const double t = M_PI * j / nv, p = 2 * M_PI * i / nu;
      s << "v " << std::sin(t) * std::cos(p) << ' ' << std::cos(t) << ' ' << std::sin(t) * std::sin(p) << '\n';
    }
  s << "v 0 -1 0\n";
  auto at = [&](int j, int i) { return 2 + (j - 1) * nu + (i % nu); };
  for (int i = 0; i < nu; ++i) s << "f 1 " << at(1, i + 1) << ' ' << at(1, i) << '\n';
  for (int j = 1; j < nv - 1; ++j)
    for (int i = 0; i < nu; ++i)
      s << "f " << at(j, i) << ' ' << at(j, i + 1) << ' ' << at(j + 1, i + 1) << "\nf " << at(j, i) << ' ' << at(j + 1, i + 1)
        << ' ' << at(j + 1, i) << '\n';
  const int south = 2 + (nv - 1) * nu;
  for (int i = 0; i < nu; ++i) s << "f " << south << ' ' << at(nv - 1, i) << ' ' << at(nv - 1, i + 1) << '\n';
  return s.str();
}

std::string RingCopies() { return tvtest::DaeWith(tvtest::DaeCircle(4000), tvtest::DaeRing(4000, 4000), tvtest::DaeInstances(125)); }

struct Model {
  const char* file;
  std::function<std::string()> make;
  ModelLoaderEntry loader;
  int kind;
};

const Model kModels[] = {
    {"grid.obj", GridObj, ImportOBJ, kImportKindOther},
    {"sphere.obj", SphereObj, ImportOBJ, kImportKindOther},
    {"grid.stl", GridStl, ImportSTL, kImportKindOther},
    {"rings.dae", RingCopies, ImportDAE, kImportKindKML},
};

std::wstring PathOf(const Model& m) {
  const std::filesystem::path p = Folder() / m.file;
  if (!std::filesystem::exists(p)) std::ofstream(p, std::ios::binary) << m.make();
  return Utf8ToWide(p.string());
}

std::unique_ptr<PMdoc> Load(const Model& m, const std::wstring& path) {
  auto doc = std::make_unique<PMdoc>();
  doc->model = new PMmodel(doc.get());
  doc->importedModelPath = path;
  if (m.loader(path, doc.get()) != kImportOk) return nullptr;
  return doc;
}

// The process's resident memory, and its highest since the last reset, in MB.
long StatusMB(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::size_t n = std::char_traits<char>::length(field);
  while (std::getline(f, line))
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n) / 1024;
  return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

enum Step { kWholeCleanUp, kCleanUpModel, kWeld, kMirror };

// The steps before `step` run untimed on the freshly read model.
void Prepare(PMdoc& doc, int kind, Step step) {
  if (step == kWholeCleanUp) return;
  BringImportedNumbersIntoRange(doc);
  if (step == kCleanUpModel) return;
  CleanUpModel(doc, false);
  MakeNamesUnique(doc);
  if (step == kWeld) return;
  JoinIsolatedEdges(doc.model, false);
  (void)kind;
}

void Run(benchmark::State& state, const Model& m, Step step) {
  const std::wstring path = PathOf(m);
  long peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<PMdoc> doc = Load(m, path);
    if (!doc) {
      state.SkipWithError("the loader failed");
      break;
    }
    Prepare(*doc, m.kind, step);
    const long before = StatusMB("VmRSS:");
    ResetPeak();
    state.ResumeTiming();
    switch (step) {
      case kWholeCleanUp: benchmark::DoNotOptimize(CleanUpImportedModel(*doc, m.kind)); break;
      case kCleanUpModel: CleanUpModel(*doc, false); break;
      case kWeld: benchmark::DoNotOptimize(JoinIsolatedEdges(doc->model, false)); break;
      case kMirror: PairMirrorEdges(doc->model); break;
    }
    state.PauseTiming();
    peak = std::max(peak, StatusMB("VmHWM:") - before);
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = static_cast<double>(peak);
}

void BM_ImportCleanUp(benchmark::State& state) {
  Run(state, kModels[state.range(0)], static_cast<Step>(state.range(1)));
  static const char* const kSteps[] = {"whole clean-up", "clean-up proper", "weld and mirror pairs", "mirror pairs"};
  state.SetLabel(std::string(kModels[state.range(0)].file) + " " + kSteps[state.range(1)]);
}
BENCHMARK(BM_ImportCleanUp)
    ->ArgsProduct({{0, 1, 2, 3}, {kWholeCleanUp, kCleanUpModel, kWeld, kMirror}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
