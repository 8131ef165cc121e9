// Opening a document through the document's open road, from the file to a document ready to be
// shown: the read, the steps after loading by generation, the install transaction and the hint
// the views get. A sub-version 6 document of 20,000 textured triangles whose pattern of 400
// parts covers 40 pages (5 x 8 A4). Goal: open to ready within 300 ms.
//
// The views are not part of this program (they need a display); their first paint is measured
// by the window tests. This measures everything before it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

#include "app/CModelviewerDoc.h"
#include "core/PMdoc.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

constexpr int kColumns = 50;   // cells across
constexpr int kRows = 200;     // cells down: 2 x 50 x 200 = 20,000 triangles
constexpr int kBlock = 5;      // a part is a 5 x 5 block of cells

class BenchDocument {
 public:
  BenchDocument() {
    path_ = std::filesystem::temp_directory_path() / ("open_document_bench_" + std::to_string(::getpid()) + ".tvd");
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    // Cells 1 wide and 0.59 high at 18 mm per unit: 900 x 2124 mm, 5 x 8 pages of A4.
    std::vector<Point3> v;
    std::vector<std::vector<int>> f;
    for (int j = 0; j <= kRows; ++j)
      for (int i = 0; i <= kColumns; ++i) v.emplace_back(i, j * 0.59, 0.0);
    auto at = [](int i, int j) { return j * (kColumns + 1) + i; };
    std::vector<int> partOfFace;
    for (int j = 0; j < kRows; ++j)
      for (int i = 0; i < kColumns; ++i) {
        f.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
        f.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        const int part = (j / kBlock) * (kColumns / kBlock) + i / kBlock;
        partOfFace.insert(partOfFace.end(), {part, part});
      }
    PMobject* grid = tvtest::AddMeshObject(*doc->model, v, f, L"grid");
    const int m = tvtest::AddTexturedMaterial(*doc->model, L"texture", 256);
    for (PMface* face : grid->faces) face->material = m;
    tvtest::FinishModel(*doc->model);
    // Parts keep their places in the plane (the grid lies at y from 0 up, the sheet downwards).
    tvtest::LayOutObject(*doc, grid, partOfFace, tvtest::PlanarLayout(18.0, 0.0, kRows * 0.59 * 18.0));
    doc->patternScale = doc->sheet->scale = 18.0;
    doc->UpdatePageCount(true);
    pages_ = doc->pageColumns * doc->pageRows;
    if (SaveWorkInfoV4(Utf8ToWide(path_.string()), doc.get()) != 0) std::abort();
  }
  ~BenchDocument() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  std::wstring path() const { return Utf8ToWide(path_.string()); }
  int pages() const { return pages_; }

 private:
  std::filesystem::path path_;
  int pages_ = 0;
};

// Messages (there are none for this document) are answered without a window.
class Silent : public UiServices {
 public:
  int MessageBox(const std::wstring&, unsigned type) override { return DefaultButtonFor(type); }
  int MessageBoxWithCheckBox(const std::wstring&, bool, bool& checked) override {
    checked = false;
    return IDOK;
  }
  std::unique_ptr<IProgressWindow> CreateProgress(const std::wstring&, bool) override { return nullptr; }
  std::wstring ChooseFile(const FileChooserRequest&) override { return {}; }
  void Refresh(UiRefresh) override {}
};

void BM_OpenDocumentToReady(benchmark::State& state) {
  static BenchDocument file;
  Silent silent;
  UiServices* previous = InstallUiServices(&silent);
  g_pmdoc = new PMdoc;
  {
    CModelviewerDoc hub;
    int newDocumentHints = 0;
    hub.AddHintListener([&](int hint) { newDocumentHints += hint == 1000; });
    for (auto _ : state) {
      hub.OpenFile(file.path());
      benchmark::DoNotOptimize(g_pmdoc);
    }
    state.counters["faces"] = g_pmdoc->model->CountFaces(false);
    state.counters["parts"] = static_cast<double>(g_pmdoc->sheet->parts.size());
    state.counters["pages"] = file.pages();
    state.counters["opened"] = newDocumentHints;
  }
  InstallUiServices(previous);
}
BENCHMARK(BM_OpenDocumentToReady)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
