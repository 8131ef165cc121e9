// PNG pictures read row by row through libpng, straight into the size they are kept at.
//
// The rows are taken as the file stores them (libpng inflates and unfilters them, nothing
// more) and only the pixels kept are turned into red, green and blue: a picture of a million
// one-bit pixels a row that is kept 50,000 wide costs the inflating of its rows, not the
// expansion of every one of them to three bytes a pixel. The colours are those libpng's own
// expansion gives: grey of 1, 2 and 4 bits scaled to 0-255 (bit replication), 16-bit samples by
// their high byte, palette entries looked up (an index past the palette is black), alpha and
// transparency dropped, no gamma applied.

#include <png.h>

#include <csetjmp>
#include <new>
#include <vector>

#include "core/material/PictureDecoders.h"
#include "core/material/RegularFile.h"

namespace {

// The chunks libpng knows that the pictures kept have no use for, each name followed by a NUL.
constexpr png_byte kIgnoredChunks[] =
    "bKGD\0cHRM\0cICP\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0tRNS\0zTXt\0"
    "acTL\0fcTL\0fdAT";
// What libpng may keep of the chunks it reads, should any still be kept: so many chunks, and
// no chunk but the rows longer than its own default bound (8 MB; a longer one is refused).
constexpr png_uint_32 kMaxKeptChunks = 16;
constexpr png_alloc_size_t kMaxChunkBytes = 8'000'000;

struct PngRead {
  RegularFile* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ReducingRowSink sink;
  std::vector<unsigned char> row;
  ImageDecodeResult* result = nullptr;
  const ImageDecodeOptions* options = nullptr;
};

void ReadData(png_structp png, png_bytep out, std::size_t length) {
  auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
  if (!read->file->ReadExactly(out, length)) png_error(png, "the file ends early");
}

// libpng's errors end the decoding: back to the setjmp of DecodeRows, with nothing printed.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

bool AllocateRow(PngRead& read, std::size_t bytes) {
  try {
    read.row.resize(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// How the samples of a stored row become red, green and blue.
struct RowLayout {
  int colorType = 0;
  int bitDepth = 8;
  int channels = 3;                // samples a pixel
  const png_color* palette = nullptr;
  int paletteSize = 0;
};

unsigned char Sample(const unsigned char* row, std::size_t index, int bitDepth) {
  if (bitDepth == 8) return row[index];
  if (bitDepth == 16) return row[2 * index];  // the high byte
  // 1, 2 or 4 bits, packed from the high bits of each byte.
  const std::size_t bit = index * static_cast<std::size_t>(bitDepth);
  const unsigned mask = (1u << bitDepth) - 1u;
  return static_cast<unsigned char>((row[bit / 8] >> (8 - bitDepth - static_cast<int>(bit % 8))) & mask);
}

void FetchPixel(const RowLayout& layout, const unsigned char* row, std::size_t i, unsigned char* out) {
  const std::size_t first = i * static_cast<std::size_t>(layout.channels);
  switch (layout.colorType) {
    case PNG_COLOR_TYPE_PALETTE: {
      const unsigned index = Sample(row, first, layout.bitDepth);
      if (static_cast<int>(index) < layout.paletteSize) {
        out[0] = layout.palette[index].red;
        out[1] = layout.palette[index].green;
        out[2] = layout.palette[index].blue;
      } else {
        out[0] = out[1] = out[2] = 0;
      }
      return;
    }
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA: {
      unsigned char v = Sample(row, first, layout.bitDepth);
      if (layout.bitDepth < 8) v = static_cast<unsigned char>(v * (255 / ((1 << layout.bitDepth) - 1)));
      out[0] = out[1] = out[2] = v;
      return;
    }
    default:  // red, green, blue (and alpha)
      out[0] = Sample(row, first, layout.bitDepth);
      out[1] = Sample(row, first + 1, layout.bitDepth);
      out[2] = Sample(row, first + 2, layout.bitDepth);
      return;
  }
}

// Reads the header and every row. libpng leaves through a long jump on any error, so this frame
// holds no object with a destructor and keeps its state in `read`.
bool DecodeRows(PngRead& read) {
  png_structp png = read.png;
  png_infop info = read.info;
  ImageDecodeResult& result = *read.result;
  if (setjmp(png_jmpbuf(png))) return false;

  // Any size the format allows is read; the size kept and the cost decide what is decoded.
  png_set_user_limits(png, 0x7FFFFFFFu, 0x7FFFFFFFu);
  // Nothing but the header, the palette and the rows is used: every other chunk (texts,
  // compressed or not, colour profiles, transparency, which the pictures kept drop, and any
  // chunk libpng does not know) is passed over unread rather than inflated and kept. The limits
  // hold for what libpng would still keep of a chunk.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, static_cast<int>(sizeof kIgnoredChunks / 5));
  png_set_chunk_cache_max(png, kMaxKeptChunks);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
#ifdef PNG_IGNORE_ADLER32
  // Every chunk's check value is tested already: the inflated rows are not summed a second time.
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;

  RowLayout layout;
  layout.colorType = colorType;
  layout.bitDepth = bitDepth;
  layout.channels = png_get_channels(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) == PNG_INFO_PLTE) {
      layout.palette = palette;
      layout.paletteSize = count;
    }
  }
  const bool rgb = colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA;
  if ((rgb && layout.channels < 3) || layout.channels < 1) return false;

  // Every stored byte is inflated and unfiltered, whatever size is kept.
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  const std::uint64_t storedBytes = (static_cast<std::uint64_t>(rowBytes) + 1u + kRowCostBytes) * height;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (!PlanDecodedSize(w, h, storedBytes, rowBytes, *read.options, result)) return false;
  if (!AllocateRow(read, rowBytes)) {
    result.status = ImageDecodeStatus::NoPixelMemory;
    return false;
  }
  // The picture kept is made once the first row has shown that there is data for it.
  bool begun = false;
  auto begin = [&] {
    begun = read.sink.Begin(w, h, result.keptWidth, result.keptHeight);
    if (!begun) result.status = ImageDecodeStatus::NoPixelMemory;
    return begun;
  };
  const unsigned char* row = read.row.data();
  auto fetch = [&](std::size_t i, unsigned char* out) { FetchPixel(layout, row, i, out); };

  if (interlace == PNG_INTERLACE_NONE) {
    const bool plainRgb = colorType == PNG_COLOR_TYPE_RGB && bitDepth == 8;
    for (int y = 0; y < h; ++y) {
      // A row the size kept drops is still inflated and unfiltered (the next row needs it), but
      // not copied out.
      if (begun && !read.sink.Wants(y)) {
        png_read_row(png, nullptr, nullptr);
        ++result.rowsDecoded;
        continue;
      }
      unsigned char* direct = begun && plainRgb ? read.sink.TargetRowIfUnreduced(y) : nullptr;
      png_read_row(png, direct ? direct : read.row.data(), nullptr);
      ++result.rowsDecoded;
      if (!begun && !begin()) return false;
      if (!direct) read.sink.RowWith(y, 0, 1, w, fetch);
    }
  } else {
    // Interlaced pictures are taken pass by pass as libpng delivers them: each pass row holds
    // every n-th pixel of one row, which the sink places without a whole picture in between.
    for (int pass = 0; pass < 7; ++pass) {
      const int columns = static_cast<int>(PNG_PASS_COLS(width, pass));
      const int rows = static_cast<int>(PNG_PASS_ROWS(height, pass));
      if (columns == 0 || rows == 0) continue;  // libpng skips such passes too
      for (int r = 0; r < rows; ++r) {
        const int y = static_cast<int>(PNG_PASS_START_ROW(pass)) + (r << PNG_PASS_ROW_SHIFT(pass));
        if (begun && !read.sink.Wants(y)) {
          png_read_row(png, nullptr, nullptr);
          ++result.rowsDecoded;
          continue;
        }
        png_read_row(png, read.row.data(), nullptr);
        ++result.rowsDecoded;
        if (!begun && !begin()) return false;
        read.sink.RowWith(y, static_cast<int>(PNG_PASS_START_COL(pass)), 1 << PNG_PASS_COL_SHIFT(pass), columns, fetch);
      }
    }
  }
  return true;
}

}  // namespace

ImageDecodeResult DecodePngPicture(RegularFile& file, const ImageDecodeOptions& options) {
  ImageDecodeResult result;
  PngRead read;
  read.options = &options;
  read.file = &file;
  read.result = &result;
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, OnError, OnWarning);
  if (!read.png) {
    result.status = ImageDecodeStatus::OutOfMemory;
    return result;
  }
  read.info = png_create_info_struct(read.png);
  if (read.info) {
    png_set_read_fn(read.png, &read, ReadData);
    if (DecodeRows(read)) {
      result.status = ImageDecodeStatus::Decoded;
      result.image = std::move(read.sink.image());
    }
  } else {
    result.status = ImageDecodeStatus::OutOfMemory;
  }
  png_destroy_read_struct(&read.png, read.info ? &read.info : nullptr, nullptr);
  return result;
}
