// The 3D view: one whole frame (render, glFinish, read-back into the Cairo surface, blit of the
// surface as a paint does) of a textured 20,000-face model with a pattern at 1280 x 1024 on
// llvmpipe, goal at most 50 ms, reported beside a bare clear and read-back of the same size;
// and the hover pick of a corner among 100,000 corners, goal at most 5 ms per mouse move.
//
// Documents named on the command line (any .tvd, after the benchmark's own flags) are drawn in
// a pane of the size the split main window gives the 3D view: BM_DocumentFrame/<name>/camera is
// a frame after a turn of the camera (a rotation step: nothing of the document changed),
// .../notice a frame after the document told the view it changed (what an animation step or a
// command costs the 3D view), .../select a frame after a click selected another part. Counters:
// first_frame_ms, the view's first frame of the document (its arrays and textures made: what it
// adds to the opening); draws, triangles and lines, what a frame sends the renderer.

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/PostLoad.h"
#include "core/Selection.h"
#include "core/pattern/ExplodedView.h"
#include "core/pattern/MirrorPairing.h"
#include "core/pattern/TKsheet.h"
#include "docformat/OpenTvdFile.h"
#include "platform/codepage.h"
#include "platform/EglContext.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "views/DisplayState.h"
#include "views/GlViewFrame.h"
#include "views/ModelViewCore.h"
#include "views/UpdateHints.h"

namespace {

constexpr int kW = 1280, kH = 1024;

// A grid of n x n cells (2 n^2 triangles), textured, laid out as parts of 10 x 10 cells.
std::unique_ptr<PMdoc> GridDocument(int n) {
  auto doc = tvtest::MakeDocument();
  PMmodel& model = *doc->model;
  const int m = tvtest::AddTexturedMaterial(model, L"texture", 512);
  PMobject* grid = tvtest::AddTriangleGrid(model, n, 1.0);
  std::vector<int> partOfFace;
  const int blocks = (n + 9) / 10;
  for (PMface* f : grid->faces) {
    f->material = m;
    for (PMhalfedge* h : f->corners) {
      h->u = h->vertex->x / n;
      h->v = h->vertex->y / n;
    }
    partOfFace.push_back(int(f->centroid.y) / 10 * blocks + int(f->centroid.x) / 10);
  }
  tvtest::FinishModel(model);
  tvtest::LayOutObject(*doc, grid, partOfFace);
  UpdateExplodedView(&model, 3);
  return doc;
}

void Blit(cairo_surface_t* source, cairo_surface_t* window) {
  cairo_t* cr = cairo_create(window);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(window);
}

struct FrameBench {
  std::unique_ptr<PMdoc> doc;
  ModelViewCore core;
  std::unique_ptr<GlViewFrame> frame;
  cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);

  // `given` (not owned) in place of the grid.
  explicit FrameBench(bool withModel, PMdoc* given = nullptr, int w = kW, int h = kH) {
    SelectSoftwareRenderer();
    if (withModel && !given) doc = GridDocument(100);  // 20,000 faces
    PMdoc* shown = given ? given : doc.get();
    core.SetDocument(shown);
    GlViewFrame::Hooks hooks;
    if (withModel) {
      hooks.initGL = [this] { core.InitGL(); };
      hooks.render = [this] { core.Render(); };
      hooks.overlays = [this](cairo_t* cr) { core.DrawSizeLabels(cr); };
      hooks.updateProjection = [this] {
        core.SetClientSize(frame->clientWidth(), frame->clientHeight());
        core.UpdateProjection();
      };
    } else {
      hooks.render = [] {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      };
    }
    frame = std::make_unique<GlViewFrame>(hooks);
    ModelViewCore::Host host;
    host.makeCurrent = [this] { return frame->MakeCurrent(); };
    host.releaseContext = [] { EglContext::ReleaseCurrent(); };
    core.SetHost(host);
    if (doc) doc->patternScale = 10;  // the size box and its labels are drawn too
    if (shown) core.ResetView();
    frame->OnSize(w, h);
  }
  ~FrameBench() {
    frame.reset();
    cairo_surface_destroy(window);
  }
};

