#include "platform/gdi/CairoDrawContext.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <array>
#include <cmath>
#include <memory>
#include <string_view>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

namespace gdi {
namespace {

void SetSourceGdi(cairo_t* cr, GdiColor c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

void SetSourceArgb(cairo_t* cr, Argb c) {
  cairo_set_source_rgba(cr, ArgbR(c) / 255.0, ArgbG(c) / 255.0, ArgbB(c) / 255.0, ArgbA(c) / 255.0);
}

bool Finite(PointD p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Line pens: 0 and 1 are one pixel with square-cut ends that leave out the last pixel; wider
// pens have round ends and joins. Odd widths are centred on pixel centres.
double PenWidth(const Pen& pen) { return std::max(1, pen.width); }
double PenOffset(const Pen& pen) { return (std::max(1, pen.width) % 2 == 1) ? 0.5 : 0.0; }

void ApplyPen(cairo_t* cr, const Pen& pen) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, PenWidth(pen));
  const bool thin = pen.width <= 1;
  cairo_set_line_cap(cr, thin ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, thin ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND);
  SetSourceGdi(cr, pen.color);
}

// Cairo keeps device coordinates in 24.8 fixed point, which wraps beyond about 8 million
// pixels. Geometry that reaches further (an extreme zoom, a stray coordinate) is cut to the
// visible area before Cairo sees it; everything nearer goes through untouched.
constexpr double kSafeDevice = 4194304.0;

bool DeviceSafe(cairo_t* cr, PointD p) {
  cairo_user_to_device(cr, &p.x, &p.y);
  return std::abs(p.x) <= kSafeDevice && std::abs(p.y) <= kSafeDevice;
}

struct Box {
  double x0, y0, x1, y1;
};

// The visible area in user space, widened by `margin`.
Box VisibleBox(cairo_t* cr, double margin) {
  Box b{};
  cairo_clip_extents(cr, &b.x0, &b.y0, &b.x1, &b.y1);
  return Box{b.x0 - margin, b.y0 - margin, b.x1 + margin, b.y1 + margin};
}

// Liang-Barsky: cuts a-b to the box; false when nothing of it is inside.
bool ClipSegment(PointD& a, PointD& b, const Box& box) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - box.x0, box.x1 - a.x, a.y - box.y0, box.y1 - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  const PointD start{a.x + t0 * dx, a.y + t0 * dy}, end{a.x + t1 * dx, a.y + t1 * dy};
  a = start;
  b = end;
  return true;
}

// Adds an open or closed line through the points. `margin` is how far outside the visible
// area the stroke can still show (half its width, its joins).
void AddPolyline(cairo_t* cr, std::span<const PointD> pts, bool closed, double margin) {
  if (pts.size() < 2 || !std::all_of(pts.begin(), pts.end(), Finite)) return;
  if (std::all_of(pts.begin(), pts.end(), [&](PointD p) { return DeviceSafe(cr, p); })) {
    cairo_move_to(cr, pts[0].x, pts[0].y);
    for (std::size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
    if (closed) cairo_close_path(cr);
    return;
  }
  const Box box = VisibleBox(cr, margin);
  const std::size_t n = pts.size(), segments = closed ? n : n - 1;
  bool drawing = false;
  PointD last{};
  for (std::size_t i = 0; i < segments; ++i) {
    PointD a = pts[i], b = pts[(i + 1) % n];
    if (!ClipSegment(a, b, box)) {
      drawing = false;
      continue;
    }
    if (!drawing || !(a == last)) cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    last = b;
    drawing = true;
  }
}

// Adds a closed polygon for filling, cut to the visible area when it reaches too far.
void AddPolygon(cairo_t* cr, std::span<const PointD> pts) {
  if (pts.size() < 3 || !std::all_of(pts.begin(), pts.end(), Finite)) return;
  std::vector<PointD> poly(pts.begin(), pts.end());
  if (!std::all_of(pts.begin(), pts.end(), [&](PointD p) { return DeviceSafe(cr, p); })) {
    // Sutherland-Hodgman against each side of the box.
    const Box box = VisibleBox(cr, 2);
    for (int side = 0; side < 4 && !poly.empty(); ++side) {
      auto inside = [&](PointD p) {
        switch (side) {
          case 0: return p.x >= box.x0;
          case 1: return p.x <= box.x1;
          case 2: return p.y >= box.y0;
          default: return p.y <= box.y1;
        }
      };
      auto cross = [&](PointD a, PointD b) {
        double t = 0;
        switch (side) {
          case 0: t = (box.x0 - a.x) / (b.x - a.x); break;
          case 1: t = (box.x1 - a.x) / (b.x - a.x); break;
          case 2: t = (box.y0 - a.y) / (b.y - a.y); break;
          default: t = (box.y1 - a.y) / (b.y - a.y); break;
        }
        return PointD{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
      };
      std::vector<PointD> out;
      for (std::size_t i = 0; i < poly.size(); ++i) {
        const PointD a = poly[i], b = poly[(i + 1) % poly.size()];
        const bool ina = inside(a), inb = inside(b);
        if (ina) out.push_back(a);
        if (ina != inb) out.push_back(cross(a, b));
      }
      poly.swap(out);
    }
    if (poly.size() < 3) return;
  }
  cairo_move_to(cr, poly[0].x, poly[0].y);
  for (std::size_t i = 1; i < poly.size(); ++i) cairo_line_to(cr, poly[i].x, poly[i].y);
  cairo_close_path(cr);
}

double PenMargin(const Pen& pen) { return PenWidth(pen) / 2 + 2; }

// Turned text on raster surfaces is drawn upright into an A8 mask first. The mask depends only
// on the font (without its turn) and the text, and a view shows the same labels frame after
// frame (a large sheet has tens of thousands of edge numbers, each on both sides of its edge),
// so the masks are kept, with their text boxes, for the thread.
struct SurfaceUnref {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

}  // namespace

namespace detail {
struct TextMask {
  std::unique_ptr<cairo_surface_t, SurfaceUnref> surface;  // none when it could not be made
  TextBox box;
  bool blank = false;  // made, and no pixel of it covers anything (text a pixel high, say)
};
}  // namespace detail

namespace {

using detail::TextMask;
// Enough for every label of the largest sheets at one size; when full, it starts again empty.
constexpr std::size_t kMaxTextMasks = std::size_t(1) << 17;
// Together the masks (their pixels and what Cairo keeps for each) stay under about this many
// bytes.
constexpr std::size_t kMaxTextMaskBytes = std::size_t(192) << 20;
constexpr std::size_t kTextMaskOverhead = 1024;

// The masks of one font (its height, weight and face, and the caller's matrix), by text.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::wstring_view text) const { return std::hash<std::wstring_view>{}(text); }
};
struct MaskFont {
  double base[4];
  int height, weight;
  std::wstring face;
  bool Is(const double b[6], const FontSpec& f) const {
    return base[0] == b[0] && base[1] == b[1] && base[2] == b[2] && base[3] == b[3] && height == f.height &&
           weight == f.weight && face == f.faceName;
  }
};
struct MaskBucket {
  MaskFont font;
  std::unordered_map<std::wstring, TextMask, TextHash, std::equal_to<>> masks;
};

struct TextMaskCache {
  std::vector<std::unique_ptr<MaskBucket>> buckets;
  MaskBucket* last = nullptr;
  std::size_t count = 0, bytes = 0;
  MaskBucket& BucketFor(const double base[6], const FontSpec& font) {
    if (last && last->font.Is(base, font)) return *last;
    for (auto& b : buckets)
      if (b->font.Is(base, font)) return *(last = b.get());
    auto b = std::make_unique<MaskBucket>();
    b->font = MaskFont{{base[0], base[1], base[2], base[3]}, font.height, font.weight, font.faceName};
    buckets.push_back(std::move(b));
    return *(last = buckets.back().get());
  }
  void Clear() {
    buckets.clear();
    last = nullptr;
    count = bytes = 0;
  }
};

TextMaskCache& Masks() {
  thread_local TextMaskCache cache;
  return cache;
}

// Where a mask's text is laid out and drawn when the caller's matrix is the identity: a context
// made for an A8 image surface, the kind every mask is, so the text is laid out once, measured
// there (the same box any context without a turn measures) and drawn as it was laid out.
struct MaskLayouts {
  std::unique_ptr<cairo_surface_t, SurfaceUnref> surface;
  cairo_t* cr = nullptr;
  detail::PangoContextPtr context;
  MaskLayouts() {
    surface.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    cr = cairo_create(surface.get());
    context.reset(pango_cairo_create_context(cr));
    detail::ConfigureContext(context.get());
  }
  ~MaskLayouts() { cairo_destroy(cr); }
  MaskLayouts(const MaskLayouts&) = delete;
  MaskLayouts& operator=(const MaskLayouts&) = delete;
};

PangoContext* MaskLayoutContext() {
  thread_local MaskLayouts layouts;
  return layouts.context.get();
}

// Upright and right-angled text on raster surfaces keeps its laid-out text instead: one
// layout per font, text and quarter turn, each quarter turn with a Pango context of its own so
// that drawing at another angle does not make the others lay their text out again.
struct CachedLayout {
  detail::PangoLayoutPtr layout;
  detail::TextBox box;
};
constexpr std::size_t kMaxLayouts = 16384;

struct LayoutCache {
  std::unordered_map<std::wstring, CachedLayout> layouts;
  // By the caller's scale and the quarter turn: a context set once to that matrix, so the
  // layouts in it never need laying out again.
  std::map<std::array<double, 5>, detail::PangoContextPtr> contexts;
};

LayoutCache& Layouts() {
  thread_local LayoutCache cache;
  return cache;
}

// The caller's scale is part of the key: text is measured in the context made for it. Numbers
// go in as their bits, which is all a key needs.
void AppendBits(std::wstring& key, std::uint64_t bits) {
  key += wchar_t(std::uint32_t(bits));
  key += wchar_t(std::uint32_t(bits >> 32));
}

std::wstring TextMaskKey(const double base[6], const FontSpec& font, std::wstring_view text) {
  std::wstring key;
  key.reserve(16 + font.faceName.size() + text.size());
  for (int i = 0; i < 4; ++i) AppendBits(key, std::bit_cast<std::uint64_t>(base[i]));
  AppendBits(key, std::uint64_t(std::uint32_t(font.height)) | (std::uint64_t(std::uint32_t(font.weight)) << 32));
  key += wchar_t(font.faceName.size());
  key += font.faceName;
  key += text;
  return key;
}

bool IsIdentity(const double base[6]) {
  return base[0] == 1 && base[1] == 0 && base[2] == 0 && base[3] == 1;
}

}  // namespace

// One drawing call's Cairo state: the caller's matrix, the clip, then the viewport origin.
class CairoDrawContext::Scope {
 public:
  Scope(CairoDrawContext& dc, bool viewport) : cr_(dc.cr_) {
    cairo_save(cr_);
    cairo_matrix_t m;
    cairo_matrix_init(&m, dc.base_[0], dc.base_[1], dc.base_[2], dc.base_[3], dc.base_[4], dc.base_[5]);
    cairo_set_matrix(cr_, &m);
    if (const auto& clip = dc.State().clip) {
      // Within what the caller lets us draw, so that far-off numbers never reach Cairo.
      double x0, y0, x1, y1;
      cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
      x0 = std::max(x0, double(clip->left));
      y0 = std::max(y0, double(clip->top));
      x1 = std::min(x1, double(clip->right));
      y1 = std::min(y1, double(clip->bottom));
      cairo_new_path(cr_);
      cairo_rectangle(cr_, x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0));
      cairo_clip(cr_);
    }
    if (viewport) cairo_translate(cr_, dc.State().viewportOrg.x, dc.State().viewportOrg.y);
    cairo_new_path(cr_);
  }
  ~Scope() {
    cairo_new_path(cr_);
    cairo_restore(cr_);
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  cairo_t* cr_;
};

// A run of strokes: one drawing call's state for all of them, and the stroke settings Cairo
// holds now.
struct CairoDrawContext::StrokeRun {
  explicit StrokeRun(CairoDrawContext& dc) : scope(dc, true) { cairo_translate(dc.cr_, 0.5, 0.5); }
  Scope scope;
  bool set = false;  // nothing below was given to Cairo yet
  cairo_antialias_t antialias = CAIRO_ANTIALIAS_DEFAULT;
  double width = 0;
  cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
  cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
  std::vector<double> dashes;
  Argb color = 0;
};

CairoDrawContext::CairoDrawContext(cairo_t* cr, const DeviceCaps& caps) : DrawContext(caps) {
  cr_ = cairo_reference(cr);
  Init();
}

CairoDrawContext::CairoDrawContext(Bitmap& bitmap, const DeviceCaps& caps) : DrawContext(caps) {
  if (bitmap.Surface()) {
    cr_ = cairo_create(bitmap.Surface());
  } else {
    // A moved-from bitmap: draw into a scratch pixel nobody sees.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cr_ = cairo_create(scratch);
    cairo_surface_destroy(scratch);
  }
  Init();
}

void CairoDrawContext::Init() {
  cairo_save(cr_);
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  base_[0] = m.xx;
  base_[1] = m.yx;
  base_[2] = m.xy;
  base_[3] = m.yy;
  base_[4] = m.x0;
  base_[5] = m.y0;
  pango_.reset(pango_cairo_create_context(cr_));
  detail::ConfigureContext(pango_.get());
}

CairoDrawContext::~CairoDrawContext() {
  run_.reset();
  pango_.reset();
  cairo_restore(cr_);
  cairo_destroy(cr_);
  for (const auto& [color, pattern] : solids_) cairo_pattern_destroy(pattern);
}

void CairoDrawContext::SetSolidSource(Argb color) {
  // A page's lines come in a few colours.
  constexpr std::size_t kMostKept = 64;
  for (const auto& [c, pattern] : solids_)
    if (c == color) {
      cairo_set_source(cr_, pattern);
      return;
    }
  if (solids_.size() >= kMostKept) {
    SetSourceArgb(cr_, color);
    return;
  }
  // As cairo_set_source_rgba makes it.
  cairo_pattern_t* pattern =
      cairo_pattern_create_rgba(ArgbR(color) / 255.0, ArgbG(color) / 255.0, ArgbB(color) / 255.0, ArgbA(color) / 255.0);
  solids_.emplace_back(color, pattern);
  cairo_set_source(cr_, pattern);
}

void CairoDrawContext::LineTo(int x, int y) {
  const Point from = GetCurrentPosition();
  SetCurrentPosition(Point{x, y});
  const Pen& pen = State().pen;
  if (pen.style == PenStyle::Null || (from.x == x && from.y == y)) return;
  Scope scope(*this, true);
  ApplyPen(cr_, pen);
  const double o = PenOffset(pen);
  const PointD pts[] = {{from.x + o, from.y + o}, {x + o, y + o}};
  AddPolyline(cr_, pts, false, PenMargin(pen));
  cairo_stroke(cr_);
}

void CairoDrawContext::Polyline(std::span<const Point> points) {
  const Pen& pen = State().pen;
  if (pen.style == PenStyle::Null || points.size() < 2) return;
  Scope scope(*this, true);
  ApplyPen(cr_, pen);
  const double o = PenOffset(pen);
  std::vector<PointD> pts;
  pts.reserve(points.size());
  for (const Point& p : points) pts.push_back(PointD{p.x + o, p.y + o});
  AddPolyline(cr_, pts, false, PenMargin(pen));
  cairo_stroke(cr_);
}

void CairoDrawContext::Rectangle(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (left == right || top == bottom) return;
  Scope scope(*this, true);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  const Brush& brush = State().brush;
  if (brush.style == BrushStyle::Solid) {
    SetSourceGdi(cr_, brush.color);
    const PointD box[] = {{double(left), double(top)}, {double(right), double(top)},
                          {double(right), double(bottom)}, {double(left), double(bottom)}};
    AddPolygon(cr_, box);
    cairo_fill(cr_);
  }
  const Pen& pen = State().pen;
  if (pen.style == PenStyle::Solid) {
    ApplyPen(cr_, pen);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    const double o = PenOffset(pen);
    // Through the centres of the border pixels (one-pixel pen: columns left and right - 1).
    const double x0 = left + o, y0 = top + o;
    const double x1 = std::max(x0, right - 1 + o), y1 = std::max(y0, bottom - 1 + o);
    const PointD border[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    AddPolyline(cr_, border, true, PenMargin(pen));
    cairo_stroke(cr_);
  }
}

bool CairoDrawContext::TurnedOnRaster() const {
  return State().font.escapement % 900 != 0 &&
         cairo_surface_get_type(cairo_get_target(cr_)) == CAIRO_SURFACE_TYPE_IMAGE;
}

const detail::TextMask* CairoDrawContext::TurnedTextMask(std::wstring_view text) {
  const FontSpec& font = State().font;
  TextMaskCache& cache = Masks();
  {
    MaskBucket& bucket = cache.BucketFor(base_, font);
    auto found = bucket.masks.find(text);
    if (found != bucket.masks.end()) return &found->second;
  }

  // Laid out where it is drawn: in the mask context when the caller's matrix does not turn or
  // scale; otherwise measured in the caller's units, then laid out again for the mask.
  detail::PangoLayoutPtr layout;
  detail::TextBox box;
  bool laidOutForMask = false;
  if (IsIdentity(base_)) {
    layout = detail::MakeLayout(MaskLayoutContext(), font, text);
    box = detail::MeasureLayout(layout.get());
    laidOutForMask = true;
  } else {
    layout = detail::MakeLayout(pango_.get(), font, text);
    box = detail::MeasureLayout(layout.get());
  }
  const int mw = int(std::ceil(box.width)) + 2, mh = int(std::ceil(box.height)) + 2;
  std::unique_ptr<cairo_surface_t, SurfaceUnref> mask;
  if (mw > 2 && mh > 2 && std::int64_t(mw) * mh <= (std::int64_t(1) << 26)) {
    mask.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh));
    cairo_t* mc = cairo_create(mask.get());
    cairo_set_antialias(mc, CAIRO_ANTIALIAS_NONE);
    cairo_move_to(mc, 1, 1);
    if (!laidOutForMask) pango_cairo_update_layout(mc, layout.get());
    pango_cairo_show_layout(mc, layout.get());
    cairo_destroy(mc);
    cairo_surface_flush(mask.get());
  }
  bool blank = false;
  if (mask) {
    const unsigned char* pixels = cairo_image_surface_get_data(mask.get());
    const int stride = cairo_image_surface_get_stride(mask.get());
    blank = pixels != nullptr;
    for (int row = 0; blank && row < mh; ++row)
      for (int col = 0; col < mw; ++col)
        if (pixels[static_cast<std::size_t>(row) * stride + col] != 0) {
          blank = false;
          break;
        }
  }
  const std::size_t bytes =
      kTextMaskOverhead + (mask ? std::size_t(cairo_image_surface_get_stride(mask.get())) * std::size_t(mh) : 0);
  if (cache.count >= kMaxTextMasks || cache.bytes + bytes > kMaxTextMaskBytes) cache.Clear();
  TextMask& entry = cache.BucketFor(base_, font).masks[std::wstring(text)];
  entry.surface = std::move(mask);
  entry.box = box;
  entry.blank = blank;
  ++cache.count;
  cache.bytes += bytes;
  return &entry;
}

Size CairoDrawContext::GetTextExtent(std::wstring_view text) {
  // Turned labels are measured from the mask they will be drawn from: one layout for both. The
  // box is the one every context without a turn measures, so the size is MeasureText's.
  if (!text.empty() && IsIdentity(base_) && TurnedOnRaster()) {
    const TextMask* mask = TurnedTextMask(text);
    return Size{int(std::lround(mask->box.width)), int(std::lround(mask->box.height))};
  }
  return DrawContext::GetTextExtent(text);
}

void CairoDrawContext::TextOut(int x, int y, std::wstring_view text) {
  if (text.empty()) return;
  const DrawState& st = State();
  const bool raster = cairo_surface_get_type(cairo_get_target(cr_)) == CAIRO_SURFACE_TYPE_IMAGE;
  const bool turned = raster && st.font.escapement % 900 != 0;
  const TextMask* cached = turned ? TurnedTextMask(text) : nullptr;
  detail::PangoLayoutPtr layout;
  PangoLayout* kept = nullptr;  // a cached layout, owned by the cache
  detail::TextBox box;
  const bool keepLayout = raster && !turned;
  if (cached) {
    box = cached->box;
  } else if (!keepLayout) {
    layout = detail::MakeLayout(pango_.get(), st.font, text);
    box = detail::MeasureLayout(layout.get());
  }
  Scope scope(*this, true);
  if (!DeviceSafe(cr_, PointD{double(x), double(y)})) return;  // millions of pixels off the page
  cairo_translate(cr_, x, y);
  // Escapement is counter-clockwise on the page; y runs down, so Cairo turns the other way.
  cairo_rotate(cr_, -(st.font.escapement / 10.0) * std::numbers::pi / 180.0);
  if (keepLayout) {
    const int quarter = ((st.font.escapement / 900) % 4 + 4) % 4;
    std::wstring key = TextMaskKey(base_, st.font, text);
    key += wchar_t(quarter);
    LayoutCache& cache = Layouts();
    auto found = cache.layouts.find(key);
    if (found == cache.layouts.end()) {
      detail::PangoContextPtr& context = cache.contexts[{base_[0], base_[1], base_[2], base_[3], double(quarter)}];
      if (!context) {
        context.reset(pango_font_map_create_context(pango_cairo_font_map_get_default()));
        detail::ConfigureContext(context.get());
        // Image surfaces all give the same font options, so the context stays right for them.
        pango_cairo_update_context(cr_, context.get());
      }
      if (cache.layouts.size() >= kMaxLayouts) cache.layouts.clear();
      CachedLayout entry;
      entry.layout = detail::MakeLayout(context.get(), st.font, text);
      entry.box = detail::MeasureLayout(entry.layout.get());
      found = cache.layouts.emplace(std::move(key), std::move(entry)).first;
    }
    kept = found->second.layout.get();
    box = found->second.box;
  }
  const double dx = st.textAlign.h == HAlign::Center ? -box.width / 2 : 0.0;
  const double dy = st.textAlign.v == VAlign::Baseline ? -box.baseline : 0.0;
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  if (st.bkMode == BkMode::Opaque) {
    SetSourceGdi(cr_, st.bkColor);
    cairo_rectangle(cr_, dx, dy, box.width, box.height);
    cairo_fill(cr_);
  }
  SetSourceGdi(cr_, st.textColor);
  if (turned) {
    // Edge labels come at every angle, and rasterising the glyphs anew for each angle is slow.
    // The text drawn upright into a mask (glyphs stay cached) is turned instead, sampling the
    // nearest mask pixel so that the text stays unsmoothed.
    if (cached->surface) {
      // A mask that covers nothing leaves every pixel as it is: small labels of a large sheet
      // drawn at a pixel high often are.
      if (cached->blank) return;
      cairo_pattern_t* pattern = cairo_pattern_create_for_surface(cached->surface.get());
      cairo_matrix_t m;
      cairo_matrix_init_translate(&m, 1 - dx, 1 - dy);
      cairo_pattern_set_matrix(pattern, &m);
      cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
      cairo_mask(cr_, pattern);
      cairo_pattern_destroy(pattern);
      return;
    }
  }
  cairo_move_to(cr_, dx, dy);
  if (kept) {
    pango_cairo_show_layout(cr_, kept);
    return;
  }
  // Turned text with no mask (none could be made for it) is drawn as it is.
  if (!layout) layout = detail::MakeLayout(pango_.get(), st.font, text);
  pango_cairo_update_layout(cr_, layout.get());
  pango_cairo_show_layout(cr_, layout.get());
}

void CairoDrawContext::Clear(Argb color) {
  Scope scope(*this, false);
  SetSourceArgb(cr_, color);
  // Opaque colours cover whatever is there; OVER keeps vector surfaces free of fallbacks.
  cairo_set_operator(cr_, ArgbA(color) == 255 ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr_);
}

void CairoDrawContext::BeginStrokes() {
  if (!run_) run_ = std::make_unique<StrokeRun>(*this);
}

void CairoDrawContext::EndStrokes() { run_.reset(); }

void CairoDrawContext::StrokePath(const Path& path, const StrokeStyle& style) {
  if (!std::isfinite(style.width) || style.width <= 0 || path.IsEmpty()) return;
  std::vector<double> dashes;
  if (!style.dashPattern.empty()) {
    const double unit = std::max(style.width, 1.0);
    double total = 0;
    for (double d : style.dashPattern) {
      if (!std::isfinite(d) || d < 0) return;
      dashes.push_back(d * unit);
      total += d * unit;
    }
    if (!(total > 0) || !std::isfinite(total)) return;
  }
  const cairo_antialias_t antialias =
      State().smoothing == Smoothing::AntiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE;
  cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
  switch (style.join) {
    case LineJoin::Miter: join = CAIRO_LINE_JOIN_MITER; break;
    case LineJoin::Round: join = CAIRO_LINE_JOIN_ROUND; break;
    case LineJoin::Bevel: join = CAIRO_LINE_JOIN_BEVEL; break;
  }
  cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
  switch (style.cap) {
    case LineCap::Flat: cap = CAIRO_LINE_CAP_BUTT; break;
    case LineCap::Round: cap = CAIRO_LINE_CAP_ROUND; break;
    case LineCap::Square: cap = CAIRO_LINE_CAP_SQUARE; break;
  }
  // Mitred corners reach up to the miter limit (10) times half the width past a vertex.
  const double margin = style.width * 5 + 2;
  if (run_) {
    // The state Cairo holds is this stroke's but where it asks for other settings: the pixels
    // are those of a stroke drawn in a call of its own.
    StrokeRun& r = *run_;
    if (!r.set || r.antialias != antialias) cairo_set_antialias(cr_, r.antialias = antialias);
    if (!r.set || r.width != style.width) cairo_set_line_width(cr_, r.width = style.width);
    if (!r.set || r.join != join) cairo_set_line_join(cr_, r.join = join);
    if (!r.set || r.cap != cap) cairo_set_line_cap(cr_, r.cap = cap);
    if (!r.set || r.dashes != dashes) {
      r.dashes = dashes;
      cairo_set_dash(cr_, dashes.empty() ? nullptr : dashes.data(), int(dashes.size()), 0);
    }
    if (!r.set || r.color != style.color) SetSolidSource(r.color = style.color);
    r.set = true;
    for (const Path::Figure& figure : path.Figures()) AddPolyline(cr_, figure.points, figure.closed, margin);
    cairo_stroke(cr_);
    return;
  }
  Scope scope(*this, true);
  cairo_translate(cr_, 0.5, 0.5);  // integer coordinates are pixel centres
  cairo_set_antialias(cr_, antialias);
  cairo_set_line_width(cr_, style.width);
  cairo_set_line_join(cr_, join);
  cairo_set_line_cap(cr_, cap);
  if (!dashes.empty()) cairo_set_dash(cr_, dashes.data(), int(dashes.size()), 0);
  SetSolidSource(style.color);
  for (const Path::Figure& figure : path.Figures()) AddPolyline(cr_, figure.points, figure.closed, margin);
  cairo_stroke(cr_);
}

void CairoDrawContext::FillPath(const Path& path, Argb color) {
  if (path.IsEmpty()) return;
  Scope scope(*this, true);
  cairo_translate(cr_, 0.5, 0.5);
  cairo_set_antialias(cr_, State().smoothing == Smoothing::AntiAlias ? CAIRO_ANTIALIAS_DEFAULT
                                                                      : CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  SetSourceArgb(cr_, color);
  for (const Path::Figure& figure : path.Figures()) AddPolygon(cr_, figure.points);
  cairo_fill(cr_);
}

void CairoDrawContext::DrawImage(const Bitmap& image, const RectD& dest) {
  if (!image.Surface() || image.Width() < 1 || image.Height() < 1) return;
  if (!std::isfinite(dest.x) || !std::isfinite(dest.y) || !std::isfinite(dest.width) ||
      !std::isfinite(dest.height))
    return;
  // Below a thousandth of a pixel nothing shows, and the scale would not invert.
  if (dest.width < 1e-3 || dest.height < 1e-3) return;
  cairo_filter_t filter = CAIRO_FILTER_BILINEAR;
  switch (State().interpolation) {
    case Interpolation::NearestNeighbor: filter = CAIRO_FILTER_NEAREST; break;
    case Interpolation::HighQualityBilinear: filter = CAIRO_FILTER_GOOD; break;
    case Interpolation::Default:
    case Interpolation::Bilinear: filter = CAIRO_FILTER_BILINEAR; break;
  }
  Scope scope(*this, true);
  cairo_set_antialias(cr_, State().smoothing == Smoothing::AntiAlias ? CAIRO_ANTIALIAS_DEFAULT
                                                                      : CAIRO_ANTIALIAS_NONE);
  cairo_surface_flush(image.Surface());
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image.Surface());
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, image.Width() / dest.width, image.Height() / dest.height);
  cairo_matrix_translate(&m, -dest.x, -dest.y);
  cairo_pattern_set_matrix(pattern, &m);
  cairo_pattern_set_filter(pattern, filter);
  // Edge pixels are repeated outwards rather than faded into transparency.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  if (cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS) {
    cairo_set_source(cr_, pattern);
    const PointD box[] = {{dest.x, dest.y}, {dest.x + dest.width, dest.y},
                          {dest.x + dest.width, dest.y + dest.height}, {dest.x, dest.y + dest.height}};
    AddPolygon(cr_, box);
    cairo_fill(cr_);
  }
  cairo_pattern_destroy(pattern);
}

}  // namespace gdi
