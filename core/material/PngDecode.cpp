#include "core/material/PngDecode.h"

#include <png.h>

#include <csetjmp>
#include <new>
#include <vector>

#include "core/material/RegularFile.h"

namespace {

struct PngRead {
  RegularFile* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ReducingRowSink sink;
  std::vector<unsigned char> row;
  ImageDecodeResult* result = nullptr;
  ImageSizeLimits limits;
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

// Reads the header and every row. libpng leaves through a long jump on any error, so this frame
// holds no object with a destructor and keeps its state in `read`.
bool DecodeRows(PngRead& read) {
  png_structp png = read.png;
  png_infop info = read.info;
  ImageDecodeResult& result = *read.result;
  if (setjmp(png_jmpbuf(png))) return false;

  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
  // Every stored byte is inflated whatever size is kept: a picture whose rows are too many
  // bytes is refused before any of them is read.
  const std::uint64_t storedBytes = static_cast<std::uint64_t>(png_get_rowbytes(png, info)) * height;
  if (storedBytes > kMaxDecodedSourceBytes) {
    result.status = ImageDecodeStatus::TooLarge;
    return false;
  }

  // Eight-bit red, green and blue whatever the file stores; alpha is dropped, no gamma applied.
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (bitDepth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  // Interlaced pictures are taken pass by pass as libpng delivers them: each pass row holds
  // every n-th pixel of one row, which the sink places without a whole picture in between.
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  if (png_get_bit_depth(png, info) != 8 || (channels != 3 && channels != 4)) return false;

  const int w = static_cast<int>(width), h = static_cast<int>(height);
  result.originalWidth = w;
  result.originalHeight = h;
  result.reduced = KeptImageSize(w, h, read.limits, result.keptWidth, result.keptHeight);
  if (!read.sink.Begin(w, h, result.keptWidth, result.keptHeight) || !AllocateRow(read, png_get_rowbytes(png, info))) {
    result.status = ImageDecodeStatus::NoPixelMemory;
    return false;
  }

  if (interlace == PNG_INTERLACE_NONE) {
    for (int y = 0; y < h; ++y) {
      unsigned char* direct = channels == 3 ? read.sink.TargetRowIfUnreduced(y) : nullptr;
      png_read_row(png, direct ? direct : read.row.data(), nullptr);
      if (!direct) read.sink.Row(y, read.row.data(), 0, 1, w, channels);
    }
  } else {
    for (int pass = 0; pass < 7; ++pass) {
      const int columns = static_cast<int>(PNG_PASS_COLS(width, pass));
      const int rows = static_cast<int>(PNG_PASS_ROWS(height, pass));
      if (columns == 0 || rows == 0) continue;  // libpng skips such passes too
      for (int r = 0; r < rows; ++r) {
        png_read_row(png, read.row.data(), nullptr);
        const int y = static_cast<int>(PNG_PASS_START_ROW(pass)) + (r << PNG_PASS_ROW_SHIFT(pass));
        read.sink.Row(y, read.row.data(), static_cast<int>(PNG_PASS_START_COL(pass)),
                      1 << PNG_PASS_COL_SHIFT(pass), columns, channels);
      }
    }
  }
  return true;
}

}  // namespace

ImageDecodeResult DecodePngFile(RegularFile& file, const ImageSizeLimits& limits) {
  ImageDecodeResult result;
  PngRead read;
  read.limits = limits;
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
