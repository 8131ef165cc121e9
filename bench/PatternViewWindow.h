#pragma once
// The 2D view of a document in a 1280 x 1024 window, as the view draws a frame: the OpenGL
// frame on the software renderer read back, the overlays on it, and the copy to the window's
// surface. Shared by the benchmarks of the view and of the output jobs.

#include <cairo.h>

#include <memory>

#include "platform/EglContext.h"
#include "platform/gdi/CairoDrawContext.h"
#include "views/GlViewFrame.h"
#include "views/PatternGLRenderer.h"
#include "views/PatternOverlays.h"
#include "views/PatternViewCore.h"

class PMdoc;

struct PatternViewWindow {
  static constexpr int kWidth = 1280, kHeight = 1024;
  PatternViewCore core;
  PatternGLRenderer renderer;
  PatternOverlays overlays{core.viewport};
  std::unique_ptr<GlViewFrame> frame;
  cairo_surface_t* window = nullptr;
  bool drawOverlays = true;

  // The document fitted to the window and drawn `firstFrames` times (the software renderer
  // compiles its code for each new drawing state on first use). With `keepPicture` the OpenGL
  // picture is kept while its frame key holds, as the view keeps it.
  PatternViewWindow(PMdoc* doc, int firstFrames, bool keepPicture = false) {
    SelectSoftwareRenderer();
    core.SetDocument(doc);
    renderer.SetDocument(doc);
    core.SetClientSize(kWidth, kHeight);
    core.ZoomToFit();
    core.UpdateProjection();
    GlViewFrame::Hooks hooks;
    hooks.initGL = [this] { renderer.InitGL(); };
    if (keepPicture) {
      hooks.frameKey = [this] {
        renderer.Prepare();
        return renderer.FrameKey(core.viewport);
      };
      hooks.render = [this] { renderer.DrawFrame(core.viewport); };
    } else {
      hooks.render = [this] { renderer.Render(core.viewport); };
    }
    hooks.overlays = [this](cairo_t* cr) {
      if (!drawOverlays) return;
      gdi::CairoDrawContext dc(cr, gdi::DeviceCaps{});
      overlays.SetPartBoxes(&renderer.batches().partBoxes());
      overlays.DrawOverlays(dc);
      overlays.SetPartBoxes(nullptr);
      overlays.DrawGdiPlusOverlay(dc, core.hoverRun, core.hoveredHalfedge);
    };
    frame = std::make_unique<GlViewFrame>(hooks);
    frame->OnSize(kWidth, kHeight);
    window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    for (int i = 0; i < firstFrames; ++i) frame->Draw();
  }
  ~PatternViewWindow() { cairo_surface_destroy(window); }
  PatternViewWindow(const PatternViewWindow&) = delete;
  PatternViewWindow& operator=(const PatternViewWindow&) = delete;

  // The last frame copied to the window.
  void Blit() {
    cairo_t* cr = cairo_create(window);
    cairo_set_source_surface(cr, frame->surface(), 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
};
