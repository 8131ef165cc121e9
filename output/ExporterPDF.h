#pragma once
// The pattern as one PDF file: one PDF page the size of the document's paper for every entry of
// the page list. A page carries the pattern of its printable rectangle as bitmap tiles from the
// pattern renderer and, on top of them, alignment crosses, the page number, the cut and fold
// lines, the cutter registration marks, the text elements, the edge numbers and the fold-angle
// labels.
//
// Written through libharu. Every library call is checked: the first error ends the export,
// Write returns 1 and nothing is left at the target (an older file there stays as it was). The
// file is saved into a temporary file beside the target and renamed over it only after the
// whole document was saved. A pattern whose page list is empty is refused, not written as a
// file without pages, and so is one that the library cannot hold in one file (a page larger
// than it allows, more pages, more images on a page or more objects than its tables take):
// before anything is drawn, counted from the page grid where that settles it.
//
// The library keeps every page until the file is saved. The page images, by far the largest
// part, are drawn and deflated ahead by threads of their own, one a core, and kept deflated until
// the file is written, so a pattern over a thousand pages needs a few hundred megabytes, not
// gigabytes; the pages go into the file in order, the same bytes whatever the number of threads.

#include <hpdf.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/PdfLimits.h"

class PMdoc;
class PatternRenderer;
class TKsheet;
struct PdfHeldImage;
class PdfPageDrawers;
struct PdfPageWork;

// libharu's error callback: prints the error and marks the exporter given as user data failed.
void PdfErrorHandler(HPDF_STATUS errorNo, HPDF_STATUS detailNo, void* userData);

// Whether the page images can be held deflated, as the library would compress them, by hooks
// in its own image records: only in the library version those hooks were written for, at build
// time and at run time (`runningVersion`, what the library says it is). Otherwise the library
// holds the pixels and compresses them as it saves the file: the same file, in more memory.
bool PdfCanHoldImages(const char* runningVersion);

class ExporterPDF {
 public:
  // `doc` must have a pattern sheet; the exporter draws `doc` (the command passes g_pmdoc).
  ExporterPDF(const std::wstring& path, PMdoc* doc);
  virtual ~ExporterPDF();
  ExporterPDF(const ExporterPDF&) = delete;
  ExporterPDF& operator=(const ExporterPDF&) = delete;

  // 0 written; 1 when the document has no sheet, libharu reported an error, or the file could
  // not be saved or put in place.
  int Write();
  // Why the last Write returned 1, in words for a log or a terminal; empty after a success.
  const std::string& Error() const { return error_; }
  // The limit of the library that refused the last Write, in the user's words; empty when
  // Write was not refused for one.
  const std::wstring& Refusal() const { return refusal_; }

  // How far Write has come. Steps: every tile of a page put into the file, every page finished,
  // then every page image written into the file; told at the start, after each step, between
  // the parts of the preparation before the first page, and now and then while a page's images
  // are still being drawn.
  struct ProgressStep {
    int page = 0;         // the page being drawn, 1-based; 0 while the file is saved
    int pages = 0;        // pages in the file
    bool saving = false;  // the pages are drawn and the file is being saved
    int done = 0;         // steps behind
    int total = 0;        // all steps
  };
  // Returning false cancels the export: Write then returns 1, Cancelled() is true and an older
  // file at the target stays as it was. Without one nothing is told.
  using Progress = std::function<bool(const ProgressStep& step)>;
  void SetProgress(Progress progress) { progress_ = std::move(progress); }
  // True when the last Write ended because the progress told it to stop.
  bool Cancelled() const { return cancelled_; }
  // The largest file Write keeps (kMaxPdfFileBytes; tests give a smaller one).
  void SetMaxFileBytes(std::uintmax_t bytes) { maxFileBytes_ = bytes; }
  // With false the page images stay with the library as it makes them, compressed by it when
  // the file is saved (the same file, in much more memory and time; for tests). They are held
  // only where the library allows it (PdfCanHoldImages).
  void SetImagesHeld(bool held) { holdImages_ = held; }
  // The page images the last Write held deflated.
  int ImagesHeld() const { return imagesHeld_; }

