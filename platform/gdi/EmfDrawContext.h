#pragma once
// A drawing context that writes an enhanced metafile (.emf) of the line drawing: pens,
// brushes, MoveTo/LineTo, polylines, rectangles and the clip rectangle become metafile
// records in device units of the reference device. Text, images and the anti-aliased
// operations have no record here: they are left out and counted (UnsupportedCalls), and
// GetTextExtent still measures as the other contexts do.
//
// Records written: EMR_HEADER, EMR_CREATEPEN, EMR_CREATEBRUSHINDIRECT, EMR_SELECTOBJECT,
// EMR_DELETEOBJECT, EMR_MOVETOEX, EMR_LINETO, EMR_POLYLINE, EMR_RECTANGLE,
// EMR_INTERSECTCLIPRECT, EMR_EXTSELECTCLIPRGN (clip removed) and EMR_EOF. The viewport
// origin is added to the coordinates before they are written.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/DrawContext.h"

namespace gdi {

// The device the metafile is made for (the screen, for the pattern's vector export).
struct EmfReference {
  int logPixelsX = 96;
  int logPixelsY = 96;
  int widthPx = 1920;
  int heightPx = 1080;
  // The header's description: the program name and the picture's name, each ended by a NUL,
  // and a second NUL at the end (empty: none).
  std::u16string description;
};

// EMF record types this writer produces.
enum EmfRecordType : std::uint32_t {
  EMR_HEADER = 1,
  EMR_POLYLINE = 4,
  EMR_EOF = 14,
  EMR_MOVETOEX = 27,
  EMR_INTERSECTCLIPRECT = 30,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_RECTANGLE = 43,
  EMR_LINETO = 54,
  EMR_EXTSELECTCLIPRGN = 75,
};

class EmfDrawContext : public DrawContext {
 public:
  explicit EmfDrawContext(std::filesystem::path path, const EmfReference& reference = EmfReference{});
  // Writes the file when Close was not called (a failure is then not reported).
  ~EmfDrawContext() override;

  // Ends the metafile and writes it whole (a temporary file in the target folder, then
  // renamed over the path). False when it cannot be written; later calls do nothing and
  // return the first result.
  bool Close();

  // Calls that could not be recorded (text, images, anti-aliased paths, clears).
  int UnsupportedCalls() const { return unsupported_; }

  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void Polyline(std::span<const Point> points) override;
  void Rectangle(int left, int top, int right, int bottom) override;
  void TextOut(int x, int y, std::wstring_view text) override;
  void Clear(Argb color) override;
  void StrokePath(const Path& path, const StrokeStyle& style) override;
  void FillPath(const Path& path, Argb color) override;
  void DrawImage(const Bitmap& image, const RectD& dest) override;

 private:
  void Begin(std::uint32_t type, std::uint32_t size);
  void Put32(std::uint32_t v);
  void PutPoint(Point p);
  void PutRect(const Rect& r);
  void SyncPen();
  void SyncBrush();
  void SyncClip();
  std::uint32_t AllocHandle();
  void FreeHandle(std::uint32_t handle);
  void AddBounds(Point p, int pad);
  Point Device(int x, int y) const;

  std::filesystem::path path_;
  EmfReference reference_;
  std::vector<std::uint8_t> bytes_;
  std::uint32_t records_ = 0;
  std::uint32_t headerSize_ = 0;  // the header record with its description
  std::vector<bool> handles_;  // slot 0 is the metafile's own
  std::uint32_t maxHandles_ = 1;
  // What the metafile has selected now; handle 0 means a stock object.
  Pen emittedPen_;
  std::uint32_t penHandle_ = 0;
  Brush emittedBrush_;
  std::uint32_t brushHandle_ = 0;
  std::optional<Rect> emittedClip_;
  bool haveBounds_ = false;
  Rect bounds_;  // inclusive, device pixels
  int unsupported_ = 0;
  bool closed_ = false;
  bool closeResult_ = false;
};

}  // namespace gdi
