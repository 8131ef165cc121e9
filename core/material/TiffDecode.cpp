// TIFF pictures read band by band through libtiff, straight into the size they are kept at.
//
// The bands are the file's own strips or rows of tiles, turned into colours by libtiff's
// red-green-blue-alpha reader (every colour kind it knows, its colours exactly). libtiff holds a
// whole strip while it reads one, so a picture stored in strips too large for that (a
// compressed picture in one strip) is read one row at a time instead, for the colour kinds whose
// rows can be read so: grey, red-green-blue and palette pictures. Bands and rows that the size
// kept takes nothing from are not decoded.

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

bool RowsReadable(const Layout& l) {
  if (l.tiled || l.planar != PLANARCONFIG_CONTIG || l.sampleFormat != SAMPLEFORMAT_UINT) return false;
  if (l.compression == COMPRESSION_JPEG || l.compression == COMPRESSION_OJPEG) return false;
  switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      return l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8 || l.bits == 16;
    case PHOTOMETRIC_PALETTE:
      return (l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8) && l.samples == 1;
    case PHOTOMETRIC_RGB:
      return (l.bits == 8 || l.bits == 16) && l.samples >= 3;
    default:
      return false;
  }
}

// The colours of one stored row, as libtiff's red-green-blue-alpha reader gives them.
struct RowColours {
  Layout layout;
  const unsigned char* row = nullptr;
  std::vector<unsigned char> palette;  // 256 x red, green, blue
  bool premultiply = false;            // colours with unassociated alpha come out multiplied by it

  unsigned Sample(std::size_t index) const {
    switch (layout.bits) {
      case 8: return row[index];
      case 16: {
        std::uint16_t v;
        std::memcpy(&v, row + 2 * index, 2);
        return v;
      }
      default: {
        const std::size_t bit = index * layout.bits;
        return (row[bit / 8] >> (8 - layout.bits - static_cast<int>(bit % 8))) & ((1u << layout.bits) - 1u);
      }
    }
  }
  static unsigned char Sixteen(unsigned v) { return static_cast<unsigned char>((v + 128u) / 257u); }

  void operator()(std::size_t i, unsigned char* out) const {
    const std::size_t first = i * layout.samples;
    switch (layout.photometric) {
      case PHOTOMETRIC_PALETTE: {
        const unsigned char* c = palette.data() + 3 * std::min<unsigned>(Sample(first), 255u);
        out[0] = c[0], out[1] = c[1], out[2] = c[2];
        return;
      }
      case PHOTOMETRIC_MINISBLACK:
      case PHOTOMETRIC_MINISWHITE: {
        unsigned v = Sample(first);
        const unsigned range = layout.bits == 16 ? 255u : (1u << layout.bits) - 1u;
        if (layout.bits == 16) v >>= 8;
        if (layout.photometric == PHOTOMETRIC_MINISWHITE) v = range - v;
        out[0] = out[1] = out[2] = static_cast<unsigned char>(v * 255u / range);
        return;
      }
      default: {
        unsigned c[3] = {Sample(first), Sample(first + 1), Sample(first + 2)};
        unsigned a = 255;
        if (layout.bits == 16) {
          for (unsigned& v : c) v = Sixteen(v);
          if (premultiply) a = Sixteen(Sample(first + 3));
        } else if (premultiply) {
          a = Sample(first + 3);
        }
        for (int k = 0; k < 3; ++k) out[k] = static_cast<unsigned char>(premultiply ? (c[k] * a + 127u) / 255u : c[k]);
        return;
      }
    }
  }
};

bool ReadPaletteColours(TIFF* tiff, const Layout& l, std::vector<unsigned char>& palette) {
  std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) return false;
  const std::size_t count = std::size_t{1} << l.bits;
  // A map of 8-bit values written in 16-bit entries is taken as it is, as libtiff does.
  bool sixteen = false;
  for (std::size_t i = 0; i < count; ++i) sixteen = sixteen || red[i] >= 256 || green[i] >= 256 || blue[i] >= 256;
  palette.assign(256 * 3, 0);
  for (std::size_t i = 0; i < count; ++i) {
    palette[3 * i] = static_cast<unsigned char>(sixteen ? red[i] >> 8 : red[i]);
    palette[3 * i + 1] = static_cast<unsigned char>(sixteen ? green[i] >> 8 : green[i]);
    palette[3 * i + 2] = static_cast<unsigned char>(sixteen ? blue[i] >> 8 : blue[i]);
  }
  return true;
}

bool DecodeByRows(TIFF* tiff, const Layout& l, ReducingRowSink& sink, ImageDecodeResult& result) {
  RowColours colours;
  colours.layout = l;
  colours.premultiply = l.photometric == PHOTOMETRIC_RGB && l.samples >= 4 && l.hasAlpha && l.alpha == EXTRASAMPLE_UNASSALPHA;
  if (l.photometric == PHOTOMETRIC_PALETTE && !ReadPaletteColours(tiff, l, colours.palette)) return false;
  std::vector<unsigned char> row;
  try {
    row.resize(static_cast<std::size_t>(TIFFScanlineSize64(tiff)));
  } catch (const std::bad_alloc&) {
    return false;
  }
  colours.row = row.data();
  const int flip = FlipOf(l.orientation);
  const int w = static_cast<int>(l.width), h = static_cast<int>(l.height);
  // Rows are read in order (a compressed strip can only be read so) up to the last one kept.
  const int lastWanted = (flip & kFlipRows) ? h - 1 - sink.FirstWantedRow() : sink.LastWantedRow();
  for (int r = 0; r <= lastWanted; ++r) {
    if (TIFFReadScanline(tiff, row.data(), static_cast<std::uint32_t>(r), 0) < 0) return false;
    ++result.rowsDecoded;
    const int y = (flip & kFlipRows) ? h - 1 - r : r;
    if (flip & kFlipColumns) {
      sink.RowWith(y, w - 1, -1, w, colours);
    } else {
      sink.RowWith(y, 0, 1, w, colours);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Band by band through libtiff's red-green-blue-alpha reader.

struct RgbaImageEnd {
  void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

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
  const bool byRows = bandWork > options.limits.maxWorkBytes && RowsReadable(l);
  const std::uint64_t work = byRows ? TIFFScanlineSize64(tiff.get()) : bandWork;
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
