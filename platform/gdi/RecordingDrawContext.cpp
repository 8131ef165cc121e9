/*
 * Implements a DrawContext that paints nothing and logs each call as a RecordedCall for tests.
 * State setters call the base class first and then Record, so each entry carries the full
 * DrawState as it stands after the call. Drawing calls skip the base and keep only their
 * arguments. Lines and Texts replay the log afterwards, turning logical points into device points
 * with each call's own viewport origin.
 */
#include "platform/gdi/RecordingDrawContext.h"

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/TextLayout.h"

namespace gdi {

RecordingDrawContext::RecordingDrawContext(const DeviceCaps& caps)
    : DrawContext(caps), measure(&MeasureText) {}

RecordedCall& RecordingDrawContext::Record(CallKind kind) {
  // The reference points into calls_ and stays valid only until the next push_back; every caller
  // fills it in before recording again.
  calls_.push_back(RecordedCall{kind, State(), {}, {}, {}, {}, 0, {}, {}});
  return calls_.back();
}

// The pointers go stale once another call is recorded or ClearCalls runs.
std::vector<const RecordedCall*> RecordingDrawContext::CallsOf(CallKind kind) const {
  std::vector<const RecordedCall*> out;
  for (const RecordedCall& call : calls_)
    if (call.kind == kind) out.push_back(&call);
  return out;
}

std::vector<RecordedLine> RecordingDrawContext::Lines() const {
  std::vector<RecordedLine> out;
  // The pen position is rebuilt from MoveTo and LineTo entries, starting at a default Point;
  // Polyline entries neither read nor move it.
  Point current;
  for (const RecordedCall& call : calls_) {
    const Point org = call.state.viewportOrg;
    // Each call uses the origin in force when it was recorded. Example: with origin (10,5),
    // LineTo(3,4) from (0,0) gives a line from (10,5) to (13,9).
    auto device = [&](Point p) { return Point{AddClamped(p.x, org.x), AddClamped(p.y, org.y)}; };
    switch (call.kind) {
      case CallKind::MoveTo:
        current = call.points[0];
        break;
      case CallKind::LineTo:
        // A null pen adds no segment, but the position still moves to the end point.
        if (call.state.pen.style != PenStyle::Null)
          out.push_back(RecordedLine{device(current), device(call.points[0]), call.state.pen});
        current = call.points[0];
        break;
      case CallKind::Polyline:
        if (call.state.pen.style != PenStyle::Null)
          for (std::size_t i = 1; i < call.points.size(); ++i)
            out.push_back(RecordedLine{device(call.points[i - 1]), device(call.points[i]), call.state.pen});
        break;
      default:
        break;
    }
  }
  return out;
}

std::vector<RecordedText> RecordingDrawContext::Texts() const {
  std::vector<RecordedText> out;
  for (const RecordedCall& call : calls_) {
    if (call.kind != CallKind::TextOut) continue;
    const Point org = call.state.viewportOrg;
    out.push_back(RecordedText{Point{AddClamped(call.points[0].x, org.x), AddClamped(call.points[0].y, org.y)}, call.text,
                               call.state.font, call.state.textColor, call.state.textAlign,
                               call.state.bkMode});
  }
  return out;
}

Pen RecordingDrawContext::SetPen(const Pen& pen) {
  Pen old = DrawContext::SetPen(pen);
  Record(CallKind::SetPen);
  return old;
}
Brush RecordingDrawContext::SetBrush(const Brush& brush) {
  Brush old = DrawContext::SetBrush(brush);
  Record(CallKind::SetBrush);
  return old;
}
FontSpec RecordingDrawContext::SetFont(const FontSpec& font) {
  FontSpec old = DrawContext::SetFont(font);
  Record(CallKind::SetFont);
  return old;
}
GdiColor RecordingDrawContext::SetTextColor(GdiColor color) {
  GdiColor old = DrawContext::SetTextColor(color);
  Record(CallKind::SetTextColor);
  return old;
}
GdiColor RecordingDrawContext::SetBkColor(GdiColor color) {
  GdiColor old = DrawContext::SetBkColor(color);
  Record(CallKind::SetBkColor);
  return old;
}
BkMode RecordingDrawContext::SetBkMode(BkMode mode) {
  BkMode old = DrawContext::SetBkMode(mode);
  Record(CallKind::SetBkMode);
  return old;
}
TextAlign RecordingDrawContext::SetTextAlign(TextAlign align) {
  TextAlign old = DrawContext::SetTextAlign(align);
  Record(CallKind::SetTextAlign);
  return old;
}
Smoothing RecordingDrawContext::SetSmoothing(Smoothing smoothing) {
  Smoothing old = DrawContext::SetSmoothing(smoothing);
  Record(CallKind::SetSmoothing);
  return old;
}
Interpolation RecordingDrawContext::SetInterpolation(Interpolation interpolation) {
  Interpolation old = DrawContext::SetInterpolation(interpolation);
  Record(CallKind::SetInterpolation);
  return old;
}

void RecordingDrawContext::SetViewportOrg(int x, int y) {
  DrawContext::SetViewportOrg(x, y);
  Record(CallKind::SetViewportOrg).points = {Point{x, y}};
}

void RecordingDrawContext::IntersectClipRect(const Rect& rect) {
  DrawContext::IntersectClipRect(rect);
  Record(CallKind::IntersectClipRect).points = {Point{rect.left, rect.top}, Point{rect.right, rect.bottom}};
}

void RecordingDrawContext::ResetClip() {
  DrawContext::ResetClip();
  Record(CallKind::ResetClip);
}

void RecordingDrawContext::SaveState() {
  DrawContext::SaveState();
  Record(CallKind::SaveState);
}

void RecordingDrawContext::RestoreState() {
  DrawContext::RestoreState();
  Record(CallKind::RestoreState);
}

void RecordingDrawContext::MoveTo(int x, int y) {
  DrawContext::MoveTo(x, y);
  Record(CallKind::MoveTo).points = {Point{x, y}};
}

void RecordingDrawContext::LineTo(int x, int y) {
  // The position moves through SetCurrentPosition instead of the base LineTo, so nothing is drawn
  // and the segment is recovered later by Lines.
  SetCurrentPosition(Point{x, y});
  Record(CallKind::LineTo).points = {Point{x, y}};
}

void RecordingDrawContext::Polyline(std::span<const Point> points) {
  Record(CallKind::Polyline).points.assign(points.begin(), points.end());
}

void RecordingDrawContext::Rectangle(int left, int top, int right, int bottom) {
  Record(CallKind::Rectangle).points = {Point{left, top}, Point{right, bottom}};
}

void RecordingDrawContext::TextOut(int x, int y, std::wstring_view text) {
  RecordedCall& call = Record(CallKind::TextOut);
  call.points = {Point{x, y}};
  call.text = std::wstring(text);
}

Size RecordingDrawContext::GetTextExtent(std::wstring_view text) {
  Record(CallKind::GetTextExtent).text = std::wstring(text);
  // The call is recorded even when measure is empty, in which case the extent is a default Size.
  return measure ? measure(State().font, text) : Size{};
}

void RecordingDrawContext::Clear(Argb color) { Record(CallKind::Clear).color = color; }

void RecordingDrawContext::StrokePath(const Path& path, const StrokeStyle& style) {
  RecordedCall& call = Record(CallKind::StrokePath);
  call.path = path;
  call.stroke = style;
}

void RecordingDrawContext::FillPath(const Path& path, Argb color) {
  RecordedCall& call = Record(CallKind::FillPath);
  call.path = path;
  call.color = color;
}

void RecordingDrawContext::DrawImage(const Bitmap& image, const RectD& dest) {
  RecordedCall& call = Record(CallKind::DrawImage);
  call.dest = dest;
  // Only the bitmap's size is kept, not its pixels.
  call.imageSize = Size{image.Width(), image.Height()};
}

}  // namespace gdi
