#include "views/GlViewWindow.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>

#include "platform/UiServices.h"

GlViewWindow::GlViewWindow(wxWindow* parent, GlViewFrame::ShareProvider share,
                           std::function<void(EglContext*)> contextCreated)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(100, 100), wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // A pane may shrink to nothing (the pattern view alone).
  SetMinSize(wxSize(0, 0));
  GlViewFrame::Hooks hooks;
  hooks.initGL = [this] { InitGL(); };
  hooks.render = [this] { Render(); };
  hooks.overlays = [this](cairo_t* cr) { DrawOverlays(cr); };
  hooks.updateProjection = [this] { UpdateProjection(); };
  hooks.contextCreated = std::move(contextCreated);
  hooks.report = [](const std::wstring& text) { ShowMessage(text, MB_OK); };
  hooks.renderFailed = [this] { DropArrays(); };
  frame_ = std::make_unique<GlViewFrame>(std::move(hooks), std::move(share));
  Bind(wxEVT_SIZE, &GlViewWindow::OnSizeEvent, this);
  Bind(wxEVT_PAINT, &GlViewWindow::OnPaintEvent, this);
  Bind(wxEVT_ERASE_BACKGROUND, &GlViewWindow::OnEraseEvent, this);
}

GlViewWindow::~GlViewWindow() {
  // The context, the framebuffer and the surface go with the window.
  frame_.reset();
}

void GlViewWindow::OnUpdate(int) { Refresh(false); }

void GlViewWindow::Refresh(bool eraseBackground, const wxRect* rect) {
  frameWanted_ = true;
  wxWindow::Refresh(eraseBackground, rect);
}

namespace {
int g_sizingDepth = 0;
}  // namespace

bool GlViewWindow::IsSizing() { return g_sizingDepth > 0; }
GlViewWindow::SizingScope::SizingScope() { ++g_sizingDepth; }
GlViewWindow::SizingScope::~SizingScope() { --g_sizingDepth; }

void GlViewWindow::OnSizeEvent(wxSizeEvent& event) {
  event.Skip();
  wxSize size = GetClientSize();
  SizingScope sizing;
  frame_->OnSize(size.x, size.y);
}

namespace {

// Paints `surface` over the paint's whole window, stretched from its own size to `size`.
void Blit(wxPaintDC& dc, cairo_surface_t* surface, const wxSize& size) {
  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
  if (!gc) return;
  auto* cr = static_cast<cairo_t*>(gc->GetNativeContext());
  if (!cr) return;
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  cairo_save(cr);
  if (w > 0 && h > 0 && (w != size.x || h != size.y))
    cairo_scale(cr, static_cast<double>(size.x) / w, static_cast<double>(size.y) / h);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_FAST);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace

void GlViewWindow::OnPaintEvent(wxPaintEvent&) {
  wxPaintDC dc(this);
  // The picture always has the window's size: a size the toolkit changed without telling the
  // view (a window manager sizing the window while it is being shown) would otherwise leave a
  // picture cut off or too small until the next size event.
  const wxSize size = GetClientSize();
  bool drawn;
  {
    // A surface that cannot be made is said after the paint, not from inside it.
    SizingScope sizing;
    frame_->OnSize(size.x, size.y);  // nothing when the size is the same or empty
    if (!frame_->HasFrame() && frame_->surface() && size.x > 0 && size.y > 0) {
      // A new size: the last picture stretched now, the new one rendered after this paint.
      Blit(dc, frame_->surface(), size);
      if (!resizedRenderPending_) {
        resizedRenderPending_ = true;
        CallAfter([this] { RenderResizedFrame(); });
      }
      return;
    }
    // Uncovering the window changes nothing it shows: the last frame is blitted again.
    // A Refresh while the frame is drawn asks for the next one.
    const bool wanted = frameWanted_;
    frameWanted_ = false;
    drawn = !wanted && frame_->HasFrame();
    if (!drawn) {
      drawn = frame_->Draw();
      if (!drawn) frameWanted_ = true;
    }
  }
  if (!drawn) return;
  Blit(dc, frame_->surface(), size);
  FrameShown();
  if (afterPaint_) afterPaint_();
}

void GlViewWindow::RenderResizedFrame() {
  resizedRenderPending_ = false;
  if (!IsShownOnScreen()) return;
  const wxSize size = GetClientSize();
  {
    SizingScope sizing;
    frame_->OnSize(size.x, size.y);
    if (!frame_->HasFrame() || frameWanted_) {
      frameWanted_ = false;
      if (!frame_->Draw()) frameWanted_ = true;
    }
  }
  // The next paint shows the frame as it is; it is asked for and run now, so that this view's
  // pixels go out before another view renders.
  wxWindow::Refresh(false);
  Update();
}
