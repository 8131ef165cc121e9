// One tick of the fold animation (the tick, the pose and a 3D frame with its read-back) on a
// 10,082-face model, and refreshing the parts list's items with 2,000 parts.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/FoldAnimation.h"
#include "app/ListLogic.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/ExplodedView.h"
#include "core/pattern/FoldPose.h"
#include "core/pattern/TKsheet.h"
#include "platform/EglContext.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "views/GlViewFrame.h"
#include "views/ModelViewCore.h"

namespace {

// A grid of n x n cells (2 n^2 triangles) laid out as parts of `cells` x `cells` cells.
std::unique_ptr<PMdoc> GridDocument(int n, int cells) {
  auto doc = tvtest::MakeDocument();
  PMobject* grid = tvtest::AddTriangleGrid(*doc->model, n, 1.0);
  std::vector<int> partOfFace;
  const int blocks = (n + cells - 1) / cells;
  for (PMface* f : grid->faces) partOfFace.push_back(int(f->centroid.y) / cells * blocks + int(f->centroid.x) / cells);
  tvtest::FinishModel(*doc->model);
  tvtest::LayOutObject(*doc, grid, partOfFace);
  UpdateExplodedView(doc->model, 3);
  return doc;
}

void BM_FoldAnimationTick(benchmark::State& state) {
  SelectSoftwareRenderer();
  auto doc = GridDocument(71, 10);  // 10,082 faces
  tvtest::InstalledDocument installed(doc.get());
  ModelViewCore core;
  core.SetDocument(doc.get());
  std::unique_ptr<GlViewFrame> frame;
  GlViewFrame::Hooks hooks;
  hooks.initGL = [&] { core.InitGL(); };
  hooks.render = [&] { core.Render(); };
  hooks.updateProjection = [&] {
    core.SetClientSize(frame->clientWidth(), frame->clientHeight());
    core.UpdateProjection();
  };
  frame = std::make_unique<GlViewFrame>(hooks);
  ModelViewCore::Host host;
  host.makeCurrent = [&] { return frame->MakeCurrent(); };
  host.releaseContext = [] { EglContext::ReleaseCurrent(); };
  core.SetHost(host);
  core.ResetView();
  frame->OnSize(800, 600);
  FoldAnimation anim;
  anim.Start(doc.get());
  anim.Play();
  frame->Draw();
  for (auto _ : state) {
    anim.Tick(doc.get());
    frame->Draw();  // poses the model by the ratio, renders and reads the frame back
  }
  state.counters["faces"] = static_cast<double>(doc->model->objects[0]->faces.size());
}
BENCHMARK(BM_FoldAnimationTick)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tick and the pose alone, without drawing.
void BM_FoldAnimationPose(benchmark::State& state) {
  auto doc = GridDocument(71, 10);
  tvtest::InstalledDocument installed(doc.get());
  FoldAnimation anim;
  anim.Start(doc.get());
  anim.Play();
  for (auto _ : state) {
    anim.Tick(doc.get());
    PoseFoldAnimation(doc->animPos, doc.get());
  }
}
BENCHMARK(BM_FoldAnimationPose)->Unit(benchmark::kMillisecond);

void BM_PartsListRefresh(benchmark::State& state) {
  auto doc = GridDocument(100, 2);  // 20,000 faces in 2,500 parts of 8 faces
  tvtest::InstalledDocument installed(doc.get());
  for (auto _ : state) benchmark::DoNotOptimize(PartsListItems(doc.get()));
  state.counters["parts"] = static_cast<double>(doc->sheet->parts.size());
}
BENCHMARK(BM_PartsListRefresh)->Unit(benchmark::kMillisecond);

}  // namespace
