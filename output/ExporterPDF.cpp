#include "output/ExporterPDF.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <cwchar>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <hpdf_conf.h>
#include <hpdf_version.h>
#include <zlib.h>

#include "core/ColorTable.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/PatternGrid.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "output/FaceRasterizer.h"
#include "output/OutputOptions.h"
#include "output/PageList.h"
#include "output/PatternLabels.h"
#include "output/PatternRenderer.h"
#include "output/SheetBoxGrid.h"
#include "platform/AtomicFile.h"
#include "platform/ConsoleLine.h"
#include "platform/StringTable.h"
#include "platform/codepage.h"
#include "platform/gdi/Bitmap.h"

namespace {

constexpr double kPointsPerMm = 2.834645669291339;  // 72 / 25.4
constexpr double kMmPerPoint = 0.352777778;
// Page bitmaps are made at 288 dots per inch before the resolution reduction.
constexpr double kBitmapPixelsPerMm = 11.338582677165356;
constexpr int kTile = 512;
// The library's fixed limits: the page tree lists every page in one array, a page's images are
// the entries of one dictionary of its resources, and every object of the file takes one entry
// of its cross-reference table, whose entry 0 is the free list's head.
constexpr long long kMaxPages = HPDF_LIMIT_MAX_ARRAY;
constexpr long long kMaxImagesPerPage = HPDF_LIMIT_MAX_DICT_ELEMENT;
constexpr long long kMaxObjects = HPDF_LIMIT_MAX_XREF_ELEMENT - 1;
// A page side the library takes, in millimetres; it compares the side in points as a float.
bool PageSideFits(double mm) {
  const float points = static_cast<float>(mm * kPointsPerMm);
  return points >= HPDF_MIN_PAGE_SIZE && points <= HPDF_MAX_PAGE_SIZE;
}
constexpr unsigned kPageNumberCodePage = 932;  // the page-number font's encoding is Shift-JIS

enum : unsigned {
  IDS_PDF_PAPER_SIZE = 420,
  IDS_PDF_TOO_MANY_PAGES = 421,
  IDS_PDF_TOO_MANY_IMAGES = 422,
  IDS_PDF_TOO_MANY_OBJECTS = 423,
  IDS_PDF_FILE_TOO_LARGE = 425,
};

std::wstring FormatMessage(unsigned id, auto... args) {
  wchar_t buffer[1024];
  std::swprintf(buffer, std::size(buffer), LoadResString(id).c_str(), args...);
  return buffer;
}

struct HpdfDocDeleter {
  void operator()(HPDF_Doc doc) const { HPDF_Free(doc); }
};
using HpdfDocPtr = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, HpdfDocDeleter>;

// Frees the collected lines however the drawing ends.
struct LineListGuard {
  PatternLineList lines;
  ~LineListGuard() { FreePatternLines(lines); }
};

SheetBoxGrid::Box BoxOf(const Point2& a, const Point2& b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

bool Finite(double v) { return std::isfinite(v); }

std::wstring AsciiLower(const std::wstring& s) {
  std::wstring out = s;
  for (wchar_t& c : out)
    if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
  return out;
}

// Text for a library call that takes a C string: no longer than libharu accepts and cut
// at its first NUL (the library would stop there anyway).
std::wstring Bounded(const std::wstring& text, std::size_t maxChars) {
  std::wstring s = text.substr(0, std::min(text.size(), maxChars));
  const std::size_t nul = s.find(L'\0');
  if (nul != std::wstring::npos) s.resize(nul);
  return s;
}

// libharu's UTF-8 encoder reads characters of up to three bytes: anything beyond the basic
// plane, and stray surrogates, become the replacement character.
std::string Utf8ForLibrary(const std::wstring& text) {
  std::wstring s = Bounded(text, 16000);
  for (wchar_t& c : s) {
    const auto u = static_cast<std::uint32_t>(c);
    if (u > 0xFFFF || (u >= 0xD800 && u <= 0xDFFF)) c = 0xFFFD;
  }
  return WideToUtf8(s);
}

std::string Encoded(unsigned codePage, const std::wstring& text) {
  // At most two bytes a character in every code page used here: well inside the library's
  // 65535-byte string limit.
  return WideToMultiByte(codePage, Bounded(text, 30000));
}

// The standard fonts a text element may name; Symbol and ZapfDingbats carry their own
// encoding, the others are set in WinAnsiEncoding.
const char* const kStandardFonts[] = {
    "Courier",           "Courier-Bold",          "Courier-Oblique", "Courier-BoldOblique",
    "Helvetica",         "Helvetica-Bold",        "Helvetica-Oblique",
    "Helvetica-BoldOblique", "Times-Roman",       "Times-Bold",      "Times-Italic",
    "Times-BoldItalic",  "Symbol",                "ZapfDingbats"};

const char* StandardFontFor(const std::wstring& face) {
  const std::wstring lower = AsciiLower(face);
  if (lower == L"times new roman") return "Times-Roman";
  for (const char* name : kStandardFonts)
    if (lower == AsciiLower(Utf8ToWide(name))) return name;
  return nullptr;
}

const char* EncodingOfStandardFont(const char* name) {
  const std::string n(name);
  return (n == "Symbol" || n == "ZapfDingbats") ? nullptr : "WinAnsiEncoding";
}

// A document dash pattern as whole points: pairs until the first with a value of 0 or less,
// each length truncated to points and held in 1..100, the range the library accepts.
std::vector<HPDF_UINT16> DashArray(const double pattern[6]) {
  std::vector<HPDF_UINT16> out;
  for (int i = 0; i < 3; ++i) {
    const double dash = pattern[2 * i], gap = pattern[2 * i + 1];
    if (!(dash > 0) || !(gap > 0)) break;
    for (double mm : {dash, gap}) {
      const double points = std::trunc(std::min(mm / kMmPerPoint, 1e6));
      out.push_back(static_cast<HPDF_UINT16>(std::clamp(points, 1.0, double(HPDF_MAX_DASH_PATTERN))));
    }
  }
  return out;
}


// Text in the Japanese CID font with its Shift-JIS encoding, set one character at a time.
// Viewers that have no such font (every Linux viewer: the font is not embedded) take a Japanese
// font of the system and find each glyph through the character collection's Unicode table.
// There the half-width space is U+2002, which the usual Japanese fonts lack, so it was drawn as
// a missing-glyph box; and the widths the library writes for the half-width characters are the
// proportional ones, so the half-width glyphs drawn in their place overlapped. Each character
// is therefore placed at its own position, every single-byte character advancing by half an em
// and every double-byte one by a full em (the widths of the collection's half- and full-width
// characters), and spaces only advance.
bool IsShiftJisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

template <typename Each>
double ForEachShiftJisCharacter(const std::string& bytes, double size, Each each) {
  double x = 0;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\0';) {
    const bool wide = IsShiftJisLead(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() && bytes[i + 1] != '\0';
    const std::size_t n = wide ? 2 : 1;
    const std::string character = bytes.substr(i, n);
    if (character != " ") each(x, character);
    x += size * (wide ? 1.0 : 0.5);
    i += n;
  }
  return x;
}

double ShiftJisTextWidth(const std::string& bytes, double size) {
  return ForEachShiftJisCharacter(bytes, size, [](double, const std::string&) {});
}

}  // namespace

void PdfErrorHandler(HPDF_STATUS errorNo, HPDF_STATUS detailNo, void* userData) {
  auto* exporter = static_cast<ExporterPDF*>(userData);
  // A cancel stops the library through an error of ours: nothing went wrong.
  if (exporter && exporter->cancelled_) {
    exporter->failed_ = true;
    return;
  }
  ConsoleLine("ERROR: error_no=%04X, detail_no=%u\n", static_cast<unsigned>(errorNo),
              static_cast<unsigned>(detailNo));
  if (!exporter) return;
  exporter->failed_ = true;
  if (exporter->error_.empty()) {
    char text[96];
    std::snprintf(text, sizeof text, "the PDF library reported error 0x%04X (detail %u)", static_cast<unsigned>(errorNo),
                  static_cast<unsigned>(detailNo));
    // Called from inside the library: nothing may be thrown through it.
    try {
      exporter->error_ = text;
    } catch (...) {
    }
  }
}

// An edge label as every page writes it: its ends, text, width at the label size and how far
// from its midpoint it can reach.
struct PdfEdgeLabel {
  Point2 a, b;
  std::string text;
  double width = 0;
};

struct ExporterPDF::SheetCache {
  bool linesBuilt = false;
  LineListGuard lines;
  std::vector<const PatternLine*> lineAt;  // the list's records by their place in it
  SheetBoxGrid lineGrid;
  bool labelsBuilt[2] = {false, false};  // fold angles, edge numbers
  std::vector<PdfEdgeLabel> labels[2];
  SheetBoxGrid labelGrid[2];
  double labelReach[2] = {0, 0};  // points, the farthest any label reaches from its midpoint
  std::vector<std::uint32_t> near;
};

ExporterPDF::ExporterPDF(const std::wstring& targetPath, PMdoc* doc)
    : sheet(doc ? doc->sheet : nullptr), document(doc), path(targetPath) {}

ExporterPDF::~ExporterPDF() = default;

// Page images held deflated reach into the library's image records: their write hooks and
// filter, its memory stream, and the slices in which its writer compresses. Those are the
// records of libharu 2.3.0, which this is written for: built against any other version the
// library holds and compresses the images itself, as it does when it says at run time that it
// is another version (PdfCanHoldImages).
#if HPDF_VERSION_ID == 20300
#define TV_PDF_IMAGE_HOOKS 1
#else
#define TV_PDF_IMAGE_HOOKS 0
#endif

bool PdfCanHoldImages(const char* runningVersion) {
  return TV_PDF_IMAGE_HOOKS && runningVersion && std::strcmp(runningVersion, HPDF_VERSION_TEXT) == 0;
}

#if TV_PDF_IMAGE_HOOKS

// The bytes the library writes for a page image's stream when it compresses it: the pixels
// deflated as its writer deflates them (default level, the stream read in slices of its buffer
// size). False when zlib fails.
bool DeflateAsTheLibrary(const unsigned char* raw, std::size_t size, std::vector<unsigned char>& written) {
  z_stream z{};
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
  // Into a buffer of the thread's, then kept at its size.
  thread_local std::vector<unsigned char> out;
  out.resize(deflateBound(&z, static_cast<uLong>(size)) + 64);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  bool good = true;
  for (std::size_t at = 0; good && at < size; at += HPDF_STREAM_BUF_SIZ) {
    z.next_in = const_cast<unsigned char*>(raw + at);
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(HPDF_STREAM_BUF_SIZ, size - at));
    while (good && z.avail_in > 0) good = deflate(&z, Z_NO_FLUSH) == Z_OK;
  }
  int end = Z_OK;
  while (good && end == Z_OK) end = deflate(&z, Z_FINISH);
  good = good && end == Z_STREAM_END;
  if (good) written.assign(out.begin(), out.begin() + std::ptrdiff_t(z.total_out));
  deflateEnd(&z);
  return good;
}

