#pragma once
// The drawing context that pattern output, printing and the 2D view's overlays draw on.
//
// It offers two families of operations on one device:
//  - line drawing in whole device pixels with a selected pen, brush and font: MoveTo/LineTo,
//    Polyline, Rectangle, TextOut. Lines are never anti-aliased; a pen of width 0 or 1 is one
//    device pixel wide, a wider pen has round ends and joins. Pixel (x, y) is the square from
//    (x, y) to (x + 1, y + 1); a line runs through the centres of its pixels and leaves out its
//    last pixel.
//  - paths in fractional coordinates with colours that carry alpha: StrokePath, FillPath,
//    Clear, DrawImage; anti-aliased once SetSmoothing(Smoothing::AntiAlias) is called (off
//    at first). In paths, integer coordinates are pixel centres; image rectangles are
//    measured on pixel edges, so tiles placed side by side meet without a seam.
// Text is drawn with the font, never anti-aliased.
//
// Bad input draws nothing rather than failing later calls: non-finite coordinates, widths
// of 0 or less, invalid dash patterns, empty images. Geometry that reaches millions of pixels
// off the device is cut to the visible area first, so it neither wraps nor vanishes.
//
// Both families go through the viewport origin (added to every logical coordinate) and the
// clip rectangle. The state (pen, brush, font, colours, alignment, viewport, clip, smoothing,
// interpolation) is kept here; SaveState/RestoreState keep a stack of it.
//
// Backends: CairoDrawContext (any cairo_t, or a Bitmap), EmfDrawContext (an .emf file of the
// line drawing), RecordingDrawContext (records every call for tests).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/Color.h"

namespace gdi {

class Bitmap;

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct PointD {
  double x = 0;
  double y = 0;
  bool operator==(const PointD&) const = default;
};

struct Size {
  int cx = 0;
  int cy = 0;
  bool operator==(const Size&) const = default;
};

// Right and bottom are exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const Rect&) const = default;
  bool IsEmpty() const { return right <= left || bottom <= top; }
};

struct RectD {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const RectD&) const = default;
};

// What the device is: its resolution in dots per inch and, for printers, the distance from
// the paper's corner to the first printable dot.
struct DeviceCaps {
  int logPixelsX = 96;
  int logPixelsY = 96;
  int physicalOffsetX = 0;
  int physicalOffsetY = 0;
  bool operator==(const DeviceCaps&) const = default;
};

enum class PenStyle { Solid, Null };

struct Pen {
  PenStyle style = PenStyle::Solid;
  int width = 0;  // device pixels; 0 and 1 both draw one pixel
  GdiColor color = kBlack;
  bool operator==(const Pen&) const = default;

  static Pen Solid(int width, GdiColor color) { return Pen{PenStyle::Solid, width, color}; }
  static Pen Null() { return Pen{PenStyle::Null, 0, kBlack}; }
};

enum class BrushStyle { Solid, Null };

struct Brush {
  BrushStyle style = BrushStyle::Solid;
  GdiColor color = kWhite;
  bool operator==(const Brush&) const = default;

  static Brush Solid(GdiColor color) { return Brush{BrushStyle::Solid, color}; }
  static Brush Null() { return Brush{BrushStyle::Null, kWhite}; }
};

// A font as the line-drawing calls know it. Text is never anti-aliased.
struct FontSpec {
  std::wstring faceName;  // resolved to an installed family by ResolveFont
  // Device pixels, as GDI counts them: below 0 the character (em) height, above 0 the cell
  // height (ascent + descent), 0 a default of 12 pixels em height.
  int height = 0;
  int escapement = 0;  // tenths of a degree, counter-clockwise on the page
  int weight = 400;    // 100..900, 400 normal, 700 bold
  bool operator==(const FontSpec&) const = default;
};

// a + b, held at the ends of the int range instead of overflowing.
constexpr int AddClamped(int a, int b) {
  const long long sum = static_cast<long long>(a) + b;
  return sum > 2147483647LL ? 2147483647 : sum < -2147483648LL ? int(-2147483648LL) : int(sum);
}

// (number x numerator) / denominator, rounded half away from zero, in 64-bit arithmetic;
// -1 when the denominator is 0 or the result does not fit an int.
int MulDiv(int number, int numerator, int denominator);

// A font of `tenthsOfPoint` tenths of a point on a device of `logPixelsY` dots per inch:
// height -MulDiv(tenthsOfPoint, logPixelsY, 720).
FontSpec PointFont(int tenthsOfPoint, std::wstring faceName, int logPixelsY);

enum class HAlign { Left, Center };
enum class VAlign { Top, Baseline };

// Where TextOut's point lies on the text's cell: left or centre of its width, top of the cell
// or on the baseline. With a rotated font the cell is rotated about that point.
struct TextAlign {
  HAlign h = HAlign::Left;
  VAlign v = VAlign::Top;
  bool operator==(const TextAlign&) const = default;
};

// Opaque: TextOut fills the text's cell with the background colour first.
enum class BkMode { Transparent, Opaque };

enum class Smoothing { None, AntiAlias };

// How DrawImage samples a stretched image. Default is the platform's default (bilinear).
enum class Interpolation { Default, NearestNeighbor, Bilinear, HighQualityBilinear };

enum class LineJoin { Miter, Round, Bevel };
enum class LineCap { Flat, Round, Square };  // ends of the line and of every dash

