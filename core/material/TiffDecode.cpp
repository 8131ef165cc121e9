// TIFF pictures read band by band through libtiff, straight into the size they are kept at.
//
// The bands are the file's own strips or rows of tiles, turned into colours by libtiff's
// red-green-blue-alpha reader (every colour kind it knows, its colours exactly). libtiff holds a
// whole strip while it reads one, and the reader a raster of the band, so a picture stored in
// strips too large for that (a compressed picture in one strip) is read a row at a time (a group
// of rows for subsampled colour) instead, each turned into colours by the reader's own routine.
// Bands and rows that the size kept takes nothing from are not decoded.

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/material/PictureDecoders.h"
#include "core/material/RegularFile.h"

namespace {

// libtiff reads through these.
tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<RegularFile*>(handle);
  tmsize_t done = 0;
  auto* p = static_cast<unsigned char*>(buffer);
  while (done < size) {
    const long n = file->Read(p + done, static_cast<std::size_t>(size - done));
    if (n <= 0) break;
    done += n;
  }
  return done;
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  const std::int64_t at = static_cast<RegularFile*>(handle)->Seek(static_cast<std::int64_t>(offset), whence);
  return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<RegularFile*>(handle)->size(); }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}
// Nothing is printed; a failed read is seen in its result.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffClose {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// The largest single block libtiff may allocate for us (a strip, a tile, a palette map).
constexpr tmsize_t kMaxLibraryBlock = tmsize_t{512} << 20;
// Bands are gathered up to this many bytes of colours, so that rows of one strip each are
// not read one call at a time.
constexpr std::uint64_t kBandBytes = 8u << 20;
// A picture whose bands would hold more than this (a strip as stored and its colours) is read by
// rows where it can be.
constexpr std::uint64_t kMaxBandWork = 64u << 20;

enum Flip { kFlipNone = 0, kFlipColumns = 1, kFlipRows = 2 };

// How the file's rows and columns lie in the picture (only flips: the transposed orientations
// are taken as their flips, as libtiff's reader does).
int FlipOf(std::uint16_t orientation) {
  switch (orientation) {
    case ORIENTATION_TOPRIGHT:
    case ORIENTATION_RIGHTTOP: return kFlipColumns;
    case ORIENTATION_BOTRIGHT:
    case ORIENTATION_RIGHTBOT: return kFlipColumns | kFlipRows;
    case ORIENTATION_BOTLEFT:
    case ORIENTATION_LEFTBOT: return kFlipRows;
    default: return kFlipNone;
  }
}

struct Layout {
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
  std::uint16_t compression = COMPRESSION_NONE, orientation = ORIENTATION_TOPLEFT, sampleFormat = SAMPLEFORMAT_UINT;
  std::uint16_t alpha = EXTRASAMPLE_UNSPECIFIED;  // of the first extra sample, if any
  bool hasAlpha = false;
  bool tiled = false;
  std::uint32_t bandRows = 0;  // rows a strip, or the height of a tile
};

Layout ReadLayout(TIFF* tiff) {
  Layout l;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &l.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &l.height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &l.planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &l.compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &l.orientation);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &l.photometric))
    l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  std::uint16_t extraCount = 0;
  std::uint16_t* extra = nullptr;
  if (TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra) {
    l.hasAlpha = true;
    l.alpha = extra[0];
  }
  l.tiled = TIFFIsTiled(tiff) != 0;
  if (l.tiled) {
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &l.bandRows);
  } else {
    l.bandRows = l.height;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &l.bandRows);
    l.bandRows = std::min(std::max<std::uint32_t>(l.bandRows, 1), l.height);
  }
  return l;
}

// ---------------------------------------------------------------------------------------
// Row by row, for pictures in strips too large to be held.

struct RgbaImageEnd {
  void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

// Strips whose samples lie together can be read a row at a time, libtiff inflating them as it
// goes and holding only a few rows of the file; the rows are turned into colours by the same
// routine of libtiff's red-green-blue-alpha reader that turns a whole strip.
// Rows of subsampled colour come in groups that share their colour samples (libjpeg turns those
// of a JPEG-compressed picture into whole rows of colour).
std::uint32_t RowsAGroup(TIFF* tiff, const Layout& l) {
  if (l.photometric != PHOTOMETRIC_YCBCR || l.compression == COMPRESSION_JPEG) return 1;
  std::uint16_t horizontal = 1, vertical = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical);
  return std::clamp<std::uint32_t>(vertical, 1, 4);
}