// The pixels of a page image while the library holds the image. The library keeps an image's
// pixels in its stream, uncompressed, until the whole file is saved, and compresses them only
// while it writes the file; for a thousand A4 pages that is gigabytes, and the compression is
// most of the time of the save. So the pixels are compressed as the page is drawn, as the
// library compresses them (its level, in its slices), and the image's stream is emptied as
// soon as the image is made. When the library writes the image, its dictionary (with the
// library's own Filter entry) is written as usual, and then these bytes take the place of the
// stream the library would have compressed: the file is the same, byte for byte, as with the
// library's own holding.
struct PdfHeldImage {
  std::vector<unsigned char> written;   // what the library would write for the pixels
  HPDF_UINT filter = 0;                 // the image's own filter
  ExporterPDF* exporter = nullptr;

  static HPDF_STATUS OnWrite(HPDF_Dict image, HPDF_Stream);
  static HPDF_STATUS AfterWrite(HPDF_Dict image) {
    HPDF_MemStream_FreeData(image->stream);
    if (auto* held = static_cast<PdfHeldImage*>(image->attr)) image->filter = held->filter;
    return HPDF_OK;
  }
  static void Free(HPDF_Dict image) {
    delete static_cast<PdfHeldImage*>(image->attr);
    image->attr = nullptr;
  }
};

HPDF_STATUS PdfHeldImage::OnWrite(HPDF_Dict image, HPDF_Stream) {
  // The dictionary is written, its Filter entry with it; the stream follows, as it is.
  auto* held = static_cast<PdfHeldImage*>(image->attr);
  if (!held) return HPDF_OK;
  // Called from inside the library: a failure of the progress (out of memory, say) stops the
  // save as a cancel does, never thrown through the library.
  bool goOn = false;
  try {
    goOn = !held->exporter || held->exporter->ReportImageSaved();
  } catch (...) {
    held->exporter->failed_ = true;
  }
  if (!goOn) return HPDF_SetError(image->error, HPDF_INVALID_OPERATION, 0);
  HPDF_MemStream_FreeData(image->stream);
  for (std::size_t at = 0; at < held->written.size(); at += 1u << 20) {
    const auto n = static_cast<HPDF_UINT>(std::min<std::size_t>(1u << 20, held->written.size() - at));
    if (HPDF_Stream_Write(image->stream, held->written.data() + at, n) != HPDF_OK)
      return HPDF_Error_GetCode(image->error) ? HPDF_Error_GetCode(image->error)
                                              : HPDF_SetError(image->error, HPDF_FAILD_TO_ALLOC_MEM, 0);
  }
  held->written = {};
  image->filter = HPDF_STREAM_FILTER_NONE;
  return HPDF_OK;
}

bool ExporterPDF::HoldImage(HPDF_Image image, std::vector<unsigned char>&& written) {
  // Only an image whose hooks the library leaves unused (as it does for raw images) and whose
  // stream it compresses can take the deflated pixels.
  if (!image->stream || image->attr || image->before_write_fn || image->write_fn || image->after_write_fn ||
      image->free_fn || image->filter != HPDF_STREAM_FILTER_FLATE_DECODE) {
    failed_ = true;
    if (error_.empty()) error_ = "the PDF library did not take a page image as expected";
    return false;
  }
  auto held = std::make_unique<PdfHeldImage>();
  held->filter = image->filter;
  held->exporter = this;
  held->written = std::move(written);
  image->attr = held.release();
  image->free_fn = &PdfHeldImage::Free;
  image->write_fn = &PdfHeldImage::OnWrite;
  image->after_write_fn = &PdfHeldImage::AfterWrite;
  HPDF_MemStream_FreeData(image->stream);
  ++imagesHeld_;
  return true;
}

