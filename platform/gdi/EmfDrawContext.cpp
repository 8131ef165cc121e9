/*
 * Builds an enhanced metafile in memory: header space is reserved first, each drawing call appends
 * little-endian records, and Close fills in the header and writes the file in one go. Pen, brush
 * and clip are emitted lazily: before drawing, the Sync methods compare the current DrawState with
 * what the metafile has selected and write records only for differences, which also picks up
 * RestoreState. Handles come from a slot table that reuses freed slots, and an inclusive bounds
 * rectangle grows with drawn lines and rectangles to give the header's bounds and frame.
 */
#include "platform/gdi/EmfDrawContext.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>

namespace gdi {
namespace {

constexpr std::uint32_t kHeaderSize = 108;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::uint32_t kEmfVersion = 0x00010000;
constexpr std::uint32_t kStock = 0x80000000u;
constexpr std::uint32_t kWhiteBrush = 0, kNullBrush = 5, kWhitePen = 6, kBlackPen = 7, kNullPen = 8;
constexpr std::uint32_t kPsSolid = 0, kPsNull = 5;
constexpr std::uint32_t kBsSolid = 0, kBsNull = 1;
constexpr std::uint32_t kRgnCopy = 5;

// Stock object of a pen or brush that has one, else 0.
std::uint32_t StockPen(const Pen& pen) {
  if (pen.style == PenStyle::Null) return kStock | kNullPen;
  if (pen.width == 0 && pen.color == kBlack) return kStock | kBlackPen;
  if (pen.width == 0 && pen.color == kWhite) return kStock | kWhitePen;
  return 0;
}

std::uint32_t StockBrush(const Brush& brush) {
  if (brush.style == BrushStyle::Null) return kStock | kNullBrush;
  // The null check must come first, since a null brush also carries white.
  if (brush.color == kWhite) return kStock | kWhiteBrush;
  return 0;
}

void Store32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(v >> (8 * i));
}

bool WriteWhole(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  // The temporary file sits in the target's folder so that the final rename stays on one
  // filesystem and replaces the target in one step.
  std::string tmpl = (folder / (".tvemf-XXXXXX")).string();
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  // write may store fewer bytes than asked, so the loop resumes at the first unwritten byte; an
  // interrupted call is retried.
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += std::size_t(n);
  }
  if (ok) fchmod(fd, 0644);
  if (close(fd) != 0) ok = false;
  if (ok && std::rename(tmpl.c_str(), path.c_str()) != 0) ok = false;
  // On any failure the temporary file is removed and the target is left as it was.
  if (!ok) unlink(tmpl.c_str());
  return ok;
}

}  // namespace

EmfDrawContext::EmfDrawContext(std::filesystem::path path, const EmfReference& reference)
    : DrawContext(DeviceCaps{reference.logPixelsX, reference.logPixelsY, 0, 0}),
      path_(std::move(path)),
      reference_(reference) {
  // Non-positive values fall back to defaults, as Close divides by both resolutions and writes the
  // size into the header.
  if (reference_.logPixelsX <= 0) reference_.logPixelsX = 96;
  if (reference_.logPixelsY <= 0) reference_.logPixelsY = 96;
  if (reference_.widthPx <= 0) reference_.widthPx = 1920;
  if (reference_.heightPx <= 0) reference_.heightPx = 1080;
  // The description follows the header's fixed fields inside the header record, padded to
  // whole words.
  headerSize_ = kHeaderSize + std::uint32_t((reference_.description.size() * 2 + 3) / 4 * 4);
  bytes_.resize(headerSize_, 0);  // filled by Close
  // The header counts as the first record, and handle slot 0 is taken, so the first created object
  // gets handle 1.
  records_ = 1;
  handles_.assign(1, true);
}

EmfDrawContext::~EmfDrawContext() { Close(); }

void EmfDrawContext::Put32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(std::uint8_t(v >> (8 * i)));
}

