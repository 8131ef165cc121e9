/*
 * Device-independent parts of the drawing layer: rounded integer scaling for font heights, path
 * building, and the state handling every backend inherits. Each setter swaps one DrawState field
 * and returns the old value, the clip is stored already moved by the viewport origin, and
 * SaveState/RestoreState copy the whole state onto and off a stack. StrokeLine and FillPolygon
 * build a one-figure Path and pass it to the backend's StrokePath or FillPath.
 */
#include "platform/gdi/DrawContext.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "platform/gdi/TextLayout.h"

namespace gdi {

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const long long product = static_cast<long long>(number) * numerator;
  long long magnitude = std::llabs(product);
  const long long d = std::llabs(static_cast<long long>(denominator));
  // Adding half the divisor rounds the magnitude half up, so 9600 / 720 = 13.33 gives 13 and 9720
  // / 720 = 13.5 gives 14; the sign is applied afterwards.
  long long quotient = (magnitude + d / 2) / d;
  const bool negative = (product < 0) != (denominator < 0);
  if (negative) quotient = -quotient;
  if (quotient > INT_MAX || quotient < INT_MIN) return -1;
  return static_cast<int>(quotient);
}

FontSpec PointFont(int tenthsOfPoint, std::wstring faceName, int logPixelsY) {
  FontSpec font;
  font.faceName = std::move(faceName);
  // Ten points at 96 dpi: MulDiv(100, 96, 720) = 13, so the height is -13; the negation always
  // asks for em height, whatever the signs of the inputs.
  font.height = -std::abs(MulDiv(tenthsOfPoint, logPixelsY, 720));
  return font;
}

void Path::MoveTo(PointD p) { figures_.push_back(Figure{{p}, false}); }

void Path::LineTo(PointD p) {
  if (figures_.empty() || figures_.back().closed) {
    // After CloseFigure a new figure starts where the closed one started, as the current
    // point of a closed figure is its first point.
    if (!figures_.empty() && figures_.back().closed) {
      // A closed figure's current point is its first point, so the new figure runs from there to
      // p.
      figures_.push_back(Figure{{figures_.back().points.front(), p}, false});
      return;
    }
    figures_.push_back(Figure{{p}, false});
    return;
  }
  figures_.back().points.push_back(p);
}

void Path::AddLines(std::span<const PointD> points) {
  if (points.empty()) return;
  figures_.push_back(Figure{std::vector<PointD>(points.begin(), points.end()), false});
}

void Path::CloseFigure() {
  if (!figures_.empty()) figures_.back().closed = true;
}

Pen DrawContext::SetPen(const Pen& pen) { return std::exchange(state_.pen, pen); }
Brush DrawContext::SetBrush(const Brush& brush) { return std::exchange(state_.brush, brush); }
FontSpec DrawContext::SetFont(const FontSpec& font) { return std::exchange(state_.font, font); }
GdiColor DrawContext::SetTextColor(GdiColor color) { return std::exchange(state_.textColor, color); }
GdiColor DrawContext::SetBkColor(GdiColor color) { return std::exchange(state_.bkColor, color); }
BkMode DrawContext::SetBkMode(BkMode mode) { return std::exchange(state_.bkMode, mode); }
TextAlign DrawContext::SetTextAlign(TextAlign align) { return std::exchange(state_.textAlign, align); }
Smoothing DrawContext::SetSmoothing(Smoothing smoothing) { return std::exchange(state_.smoothing, smoothing); }
Interpolation DrawContext::SetInterpolation(Interpolation interpolation) {
  return std::exchange(state_.interpolation, interpolation);
}

void DrawContext::SetViewportOrg(int x, int y) { state_.viewportOrg = Point{x, y}; }

void DrawContext::OffsetViewportOrg(int dx, int dy) {
  // Calls the virtual SetViewportOrg so that overriding backends see the change; each coordinate
  // sticks at the int limits.
  SetViewportOrg(AddClamped(state_.viewportOrg.x, dx), AddClamped(state_.viewportOrg.y, dy));
}

void DrawContext::IntersectClipRect(const Rect& rect) {
  const Point& org = state_.viewportOrg;
  Rect device{AddClamped(rect.left, org.x), AddClamped(rect.top, org.y), AddClamped(rect.right, org.x),
              AddClamped(rect.bottom, org.y)};
  if (state_.clip) {
    const Rect& c = *state_.clip;
    // With a clip of (0, 0, 100, 100), origin (10, 10) and rect (50, 50, 200, 200), the device
    // rect (60, 60, 210, 210) narrows the clip to (60, 60, 100, 100).
    device = Rect{std::max(c.left, device.left), std::max(c.top, device.top),
                  std::min(c.right, device.right), std::min(c.bottom, device.bottom)};
  }
  // Every empty intersection is stored as the same zero rect, so empty clips compare equal and
  // still count as a clip, unlike having no clip at all.
  if (device.IsEmpty()) device = Rect{};
  state_.clip = device;
}

void DrawContext::ResetClip() { state_.clip.reset(); }

void DrawContext::SaveState() { saved_.push_back(state_); }

void DrawContext::RestoreState() {
  if (saved_.empty()) return;
  state_ = std::move(saved_.back());
  saved_.pop_back();
}

// Stored as given; the viewport origin is added only when a backend draws from this position.
void DrawContext::MoveTo(int x, int y) { current_ = Point{x, y}; }

Size DrawContext::GetTextExtent(std::wstring_view text) { return MeasureText(state_.font, text); }

void DrawContext::StrokeLine(PointD from, PointD to, const StrokeStyle& style) {
  Path path;
  path.MoveTo(from);
  path.LineTo(to);
  StrokePath(path, style);
}

void DrawContext::FillPolygon(std::span<const PointD> points, Argb color) {
  Path path;
  path.AddLines(points);
  path.CloseFigure();
  FillPath(path, color);
}

}  // namespace gdi
