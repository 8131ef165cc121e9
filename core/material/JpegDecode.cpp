// JPEG pictures read row by row through libjpeg, straight into the size they are kept at. A
// picture larger than the pixels kept is decoded at the smallest of the decoder's own scales
// (an eighth to the whole, in eighths) that still gives the size kept, and then reduced; any
// other picture is decoded at its full size, so that it keeps exactly its pixels.
//
// A picture whose data stops short of it (the file ends, or a marker comes where data should) is
// not decodable: the decoder would otherwise make up every missing row, which for a few bytes
// announcing 20,000 x 20,000 pixels is seconds of work and hundreds of megabytes for nothing.
// (A file that only lacks its end marker is complete.)

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "core/material/PictureDecoders.h"
#include "core/material/RegularFile.h"

namespace {

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool dataEnded = false;  // the picture's data stopped before the picture did
};

[[noreturn]] void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void OnMessage(j_common_ptr) {}
// Warnings are not shown; the one that says the data stopped short is noted.
void OnEmit(j_common_ptr info, int level) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  if (level < 0 && error->manager.msg_code == JWRN_HIT_MARKER) error->dataEnded = true;
}

constexpr std::size_t kSourceBufferBytes = 1 << 16;

struct JpegSource {
  jpeg_source_mgr manager;
  RegularFile* file = nullptr;
  bool ended = false;  // the file ended; the decoder was given an end marker in its place
  unsigned char buffer[kSourceBufferBytes];
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info) {
  auto* source = reinterpret_cast<JpegSource*>(info->src);
  const long n = source->ended ? 0 : source->file->Read(source->buffer, kSourceBufferBytes);
  if (n <= 0) {
    // As libjpeg's own file source does: an end marker, so the decoder finishes what it has.
    source->ended = true;
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = 2;
    return TRUE;
  }
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = static_cast<std::size_t>(n);
  return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
  auto* source = reinterpret_cast<JpegSource*>(info->src);
  if (count <= 0) return;
  const auto skip = static_cast<std::size_t>(count);
  if (skip <= source->manager.bytes_in_buffer) {
    source->manager.next_input_byte += skip;
    source->manager.bytes_in_buffer -= skip;
    return;
  }
  const std::size_t beyond = skip - source->manager.bytes_in_buffer;
  source->manager.bytes_in_buffer = 0;
  if (!source->ended && source->file->Seek(static_cast<std::int64_t>(beyond), SEEK_CUR) < 0) source->ended = true;
}

// The memory a decoder of several scans holds for the coefficients of the whole picture.
std::uint64_t CoefficientBytes(const jpeg_decompress_struct& info) {
  if (!jpeg_has_multiple_scans(const_cast<jpeg_decompress_struct*>(&info))) return 0;
  std::uint64_t bytes = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    const std::uint64_t h = static_cast<std::uint64_t>(component.h_samp_factor > 0 ? component.h_samp_factor : 1);
    const std::uint64_t v = static_cast<std::uint64_t>(component.v_samp_factor > 0 ? component.v_samp_factor : 1);
    const std::uint64_t columns = (component.width_in_blocks + h - 1) / h * h;
    const std::uint64_t rows = (component.height_in_blocks + v - 1) / v * v;
    bytes += columns * rows * sizeof(JBLOCK);
  }
  return bytes;
}

// Four-colour pictures are taken as Adobe writes them (inverted), as most are.
void CmykToRgb(const unsigned char* cmyk, unsigned char* out) {
  const unsigned k = cmyk[3];
  out[0] = static_cast<unsigned char>(k * cmyk[0] / 255u);
  out[1] = static_cast<unsigned char>(k * cmyk[1] / 255u);
  out[2] = static_cast<unsigned char>(k * cmyk[2] / 255u);
}

// The scans of a picture of several scans are bounded by what they go through: each scan passes
// over every block of the components it holds, and all of them together may pass over the
// blocks of the whole picture this many times. A progressive picture as encoders write it goes
// through each block about five times (ten scans or so, eighteen for four colours); a picture
// that repeats its scans by the thousand is refused from its scans' headers, before any of them
// is decoded.
constexpr std::uint64_t kMaxScanPasses = 64;

struct JpegScans {
  jpeg_progress_mgr manager;
  std::uint64_t allowed = 0;  // block visits all the scans may make
  std::uint64_t made = 0;     // block visits of the scans seen so far
  int lastScan = 0;
  bool tooMany = false;
};

// Called before every piece of input the decoder takes in; counts each scan as it starts.
void OnProgress(j_common_ptr common) {
  if (common->is_decompressor == FALSE) return;
  auto* info = reinterpret_cast<j_decompress_ptr>(common);
  auto* scans = reinterpret_cast<JpegScans*>(info->progress);
  if (info->input_scan_number == scans->lastScan) return;
  scans->lastScan = info->input_scan_number;
  std::uint64_t blocks = 1;  // a scan costs something however little it holds
  for (int c = 0; c < info->comps_in_scan && c < MAX_COMPS_IN_SCAN; ++c) {
    const jpeg_component_info* component = info->cur_comp_info[c];
    if (component) blocks += static_cast<std::uint64_t>(component->width_in_blocks) * component->height_in_blocks;
  }
  scans->made += blocks;
  if (scans->made > scans->allowed) {
    scans->tooMany = true;
    ERREXIT(info, JERR_NOT_COMPILED);  // leaves through the error handler
  }
}