// The size given must equal the record's whole length, its 8-byte head included, as readers step
// from record to record by it; EMR_LINETO's 16 is the head plus one point.
void EmfDrawContext::Begin(std::uint32_t type, std::uint32_t size) {
  Put32(type);
  Put32(size);
  ++records_;
}

void EmfDrawContext::PutPoint(Point p) {
  Put32(std::uint32_t(p.x));
  Put32(std::uint32_t(p.y));
}

void EmfDrawContext::PutRect(const Rect& r) {
  Put32(std::uint32_t(r.left));
  Put32(std::uint32_t(r.top));
  Put32(std::uint32_t(r.right));
  Put32(std::uint32_t(r.bottom));
}

Point EmfDrawContext::Device(int x, int y) const {
  return Point{AddClamped(x, State().viewportOrg.x), AddClamped(y, State().viewportOrg.y)};
}

// Takes the lowest free slot from 1 up, else grows the table; maxHandles_ tracks the table size
// including slot 0, so one pen in use makes it 2.
std::uint32_t EmfDrawContext::AllocHandle() {
  for (std::uint32_t i = 1; i < handles_.size(); ++i) {
    if (!handles_[i]) {
      handles_[i] = true;
      return i;
    }
  }
  handles_.push_back(true);
  maxHandles_ = std::max<std::uint32_t>(maxHandles_, std::uint32_t(handles_.size()));
  return std::uint32_t(handles_.size() - 1);
}

void EmfDrawContext::FreeHandle(std::uint32_t handle) {
  if (handle == 0 || (handle & kStock)) return;
  Begin(EMR_DELETEOBJECT, 12);
  Put32(handle);
  handles_[handle] = false;
}

void EmfDrawContext::SyncPen() {
  const Pen& pen = State().pen;
  // emittedPen_ starts equal to the default Pen, so no pen records are written until the state's
  // pen differs from it.
  if (pen == emittedPen_) return;
  std::uint32_t handle = StockPen(pen);
  if (handle == 0) {
    handle = AllocHandle();
    Begin(EMR_CREATEPEN, 28);
    Put32(handle);
    Put32(pen.style == PenStyle::Null ? kPsNull : kPsSolid);
    Put32(std::uint32_t(std::max(0, pen.width)));
    Put32(0);
    Put32(pen.color & 0x00FFFFFFu);
  }
  // The new pen is selected before the old one is deleted, so a created pen is never deleted while
  // it is selected; stock pens are then stored as 0 so they are never deleted.
  Begin(EMR_SELECTOBJECT, 12);
  Put32(handle);
  FreeHandle(penHandle_);
  penHandle_ = (handle & kStock) ? 0 : handle;
  emittedPen_ = pen;
}

void EmfDrawContext::SyncBrush() {
  const Brush& brush = State().brush;
  if (brush == emittedBrush_) return;
  std::uint32_t handle = StockBrush(brush);
  if (handle == 0) {
    handle = AllocHandle();
    Begin(EMR_CREATEBRUSHINDIRECT, 24);
    Put32(handle);
    Put32(brush.style == BrushStyle::Null ? kBsNull : kBsSolid);
    Put32(brush.color & 0x00FFFFFFu);
    Put32(0);
  }
  Begin(EMR_SELECTOBJECT, 12);
  Put32(handle);
  FreeHandle(brushHandle_);
  brushHandle_ = (handle & kStock) ? 0 : handle;
  emittedBrush_ = brush;
}

void EmfDrawContext::SyncClip() {
  const std::optional<Rect>& clip = State().clip;
  if (clip == emittedClip_) return;
  // The intersect record narrows whatever clip is active, so an earlier clip is removed first;
  // otherwise a wider new clip would stay cut to the old one.
  if (emittedClip_) {
    Begin(EMR_EXTSELECTCLIPRGN, 16);
    Put32(0);  // no region data: the clip is removed
    Put32(kRgnCopy);
  }
  if (clip) {
    Begin(EMR_INTERSECTCLIPRECT, 24);
    PutRect(*clip);
  }
  emittedClip_ = clip;
}

