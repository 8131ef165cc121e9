// The 3D view: one whole frame (render, glFinish, read-back into the Cairo surface, blit of the
// surface as a paint does) of a textured 20,000-face model with a pattern at 1280 x 1024 on
// llvmpipe, goal at most 50 ms, reported beside a bare clear and read-back of the same size;
// and the hover pick of a corner among 100,000 corners, goal at most 5 ms per mouse move.

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <vector>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/ExplodedView.h"
#include "platform/EglContext.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "views/DisplayState.h"
#include "views/GlViewFrame.h"
#include "views/ModelViewCore.h"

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

  explicit FrameBench(bool withModel) {
    SelectSoftwareRenderer();
    if (withModel) doc = GridDocument(100);  // 20,000 faces
    core.SetDocument(doc.get());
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
    if (doc) {
      doc->patternScale = 10;  // the size box and its labels are drawn too
      core.ResetView();
    }
    frame->OnSize(kW, kH);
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

}  // namespace
