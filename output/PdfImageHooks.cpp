#include "output/PdfImageHooks.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <hpdf.h>
#include <hpdf_conf.h>
#include <hpdf_version.h>
#include <zlib.h>

#include "output/ExporterPDF.h"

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