#else

bool DeflateAsTheLibrary(const unsigned char*, std::size_t, std::vector<unsigned char>&) { return false; }

bool ExporterPDF::HoldImage(HPDF_Image, std::vector<unsigned char>&&) {
  failed_ = true;
  if (error_.empty()) error_ = "page images cannot be held with this PDF library";
  return false;
}

#endif

// A page image as a drawing thread hands it over: where it lies in the page's pixels and its
// bytes, deflated as the library deflates them, or the pixels themselves for a library that
// keeps them.
struct PdfTile {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<unsigned char> bytes;
};

// A page of the file for the drawing threads: where its printable rectangle lies on the sheet
// and, once drawn, its images in drawing order.
struct PdfPageWork {
  enum class State { kWaiting, kDrawing, kDone, kFailed };
  double originX = 0, originY = 0;  // sheet mm, top left
  State state = State::kWaiting;
  std::vector<PdfTile> tiles;
};

// The threads that draw the page images, each with its own renderer and bitmap, while the
// exporter's thread puts the finished pages into the file in order. Each thread takes the next
// page and prepares what the page draws from, as a renderer limited to the page's window does
// (the pixels of the whole sheet's); the flap outlines of the whole sheet are clipped once,
// before the threads start, and read by all of them.
class PdfPageDrawers {
 public:
  struct Setup {
    PMdoc* document = nullptr;
    const PatternRenderer* flapOutlines = nullptr;  // clipped for the whole sheet, or null
    double pixelsPerMm = 1;
    int width = 0, height = 0;  // pixels of a page's printable rectangle
    double pageWidth = 0, pageHeight = 0;  // mm of a page's printable rectangle
    bool lines = false;         // the lines are drawn in the images
    bool deflate = true;        // images are handed over deflated, not as pixels
  };

  PdfPageDrawers(const Setup& setup, std::vector<PdfPageWork>& pages) : setup_(setup), pages_(pages) {
    // A thread a core, up to 8, and none without a page to draw.
    const unsigned count = unsigned(std::clamp<std::size_t>(std::min<std::size_t>(WorkerThreadCount(8), pages_.size()), 1, 8));
    // Pixels wait for the library a few pages at most; deflated images are small.
    ahead_ = setup_.deflate ? pages_.size() : std::size_t(2 * count + 1);
    // As many threads as can be started; with none, no page is drawn. A thread that fails
    // outside a page (its renderer, say, for want of memory) fails the export.
    if (threads_.Start(count, [this](unsigned) { Run(); }, [this] { Broken(); }) == 0) failedToStart_ = true;
  }
  // Stops the threads after the image each is drawing and waits for them.
  ~PdfPageDrawers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    threads_.Join();
  }
  PdfPageDrawers(const PdfPageDrawers&) = delete;
  PdfPageDrawers& operator=(const PdfPageDrawers&) = delete;

  // The state of page `index` once it is drawn or has failed, or after `wait`, whichever comes
  // first.
  PdfPageWork::State Wait(std::size_t index, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (failedToStart_) return PdfPageWork::State::kFailed;
    ready_.wait_for(lock, wait, [&] { return broken_ || Finished(pages_[index].state); });
    return broken_ ? PdfPageWork::State::kFailed : pages_[index].state;
  }
  // The pages up to `index` are in the file: the threads may draw further.
  void Taken(std::size_t index) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      taken_ = std::max(taken_, index + 1);
    }
    wake_.notify_all();
  }

 private:
  static bool Finished(PdfPageWork::State s) {
    return s == PdfPageWork::State::kDone || s == PdfPageWork::State::kFailed;
  }

  // The next page to draw, in the file's order; -1 when nothing is left to draw.
  int Claim() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (stopping_ || next_ >= pages_.size()) return -1;
      if (next_ < taken_ + ahead_) {
        pages_[next_].state = PdfPageWork::State::kDrawing;
        return static_cast<int>(next_++);
      }
      wake_.wait(lock);
    }
  }

  // Draws the images of `page`; false when a bitmap or zlib failed or the threads are stopping.
  bool Draw(PatternRenderer& renderer, gdi::Bitmap& bitmap, std::vector<unsigned char>& rgb, PdfPageWork& page) {
    const double s = setup_.pixelsPerMm;
    // What the tiles draw from is made for this page's printable rectangle.
    renderer.LimitToWindow(page.originX, page.originY, page.originX + setup_.pageWidth, page.originY + setup_.pageHeight);
    // Every pixel of the printable rectangle gets a tile, the last row and column too.
    for (int oy = 0; oy < setup_.height; oy += kTile) {
      for (int ox = 0; ox < setup_.width; ox += kTile) {
        if (Stopping()) return false;
        PdfTile tile;
        tile.x = ox;
        tile.y = oy;
        tile.width = std::min(kTile, setup_.width - ox);
        tile.height = std::min(kTile, setup_.height - oy);
        renderer.RenderToBitmap(bitmap, s, page.originX + ox / s, page.originY + oy / s, false, setup_.lines);
        if (renderer.Stopped()) return false;
        const std::size_t size = std::size_t(tile.width) * tile.height * 3;
        std::vector<unsigned char>& pixels = setup_.deflate ? rgb : tile.bytes;
        pixels.resize(size);
        {
          gdi::BitmapLock lock(bitmap);
          if (!lock.Data()) return false;
          unsigned char* out = pixels.data();
          for (int y = 0; y < tile.height; ++y) {
            const std::uint8_t* in = lock.Row(y);
            for (int x = 0; x < tile.width; ++x, in += 4, out += 3) {
              out[0] = in[2];
              out[1] = in[1];
              out[2] = in[0];
            }
          }
        }
        if (setup_.deflate && !DeflateAsTheLibrary(rgb.data(), size, tile.bytes)) return false;
        page.tiles.push_back(std::move(tile));
      }
    }
    return true;
  }

  bool Stopping() const { return stopping_.load(std::memory_order_relaxed); }

  // A thread failed outside the pages it draws: no page is waited for any more.
  void Broken() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      broken_ = true;
    }
    ready_.notify_all();
  }

  void Run() {
    PatternRenderer renderer(setup_.document);
    renderer.goOn = [this] { return !Stopping(); };
    if (setup_.flapOutlines) renderer.UseFlapOutlinesOf(*setup_.flapOutlines);
    std::optional<gdi::Bitmap> bitmap;
    std::vector<unsigned char> rgb;
    for (int index; (index = Claim()) >= 0;) {
      PdfPageWork& page = pages_[std::size_t(index)];
      bool ok = false;
      try {
        if (!bitmap) bitmap = gdi::Bitmap::Create(kTile, kTile);
        ok = bitmap && Draw(renderer, *bitmap, rgb, page);
      } catch (...) {  // out of memory, say: the page, and so the export, fails
        ok = false;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        page.state = ok ? PdfPageWork::State::kDone : PdfPageWork::State::kFailed;
        if (!ok) page.tiles.clear();
      }
      ready_.notify_all();
    }
  }

  Setup setup_;
  std::vector<PdfPageWork>& pages_;
  std::mutex mutex_;
  std::condition_variable wake_, ready_;
  std::size_t next_ = 0;       // the first page no thread has taken
  std::size_t taken_ = 0;      // pages in the file
  std::size_t ahead_ = 0;      // pages beyond those a thread may start
  std::atomic<bool> stopping_{false};  // set under the lock
  bool failedToStart_ = false;
  bool broken_ = false;  // a thread failed outside a page
  worker_threads::ThreadTeam threads_;  // last: joined before anything they use goes
};