void BM_ModelViewFrame(benchmark::State& state) {
  g_faceDisplayMode = 0;
  g_showEdges = true;
  bShowAssembledSizeOnScreen = true;
  FrameBench b(true);
  b.frame->Draw();  // first frame: the texture is made
  for (auto _ : state) {
    b.frame->Draw();
    Blit(b.frame->surface(), b.window);
  }
  state.counters["faces"] = 20000;
}
BENCHMARK(BM_ModelViewFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClearAndReadBack(benchmark::State& state) {
  FrameBench b(false);
  for (auto _ : state) {
    b.frame->Draw();
    Blit(b.frame->surface(), b.window);
  }
}
BENCHMARK(BM_ClearAndReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HoverPickCorner(benchmark::State& state) {
  auto doc = GridDocument(130);  // 33,800 triangles: 101,400 corners
  ModelViewCore core;
  core.SetDocument(doc.get());
  core.SetClientSize(kW, kH);
  core.ResetView();
  core.UpdateProjection();
  int i = 0, hits = 0;
  for (auto _ : state) {
    const int x = 200 + (i * 37) % 880, y = 150 + (i * 53) % 700;
    ++i;
    if (core.PickCorner(x, y)) ++hits;
  }
  state.counters["corners"] = 101400;
  state.counters["hit_ratio"] = double(hits) / (i ? i : 1);
}
BENCHMARK(BM_HoverPickCorner)->Unit(benchmark::kMillisecond);

// A document read from a file as the open road reads a binary one; null when it cannot be.
std::unique_ptr<PMdoc> ReadDocument(const std::string& path) {
  auto doc = std::make_unique<PMdoc>();
  doc->model = new PMmodel(doc.get());
  int kind = 0;
  if (OpenTvdFile(Utf8ToWide(path), doc.get(), false, kind) != 0 || !doc->model) return nullptr;
  MakeNamesUnique(*doc);
  PairMirrorEdges(doc->model);
  if (doc->sheet) UpdateExplodedView(doc->model);
  return doc;
}

// The 3D pane of the main window at 1280 x 1024, split in the middle.
constexpr int kPaneW = 637, kPaneH = 931;

enum class DocumentStep { Camera, Notice, Select };

void DocumentFrame(benchmark::State& state, const std::string& path, DocumentStep step) {
  g_faceDisplayMode = 0;
  g_showEdges = true;
  // Read once for all its benchmarks (the largest take a while).
  static std::map<std::string, std::unique_ptr<PMdoc>> read;
  auto it = read.find(path);
  if (it == read.end()) it = read.emplace(path, ReadDocument(path)).first;
  PMdoc* d = it->second.get();
  if (!d) {
    state.SkipWithError("the document could not be read");
    return;
  }
  ClearSelection(d->selection, false);
  FrameBench b(true, d, kPaneW, kPaneH);
  b.core.OnUpdate(kHintNewDocument);
  // The first frame makes the textures and the arrays: what the view adds to the opening of a
  // document.
  const auto firstStart = std::chrono::steady_clock::now();
  b.frame->Draw();
  const double firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - firstStart).count();
  b.frame->Draw();
  int i = 0;
  for (auto _ : state) {
    ++i;
    switch (step) {
      case DocumentStep::Camera:
        b.core.camera.angleY += (i % 2 ? 14 : -14);
        b.core.UpdateProjection();
        break;
      case DocumentStep::Notice:
        b.core.OnUpdate(kHintRedraw);
        break;
      case DocumentStep::Select:
        if (d->sheet && !d->sheet->parts.empty())
          SelectOnly(d->selection, d->sheet->parts[(i * 7919) % d->sheet->parts.size()], false);
        {
          // As a click that selects tells the views.
          ViewStateNotice selectionOnly;
          b.core.OnUpdate(kHintRedraw);
        }
        break;
    }
    b.frame->Draw();
    Blit(b.frame->surface(), b.window);
  }
  double faces = 0;
  for (const PMobject* o : d->model->objects) faces += static_cast<double>(o->faces.size());
  state.counters["faces"] = faces;
  state.counters["first_frame_ms"] = firstMs;
  // What a frame sends the renderer.
  state.counters["draws"] = b.core.frameCounts().draws;
  state.counters["triangles"] = static_cast<double>(b.core.frameCounts().triangles);
  state.counters["lines"] = static_cast<double>(b.core.frameCounts().lines);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int a = 1; a < argc; ++a) {
    const std::string path = argv[a];
    const std::string name = std::filesystem::path(path).stem().string();
    const std::pair<const char*, DocumentStep> steps[] = {
        {"camera", DocumentStep::Camera}, {"notice", DocumentStep::Notice}, {"select", DocumentStep::Select}};
    for (const auto& [stepName, step] : steps)
      benchmark::RegisterBenchmark(("BM_DocumentFrame/" + name + "/" + stepName).c_str(),
                                   [path, step = step](benchmark::State& s) { DocumentFrame(s, path, step); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