struct StrokeStyle {
  Argb color = 0xFF000000;
  double width = 1.0;  // device pixels, fractional allowed
  LineJoin join = LineJoin::Miter;
  LineCap cap = LineCap::Flat;
  // Empty: solid. Otherwise dash, gap, dash, gap ... in units of max(width, 1): a pen
  // 3 pixels wide with {2, 1} draws 6-pixel dashes and 3-pixel gaps, a pen 0.3 pixel wide
  // 2-pixel dashes and 1-pixel gaps. A pattern with a negative or non-finite length, or
  // whose lengths add up to 0, draws nothing.
  std::vector<double> dashPattern;
  bool operator==(const StrokeStyle&) const = default;
};

// Figures of straight segments, each open or closed.
class Path {
 public:
  struct Figure {
    std::vector<PointD> points;
    bool closed = false;
    bool operator==(const Figure&) const = default;
  };

  // Starts a new figure at p.
  void MoveTo(PointD p);
  // Adds a segment from the current point to p (a new figure at p when there is none).
  void LineTo(PointD p);
  // A new figure through the points, in order.
  void AddLines(std::span<const PointD> points);
  // Closes the current figure; the next LineTo starts a new one at its point.
  void CloseFigure();

  const std::vector<Figure>& Figures() const { return figures_; }
  bool IsEmpty() const { return figures_.empty(); }
  bool operator==(const Path&) const = default;

 private:
  std::vector<Figure> figures_;
};

// Everything SaveState keeps.
struct DrawState {
  Pen pen;  // black, one pixel
  Brush brush;  // white
  FontSpec font;
  GdiColor textColor = kBlack;
  GdiColor bkColor = kWhite;
  BkMode bkMode = BkMode::Opaque;
  TextAlign textAlign;
  Point viewportOrg;
  std::optional<Rect> clip;  // device pixels (viewport already added); none: no clip
  Smoothing smoothing = Smoothing::None;
  Interpolation interpolation = Interpolation::Default;
  bool operator==(const DrawState&) const = default;
};

class DrawContext {
 public:
  explicit DrawContext(const DeviceCaps& caps) : caps_(caps) {}
  virtual ~DrawContext() = default;
  DrawContext(const DrawContext&) = delete;
  DrawContext& operator=(const DrawContext&) = delete;

  const DeviceCaps& Caps() const { return caps_; }
  const DrawState& State() const { return state_; }

  // Each setter returns what it replaced.
  virtual Pen SetPen(const Pen& pen);
  virtual Brush SetBrush(const Brush& brush);
  virtual FontSpec SetFont(const FontSpec& font);
  virtual GdiColor SetTextColor(GdiColor color);
  virtual GdiColor SetBkColor(GdiColor color);
  virtual BkMode SetBkMode(BkMode mode);
  virtual TextAlign SetTextAlign(TextAlign align);
  virtual Smoothing SetSmoothing(Smoothing smoothing);
  virtual Interpolation SetInterpolation(Interpolation interpolation);

  virtual void SetViewportOrg(int x, int y);
  void OffsetViewportOrg(int dx, int dy);
  Point GetViewportOrg() const { return state_.viewportOrg; }
  // Narrows the clip to `rect` (logical coordinates, taken through the current viewport).
  virtual void IntersectClipRect(const Rect& rect);
  virtual void ResetClip();
  virtual void SaveState();
  // Back to the state of the matching SaveState; does nothing when none is saved.
  virtual void RestoreState();

  // Line drawing with the pen; the current position is kept per context.
  virtual void MoveTo(int x, int y);
  virtual void LineTo(int x, int y) = 0;
  Point GetCurrentPosition() const { return current_; }
  // Segments through the points with the pen (joined); the current position is unchanged.
  virtual void Polyline(std::span<const Point> points) = 0;
  // Interior [left, right) x [top, bottom) filled with the brush, then its border pixels
  // drawn with the pen.
  virtual void Rectangle(int left, int top, int right, int bottom) = 0;

  // Text with the font, text colour, background mode and alignment.
  virtual void TextOut(int x, int y, std::wstring_view text) = 0;
  // Width and cell height of the text in the font, as if it were not rotated.
  virtual Size GetTextExtent(std::wstring_view text);

  // Anti-aliased (when smoothing is on) drawing.
  // Every pixel inside the clip becomes `color`.
  virtual void Clear(Argb color) = 0;
  virtual void StrokePath(const Path& path, const StrokeStyle& style) = 0;
  // A run of StrokePath calls with nothing else drawn and no state of this context changed
  // between them (the lines of a page, many thousands): a context may keep what the strokes
  // share set up across the run rather than for each. Each stroke draws what it draws alone.
  virtual void BeginStrokes() {}
  virtual void EndStrokes() {}
  // Closed and open figures are filled alike; overlaps by the even-odd rule.
  virtual void FillPath(const Path& path, Argb color) = 0;
  // The whole bitmap stretched onto `dest`, sampled by the interpolation mode.
  virtual void DrawImage(const Bitmap& image, const RectD& dest) = 0;

  void StrokeLine(PointD from, PointD to, const StrokeStyle& style);
  void FillPolygon(std::span<const PointD> points, Argb color);

 protected:
  void SetCurrentPosition(Point p) { current_ = p; }
  DrawState& MutableState() { return state_; }

 private:
  DeviceCaps caps_;
  DrawState state_;
  std::vector<DrawState> saved_;
  Point current_;
};

}  // namespace gdi