bool ExporterPDF::ReportProgress(int page, bool saving, int done) {
  if (cancelled_) return false;
  if (!progress_) return true;
  ProgressStep step;
  step.page = saving ? 0 : page;
  step.pages = pages_;
  step.saving = saving;
  step.total = std::max(stepsTotal_, 0);
  step.done = std::clamp(done, 0, step.total);
  lastReported_ = step.done;
  if (!progress_(step)) cancelled_ = true;
  return !cancelled_;
}

bool ExporterPDF::Poll() {
  // Asked often (between parts and between pieces of long work): told on only now and then.
  const auto now = std::chrono::steady_clock::now();
  if (!cancelled_ && now - lastPoll_ < std::chrono::milliseconds(20)) return true;
  lastPoll_ = now;
  return ReportProgress(std::max(pageNumber_, 1), false, stepsDone_);
}

bool ExporterPDF::ReportDrawingStep(int page) {
  ++stepsDone_;
  return ReportProgress(page, false, stepsDone_);
}

bool ExporterPDF::ReportImageSaved() {
  ++imagesSaved_;
  return ReportProgress(0, true, stepsDone_ + imagesSaved_);
}

long long PdfObjectCount(long long pages, long long tilesPerPage) {
  return kPdfObjectsPerFile + pages * (kPdfObjectsPerPage + kPdfObjectsPerImage * tilesPerPage);
}

std::optional<PdfRefusal> PdfLimitRefusal(double paperWidthMM, double paperHeightMM, long long pages,
                                          long long tilesPerPage) {
  // In this order the object count is taken only of page and image counts already known to be
  // small, so it cannot overflow.
  PdfRefusal r;
  char text[200];
  if (!PageSideFits(paperWidthMM) || !PageSideFits(paperHeightMM)) {
    const int largest = static_cast<int>(std::lround(HPDF_MAX_PAGE_SIZE / kPointsPerMm));
    std::snprintf(text, sizeof text, "the paper is %.0f x %.0f mm; a PDF page can be 2 to %d mm a side",
                  paperWidthMM, paperHeightMM, largest);
    r.reason = text;
    r.message = FormatMessage(IDS_PDF_PAPER_SIZE, largest, paperWidthMM, paperHeightMM);
  } else if (pages > kMaxPages) {
    std::snprintf(text, sizeof text, "the pattern has %lld pages; a PDF file can hold at most %lld", pages, kMaxPages);
    r.reason = text;
    r.message = FormatMessage(IDS_PDF_TOO_MANY_PAGES, static_cast<int>(kMaxPages), pages);
  } else if (tilesPerPage > kMaxImagesPerPage) {
    std::snprintf(text, sizeof text, "a page is drawn in %lld images; a PDF page can hold at most %lld", tilesPerPage,
                  kMaxImagesPerPage);
    r.reason = text;
    r.message = FormatMessage(IDS_PDF_TOO_MANY_IMAGES, static_cast<int>(kMaxImagesPerPage), tilesPerPage);
  } else if (PdfObjectCount(pages, tilesPerPage) > kMaxObjects) {
    const long long most = (kMaxObjects - kPdfObjectsPerFile) / (kPdfObjectsPerPage + kPdfObjectsPerImage * tilesPerPage);
    std::snprintf(text, sizeof text,
                  "%lld pages of %lld images each are more than a PDF file can hold (%lld objects of at most %lld; "
                  "at most %lld such pages)",
                  pages, tilesPerPage, PdfObjectCount(pages, tilesPerPage), kMaxObjects, most);
    r.reason = text;
    r.message = FormatMessage(IDS_PDF_TOO_MANY_OBJECTS, most, pages);
  } else {
    return std::nullopt;
  }
  return r;
}

long long ExporterPDF::TilesPerPage() const {
  int pw = 0, ph = 0;
  if (!PagePixels(pw, ph)) return 0;
  return ((static_cast<long long>(pw) + kTile - 1) / kTile) * ((static_cast<long long>(ph) + kTile - 1) / kTile);
}

bool ExporterPDF::PageCountFits(long long pages) {
  // The library keeps every page in one list, every image of a page in that page's resources
  // and every object of the file in one table, each of a fixed largest size, and refuses pages
  // larger than it allows; past one of them it fails only when it gets there, after all the
  // pages before were drawn.
  const CPaper& paper = document->paper;
  const std::optional<PdfRefusal> refusal = PdfLimitRefusal(paper.GetWidth(), paper.GetHeight(), pages, TilesPerPage());
  if (!refusal) return true;
  failed_ = true;
  if (error_.empty()) error_ = refusal->reason;
  if (refusal_.empty()) refusal_ = refusal->message;
  return false;
}

bool ExporterPDF::FitsTheLibrary() {
  // The grid is counted, not listed: a grid of a million cells is refused at once.
  const CPaper& paper = document->paper;
  const long long grid = PrintPageGridCount(document);
  if (!PdfLimitRefusal(paper.GetWidth(), paper.GetHeight(), grid, TilesPerPage())) return true;
  // Left out, the blank pages do not count: the list says how many are written.
  if (bNoPrintBrankPage) {
    BuildPrintPageList(document);
    return PageCountFits(g_printPageCount);
  }
  return PageCountFits(grid);
}

bool ExporterPDF::Ok(HPDF_STATUS status) {
  if (status != HPDF_OK) failed_ = true;
  return !failed_;
}

bool ExporterPDF::SetupFonts() {
  const char* fontName = "Helvetica";
  const char* encoding = "WinAnsiEncoding";
  fontCodePage_ = 1252;
  bool japanese = false;
  switch (document->codePage) {
    case 932:
      Ok(HPDF_UseJPEncodings(pdf)) && Ok(HPDF_UseJPFonts(pdf));
      japanese = true;
      fontName = "MS-PGothic";
      encoding = "90ms-RKSJ-H";
      fontCodePage_ = 932;
      break;
    case 936:
      Ok(HPDF_UseCNSEncodings(pdf)) && Ok(HPDF_UseCNSFonts(pdf));
      fontName = "SimHei";
      encoding = "GBK-EUC-H";
      fontCodePage_ = 936;
      break;
    case 949:
      Ok(HPDF_UseKREncodings(pdf)) && Ok(HPDF_UseKRFonts(pdf));
      fontName = "Dotum";
      encoding = "KSCms-UHC-HW-H";
      fontCodePage_ = 949;
      break;
    case 950:
      Ok(HPDF_UseCNTEncodings(pdf)) && Ok(HPDF_UseCNTFonts(pdf));
      fontName = "MingLiU";
      encoding = "ETen-B5-H";
      fontCodePage_ = 950;
      break;
    default:
      break;
  }
  // The page number is Japanese text in a Japanese font whatever the document's code page.
  if (bPrintPageNumber && !japanese && !failed_)
    Ok(HPDF_UseJPEncodings(pdf)) && Ok(HPDF_UseJPFonts(pdf));
  if (failed_) return false;
  font = HPDF_GetFont(pdf, fontName, encoding);
  if (!font) failed_ = true;
  return !failed_;
}

