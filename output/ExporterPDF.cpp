#include "output/ExporterPDF.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <hpdf_conf.h>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/TKsheet.h"
#include "output/FaceRasterizer.h"
#include "output/OutputOptions.h"
#include "output/PageList.h"
#include "output/PatternRenderer.h"
#include "output/PdfPageDrawers.h"
#include "output/PdfSheetCache.h"
#include "output/PdfText.h"
#include "output/PdfUnits.h"
#include "platform/AtomicFile.h"
#include "platform/ConsoleLine.h"
#include "platform/codepage.h"

namespace {

// Page bitmaps are made at 288 dots per inch before the resolution reduction.
constexpr double kBitmapPixelsPerMm = 11.338582677165356;

struct HpdfDocDeleter {
  void operator()(HPDF_Doc doc) const { HPDF_Free(doc); }
};
using HpdfDocPtr = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, HpdfDocDeleter>;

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

ExporterPDF::ExporterPDF(const std::wstring& targetPath, PMdoc* doc)
    : sheet(doc ? doc->sheet : nullptr), document(doc), path(targetPath) {}

ExporterPDF::~ExporterPDF() = default;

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

long long ExporterPDF::TilesPerPage() const {
  int pw = 0, ph = 0;
  if (!PagePixels(pw, ph)) return 0;
  return ((static_cast<long long>(pw) + kPdfTile - 1) / kPdfTile) * ((static_cast<long long>(ph) + kPdfTile - 1) / kPdfTile);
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
      refusal_ = PdfFileTooLargeMessage(maxFileBytes_, bytes);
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

