#pragma once
// A drawing context that draws nothing and records every call, for tests of the code that
// draws: the order of lines, the pen each was drawn with, the texts with their fonts and
// positions, the strokes with their styles.

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/DrawContext.h"

namespace gdi {

enum class CallKind {
  SetPen,
  SetBrush,
  SetFont,
  SetTextColor,
  SetBkColor,
  SetBkMode,
  SetTextAlign,
  SetSmoothing,
  SetInterpolation,
  SetViewportOrg,
  IntersectClipRect,
  ResetClip,
  SaveState,
  RestoreState,
  MoveTo,
  LineTo,
  Polyline,
  Rectangle,
  TextOut,
  GetTextExtent,
  Clear,
  StrokePath,
  FillPath,
  DrawImage,
};

struct RecordedCall {
  CallKind kind;
  DrawState state;  // the whole state after the call
  // Logical coordinates as passed: MoveTo/LineTo/SetViewportOrg/TextOut one point,
  // Polyline all, Rectangle and IntersectClipRect (left, top) and (right, bottom).
  std::vector<Point> points;
  std::wstring text;     // TextOut, GetTextExtent
  Path path;             // StrokePath, FillPath
  StrokeStyle stroke;    // StrokePath
  Argb color = 0;        // Clear, FillPath
  RectD dest;            // DrawImage
  Size imageSize;        // DrawImage: the source bitmap's size
};

// A segment drawn with a pen by LineTo or Polyline, in device pixels (viewport added).
struct RecordedLine {
  Point from;
  Point to;
  Pen pen;
  bool operator==(const RecordedLine&) const = default;
};

// A TextOut, at its device point (viewport added).
struct RecordedText {
  Point at;
  std::wstring text;
  FontSpec font;
  GdiColor color = 0;
  TextAlign align;
  BkMode bkMode = BkMode::Transparent;
};

class RecordingDrawContext : public DrawContext {
 public:
  explicit RecordingDrawContext(const DeviceCaps& caps = DeviceCaps{});

  const std::vector<RecordedCall>& Calls() const { return calls_; }
  std::vector<const RecordedCall*> CallsOf(CallKind kind) const;
  // Segments drawn with a pen that is not null, in order; zero-length segments included.
  std::vector<RecordedLine> Lines() const;
  std::vector<RecordedText> Texts() const;
  void ClearCalls() { calls_.clear(); }

  // How GetTextExtent measures; by default with the installed fonts, like the other
  // contexts. Tests that need fixed numbers replace it.
  std::function<Size(const FontSpec&, std::wstring_view)> measure;

  Pen SetPen(const Pen& pen) override;
  Brush SetBrush(const Brush& brush) override;
  FontSpec SetFont(const FontSpec& font) override;
  GdiColor SetTextColor(GdiColor color) override;
  GdiColor SetBkColor(GdiColor color) override;
  BkMode SetBkMode(BkMode mode) override;
  TextAlign SetTextAlign(TextAlign align) override;
  Smoothing SetSmoothing(Smoothing smoothing) override;
  Interpolation SetInterpolation(Interpolation interpolation) override;
  void SetViewportOrg(int x, int y) override;
  void IntersectClipRect(const Rect& rect) override;
  void ResetClip() override;
  void SaveState() override;
  void RestoreState() override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void Polyline(std::span<const Point> points) override;
  void Rectangle(int left, int top, int right, int bottom) override;
  void TextOut(int x, int y, std::wstring_view text) override;
  Size GetTextExtent(std::wstring_view text) override;
  void Clear(Argb color) override;
  void StrokePath(const Path& path, const StrokeStyle& style) override;
  void FillPath(const Path& path, Argb color) override;
  void DrawImage(const Bitmap& image, const RectD& dest) override;

 private:
  RecordedCall& Record(CallKind kind);
  std::vector<RecordedCall> calls_;
};

}  // namespace gdi