bool ExporterPDF::WriteInfo() {
  const std::wstring& author = document->author;
  const std::wstring& comment = document->comment;
  if (author.empty() && comment.empty()) return !failed_;
  // Written through the UTF-8 encoder, the library stores them as UTF-16 text strings, so
  // Japanese (or any) text survives whatever the document's code page.
  if (!Ok(HPDF_UseUTFEncodings(pdf)) || !Ok(HPDF_SetCurrentEncoder(pdf, "UTF-8"))) return false;
  if (!author.empty()) Ok(HPDF_SetInfoAttr(pdf, HPDF_INFO_AUTHOR, Utf8ForLibrary(author).c_str()));
  if (!comment.empty() && !failed_)
    Ok(HPDF_SetInfoAttr(pdf, HPDF_INFO_SUBJECT, Utf8ForLibrary(comment).c_str()));
  return !failed_;
}

int ExporterPDF::Write() {
  failed_ = false;
  cancelled_ = false;
  error_.clear();
  refusal_.clear();
  pages_ = imagesHeld_ = imagesSaved_ = 0;
  stepsDone_ = stepsTotal_ = 0;
  lastReported_ = -1;
  pageNumber_ = 0;
  cache_.reset();
  holding_ = holdImages_ && PdfCanHoldImages(HPDF_GetVersion());
  // Out of memory here or on a drawing thread (whose failures come here as a failed page): the
  // export fails like any other, its threads ended and no file left.
  const char* failure = nullptr;
  try {
    return WriteDocument();
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  } catch (const std::exception&) {
    failure = "the export failed unexpectedly";
  }
  cache_.reset();
  pageNumber_ = 0;
  failed_ = true;
  if (error_.empty()) error_ = failure;
  return 1;
}

int ExporterPDF::WriteDocument() {
  auto fail = [this](const char* reason) {
    if (error_.empty()) error_ = reason;
    return 1;
  };
  if (!document || !sheet) return fail("the document has no pattern");
  if (!FitsTheLibrary()) return 1;
  HpdfDocPtr holder(HPDF_New(PdfErrorHandler, this));
  if (!holder) return fail("the PDF library could not start");
  pdf = holder.get();
  struct Forget {
    ExporterPDF* e;
    ~Forget() {
      e->pdf = nullptr;
      e->page = nullptr;
      e->font = nullptr;
      e->renderer_ = nullptr;
    }
  } forget{this};

  if (!SetupFonts()) return fail("the fonts could not be set up");
  if (!Ok(HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL))) return fail("compression could not be set up");
  PatternRenderer renderer(document);
  // What the tiles draw from is prepared part by part, the Cancel button heard between parts.
  renderer.goOn = [this] { return Poll(); };
  renderer_ = &renderer;
  WritePages();
  renderer.Clear();
  renderer_ = nullptr;
  cache_.reset();
  pageNumber_ = 0;
  if (cancelled_) return fail("the export was cancelled");
  if (failed_) return fail("a page could not be drawn");
  if (pages_ < 1) return fail("the pattern has no page to export");
  if (!WriteInfo()) return fail("the document information could not be written");

  AtomicFileWriter file{std::filesystem::path(WideToUtf8(path))};
  if (!file.ok()) return fail("no file can be created in the target folder");
  if (!Ok(HPDF_SaveToFile(pdf, file.tempPath().c_str()))) {
    file.Abandon();
    return fail(cancelled_ ? "the export was cancelled" : "the file could not be saved");
  }
  std::error_code sizeError;
  const std::uintmax_t bytes = std::filesystem::file_size(file.tempPath(), sizeError);
  if (sizeError || bytes > maxFileBytes_) {
    file.Abandon();
    if (sizeError) return fail("the saved file could not be measured");
    if (refusal_.empty())
      refusal_ = FormatMessage(IDS_PDF_FILE_TOO_LARGE, static_cast<long long>(maxFileBytes_ >> 20),
                                 static_cast<long long>(bytes >> 20));
    return fail("the file is larger than the PDF library can write correctly");
  }
  return file.Commit() ? 0 : fail("the saved file could not replace the target");
}

void ExporterPDF::WritePages() {
  BuildPrintPageList(document);
  const CPaper& paper = document->paper;
  const double W = paper.GetWidth(), H = paper.GetHeight();
  const int count = g_printPageCount;
  pages_ = std::max(count, 0);
  if (pages_ == 0) return;  // Write refuses an empty list
  if (!PageCountFits(pages_)) return;
  // Within the limits just checked, so well inside int.
  const int tiles = static_cast<int>(TilesPerPage());
  stepsTotal_ = pages_ * (2 * tiles + 1);
  stepsDone_ = 0;
  if (!ReportProgress(1, false, 0)) return;
  const bool bitmapLines = bLineAlpha && !g_noPrintLines;
  if (!bLineAlpha && !g_noPrintLines) {
    PrepareLines();
    if (!ReportProgress(1, false, 0)) return;
  } else if (bitmapLines && renderer_) {
    // Every page's lines come from the flap outlines of the whole sheet, clipped at once.
    if (!renderer_->PrepareFlapOutlines()) return;
    if (!ReportProgress(1, false, 0)) return;
  }
  // Where each page lies on the sheet.
  std::vector<PdfPageWork> work(static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) {
    const PrintPageCell cell = GetPrintPagePosition(i);
    const PageRect rect = PrintablePageRect(*document, cell.column, cell.row);
    work[std::size_t(i - 1)].originX = rect.x0;
    work[std::size_t(i - 1)].originY = rect.y0;
  }
  // The page images are drawn and compressed by threads of their own, ahead of the pages put
  // into the file here; what they share is made before they start.
  int pw = 0, ph = 0;
  std::optional<PdfPageDrawers> drawers;
  if (PagePixels(pw, ph)) {
    PrepareTextures();
    PdfPageDrawers::Setup setup;
    setup.document = document;
    setup.flapOutlines = bitmapLines ? renderer_ : nullptr;
    setup.pixelsPerMm = pw / (W - 2 * paper.marginSide);
    setup.width = pw;
    setup.height = ph;
    setup.pageWidth = W - 2 * paper.marginSide;
    setup.pageHeight = H - 2 * paper.marginTop;
    setup.lines = bitmapLines;
    setup.deflate = holding_;
    drawers.emplace(setup, work);
  }
  for (int i = 1; i <= count && !failed_ && !cancelled_; ++i) {
    page = HPDF_AddPage(pdf);
    if (!page) {
      failed_ = true;
      return;
    }
    if (!Ok(HPDF_Page_SetHeight(page, HPDF_REAL(H * kPointsPerMm))) ||
        !Ok(HPDF_Page_SetWidth(page, HPDF_REAL(W * kPointsPerMm))))
      return;
    originX = work[std::size_t(i - 1)].originX;
    originY = work[std::size_t(i - 1)].originY;
    pageNumber_ = i;

    if (drawers && !PlacePageImages(*drawers, work[std::size_t(i - 1)], pw)) return;
    if (drawers) drawers->Taken(std::size_t(i - 1));
    if (bPrintTombo && count != 1 && !failed_) DrawAlignmentMarks();
    if (bPrintPageNumber && !failed_) DrawPageNumber(i);
    if (!bLineAlpha && !g_noPrintLines && !failed_) DrawLines();
    if (!failed_) DrawCutMarks();
    if (!sheet->texts.empty() && !failed_) DrawTexts();
    if (document->bDrawNumber && !failed_) DrawEdgeIds();
    if (document->bDrawAngle && !failed_) DrawFoldAngles();
    if (!failed_) ReportDrawingStep(i);
  }
}