void EmfDrawContext::AddBounds(Point p, int pad) {
  const Rect r{AddClamped(p.x, -pad), AddClamped(p.y, -pad), AddClamped(p.x, pad), AddClamped(p.y, pad)};
  if (!haveBounds_) {
    bounds_ = r;
    haveBounds_ = true;
    return;
  }
  bounds_.left = std::min(bounds_.left, r.left);
  bounds_.top = std::min(bounds_.top, r.top);
  bounds_.right = std::max(bounds_.right, r.right);
  bounds_.bottom = std::max(bounds_.bottom, r.bottom);
}

void EmfDrawContext::MoveTo(int x, int y) {
  DrawContext::MoveTo(x, y);
  if (closed_) return;
  Begin(EMR_MOVETOEX, 16);
  PutPoint(Device(x, y));
}

void EmfDrawContext::LineTo(int x, int y) {
  // The stored position is logical, so the start point is taken through the viewport origin as it
  // is now, and the position advances even after Close.
  const Point from = Device(GetCurrentPosition().x, GetCurrentPosition().y);
  SetCurrentPosition(Point{x, y});
  if (closed_) return;
  SyncClip();
  SyncPen();
  const Point to = Device(x, y);
  Begin(EMR_LINETO, 16);
  PutPoint(to);
  if (State().pen.style != PenStyle::Null) {
    // Half the pen width is added around each end: width 5 gives pad 2, so (10, 10) extends the
    // bounds to (8, 8) and (12, 12); widths 0 and 1 add the points alone.
    const int pad = std::max(1, State().pen.width) / 2;
    AddBounds(from, pad);
    AddBounds(to, pad);
  }
}

void EmfDrawContext::Polyline(std::span<const Point> points) {
  if (closed_ || points.empty()) return;
  SyncClip();
  SyncPen();
  std::vector<Point> device;
  device.reserve(points.size());
  for (const Point& p : points) device.push_back(Device(p.x, p.y));
  Rect box{device[0].x, device[0].y, device[0].x, device[0].y};
  for (const Point& p : device) {
    box.left = std::min(box.left, p.x);
    box.top = std::min(box.top, p.y);
    box.right = std::max(box.right, p.x);
    box.bottom = std::max(box.bottom, p.y);
  }
  Begin(EMR_POLYLINE, std::uint32_t(28 + 8 * device.size()));
  PutRect(box);
  Put32(std::uint32_t(device.size()));
  for (const Point& p : device) PutPoint(p);
  // A single point draws no segment, so it adds no bounds.
  if (State().pen.style != PenStyle::Null && device.size() > 1) {
    const int pad = std::max(1, State().pen.width) / 2;
    for (const Point& p : device) AddBounds(p, pad);
  }
}

void EmfDrawContext::Rectangle(int left, int top, int right, int bottom) {
  if (closed_) return;
  SyncClip();
  SyncPen();
  SyncBrush();
  const Point a = Device(std::min(left, right), std::min(top, bottom));
  const Point b = Device(std::max(left, right), std::max(top, bottom));
  Begin(EMR_RECTANGLE, 24);
  PutRect(Rect{a.x, a.y, b.x, b.y});
  if (b.x > a.x && b.y > a.y) {
    AddBounds(a, 0);
    // Bounds are inclusive while the rectangle's right and bottom are exclusive, so the last pixel
    // is one less.
    AddBounds(Point{AddClamped(b.x, -1), AddClamped(b.y, -1)}, 0);
  }
}

void EmfDrawContext::TextOut(int, int, std::wstring_view) { ++unsupported_; }
void EmfDrawContext::Clear(Argb) { ++unsupported_; }
void EmfDrawContext::StrokePath(const Path&, const StrokeStyle&) { ++unsupported_; }
void EmfDrawContext::FillPath(const Path&, Argb) { ++unsupported_; }
void EmfDrawContext::DrawImage(const Bitmap&, const RectD&) { ++unsupported_; }

