#pragma once
// What libharu can hold in one PDF file, and the texts that refuse a pattern past it.

#include <cstdint>
#include <optional>
#include <string>

// The objects libharu numbers in a file of `pages` pages drawn in `tilesPerPage` images each:
// three for every page (the page, its contents and the contents' length), two for every image
// (the image and its length) and at most kPdfObjectsPerFile for the file itself (catalogue,
// page tree, fonts, encodings, information).
constexpr long long kPdfObjectsPerPage = 3;
constexpr long long kPdfObjectsPerImage = 2;
constexpr long long kPdfObjectsPerFile = 256;
long long PdfObjectCount(long long pages, long long tilesPerPage);

// The largest file libharu writes correctly: it counts the bytes written, and so the positions
// of the objects in the file's cross-reference table, in 32 bits. A larger file would be saved
// with wrong positions and read as damaged, so it is refused instead.
constexpr std::uintmax_t kMaxPdfFileBytes = 0x7FFFFFFF;

// Why the library cannot hold a file of `pages` pages of a paper of `paperWidthMM` x
// `paperHeightMM`, each drawn in `tilesPerPage` images: in words for a log (`reason`) and for
// the user (`message`). Empty when it can.
struct PdfRefusal {
  std::string reason;
  std::wstring message;
};
std::optional<PdfRefusal> PdfLimitRefusal(double paperWidthMM, double paperHeightMM, long long pages,
                                          long long tilesPerPage);


// The user's words for a saved file of `bytes` bytes, larger than the `most` bytes kept.
std::wstring PdfFileTooLargeMessage(std::uintmax_t most, std::uintmax_t bytes);