void ExporterPDF::PrepareTextures() {
  // The texture levels the faces sample are made on first need; the drawing threads must find
  // them made.
  PMmodel* model = document->model;
  if (!model || g_faceDisplayMode != 0 || !(bUseMIPMAPforPrint && bTextureSmooth)) return;
  TextureForRatio(model->defaultMaterial, 4.0, true);
  for (PMmaterial* material : model->materials)
    if (material) TextureForRatio(*material, 4.0, true);
}

bool ExporterPDF::PagePixels(int& pw, int& ph) const {
  const CPaper& paper = document->paper;
  const double W = paper.GetWidth(), H = paper.GetHeight();
  const double side = paper.marginSide, top = paper.marginTop;
  const double widthMM = W - 2 * side, heightMM = H - 2 * top;
  if (!(widthMM > 0) || !(heightMM > 0)) return false;
  // The page size is within the library's 14400 points, so these stay far inside int.
  pw = static_cast<int>(std::trunc(std::min(widthMM * kBitmapPixelsPerMm, 1e9)));
  ph = static_cast<int>(std::trunc(std::min(heightMM * kBitmapPixelsPerMm, 1e9)));
  switch (iResolutionID) {
    case 1: pw /= 2; ph /= 2; break;
    case 2: pw /= 4; ph /= 4; break;
    case 3: pw /= 8; ph /= 8; break;
    default: break;
  }
  return pw >= 1 && ph >= 1;
}

bool ExporterPDF::PlacePageImages(PdfPageDrawers& drawers, PdfPageWork& work, int pw) {
  const CPaper& paper = document->paper;
  const double W = paper.GetWidth(), H = paper.GetHeight();
  const double side = paper.marginSide, top = paper.marginTop;
  const double s = pw / (W - 2 * side);
  const std::size_t index = static_cast<std::size_t>(pageNumber_ - 1);
  // The Cancel button is heard while the page is drawn.
  PdfPageWork::State state;
  while ((state = drawers.Wait(index, std::chrono::milliseconds(20))) != PdfPageWork::State::kDone) {
    if (state == PdfPageWork::State::kFailed) {
      failed_ = true;
      return false;
    }
    if (!Poll()) return false;
  }
  // The library reads an image's pixels when it makes the image; those of a held image are
  // dropped at once, so any stand in for them.
  std::vector<HPDF_BYTE> standIn;
  for (PdfTile& tile : work.tiles) {
    const int ox = tile.x, oy = tile.y, tw = tile.width, th = tile.height;
    if (holding_) standIn.resize(std::size_t(tw) * th * 3);
    HPDF_Image image = HPDF_LoadRawImageFromMem(pdf, holding_ ? standIn.data() : tile.bytes.data(), HPDF_UINT(tw),
                                                HPDF_UINT(th), HPDF_CS_DEVICE_RGB, 8);
    if (!image) {
      failed_ = true;
      return false;
    }
    if (holding_ && !HoldImage(image, std::move(tile.bytes))) return false;
    tile.bytes = {};
    Ok(HPDF_Page_DrawImage(page, image, HPDF_REAL((side + ox / s) * kPointsPerMm),
                           HPDF_REAL((H - top - oy / s - th / s) * kPointsPerMm),
                           HPDF_REAL(tw / s * kPointsPerMm), HPDF_REAL(th / s * kPointsPerMm)));
    if (failed_) return false;
    if (!ReportDrawingStep(pageNumber_)) return false;
  }
  work.tiles = {};
  return true;
}

void ExporterPDF::DrawAlignmentMarks() {
  const CPaper& paper = document->paper;
  const double W = paper.GetWidth(), H = paper.GetHeight();
  const double side = paper.marginSide, top = paper.marginTop;
  const double k = kPointsPerMm;
  if (!Ok(HPDF_Page_SetLineWidth(page, 1))) return;
  for (double x : {side, W - side}) {
    for (double y : {top, H - top}) {
      Ok(HPDF_Page_MoveTo(page, HPDF_REAL((x - 20) * k), HPDF_REAL(y * k))) &&
          Ok(HPDF_Page_LineTo(page, HPDF_REAL((x + 20) * k), HPDF_REAL(y * k))) &&
          Ok(HPDF_Page_Stroke(page)) &&
          Ok(HPDF_Page_MoveTo(page, HPDF_REAL(x * k), HPDF_REAL((y - 20) * k))) &&
          Ok(HPDF_Page_LineTo(page, HPDF_REAL(x * k), HPDF_REAL((y + 20) * k))) &&
          Ok(HPDF_Page_Stroke(page));
    }
  }
}

void ExporterPDF::DrawPageNumber(int pageNumber) {
  HPDF_Font numberFont = HPDF_GetFont(pdf, "MS-PGothic", "90ms-RKSJ-H");
  if (!numberFont) {
    failed_ = true;
    return;
  }
  const PrintPageCell cell = GetPrintPagePosition(pageNumber);
  std::wstring format = LoadResString(160);
  if (format.empty()) format = L"%d/%d (%d行 %d列)";
  wchar_t buf[128];
  const int n = std::swprintf(buf, 128, format.c_str(), pageNumber, g_printPageCount, cell.row + 1,
                              cell.column + 1);
  const std::string text = Encoded(kPageNumberCodePage, n > 0 ? std::wstring(buf, n) : L"");
  const double top = document->paper.marginTop;
  const int size = 12;
  if (!Ok(HPDF_Page_BeginText(page))) return;
  Ok(HPDF_Page_SetRGBFill(page, 0, 0, 0)) && Ok(HPDF_Page_SetFontAndSize(page, numberFont, size));
  if (!failed_) {
    const double width = ShiftJisTextWidth(text, size);
    const double capHeight = HPDF_Font_GetCapHeight(numberFont);
    const double pageWidth = HPDF_Page_GetWidth(page);
    // Centred on the paper; the baseline 1 mm below the printable rectangle, lowered by the
    // font's cap height in thousandths of a point (not scaled by the font size).
    const double x = (pageWidth - width) / 2;
    const double y = (top - 1) * kPointsPerMm - capHeight / 1000;
    ShowShiftJisText(x, y, text, size);
  }
  Ok(HPDF_Page_EndText(page));
}

void ExporterPDF::ShowShiftJisText(double x, double y, const std::string& bytes, double size) {
  ForEachShiftJisCharacter(bytes, size, [&](double dx, const std::string& character) {
    if (!failed_) Ok(HPDF_Page_TextOut(page, HPDF_REAL(x + dx), HPDF_REAL(y), character.c_str()));
  });
}

