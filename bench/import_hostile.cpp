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
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "importers/ArchiveUnpack.h"
#include "importers/LoaderMQO.h"
#include "importers/ReadModelFile.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/UiRecorder.h"
#include "tests/importers/ArchiveTestSupport.h"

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

}  // namespace
