// GIF pictures read through giflib a row at a time, straight into the size they are kept at:
// the first frame on the picture's logical screen, as gdk-pixbuf shows a GIF, with what lies
// outside that frame and its transparent pixels black. Frame data that ends (its end code)
// before the frame is full keeps the pixels decoded, the row it ends in up to its last pixel,
// and leaves the rest black; a file that ends inside the frame's data is not decodable.
//
// The frame's rows are decoded in the order they are stored, up to the last one that the size
// kept takes from the screen: a frame much larger than its screen costs the rows that reach the
// screen, and the plan weighs what is decoded (those rows, each as wide as the frame), not the
// screen's size.

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/material/PictureDecoders.h"
#include "core/material/RegularFile.h"

namespace {

constexpr GifPixelType kNotDecoded = 255;

int ReadProc(GifFileType* gif, GifByteType* out, int length) {
  if (length <= 0) return 0;
  const long n = static_cast<RegularFile*>(gif->UserData)->Read(out, static_cast<std::size_t>(length));
  return n < 0 ? 0 : static_cast<int>(n);
}

struct GifClose {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifPtr = std::unique_ptr<GifFileType, GifClose>;

struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int transparent = -1;
  unsigned char colours[256 * 3] = {};  // red, green, blue; entries past the table black
};

void TakeColours(const ColorMapObject* map, Frame& frame) {
  if (!map || !map->Colors) return;
  const int count = std::min(map->ColorCount, 256);
  for (int i = 0; i < count; ++i) {
    frame.colours[3 * i] = map->Colors[i].Red;
    frame.colours[3 * i + 1] = map->Colors[i].Green;
    frame.colours[3 * i + 2] = map->Colors[i].Blue;
  }
}

// The passes of an interlaced frame: first row and step.
constexpr int kPassStart[4] = {0, 4, 2, 1};
constexpr int kPassStep[4] = {8, 8, 4, 2};

int RowsOfPass(int height, int pass) {
  return height > kPassStart[pass] ? (height - kPassStart[pass] + kPassStep[pass] - 1) / kPassStep[pass] : 0;
}

// The frame's row that the n-th stored row is.
int FrameRow(const Frame& frame, int n) {
  if (!frame.interlaced) return n;
  for (int pass = 0; pass < 4; ++pass) {
    const int rows = RowsOfPass(frame.height, pass);
    if (n < rows) return kPassStart[pass] + n * kPassStep[pass];
    n -= rows;
  }
  return frame.height;  // past the frame
}

// How many stored rows must be decoded for every frame row below `rows` (the rows that reach the
// screen, or those the size kept takes): all of them, in the order they are stored.
int StoredRowsFor(const Frame& frame, int rows) {
  rows = std::clamp(rows, 0, frame.height);
  if (!frame.interlaced || rows == 0) return rows;
  int before = 0, needed = 0;
  for (int pass = 0; pass < 4; ++pass) {
    const int inPass = RowsOfPass(rows, pass);  // the rows of this pass above `rows`
    if (inPass > 0) needed = before + inPass;
    before += RowsOfPass(frame.height, pass);
  }
  return needed;
}

// Reads up to the first frame's descriptor, taking the transparency its control gives.
bool ReadUpToFrame(GifFileType* gif, Frame& frame) {
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return false;
    if (record == IMAGE_DESC_RECORD_TYPE) break;
    if (record != EXTENSION_RECORD_TYPE) return false;  // the end, before any frame: nothing to show
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) frame.transparent = (block[1] & 1) ? block[4] : -1;
    while (block) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
  }
  if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
  const GifImageDesc& d = gif->Image;
  frame.left = d.Left;
  frame.top = d.Top;
  frame.width = d.Width;
  frame.height = d.Height;
  frame.interlaced = d.Interlace;
  TakeColours(d.ColorMap ? d.ColorMap : gif->SColorMap, frame);
  return true;
}

}  // namespace