void ExporterPDF::DrawCutMarks() {
  const CPaper& paper = document->paper;
  const double W = paper.GetWidth(), H = paper.GetHeight();
  const double k = kPointsPerMm;
  const double t = CutTomboTopMM, b = CutTomboButtomMM, l = CutTomboLeftMM, rt = CutTomboRightMM;
  const double a = CutTomboSizeMM;
  auto P = [k](double v) { return HPDF_REAL(v * k); };
  Ok(HPDF_Page_SetRGBFill(page, 0, 0, 0)) && Ok(HPDF_Page_SetRGBStroke(page, 0, 0, 0)) &&
      Ok(HPDF_Page_SetLineWidth(page, 2.5f)) &&
      // Top right: an L whose corner is t below the top edge and rt left of the right edge.
      Ok(HPDF_Page_MoveTo(page, P(W - rt - a), P(H - t))) &&
      Ok(HPDF_Page_LineTo(page, P(W - rt), P(H - t))) &&
      Ok(HPDF_Page_LineTo(page, P(W - rt), P(H - t - a))) && Ok(HPDF_Page_Stroke(page)) &&
      // Top left: a filled 5 mm square.
      Ok(HPDF_Page_Rectangle(page, P(l), P(H - t - 5), P(5), P(5))) && Ok(HPDF_Page_Fill(page)) &&
      // Bottom left: an L whose corner is b above the bottom edge and l right of the left edge.
      Ok(HPDF_Page_MoveTo(page, P(l), P(b + a))) && Ok(HPDF_Page_LineTo(page, P(l), P(b))) &&
      Ok(HPDF_Page_LineTo(page, P(l + a), P(b))) && Ok(HPDF_Page_Stroke(page));
}

void ExporterPDF::DrawLines() {
  const CPaper& paper = document->paper;
  const double W = paper.GetWidth(), H = paper.GetHeight();
  const double side = paper.marginSide, top = paper.marginTop;
  const double k = kPointsPerMm;
  if (!Ok(HPDF_Page_SetLineCap(page, HPDF_ROUND_END)) ||
      !Ok(HPDF_Page_SetLineJoin(page, HPDF_ROUND_JOIN)) ||
      !Ok(HPDF_Page_SetLineWidth(page, HPDF_REAL((iLineWidthID + 1) * 0.2))))
    return;
  const std::vector<HPDF_UINT16> mountain = DashArray(document->mountainDash);
  const std::vector<HPDF_UINT16> valley = DashArray(document->valleyDash);

  PrepareLines();
  if (!cache_ || !cache_->linesBuilt) return;
  SheetCache& cache = *cache_;
  // The lines that can reach the printable rectangle, in list order; the others are clipped
  // away below anyway.
  cache.lineGrid.Query(originX - 1, originY - 1, originX + (W - 2 * side) + 1, originY + (H - 2 * top) + 1,
                       cache.near);
  const double pageHeight = HPDF_Page_GetHeight(page);
  const double xMin = side * k, xMax = (W - side) * k, yMin = top * k, yMax = (H - top) * k;
  // The dash and colour last set, so each is written only when it changes.
  int dashSet = 0;  // 0 solid, 2 valley, 3 mountain
  long colourSet = 0;  // 0x00RRGGBB; black is the page's initial colour
  auto setDash = [&](int style) {
    if (style == dashSet) return true;
    const std::vector<HPDF_UINT16>* d = style == 2 ? &valley : style == 3 ? &mountain : nullptr;
    dashSet = style;
    if (!d || d->empty()) return Ok(HPDF_Page_SetDash(page, nullptr, 0, 0));
    return Ok(HPDF_Page_SetDash(page, d->data(), HPDF_UINT(d->size()), 0));
  };
  auto setColour = [&](unsigned char r, unsigned char g, unsigned char b) {
    const long c = (long(r) << 16) | (long(g) << 8) | b;
    if (c == colourSet) return true;
    colourSet = c;
    return Ok(HPDF_Page_SetRGBStroke(page, r / 255.f, g / 255.f, b / 255.f));
  };
  for (std::uint32_t index : cache.near) {
    if (failed_) break;
    const PatternLine* line = cache.lineAt[index];
    if (!line) continue;
    const double x1 = (side + line->x1 - originX) * k, x2 = (side + line->x2 - originX) * k;
    const double y1 = pageHeight - (top + line->y1 - originY) * k;
    const double y2 = pageHeight - (top + line->y2 - originY) * k;
    if (!Finite(x1) || !Finite(y1) || !Finite(x2) || !Finite(y2)) continue;
    if (std::hypot(x2 - x1, y2 - y1) < 0.001) continue;
    Point2 a, b;
    if (!ClipSegmentToRect(x1, y1, x2, y2, xMin, xMax, yMin, yMax, a, b)) continue;
    const int style = line->lineStyle;
    if (document->bDrawWhiteBkLine && style != kLineSolid) {
      setColour(255, 255, 255) && setDash(kLineSolid) &&
          Ok(HPDF_Page_MoveTo(page, HPDF_REAL(a.x), HPDF_REAL(a.y))) &&
          Ok(HPDF_Page_LineTo(page, HPDF_REAL(b.x), HPDF_REAL(b.y))) && Ok(HPDF_Page_Stroke(page));
    }
    const int dash = (style == kLineDashValley || style == kLineDashMountain) ? style : kLineSolid;
    setColour(line->red, line->green, line->blue) && setDash(dash) &&
        Ok(HPDF_Page_MoveTo(page, HPDF_REAL(a.x), HPDF_REAL(a.y))) &&
        Ok(HPDF_Page_LineTo(page, HPDF_REAL(b.x), HPDF_REAL(b.y))) && Ok(HPDF_Page_Stroke(page));
  }
  if (failed_) return;
  // Later steps of the page draw in black without dashes.
  Ok(HPDF_Page_SetRGBStroke(page, 0, 0, 0)) && Ok(HPDF_Page_SetDash(page, nullptr, 0, 0));
}

void ExporterPDF::PrepareLines() {
  if (!cache_) cache_ = std::make_unique<SheetCache>();
  SheetCache& cache = *cache_;
  if (cache.linesBuilt) return;
  // The flap outlines clipped part by part, the Cancel button heard between parts.
  ClippedFlapLines flapLines;
  if (!sheet->CollectClippedFlapLines(flapLines, document, [this] { return Poll(); })) return;
  sheet->CollectLines(cache.lines.lines, flapLines, false, document);
  std::vector<SheetBoxGrid::Box> boxes;
  boxes.reserve(cache.lines.lines.size());
  for (const PatternLine* line : cache.lines.lines) {
    cache.lineAt.push_back(line);
    boxes.push_back(line ? BoxOf(Point2(line->x1, line->y1), Point2(line->x2, line->y2)) : SheetBoxGrid::Box{1, 1, 0, 0});
  }
  cache.lineGrid.Build(boxes);
  cache.linesBuilt = true;
}