// The block visits the scans of a picture of several scans make, read from their headers before
// anything is decoded: the file is gone through once, its segments skipped by their lengths and
// its entropy-coded data searched for the next marker, up to the end of the picture. Each scan
// costs the blocks of the components it holds, and one.
std::uint64_t ScanBlockVisits(RegularFile& file, const jpeg_decompress_struct& info) {
  std::uint64_t blocksOf[256] = {};
  for (int c = 0; c < info.num_components; ++c)
    blocksOf[info.comp_info[c].component_id & 0xFF] =
        static_cast<std::uint64_t>(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
  std::vector<unsigned char> buffer(kSourceBufferBytes);
  std::uint64_t bufferAt = 0, bufferSize = 0;
  const std::uint64_t size = file.size();
  // The byte at `at`, or -1 past the end.
  auto byteAt = [&](std::uint64_t at) -> int {
    if (at >= size) return -1;
    if (at < bufferAt || at >= bufferAt + bufferSize) {
      bufferAt = at;
      bufferSize = std::min<std::uint64_t>(buffer.size(), size - at);
      if (!file.ReadExactlyAt(bufferAt, buffer.data(), static_cast<std::size_t>(bufferSize))) return -1;
    }
    return buffer[static_cast<std::size_t>(at - bufferAt)];
  };
  std::uint64_t visits = 0;
  std::uint64_t at = 2;  // after the start marker
  for (;;) {
    const int b = byteAt(at);
    if (b < 0) return visits;
    if (b != 0xFF) {  // entropy-coded data
      ++at;
      continue;
    }
    const int marker = byteAt(at + 1);
    if (marker < 0 || marker == JPEG_EOI) return visits;
    if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {  // stuffing, fill, restarts
      at += marker == 0xFF ? 1 : 2;
      continue;
    }
    const int high = byteAt(at + 2), low = byteAt(at + 3);
    if (high < 0 || low < 0) return visits;
    const std::uint64_t length = static_cast<std::uint64_t>(high << 8 | low);
    if (marker == 0xDA) {
      const int count = byteAt(at + 4);
      visits += 1;
      for (int i = 0; i < count && i < MAX_COMPS_IN_SCAN; ++i) {
        const int id = byteAt(at + 5 + 2 * static_cast<std::uint64_t>(i));
        if (id >= 0) visits += blocksOf[id];
      }
    }
    at += 2 + std::max<std::uint64_t>(length, 2);
  }
}

struct JpegRead {
  jpeg_decompress_struct info{};
  JpegError error{};
  JpegScans scans{};
  RegularFile* file = nullptr;
  std::uint64_t fileBytes = 0;
  ReducingRowSink sink;
  std::vector<unsigned char> row;
  ImageDecodeResult* result = nullptr;
  const ImageDecodeOptions* options = nullptr;
};

// The header, the plan and every row. libjpeg leaves through a long jump on any error, so this
// frame holds no object with a destructor and keeps its state in `read`.
bool DecodeRows(JpegRead& read) {
  jpeg_decompress_struct& info = read.info;
  ImageDecodeResult& result = *read.result;
  if (setjmp(read.error.jump)) return false;
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  // Huffman data spends at least a bit on every block of a component: a file too short for
  // that stops short of its picture for certain, and is not decodable before anything is
  // allocated for it (a picture of several scans would otherwise be given its coefficients).
  if (!info.arith_code && info.num_components > 0) {
    std::uint64_t fewestBlocks = UINT64_MAX;
    for (int c = 0; c < info.num_components; ++c)
      fewestBlocks = std::min<std::uint64_t>(fewestBlocks, static_cast<std::uint64_t>(info.comp_info[c].width_in_blocks) *
                                                              info.comp_info[c].height_in_blocks);
    if (read.fileBytes * 8u < fewestBlocks) return false;
  }
  const bool fourColours = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = fourColours ? JCS_CMYK : JCS_RGB;

  // The scans of a picture of several scans are weighed before anything is decoded (and counted
  // again as the decoder takes them).
  std::uint64_t pictureBlocks = 0;
  for (int c = 0; c < info.num_components; ++c)
    pictureBlocks += static_cast<std::uint64_t>(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
  read.scans.allowed = kMaxScanPasses * (pictureBlocks + static_cast<std::uint64_t>(info.num_components));
  if (jpeg_has_multiple_scans(&info) && ScanBlockVisits(*read.file, info) > read.scans.allowed) {
    read.scans.tooMany = true;
    return false;
  }

  const int w = static_cast<int>(info.image_width), h = static_cast<int>(info.image_height);
  const std::uint64_t samples =
      static_cast<std::uint64_t>(info.image_width) * info.image_height * static_cast<std::uint64_t>(info.num_components);
  if (!PlanDecodedSize(w, h, samples, CoefficientBytes(info), *read.options, result)) return false;

  // Above the pixels kept, the smallest scale that still gives the size kept; a picture reduced
  // by the side rule alone is decoded whole, so that its pixels are exactly those of the
  // nearest-neighbour reduction of the whole picture.
  const bool overPixels = static_cast<std::int64_t>(w) * h > read.options->limits.maxPixels;
  info.scale_num = 8;
  info.scale_denom = 8;
  if (overPixels) {
    for (unsigned eighths = 1; eighths <= 8; ++eighths) {
      info.scale_num = eighths;
      jpeg_calc_output_dimensions(&info);
      if (static_cast<int>(info.output_width) >= result.keptWidth && static_cast<int>(info.output_height) >= result.keptHeight)
        break;
    }
  }
  jpeg_calc_output_dimensions(&info);
  const int outW = static_cast<int>(info.output_width), outH = static_cast<int>(info.output_height);
  if (outW < result.keptWidth || outH < result.keptHeight) return false;

  // A picture of several scans is read whole here, into its coefficients, its scans counted.
  read.scans.manager.progress_monitor = OnProgress;
  info.progress = &read.scans.manager;
  jpeg_start_decompress(&info);
  const int components = info.output_components;
  if ((fourColours && components != 4) || (!fourColours && components != 3)) return false;
  // The rows a file that ends early may still owe: those of the last band of blocks, which
  // the decoder reads ahead of.
  const JDIMENSION owed = static_cast<JDIMENSION>(2 * info.max_v_samp_factor * info.min_DCT_scaled_size);
  auto givenUp = [&] { return read.error.dataEnded; };
  try {
    read.row.resize(static_cast<std::size_t>(outW) * static_cast<std::size_t>(components));
  } catch (const std::bad_alloc&) {
    result.status = ImageDecodeStatus::NoPixelMemory;
    return false;
  }
  // The picture kept is made once the first rows have shown that there is data for it.
  bool begun = false;
  JSAMPROW rows[1] = {read.row.data()};
  const unsigned char* row = read.row.data();
  while (info.output_scanline < info.output_height) {
    if (givenUp() && info.output_height - info.output_scanline > owed) return false;
    const int y = static_cast<int>(info.output_scanline);
    unsigned char* direct = begun && !fourColours ? read.sink.TargetRowIfUnreduced(y) : nullptr;
    rows[0] = direct ? direct : read.row.data();
    if (jpeg_read_scanlines(&info, rows, 1) != 1) return false;
    ++result.rowsDecoded;
    if (!begun) {
      if (givenUp() && info.output_height - info.output_scanline > owed) return false;
      if (!read.sink.Begin(outW, outH, result.keptWidth, result.keptHeight)) {
        result.status = ImageDecodeStatus::NoPixelMemory;
        return false;
      }
      begun = true;
    }
    if (direct) continue;
    if (fourColours) {
      read.sink.RowWith(y, 0, 1, outW, [&](std::size_t i, unsigned char* out) { CmykToRgb(row + 4 * i, out); });
    } else {
      read.sink.Row(y, row, 0, 1, outW, 3);
    }
  }
  return true;
}

}  // namespace

ImageDecodeResult DecodeJpegPicture(RegularFile& file, const ImageDecodeOptions& options) {
  ImageDecodeResult result;
  std::unique_ptr<JpegSource> source;
  try {
    source = std::make_unique<JpegSource>();
  } catch (const std::bad_alloc&) {
    result.status = ImageDecodeStatus::OutOfMemory;
    return result;
  }
  JpegRead read;
  read.result = &result;
  read.options = &options;
  read.fileBytes = file.size();
  read.file = &file;
  read.info.err = jpeg_std_error(&read.error.manager);
  read.error.manager.error_exit = OnError;
  read.error.manager.output_message = OnMessage;
  read.error.manager.emit_message = OnEmit;
  if (setjmp(read.error.jump)) {
    jpeg_destroy_decompress(&read.info);
    result.status = ImageDecodeStatus::OutOfMemory;
    return result;
  }
  jpeg_create_decompress(&read.info);
  source->file = &file;
  source->manager.init_source = InitSource;
  source->manager.fill_input_buffer = FillInputBuffer;
  source->manager.skip_input_data = SkipInputData;
  source->manager.resync_to_restart = jpeg_resync_to_restart;
  source->manager.term_source = TermSource;
  read.info.src = &source->manager;
  const bool decoded = DecodeRows(read);
  jpeg_destroy_decompress(&read.info);
  if (read.scans.tooMany) result.status = ImageDecodeStatus::TooLarge;
  if (decoded) {
    result.status = ImageDecodeStatus::Decoded;
    result.image = std::move(read.sink.image());
  }
  return result;
}
