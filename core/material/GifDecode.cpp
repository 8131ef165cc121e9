// GIF pictures read here, straight into the size they are kept at: the first frame on the
// picture's logical screen, as gdk-pixbuf shows a GIF, with what lies outside that frame and
// its transparent pixels black. Frame data that ends (its end code) before the frame is full
// leaves the rest black; a file that ends inside the frame's data is not decodable.
//
// The frame's codes are decoded one row at a time; rows and columns the size kept does not take
// are decoded but not kept.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "core/material/PictureDecoders.h"
#include "core/material/RegularFile.h"

namespace {

// The file read forward in pieces.
class Reader {
 public:
  explicit Reader(RegularFile& file) : file_(file) {}
  bool Byte(unsigned char& out) {
    if (next_ == size_) {
      const long n = file_.Read(buffer_, sizeof buffer_);
      if (n <= 0) return false;
      size_ = static_cast<std::size_t>(n);
      next_ = 0;
    }
    out = buffer_[next_++];
    return true;
  }
  bool Bytes(unsigned char* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      if (!Byte(out[i])) return false;
    return true;
  }
  // Passes the data sub-blocks up to and including the empty one that ends them.
  bool SkipSubBlocks() {
    unsigned char length = 0;
    do {
      if (!Byte(length)) return false;
      for (unsigned i = 0; i < length; ++i) {
        unsigned char ignored;
        if (!Byte(ignored)) return false;
      }
    } while (length != 0);
    return true;
  }

 private:
  RegularFile& file_;
  unsigned char buffer_[1 << 16];
  std::size_t next_ = 0;
  std::size_t size_ = 0;
};

unsigned Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// The bits of the frame's code stream, taken from its sub-blocks.
class CodeStream {
 public:
  explicit CodeStream(Reader& reader) : reader_(reader) {}
  // The next code of `width` bits; false at the end of the sub-blocks (`ended`) or of the file.
  bool Next(int width, unsigned& code) {
    while (bitCount_ < width) {
      if (left_ == 0) {
        unsigned char length = 0;
        if (!reader_.Byte(length)) return false;
        if (length == 0) {
          ended_ = true;
          return false;
        }
        left_ = length;
      }
      unsigned char byte = 0;
      if (!reader_.Byte(byte)) return false;
      --left_;
      bits_ |= static_cast<std::uint32_t>(byte) << bitCount_;
      bitCount_ += 8;
    }
    code = bits_ & ((1u << width) - 1u);
    bits_ >>= width;
    bitCount_ -= width;
    return true;
  }
  // Passes what is left of the sub-blocks; false when the file ends first.
  bool Finish() {
    if (ended_) return true;
    for (unsigned i = 0; i < left_; ++i) {
      unsigned char ignored;
      if (!reader_.Byte(ignored)) return false;
    }
    left_ = 0;
    ended_ = true;
    return reader_.SkipSubBlocks();
  }

 private:
  Reader& reader_;
  std::uint32_t bits_ = 0;
  int bitCount_ = 0;
  unsigned left_ = 0;
  bool ended_ = false;
};

struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int transparent = -1;
  std::vector<unsigned char> colours;  // 256 x red, green, blue; entries past the table black
};

// The frame's row that the n-th decoded row is.
int FrameRow(const Frame& frame, int n) {
  if (!frame.interlaced) return n;
  const int h = frame.height;
  const int pass1 = (h + 7) / 8, pass2 = (h + 3) / 8, pass3 = (h + 1) / 4;
  if (n < pass1) return n * 8;
  n -= pass1;
  if (n < pass2) return 4 + n * 8;
  n -= pass2;
  if (n < pass3) return 2 + n * 4;
  return 1 + (n - pass3) * 2;
}

// Decodes the frame's codes row by row into the sink. False when the file ends inside them.
bool DecodeFrame(Reader& reader, const Frame& frame, int screenWidth, int screenHeight, ReducingRowSink& sink,
                 ImageDecodeResult& result) {
  unsigned char minimum = 0;
  if (!reader.Byte(minimum)) return false;
  CodeStream codes(reader);
  if (minimum < 1 || minimum > 11) return codes.Finish();  // no picture data: all black
  const unsigned clear = 1u << minimum, end = clear + 1;
  std::vector<std::uint16_t> prefix(4096);
  std::vector<unsigned char> suffix(4096), stack(4097);
  std::vector<unsigned char> row(static_cast<std::size_t>(frame.width));
  for (unsigned i = 0; i < clear; ++i) suffix[i] = static_cast<unsigned char>(i);
  int width = minimum + 1;
  unsigned next = end + 1, previous = 4096;
  unsigned char firstOfPrevious = 0;
  std::size_t filled = 0;
  int rowsDone = 0;
  // The columns of the screen the frame covers.
  const int from = std::max(0, frame.left), to = std::min(screenWidth, frame.left + frame.width);
  auto deliver = [&] {
    const int y = frame.top + FrameRow(frame, rowsDone);
    if (y >= 0 && y < screenHeight && from < to) {
      sink.RowWith(y, from, 1, to - from, [&](std::size_t i, unsigned char* out) {
        const unsigned index = row[i + static_cast<std::size_t>(from - frame.left)];
        if (static_cast<int>(index) == frame.transparent) return;  // stays black
        std::copy_n(frame.colours.data() + 3 * index, 3, out);
      });
    }
    ++rowsDone;
    ++result.rowsDecoded;
    filled = 0;
  };
  unsigned code = 0;
  while (rowsDone < frame.height && codes.Next(width, code)) {
    if (code == clear) {
      width = minimum + 1;
      next = end + 1;
      previous = 4096;
      continue;
    }
    if (code == end) break;
    std::size_t depth = 0;
    unsigned walk = code;
    if (code >= next) {
      // Only the code about to be made may be used before it exists.
      if (code > next || previous == 4096) break;
      stack[depth++] = firstOfPrevious;
      walk = previous;
    }
    while (walk >= clear && depth < 4096) {
      stack[depth++] = suffix[walk];
      walk = prefix[walk];
    }
    if (walk >= clear) break;  // a loop in damaged data
    stack[depth++] = static_cast<unsigned char>(walk);
    const unsigned char first = static_cast<unsigned char>(walk);
    if (previous != 4096 && next < 4096) {
      prefix[next] = static_cast<std::uint16_t>(previous);
      suffix[next] = first;
      ++next;
      if (next == (1u << width) && width < 12) ++width;
    }
    previous = code;
    firstOfPrevious = first;
    while (depth > 0 && rowsDone < frame.height) {
      row[filled++] = stack[--depth];
      if (filled == row.size()) deliver();
    }
  }
  if (filled > 0 && rowsDone < frame.height) {
    // A last partial row keeps what was decoded; the rest of it is black.
    const std::size_t have = filled;
    const int y = frame.top + FrameRow(frame, rowsDone);
    if (y >= 0 && y < screenHeight && from < to) {
      sink.RowWith(y, from, 1, to - from, [&](std::size_t i, unsigned char* out) {
        const std::size_t at = i + static_cast<std::size_t>(from - frame.left);
        if (at >= have || static_cast<int>(row[at]) == frame.transparent) return;
        std::copy_n(frame.colours.data() + 3 * row[at], 3, out);
      });
    }
  }
  return codes.Finish();
}