void ExporterPDF::DrawTexts() {
  const CPaper& paper = document->paper;
  const double W = paper.GetWidth(), H = paper.GetHeight();
  const double side = paper.marginSide, top = paper.marginTop;
  const double k = kPointsPerMm;
  if (!Ok(HPDF_Page_GSave(page))) return;
  Ok(HPDF_Page_Rectangle(page, HPDF_REAL(side * k), HPDF_REAL(top * k),
                         HPDF_REAL((W - 2 * side) * k), HPDF_REAL((H - 2 * top) * k))) &&
      Ok(HPDF_Page_Clip(page)) && Ok(HPDF_Page_EndPath(page)) && Ok(HPDF_Page_BeginText(page));
  for (const TKstring* t : sheet->texts) {
    if (failed_) break;
    if (!t || t->lines.empty()) continue;
    HPDF_Font f = font;
    unsigned codePage = fontCodePage_;
    if (const char* standard = StandardFontFor(t->font)) {
      f = HPDF_GetFont(pdf, standard, EncodingOfStandardFont(standard));
      codePage = 1252;
    }
    if (!f || failed_) break;
    if (t->size <= 0) continue;  // a size the library refuses; nothing to see anyway
    const double size = std::min(t->size, HPDF_MAX_FONTSIZE);
    const COLORREF c = static_cast<COLORREF>(t->color);
    if (!Ok(HPDF_Page_SetRGBFill(page, GetRValue(c) / 255.f, GetGValue(c) / 255.f,
                                 GetBValue(c) / 255.f)) ||
        !Ok(HPDF_Page_SetFontAndSize(page, f, HPDF_REAL(size))))
      break;
    const double n = double(t->lines.size());
    const double h = (t->height - t->lineGap * (n - 1)) / n;
    for (std::size_t j = 0; j < t->lines.size() && !failed_; ++j) {
      const double x = (t->x - originX + side) * k;
      const double y = (H - top - (t->y - originY + h + double(j) * (h + t->lineGap))) * k;
      if (!Finite(x) || !Finite(y)) continue;
      const std::string bytes = Encoded(codePage, t->lines[j]);
      if (bytes.empty() || bytes[0] == '\0') continue;
      if (f == font && fontCodePage_ == 932)
        ShowShiftJisText(x, y, bytes, size);
      else
        Ok(HPDF_Page_TextOut(page, HPDF_REAL(x), HPDF_REAL(y), bytes.c_str()));
    }
  }
  if (failed_) return;
  Ok(HPDF_Page_EndText(page)) && Ok(HPDF_Page_GRestore(page));
}

void ExporterPDF::DrawEdgeLabel(double ax, double ay, double bx, double by, const std::string& text,
                                double width, HPDF_Font labelFont, double size, double top, double baseline) {
  double theta = 0;
  if (!EdgeLabelAngle(Point2(ax, ay), Point2(bx, by), theta)) return;
  const CPaper& paper = document->paper;
  const double W = paper.GetWidth(), H = paper.GetHeight();
  const double side = paper.marginSide, topMargin = paper.marginTop;
  const double k = kPointsPerMm;
  const double px = ((ax + bx) / 2 - originX + side) * k;
  const double py = (H - topMargin - ((ay + by) / 2 - originY)) * k;
  if (!Finite(px) || !Finite(py)) return;
  // Labels that cannot reach the printable rectangle are left out rather than clipped away.
  const double reach = std::hypot(std::max(20.0, width / 2), std::max(top, 5.0)) + 1;
  if (px < side * k - reach || px > (W - side) * k + reach || py < topMargin * k - reach ||
      py > (H - topMargin) * k + reach)
    return;
  const double c = std::cos(theta), s = std::sin(theta);
  // Measured and centred, so a label wider than any box is drawn whole.
  Ok(HPDF_Page_GSave(page)) &&
      Ok(HPDF_Page_Concat(page, HPDF_REAL(c), HPDF_REAL(s), HPDF_REAL(-s), HPDF_REAL(c),
                          HPDF_REAL(px), HPDF_REAL(py))) &&
      Ok(HPDF_Page_BeginText(page)) && Ok(HPDF_Page_SetFontAndSize(page, labelFont, HPDF_REAL(size))) &&
      Ok(HPDF_Page_TextOut(page, HPDF_REAL(-width / 2), HPDF_REAL(baseline), text.c_str())) &&
      Ok(HPDF_Page_EndText(page)) && Ok(HPDF_Page_GRestore(page));
}

void ExporterPDF::DrawLabels(bool edgeNumbers) {
  const int S = document->iEdgeNumberFontSize;
  if (S <= 0) return;  // a size the library refuses
  const CPaper& paper = document->paper;
  const double W = paper.GetWidth(), H = paper.GetHeight();
  const double side = paper.marginSide, topMargin = paper.marginTop;
  const double k = kPointsPerMm;
  HPDF_Font courier = HPDF_GetFont(pdf, "Courier", "WinAnsiEncoding");
  if (!courier) {
    failed_ = true;
    return;
  }
  const double size = std::min(S, HPDF_MAX_FONTSIZE);
  // The label sits where the top line of a box from -5 to T points above the edge puts it.
  const double T = S * kMmPerPoint * k + 2;
  const HPDF_Box bbox = HPDF_Font_GetBBox(courier);
  const double baseline = T - bbox.top * size / 1000;
  const COLORREF colour = g_colorTable[kColorEdgeNumber];

  // The labels of the whole sheet, once for every page: their ends, texts and widths.
  if (!cache_) cache_ = std::make_unique<SheetCache>();
  SheetCache& cache = *cache_;
  const int kind = edgeNumbers ? 1 : 0;
  std::vector<PdfEdgeLabel>& labels = cache.labels[kind];
  if (!cache.labelsBuilt[kind]) {
    auto add = [&](TKpart& part, PMhalfedge& corner) {
      if (failed_) return;
      PdfEdgeLabel label;
      if (!EdgeLabelEnds(part, corner, sheet->flipped, document->bEdgeIdReverse, label.a, label.b)) return;
      label.text = WideToUtf8(edgeNumbers ? EdgeNumberLabelText(*corner.edge) : FoldAngleLabelText(*corner.edge));
      const HPDF_TextWidth tw = HPDF_Font_TextWidth(courier, reinterpret_cast<const HPDF_BYTE*>(label.text.data()),
                                                    HPDF_UINT(label.text.size()));
      label.width = tw.width * size / 1000;
      cache.labelReach[kind] =
          std::max(cache.labelReach[kind], std::hypot(std::max(20.0, label.width / 2), std::max(T, 5.0)) + 1);
      labels.push_back(std::move(label));
    };
    if (edgeNumbers)
      ForEachEdgeNumberLabel(*sheet, add);
    else
      ForEachFoldAngleLabel(*sheet, *document, add);
    if (failed_) return;
    std::vector<SheetBoxGrid::Box> boxes;
    boxes.reserve(labels.size());
    for (const PdfEdgeLabel& l : labels) boxes.push_back(BoxOf(l.a, l.b));
    cache.labelGrid[kind].Build(boxes);
    cache.labelsBuilt[kind] = true;
  }
  if (!Ok(HPDF_Page_GSave(page))) return;
  Ok(HPDF_Page_Rectangle(page, HPDF_REAL(side * k), HPDF_REAL(topMargin * k),
                         HPDF_REAL((W - 2 * side) * k), HPDF_REAL((H - 2 * topMargin) * k))) &&
      Ok(HPDF_Page_Clip(page)) && Ok(HPDF_Page_EndPath(page)) &&
      Ok(HPDF_Page_SetRGBFill(page, GetRValue(colour) / 255.f, GetGValue(colour) / 255.f,
                              GetBValue(colour) / 255.f));
  // The labels whose midpoint lies within their reach of the printable rectangle, in sheet order.
  const double reach = cache.labelReach[kind] / k + 1;
  cache.labelGrid[kind].Query(originX - reach, originY - reach, originX + (W - 2 * side) + reach,
                              originY + (H - 2 * topMargin) + reach, cache.near);
  for (std::uint32_t i : cache.near) {
    if (failed_) break;
    const PdfEdgeLabel& l = labels[i];
    DrawEdgeLabel(l.a.x, l.a.y, l.b.x, l.b.y, l.text, l.width, courier, size, T, baseline);
  }
  if (!failed_) Ok(HPDF_Page_GRestore(page));
}

void ExporterPDF::DrawEdgeIds() { DrawLabels(true); }

void ExporterPDF::DrawFoldAngles() { DrawLabels(false); }