ImageDecodeResult DecodeGifPicture(RegularFile& file, const ImageDecodeOptions& options) {
  ImageDecodeResult result;
  int error = 0;
  GifPtr gif(DGifOpen(&file, ReadProc, &error));
  if (!gif) {
    if (error == D_GIF_ERR_NOT_ENOUGH_MEM) result.status = ImageDecodeStatus::OutOfMemory;
    return result;
  }
  std::unique_ptr<Frame> owned;
  try {
    owned = std::make_unique<Frame>();
  } catch (const std::bad_alloc&) {
    result.status = ImageDecodeStatus::OutOfMemory;
    return result;
  }
  Frame& frame = *owned;
  if (!ReadUpToFrame(gif.get(), frame)) return result;
  int screenWidth = gif->SWidth, screenHeight = gif->SHeight;
  // A screen of no size takes the frame's.
  if (screenWidth <= 0 || screenHeight <= 0) {
    screenWidth = frame.left + frame.width;
    screenHeight = frame.top + frame.height;
  }
  if (frame.width <= 0 || frame.height <= 0 || screenWidth <= 0 || screenHeight <= 0) return result;

  // The columns of the screen the frame covers, the frame rows that reach the screen, and the
  // stored rows decoded for them, each as wide as the frame.
  const int from = std::max(0, frame.left), to = std::min(screenWidth, frame.left + frame.width);
  const int visibleRows = frame.top < screenHeight && from < to ? screenHeight - frame.top : 0;
  const std::uint64_t stored = static_cast<std::uint64_t>(StoredRowsFor(frame, visibleRows));
  const std::uint64_t cost = stored * (static_cast<std::uint64_t>(frame.width) + kRowCostBytes);
  if (!PlanDecodedSize(screenWidth, screenHeight, cost, static_cast<std::uint64_t>(frame.width), options, result))
    return result;
  result.status = ImageDecodeStatus::NotDecodable;
  ReducingRowSink sink;
  std::vector<GifPixelType> row;
  try {
    row.resize(static_cast<std::size_t>(frame.width));
  } catch (const std::bad_alloc&) {
    result.status = ImageDecodeStatus::NoPixelMemory;
    return result;
  }
  if (!sink.Begin(screenWidth, screenHeight, result.keptWidth, result.keptHeight)) {
    result.status = ImageDecodeStatus::NoPixelMemory;
    return result;
  }
  // Only up to the last screen row the size kept takes.
  const int wantedRows = std::min(visibleRows, sink.LastWantedRow() - frame.top + 1);
  const int rowsToDecode = StoredRowsFor(frame, wantedRows);
  // Each row is filled with index 255 before it is decoded: where the end code falls inside a
  // row, the pixels past the last one that is not 255 were not decoded. (Codes of fewer than 8
  // bits never give 255; of 8-bit codes, pixels of index 255 just before the end stay black.)
  for (int n = 0; n < rowsToDecode; ++n) {
    std::fill(row.begin(), row.end(), kNotDecoded);
    std::size_t decoded = row.size();
    const bool ended = DGifGetLine(gif.get(), row.data(), frame.width) == GIF_ERROR;
    if (ended) {
      // An end code before the frame is full leaves the rest black; a file that ends does not.
      if (gif->Error != D_GIF_ERR_EOF_TOO_SOON) return result;
      decoded = static_cast<std::size_t>(row.rend() - std::find_if(row.rbegin(), row.rend(), [](GifPixelType p) { return p != kNotDecoded; }));
    }
    ++result.rowsDecoded;
    const int y = frame.top + FrameRow(frame, n);
    if (y < screenHeight) {
      sink.RowWith(y, from, 1, to - from, [&](std::size_t i, unsigned char* out) {
        const std::size_t at = i + static_cast<std::size_t>(from - frame.left);
        if (at >= decoded || static_cast<int>(row[at]) == frame.transparent) return;  // stays black
        std::memcpy(out, frame.colours + 3 * row[at], 3);
      });
    }
    if (ended) break;
  }
  result.status = ImageDecodeStatus::Decoded;
  result.image = std::move(sink.image());
  return result;
}