  // The steps of Write, on the PDF document and page it holds while it runs.
  void WritePages();
  void DrawAlignmentMarks();
  void DrawCutMarks();
  void DrawPageNumber(int page);
  void DrawLines();
  void DrawTexts();
  void DrawEdgeIds();
  void DrawFoldAngles();
  // Shift-JIS text in the Japanese CID font at baseline (x, y) points, one character at a time.
  void ShowShiftJisText(double x, double y, const std::string& bytes, double size);

  // True once libharu has reported an error or a call has failed during this Write.
  bool Failed() const { return failed_; }

  HPDF_Doc pdf = nullptr;    // exists only inside Write
  HPDF_Page page = nullptr;  // the page being drawn
  HPDF_Font font = nullptr;  // font of the text elements, by the document's code page
  double originX = 0.0;      // sheet mm of the current page's printable rectangle, left
  double originY = 0.0;      // and top
  TKsheet* sheet = nullptr;  // not owned
  PMdoc* document = nullptr; // not owned
  std::wstring path;

 private:
  friend void PdfErrorHandler(HPDF_STATUS, HPDF_STATUS, void*);
  friend struct PdfHeldImage;
  // Write, which turns what this throws into a failure.
  int WriteDocument();
  // Records a failed status; true when the call succeeded and nothing has failed before.
  bool Ok(HPDF_STATUS status);
  // Keeps `written`, the pixels of `image` deflated as the library deflates them, until the
  // file is saved, in place of the pixels the library holds.
  bool HoldImage(HPDF_Image image, std::vector<unsigned char>&& written);
  // Puts the images of the current page, `work`, into it as the drawing threads finish them;
  // `pw` is the width of a page's pixels. False when the export is to end.
  bool PlacePageImages(PdfPageDrawers& drawers, PdfPageWork& work, int pw);
  // Makes what the drawing threads would otherwise make on first need, each for itself.
  void PrepareTextures();
  // Tells the progress where the export is; false when the export is to stop.
  bool ReportProgress(int page, bool saving, int done);
  // Tells the progress where the export is, as it was told last; false when it is to stop.
  bool Poll();
  // One more step of drawing page `page` is behind.
  bool ReportDrawingStep(int page);
  // One more held image was written out.
  bool ReportImageSaved();
  // The pixels of a page's bitmap (printable rectangle at the resolution setting); false when
  // it has none.
  bool PagePixels(int& pw, int& ph) const;
  // The sheet's lines collected once for every page, with their index.
  void PrepareLines();
  // The page images a page is drawn in (tiles across times tiles down); 0 for none.
  long long TilesPerPage() const;
  // False (with the reason) when the library cannot hold `pages` pages of TilesPerPage images.
  bool PageCountFits(long long pages);
  // PageCountFits for the pages the export will write, counted from the page grid, or from the
  // page list when blank pages are left out and the grid alone is too many.
  bool FitsTheLibrary();
  bool SetupFonts();
  bool WriteInfo();
  // The label of one corner's edge along it, centred on its midpoint; `text` in ASCII.
  void DrawEdgeLabel(double ax, double ay, double bx, double by, const std::string& text, double width,
                     HPDF_Font labelFont, double size, double top, double baseline);
  void DrawLabels(bool edgeNumbers);

  // The renderer of the page tiles, one for the whole export so that its lines and pictures
  // are prepared once (the drawing threads share its flap outlines); null outside Write.
  PatternRenderer* renderer_ = nullptr;
  bool failed_ = false;
  bool cancelled_ = false;
  std::string error_;
  std::wstring refusal_;
  std::uintmax_t maxFileBytes_ = kMaxPdfFileBytes;
  Progress progress_;
  int pages_ = 0;          // pages of this Write
  int imagesHeld_ = 0;     // page images held deflated
  int imagesSaved_ = 0;    // of them, written into the file so far
  int stepsDone_ = 0;      // progress steps behind
  int stepsTotal_ = 0;     // all progress steps of this Write
  int lastReported_ = -1;  // the last step told to the progress
  int pageNumber_ = 0;     // the page being drawn, 1-based (0 outside WritePages)
  // The lines and labels of the whole sheet, collected at the first page that draws them and
  // looked up by page.
  struct SheetCache;
  std::unique_ptr<SheetCache> cache_;
  bool holdImages_ = true;
  bool holding_ = false;  // this Write holds the page images
  std::chrono::steady_clock::time_point lastPoll_{};  // when Poll last told the progress
  unsigned fontCodePage_ = 1252;  // the code page text in `font` is converted to
};