bool ReadColourTable(Reader& reader, unsigned flags, std::vector<unsigned char>& colours) {
  colours.assign(256 * 3, 0);
  const std::size_t count = std::size_t{2} << (flags & 7u);
  return reader.Bytes(colours.data(), count * 3);
}

}  // namespace

ImageDecodeResult DecodeGifPicture(RegularFile& file, const ImageDecodeOptions& options) {
  ImageDecodeResult result;
  std::unique_ptr<Reader> owned;
  try {
    owned = std::make_unique<Reader>(file);
  } catch (const std::bad_alloc&) {
    result.status = ImageDecodeStatus::OutOfMemory;
    return result;
  }
  Reader& reader = *owned;
  unsigned char screen[13];
  if (!reader.Bytes(screen, sizeof screen) || (std::string_view(reinterpret_cast<char*>(screen), 6) != "GIF87a" &&
                                                std::string_view(reinterpret_cast<char*>(screen), 6) != "GIF89a"))
    return result;
  int screenWidth = static_cast<int>(Le16(screen + 6)), screenHeight = static_cast<int>(Le16(screen + 8));
  std::vector<unsigned char> global(256 * 3, 0);
  if ((screen[10] & 0x80) && !ReadColourTable(reader, screen[10], global)) return result;

  Frame frame;
  for (;;) {
    unsigned char kind = 0;
    if (!reader.Byte(kind)) return result;
    if (kind == 0x3B) {  // the end, before any frame: nothing to show
      return result;
    }
    if (kind == 0x21) {  // an extension; only the control of the first frame counts
      unsigned char label = 0;
      if (!reader.Byte(label)) return result;
      if (label == 0xF9) {
        unsigned char length = 0;
        unsigned char control[4] = {};
        if (!reader.Byte(length)) return result;
        if (length >= 4) {
          if (!reader.Bytes(control, 4)) return result;
          for (unsigned i = 4; i < length; ++i) {
            unsigned char ignored;
            if (!reader.Byte(ignored)) return result;
          }
          frame.transparent = (control[0] & 1) ? control[3] : -1;
        } else {
          for (unsigned i = 0; i < length; ++i) {
            unsigned char ignored;
            if (!reader.Byte(ignored)) return result;
          }
        }
      }
      if (!reader.SkipSubBlocks()) return result;
      continue;
    }
    if (kind != 0x2C) return result;
    unsigned char descriptor[9];
    if (!reader.Bytes(descriptor, sizeof descriptor)) return result;
    frame.left = static_cast<int>(Le16(descriptor));
    frame.top = static_cast<int>(Le16(descriptor + 2));
    frame.width = static_cast<int>(Le16(descriptor + 4));
    frame.height = static_cast<int>(Le16(descriptor + 6));
    frame.interlaced = (descriptor[8] & 0x40) != 0;
    if (descriptor[8] & 0x80) {
      if (!ReadColourTable(reader, descriptor[8], frame.colours)) return result;
    } else {
      frame.colours = global;
    }
    break;
  }
  // A screen of no size takes the frame's.
  if (screenWidth == 0 || screenHeight == 0) {
    screenWidth = frame.left + frame.width;
    screenHeight = frame.top + frame.height;
  }
  if (frame.width == 0 || frame.height == 0 || screenWidth == 0 || screenHeight == 0) return result;
  // Every code of the frame is decoded, whatever is kept of it.
  const std::uint64_t cost = static_cast<std::uint64_t>(frame.width) * static_cast<std::uint64_t>(frame.height) +
                             kRowCostBytes * static_cast<std::uint64_t>(frame.height);
  if (!PlanDecodedSize(screenWidth, screenHeight, cost, frame.width, options, result)) return result;
  result.status = ImageDecodeStatus::NotDecodable;
  ReducingRowSink sink;
  if (!sink.Begin(screenWidth, screenHeight, result.keptWidth, result.keptHeight)) {
    result.status = ImageDecodeStatus::NoPixelMemory;
    return result;
  }
  if (!DecodeFrame(reader, frame, screenWidth, screenHeight, sink, result)) return result;
  result.status = ImageDecodeStatus::Decoded;
  result.image = std::move(sink.image());
  return result;
}
