// The steps a user takes in the running program, timed as the user meets them: from the input
// (the X server's own pointer, button and wheel events, or the maximise asked of the window
// manager) to the window's new pixels, that is until every paint the step causes, in either
// view, has ended and the X server has received what it blitted. The program runs in this
// process with its main window at 1280 x 1024, split in the middle, default settings, on the
// software renderer; the 2D view shows the whole pattern fitted.
//
// Steps: pan2d, the 2D view panned one 20-pixel step (a right drag); zoom2d, one notch of the
// wheel over the 2D view; select, a click on a part in the 2D view, to its highlight in both
// views; rotate3d, the 3D view turned one 20-pixel step (a left drag); drag3d, a 2-second drag
// in the 3D view, in frames per second (counter fps); maximise, the main window, 1024 x 768 on a
// screen of 1280 x 1024, maximised by the window manager (skipped without one: run under
// openbox).
//
// Documents: the benchmark's own spheres of quads with a texture, unfolded into parts with their
// flaps (about 20,000 and 200,000 faces), and every .tvd file named on the command line after
// the benchmark's own flags:
//   bench_view_interaction --benchmark_filter=strips /work/docs/strips_200k.tvd
// With TV_BENCH_DOCUMENTS naming a folder the own documents are kept there for the next process
// (the larger sphere takes a while to unfold).
//
// Goals: every pan, zoom and rotate step and a click that selects a part within 0.1 s at 200,000
// faces and 0.5 s at 1,000,000; a drag at 10 frames per second or more at 200,000 faces; a
// maximise within 0.5 s at 200,000 faces and 1.5 s at 1,000,000.
//
// Counters: paints3d / paints2d, the paints of each view a step caused; rendered3d / rendered2d,
// the frames each view rendered anew for it (a frame drawn twice shows here); paint3d_ms /
// paint2d_ms, the time spent in each view's paints; first_paint_ms, the time until the first
// paint began; views_apart_ms, from the end of the first view's last paint to the end of the
// other's (how long the window shows one view new and the other old); arrays3d / lists3d, how
// often the 3D view made its arrays from the document and redid only its draw lists; draws3d /
// triangles3d / lines3d, the draw calls, face triangles and edge lines of the 3D view's last
// frame; first_ms, the first step of the run.
//
// Needs a display: xvfb-run -a -s "-screen 0 1280x1024x24", and a window manager for maximise
// (Xvfb :N -screen 0 1280x1024x24 & DISPLAY=:N openbox &).

#include <dlfcn.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "RunningProgramBench.h"
#include "core/Selection.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/EdgeClassification.h"
#include "views/PatternViewCore.h"
#include "views/UpdateHints.h"

