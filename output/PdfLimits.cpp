#include "output/PdfLimits.h"

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <iterator>

#include <hpdf.h>

#include "output/PdfUnits.h"
#include "platform/StringTable.h"

namespace {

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

}  // namespace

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

std::wstring PdfFileTooLargeMessage(std::uintmax_t most, std::uintmax_t bytes) {
  return FormatMessage(IDS_PDF_FILE_TOO_LARGE, static_cast<long long>(most >> 20), static_cast<long long>(bytes >> 20));
}