bool RowsReadable(TIFF* tiff, const Layout& l) {
  if (l.tiled || l.planar != PLANARCONFIG_CONTIG || l.compression == COMPRESSION_OJPEG) return false;
  // libtiff reads a group of subsampled rows as that many equal pieces of its stored bytes: the
  // group's bytes must divide evenly.
  const std::uint32_t group = RowsAGroup(tiff, l);
  return group == 1 || static_cast<std::uint64_t>(TIFFScanlineSize64(tiff)) * group == TIFFVStripSize64(tiff, group);
}

bool DecodeByRows(TIFF* tiff, const Layout& l, ReducingRowSink& sink, ImageDecodeResult& result) {
  char message[1024] = {};
  TIFFRGBAImage image{};
  if (!TIFFRGBAImageBegin(&image, tiff, 1, message)) return false;
  std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> end(&image);
  if (!image.isContig || !image.put.contig) return false;
  const std::uint32_t group = RowsAGroup(tiff, l);
  const std::uint32_t w = l.width, h = l.height;
  // The last group of subsampled rows is stored whole, its rows past the picture included: the
  // picture is taken as that much taller while it is read, so that they can be.
  const std::uint32_t readable = (h + group - 1) / group * group;
  if (readable != h) {
    std::uint32_t rowsPerStrip = h;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip >= h) TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, readable);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, readable);
  }
  const tmsize_t scanline = TIFFScanlineSize(tiff);
  std::vector<unsigned char> rows;
  std::vector<std::uint32_t> raster;
  try {
    rows.resize(static_cast<std::size_t>(scanline) * group);
    raster.resize(static_cast<std::size_t>(w) * group);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const int flip = FlipOf(image.orientation);
  // Rows are read in order (a compressed strip can only be read so) up to the last one kept.
  const std::int64_t lastWanted = (flip & kFlipRows) ? static_cast<std::int64_t>(h) - 1 - sink.FirstWantedRow()
                                                      : sink.LastWantedRow();
  for (std::uint32_t r = 0; static_cast<std::int64_t>(r) <= lastWanted; r += group) {
    for (std::uint32_t i = 0; i < group; ++i) {
      if (TIFFReadScanline(tiff, rows.data() + static_cast<std::size_t>(i) * scanline, r + i, 0) < 0) return false;
    }
    const std::uint32_t count = std::min(group, h - r);
    image.put.contig(&image, raster.data(), 0, 0, w, count, 0, 0, rows.data());
    result.rowsDecoded += count;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t* line = raster.data() + static_cast<std::size_t>(i) * w;
      const int y = (flip & kFlipRows) ? static_cast<int>(h - 1 - (r + i)) : static_cast<int>(r + i);
      auto colour = [line](std::size_t x, unsigned char* out) {
        out[0] = static_cast<unsigned char>(TIFFGetR(line[x]));
        out[1] = static_cast<unsigned char>(TIFFGetG(line[x]));
        out[2] = static_cast<unsigned char>(TIFFGetB(line[x]));
      };
      if (flip & kFlipColumns) {
        sink.RowWith(y, static_cast<int>(w) - 1, -1, static_cast<int>(w), colour);
      } else {
        sink.RowWith(y, 0, 1, static_cast<int>(w), colour);
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Band by band through libtiff's red-green-blue-alpha reader.

bool DecodeByBands(TIFF* tiff, const Layout& l, std::uint32_t band, ReducingRowSink& sink, ImageDecodeResult& result) {
  char message[1024] = {};
  TIFFRGBAImage image{};
  if (!TIFFRGBAImageBegin(&image, tiff, 1, message)) return false;
  std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> end(&image);
  image.req_orientation = ORIENTATION_TOPLEFT;
  const bool rowsFlipped = (FlipOf(image.orientation) & kFlipRows) != 0;
  std::vector<std::uint32_t> raster;
  try {
    raster.resize(static_cast<std::size_t>(l.width) * band);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const int h = static_cast<int>(l.height);
  for (std::uint32_t row = 0; row < l.height; row += band) {
    const std::uint32_t rows = std::min(band, l.height - row);
    // The band's rows in the picture: libtiff turns them the picture's way up.
    const int top = rowsFlipped ? h - static_cast<int>(row + rows) : static_cast<int>(row);
    bool wanted = false;
    for (std::uint32_t i = 0; i < rows && !wanted; ++i) wanted = sink.Wants(top + static_cast<int>(i));
    if (!wanted) continue;
    image.row_offset = static_cast<int>(row);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, raster.data(), l.width, rows)) return false;
    result.rowsDecoded += rows;
    for (std::uint32_t i = 0; i < rows; ++i) {
      const std::uint32_t* line = raster.data() + static_cast<std::size_t>(i) * l.width;
      sink.RowWith(top + static_cast<int>(i), 0, 1, static_cast<int>(l.width), [line](std::size_t x, unsigned char* out) {
        out[0] = static_cast<unsigned char>(TIFFGetR(line[x]));
        out[1] = static_cast<unsigned char>(TIFFGetG(line[x]));
        out[2] = static_cast<unsigned char>(TIFFGetB(line[x]));
      });
    }
  }
  return true;
}

}  // namespace

ImageDecodeResult DecodeTiffPicture(RegularFile& file, const ImageDecodeOptions& options) {
  ImageDecodeResult result;
  std::unique_ptr<TIFFOpenOptions, OptionsFree> openOptions(TIFFOpenOptionsAlloc());
  if (!openOptions) {
    result.status = ImageDecodeStatus::OutOfMemory;
    return result;
  }
  TIFFOpenOptionsSetErrorHandlerExtR(openOptions.get(), Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(openOptions.get(), Quiet, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(openOptions.get(), kMaxLibraryBlock);
  std::unique_ptr<TIFF, TiffClose> tiff(TIFFClientOpenExt("texture", "rm", &file, ReadProc, WriteProc, SeekProc, CloseProc,
                                                          SizeProc, MapProc, UnmapProc, openOptions.get()));
  if (!tiff) return result;
  const Layout l = ReadLayout(tiff.get());
  if (l.width == 0 || l.height == 0 || l.width > 0x7FFFFFFFu || l.height > 0x7FFFFFFFu || l.bandRows == 0) return result;

  // The bytes every strip or tile holds once decoded, and what reading band by band holds.
  const std::uint64_t blockBytes = l.tiled ? TIFFTileSize64(tiff.get()) : TIFFStripSize64(tiff.get());
  const std::uint64_t blocks = l.tiled ? TIFFNumberOfTiles(tiff.get()) : TIFFNumberOfStrips(tiff.get());
  const std::uint64_t storedBytes = blockBytes * blocks + kRowCostBytes * l.height;
  std::uint64_t band = l.bandRows;
  const std::uint64_t bandColourBytes = static_cast<std::uint64_t>(l.width) * 4u;
  if (band * bandColourBytes < kBandBytes) band *= std::max<std::uint64_t>(1, kBandBytes / (band * bandColourBytes));
  band = std::min<std::uint64_t>(band, l.height);
  const std::uint64_t bandWork = blockBytes + band * bandColourBytes;
  const bool byRows = bandWork > std::min(options.limits.maxWorkBytes, kMaxBandWork) && RowsReadable(tiff.get(), l);
  // By rows: a group of rows (those that share subsampled colour) as stored and as colours.
  const std::uint64_t work = byRows ? RowsAGroup(tiff.get(), l) * (TIFFScanlineSize64(tiff.get()) + bandColourBytes) : bandWork;
  if (!PlanDecodedSize(static_cast<int>(l.width), static_cast<int>(l.height), storedBytes, work, options, result)) return result;
  result.status = ImageDecodeStatus::NotDecodable;

  ReducingRowSink sink;
  if (!sink.Begin(static_cast<int>(l.width), static_cast<int>(l.height), result.keptWidth, result.keptHeight)) {
    result.status = ImageDecodeStatus::NoPixelMemory;
    return result;
  }
  const bool decoded = byRows ? DecodeByRows(tiff.get(), l, sink, result)
                              : DecodeByBands(tiff.get(), l, static_cast<std::uint32_t>(band), sink, result);
  if (!decoded) return result;
  result.status = ImageDecodeStatus::Decoded;
  result.image = std::move(sink.image());
  return result;
}