namespace {

using namespace bench_program;

enum Step { kPan2D, kZoom2D, kSelect, kRotate3D, kDrag3D, kMaximise, kStepCount };
const char* const kStepNames[kStepCount] = {"pan2d", "zoom2d", "select", "rotate3d", "drag3d", "maximise"};

// The XTest extension the toolkit itself loads: the X server's own pointer and wheel events,
// sent without waiting for them to be handled.
using FakeButton = int (*)(_XDisplay*, unsigned, int, unsigned long);
using FakeMotion = int (*)(_XDisplay*, int, int, int, unsigned long);

// A wheel notch: a press and release of button 4 (away from the user) or 5. False without XTest.
bool WheelNotch(bool away) {
  static auto fake = reinterpret_cast<FakeButton>(dlsym(RTLD_DEFAULT, "XTestFakeButtonEvent"));
  _XDisplay* x = wxGetX11Display();
  if (!fake || !x) return false;
  const unsigned button = away ? 4 : 5;
  fake(x, button, 1, 0);
  fake(x, button, 0, 0);
  XSync(x, 0);
  return true;
}

// The pointer moved to `at` (screen coordinates). False without XTest.
bool PointerTo(const wxPoint& at) {
  static auto fake = reinterpret_cast<FakeMotion>(dlsym(RTLD_DEFAULT, "XTestFakeMotionEvent"));
  _XDisplay* x = wxGetX11Display();
  if (!fake || !x) return false;
  fake(x, -1, at.x, at.y, 0);
  XSync(x, 0);
  return true;
}

// The centre of a window in screen coordinates.
wxPoint Centre(wxWindow* w) {
  const wxRect r = w->GetScreenRect();
  return r.GetPosition() + wxPoint(r.width / 2, r.height / 2);
}

// A point of the 2D view (screen coordinates) inside a face of the part, the part's `nth` face
// that is at least a little apart from its neighbours; false when none is on the view.
bool PointOnPart(CTenkaizuView* view, const TKpart* part, wxPoint& at) {
  const PatternViewport& v = view->core().viewport;
  const wxSize size = view->GetClientSize();
  for (const PMface* face : part->faces) {
    if (face->corners.size() < 3) continue;
    Point2 c(0, 0);
    for (const PMhalfedge* h : face->corners) c = Point2(c.x + h->pos2d.x, c.y + h->pos2d.y);
    const double n = static_cast<double>(face->corners.size());
    const gdi::Point p = v.PatternToScreen(Point2(part->x + c.x / n, part->y + c.y / n));
    if (p.x < 5 || p.y < 5 || p.x > size.x - 5 || p.y > size.y - 5) continue;
    at = view->ClientToScreen(wxPoint(p.x, p.y));
    return true;
  }
  return false;
}

// Two places of the 2D view (screen coordinates) that a click selects differently: two parts far
// apart in the list, or a part and a place beside every part when there is only one.
bool TwoPlaces(CTenkaizuView* view, wxPoint points[2]) {
  const std::vector<TKpart*>& parts = g_pmdoc->sheet->parts;
  int found = 0;
  const std::size_t step = std::max<std::size_t>(1, parts.size() / 3);
  for (std::size_t i = parts.size() / 3; i < parts.size() && found < 2; i += step)
    if (PointOnPart(view, parts[i], points[found]) && (found == 0 || points[found] != points[0])) ++found;
  for (std::size_t i = 0; i < parts.size() && found < 2; ++i)
    if (PointOnPart(view, parts[i], points[found]) && (found == 0 || points[found] != points[0])) ++found;
  if (found == 1) {
    const wxSize size = view->GetClientSize();
    for (int y = 10; y < size.y - 10 && found < 2; y += 17)
      for (int x = 10; x < size.x - 10 && found < 2; x += 17)
        if (!view->core().HitTestFace(x, y)) points[found++] = view->ClientToScreen(wxPoint(x, y));
  }
  return found == 2;
}

void RunStep(benchmark::State& state, const std::filesystem::path& document, Step step) {
  RunningProgram* running = RunningProgram::ForBenchmark(state);
  if (!running) return;
  RunningProgram& program = *running;
  if (!program.Open(document)) {
    state.SkipWithError("the document could not be made or opened");
    return;
  }
  CMainFrame* frame = program.frame();
  const wxSize normal = step == kMaximise ? wxSize(1024, 768) : wxSize(RunningProgram::kWidth, RunningProgram::kHeight);
  program.Restore(normal);
  CModelviewerView* model = frame->modelView();
  CTenkaizuView* pattern = frame->patternView();
  // Default view state: the model turned as a new document shows it, the pattern fitted, nothing
  // selected.
  model->OnUpdate(kHintResetView);
  pattern->OnUpdate(kHintFitPattern);
  if (g_pmdoc && g_pmdoc->sheet) {
    ClearSelection(g_pmdoc->selection, false);
    ClearFaceHighlights(g_pmdoc->sheet);
  }
  model->OnUpdate(kHintRedraw);
  pattern->OnUpdate(kHintRedraw);
  PumpUntilQuiet(Clock::now(), 300);

  wxUIActionSimulator input;
  wxPoint parts[2];
  if (step == kSelect && !TwoPlaces(pattern, parts)) {
    state.SkipWithError("no two places to click on in the 2D view");
    return;
  }
  const wxSize before = frame->GetSize();
  PaintLog total;
  double firstPaintMs = 0, apartMs = 0, firstMs = -1, frames = 0, dragSeconds = 0, arraysMade = 0, listsMade = 0;
  bool painted = true, maximised = true;
  int turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int sign = turn++ % 2 ? -1 : 1;
    // Where the pointer goes before the step, and what is held.
    switch (step) {
      case kPan2D:
        input.MouseMove(Centre(pattern));
        PumpUntilQuiet(Clock::now(), 200);
        input.MouseDown(wxMOUSE_BTN_RIGHT);
        break;
      case kZoom2D:
        input.MouseMove(Centre(pattern));
        break;
      case kSelect:
        input.MouseMove(parts[turn % 2]);
        break;
      case kRotate3D:
      case kDrag3D:
        input.MouseMove(Centre(model));
        PumpUntilQuiet(Clock::now(), 200);
        input.MouseDown(wxMOUSE_BTN_LEFT);
        break;
      default:
        break;
    }
    PumpUntilQuiet(Clock::now(), 300);
    Log().Reset();
    const ModelGLBatches::Counts madeBefore = model->core().batchCounts();
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    Clock::time_point pixels;
    switch (step) {
      case kPan2D:
        input.MouseMove(Centre(pattern) + wxPoint(20 * sign, 0));
        pixels = PumpUntilQuiet(start, 300);
        break;
      case kZoom2D:
        if (!WheelNotch(sign > 0)) {
          state.SkipWithError("the X server takes no wheel from this process (no XTest)");
          return;
        }
        pixels = PumpUntilQuiet(start, 300);
        break;
      case kSelect:
        input.MouseClick(wxMOUSE_BTN_LEFT);
        pixels = PumpUntilQuiet(start, 300);
        break;
      case kRotate3D:
        input.MouseMove(Centre(model) + wxPoint(20 * sign, 0));
        pixels = PumpUntilQuiet(start, 300);
        break;
      case kDrag3D: {
        // The pointer moves 4 pixels every 5 ms, back and forth, as a hand drags it, whatever the
        // program does meanwhile; the frames shown are counted.
        const wxPoint c = Centre(model);
        int k = 0;
        while (Clock::now() - start < std::chrono::seconds(2)) {
          const int phase = k++ % 100;
          const int dx = phase < 50 ? phase * 4 - 100 : (100 - phase) * 4 - 100;
          if (!PointerTo(c + wxPoint(dx, dx / 4))) {
            state.SkipWithError("the X server takes no pointer motion from this process (no XTest)");
            return;
          }
          wxTheApp->Yield(true);
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pixels = PumpUntilQuiet(start, 300);
        frames += Log().paints[0];
        dragSeconds += std::chrono::duration<double>(pixels - start).count();
        break;
      }
      case kMaximise:
        frame->Maximize(true);
        pixels = PumpUntilQuiet(start, 500);
        if (!frame->IsMaximized() || frame->GetSize() == before) maximised = false;
        break;
      default:
        break;
    }
    const double seconds = std::chrono::duration<double>(pixels - start).count();
    state.SetIterationTime(seconds);
    state.PauseTiming();
    PaintLog log = Log();
    if (firstMs < 0) firstMs = seconds * 1000;
    if (!log.any) painted = false;
    if (log.any) firstPaintMs += Ms(log.firstStart - start);
    if (log.paints[0] && log.paints[1]) apartMs += std::abs(Ms(log.lastEnd[0] - log.lastEnd[1]));
    const ModelGLBatches::Counts madeAfter = model->core().batchCounts();
    arraysMade += madeAfter.faces - madeBefore.faces;
    listsMade += madeAfter.lists - madeBefore.lists;
    for (int v = 0; v < 2; ++v) {
      total.paints[v] += log.paints[v];
      total.rendered[v] += log.rendered[v];
      total.busyMs[v] += log.busyMs[v];
    }
    // What was held is let go, and the window put back.
    switch (step) {
      case kPan2D: input.MouseUp(wxMOUSE_BTN_RIGHT); break;
      case kRotate3D:
      case kDrag3D: input.MouseUp(wxMOUSE_BTN_LEFT); break;
      case kMaximise: program.Restore(normal); break;
      default: break;
    }
    PumpUntilQuiet(Clock::now(), 300);
    state.ResumeTiming();
  }
  if (step == kMaximise && !maximised) state.SkipWithError("no window manager maximised the window: run under openbox");
  if (!painted) state.SkipWithError("the step painted nothing");
  const double n = static_cast<double>(state.iterations());
  state.counters["paints3d"] = total.paints[0] / n;
  state.counters["paints2d"] = total.paints[1] / n;
  state.counters["rendered3d"] = total.rendered[0] / n;
  state.counters["rendered2d"] = total.rendered[1] / n;
  state.counters["paint3d_ms"] = total.busyMs[0] / n;
  state.counters["paint2d_ms"] = total.busyMs[1] / n;
  state.counters["first_paint_ms"] = firstPaintMs / n;
  state.counters["views_apart_ms"] = apartMs / n;
  state.counters["first_ms"] = firstMs;
  state.counters["arrays3d"] = arraysMade / n;
  state.counters["lists3d"] = listsMade / n;
  // What the 3D view's last frame sent the renderer.
  state.counters["draws3d"] = model->core().frameCounts().draws;
  state.counters["triangles3d"] = static_cast<double>(model->core().frameCounts().triangles);
  state.counters["lines3d"] = static_cast<double>(model->core().frameCounts().lines);
  if (step == kDrag3D && dragSeconds > 0) state.counters["fps"] = frames / dragSeconds;
  state.counters["faces"] = [] {
    double faces = 0;
    if (g_pmdoc && g_pmdoc->model)
      for (const PMobject* o : g_pmdoc->model->objects) faces += static_cast<double>(o->faces.size());
    return faces;
  }();
}

// The benchmark's own documents.
std::filesystem::path OwnSphere(int rings, int segments, const char* name) {
  return KeptDocument(name, [&](const std::filesystem::path& p) { return WriteSphere(p, rings, segments); });
}

void Register(const std::vector<std::string>& arguments) {
  struct Document {
    std::string name;
    std::function<std::filesystem::path()> path;
  };
  std::vector<Document> documents = {
      {"sphere20k", [] { return OwnSphere(101, 200, "quad_sphere_20000_v1.tvd"); }},
      {"sphere200k", [] { return OwnSphere(317, 632, "quad_sphere_200000_v1.tvd"); }},
  };
  for (const std::string& a : arguments) {
    const std::filesystem::path p(a);
    documents.push_back({p.stem().string(), [p] { return p; }});
  }
  for (const Document& d : documents)
    for (int s = 0; s < kStepCount; ++s) {
      const Step step = static_cast<Step>(s);
      auto* b = benchmark::RegisterBenchmark((std::string("BM_Interaction/") + d.name + "/" + kStepNames[s]).c_str(),
                                             [d, step](benchmark::State& state) {
                                               // Made (or found) only when a benchmark asks for it.
                                               static std::map<std::string, std::filesystem::path> made;
                                               auto it = made.find(d.name);
                                               if (it == made.end()) it = made.emplace(d.name, d.path()).first;
                                               RunStep(state, it->second, step);
                                             });
      b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(step == kDrag3D || step == kMaximise ? 3 : 5);
    }
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv, Register); }
