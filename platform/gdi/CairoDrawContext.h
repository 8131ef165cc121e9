#pragma once
// The drawing context over Cairo: on a bitmap, or on any cairo_t the caller owns (a print
// job's context, a PDF or PostScript surface, a window's back buffer).

#include <memory>
#include <utility>
#include <vector>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DrawContext.h"
#include "platform/gdi/TextLayout.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace gdi {

namespace detail {
struct TextMask;
}

class CairoDrawContext : public DrawContext {
 public:
  // Draws on `cr`, which must outlive this object. Device pixels are the user-space units of
  // `cr` as they are now; `caps` says how many of them make an inch. The context's Cairo
  // state is saved here and restored when this object goes, so nothing set here leaks to
  // the caller (its current path is not kept).
  CairoDrawContext(cairo_t* cr, const DeviceCaps& caps);
  // Draws into `bitmap`, which must outlive this object; 96 dots per inch unless told.
  explicit CairoDrawContext(Bitmap& bitmap, const DeviceCaps& caps = DeviceCaps{});
  ~CairoDrawContext() override;

  cairo_t* Cairo() const { return cr_; }

  void LineTo(int x, int y) override;
  void Polyline(std::span<const Point> points) override;
  void Rectangle(int left, int top, int right, int bottom) override;
  void TextOut(int x, int y, std::wstring_view text) override;
  // Turned text on a raster surface is measured from the upright mask it is drawn from.
  Size GetTextExtent(std::wstring_view text) override;
  void Clear(Argb color) override;
  void StrokePath(const Path& path, const StrokeStyle& style) override;
  void BeginStrokes() override;
  void EndStrokes() override;
  void FillPath(const Path& path, Argb color) override;
  void DrawImage(const Bitmap& image, const RectD& dest) override;

 private:
  class Scope;
  void Init();
  // Turned text on an image surface, drawn from upright masks kept for the thread.
  bool TurnedOnRaster() const;
  // The kept mask of `text` in the current font, made when missing.
  const detail::TextMask* TurnedTextMask(std::wstring_view text);
  // Sets the source to `color`, from a pattern kept for the context: each new solid pattern
  // is taken from and given back to Cairo's pool shared by every thread, and strokes drawn on
  // several threads at once fought over it.
  void SetSolidSource(Argb color);

  cairo_t* cr_ = nullptr;
  double base_[6] = {1, 0, 0, 1, 0, 0};  // the caller's matrix (xx, yx, xy, yy, x0, y0)
  detail::PangoContextPtr pango_;
  std::vector<std::pair<Argb, cairo_pattern_t*>> solids_;
  // What a run of strokes has set up (BeginStrokes): the drawing call's state, and the stroke
  // settings last given to Cairo, set again only when a stroke asks for others.
  struct StrokeRun;
  std::unique_ptr<StrokeRun> run_;
};

}  // namespace gdi
