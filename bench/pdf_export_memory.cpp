// Peak memory of the PDF export of a document whose pattern spans 1,000 A4 pages (a grid of
// 40 x 25 pages, one textured part on each) at the default resolution. Goal: the export
// process peaks under 1 GB.
//
// The export runs in a child process, so the figure is that process's own peak resident size
// (ru_maxrss of the child), whatever ran before in the benchmark program.
//
// TV_BENCH_PDF_TVD_OUT=path also writes the document there as a ".tvd" file, for measuring
// "tvdtool pdf" on it (e.g. with /usr/bin/time -v).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "output/ExporterPDF.h"
#include "output/PageList.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

constexpr int kColumns = 40, kRows = 25;  // 1,000 pages
constexpr int kCells = 2;                 // 2 x 2 cells of two triangles per part
constexpr double kCellMM = 40.0;

std::unique_ptr<PMdoc> ThousandPageDocument() {
  SetSettingsToDefaults();
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::AddTexturedPageGrid(*doc, kColumns, kRows, kCells, kCellMM, 30, 50);
  doc->sheet->UpdateBounds(true);
  ClassifyPatternEdges(doc->sheet, doc.get());
  doc->UpdatePageCount(true);
  return doc;
}

void BM_PdfExport1000PagesPeakMemory(benchmark::State& state) {
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    const pid_t child = fork();
    if (child < 0) {
      state.SkipWithError("no child process");
      return;
    }
    if (child == 0) {
      close(fds[0]);
      std::unique_ptr<PMdoc> doc = ThousandPageDocument();
      tvtest::InstalledDocument installed(doc.get());
      if (const char* keep = std::getenv("TV_BENCH_PDF_TVD_OUT")) SaveWorkInfoV4(Utf8ToWide(keep), doc.get());
      TempFolder folder("tv_bench_pdf_memory");
      const auto start = std::chrono::steady_clock::now();
      ExporterPDF exporter(Utf8ToWide((folder.path() / "pattern.pdf").string()), doc.get());
      const int result = exporter.Write();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double report[2] = {seconds, double(g_printPageCount)};
      if (write(fds[1], report, sizeof report) != sizeof report) _exit(3);
      _exit(result == 0 ? 0 : 1);
    }
    close(fds[1]);
    double report[2] = {0, 0};
    const bool got = read(fds[0], report, sizeof report) == sizeof report;
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the export failed");
      return;
    }
    state.SetIterationTime(report[0]);
    state.counters["pages"] = report[1];
    state.counters["peakMB"] = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
  }
}
BENCHMARK(BM_PdfExport1000PagesPeakMemory)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

}  // namespace