bool EmfDrawContext::Close() {
  if (closed_) return closeResult_;
  closed_ = true;
  // Leave the metafile with only stock objects selected and every handle freed.
  if (penHandle_) {
    // Stock objects are selected first so the created ones are no longer selected when they are
    // deleted.
    Begin(EMR_SELECTOBJECT, 12);
    Put32(kStock | kBlackPen);
    FreeHandle(penHandle_);
    penHandle_ = 0;
  }
  if (brushHandle_) {
    Begin(EMR_SELECTOBJECT, 12);
    Put32(kStock | kWhiteBrush);
    FreeHandle(brushHandle_);
    brushHandle_ = 0;
  }
  Begin(EMR_EOF, 20);
  Put32(0);   // no palette entries
  Put32(16);  // where they would start
  Put32(20);  // this record's size, for readers walking backwards

  // Header. An empty picture has the bounds (0, 0, -1, -1).
  const Rect bounds = haveBounds_ ? bounds_ : Rect{0, 0, -1, -1};
  const double mmPerPxX = 25.4 / reference_.logPixelsX, mmPerPxY = 25.4 / reference_.logPixelsY;
  auto hundredths = [](double px, double mmPerPx) {
    // Clamped before the cast so that far-off bounds cannot overflow the int conversion.
    return int(std::clamp(std::round(px * mmPerPx * 100), -2147483648.0, 2147483647.0));
  };
  // The frame covers whole pixels, so one is added to the inclusive right and bottom: at 96 dpi,
  // bounds 0 to 95 give a frame of 0 to 2540 hundredths of a millimetre.
  const Rect frame = haveBounds_ ? Rect{hundredths(bounds.left, mmPerPxX), hundredths(bounds.top, mmPerPxY),
                                        hundredths(double(bounds.right) + 1, mmPerPxX),
                                        hundredths(double(bounds.bottom) + 1, mmPerPxY)}
                                 : Rect{0, 0, -1, -1};
  std::size_t at = 0;
  auto put = [&](std::uint32_t v) {
    Store32(bytes_, at, v);
    at += 4;
  };
  // These 27 words fill exactly the kHeaderSize bytes reserved by the constructor.
  put(EMR_HEADER);
  put(headerSize_);
  for (int v : {bounds.left, bounds.top, bounds.right, bounds.bottom}) put(std::uint32_t(v));
  for (int v : {frame.left, frame.top, frame.right, frame.bottom}) put(std::uint32_t(v));
  put(kEmfSignature);
  put(kEmfVersion);
  // bytes_ is complete here, EOF record included, so this is the file size; records_ likewise
  // counts both the header and the EOF.
  put(std::uint32_t(bytes_.size()));
  put(records_);
  put(maxHandles_ & 0xFFFFu);  // nHandles (16 bits) and a reserved 16-bit zero
  const std::u16string& description = reference_.description;
  put(std::uint32_t(description.size()));  // description length in UTF-16 units
  put(description.empty() ? 0 : kHeaderSize);  // description offset
  put(0);  // palette entries
  put(std::uint32_t(reference_.widthPx));
  put(std::uint32_t(reference_.heightPx));
  // At 96 dpi a 1920-pixel width is 508 mm, written again below as 508000 micrometres.
  put(std::uint32_t(std::lround(reference_.widthPx * mmPerPxX)));
  put(std::uint32_t(std::lround(reference_.heightPx * mmPerPxY)));
  put(0);  // pixel format size
  put(0);  // pixel format offset
  put(0);  // no OpenGL records
  put(std::uint32_t(std::lround(reference_.widthPx * mmPerPxX * 1000)));
  put(std::uint32_t(std::lround(reference_.heightPx * mmPerPxY * 1000)));

  for (std::size_t i = 0; i < description.size(); ++i) {
    bytes_[kHeaderSize + 2 * i] = std::uint8_t(description[i] & 0xFF);
    bytes_[kHeaderSize + 2 * i + 1] = std::uint8_t(description[i] >> 8);
  }
  closeResult_ = WriteWhole(path_, bytes_);
  // Swapping with an empty vector releases the buffer's memory; drawing calls after Close return
  // before touching it.
  std::vector<std::uint8_t>().swap(bytes_);
  return closeResult_;
}

}  // namespace gdi
