#include "views/PatternPrintout.h"

#include <wx/dcmemory.h>
#include <wx/dcprint.h>
#include <wx/dcscreen.h>
#include <wx/graphics.h>
#include <wx/paper.h>
#include <wx/utils.h>

#include <cairo.h>

#include "core/PMdoc.h"
#include "output/PageList.h"
#include "output/PatternRenderer.h"
#include "platform/HeapTuning.h"
#include "platform/gdi/CairoDrawContext.h"
#include "views/DisplayState.h"
#include "views/PatternOverlays.h"
#include "views/PatternViewport.h"
#include "views/PrintPagePainter.h"

PatternPrintout::PatternPrintout(PMdoc* doc, bool preview)
    : wxPrintout(wxS("Tavelund Pattern")), doc_(doc), preview_(preview) {}

PatternPrintout::~PatternPrintout() {
  if (!preview_ || !renderer_) return;
  // What the preview drew its pages from goes with it, and the heap gives the freed pages back:
  // a closed preview keeps nothing of the lines of a large pattern.
  renderer_.reset();
  GiveBackFreeHeap(0);
}

PMdoc* PatternPrintout::Doc() const {
  if (detached_) return nullptr;
  return doc_ ? doc_ : g_pmdoc;
}

void PatternPrintout::Detach() {
  detached_ = true;
  doc_ = nullptr;
  renderer_.reset();
}

void PatternPrintout::OnPreparePrinting() {
  g_printScale = 1;
  g_printOriginX = g_printOriginY = 0;
  BuildPrintPageList(Doc());
  if (preview_) g_inPrintPreview = true;
}

void PatternPrintout::OnBeginPrinting() {
  if (PMdoc* doc = Doc()) {
    g_printOriginX = doc->paper.marginSide;
    g_printOriginY = doc->paper.marginTop;
  }
  wxPrintout::OnBeginPrinting();
}

void PatternPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
  *minPage = 1;
  *maxPage = g_printPageCount;
  *pageFrom = g_printPageCount > 0 ? 1 : 0;
  *pageTo = g_printPageCount;
}

bool PatternPrintout::HasPage(int page) { return page >= 1 && page <= g_printPageCount; }

void PatternPrintout::OnEndPrinting() {
  // A print job ends here; a preview calls this after every page it shows and keeps its job.
  if (!preview_) renderer_.reset();
  wxPrintout::OnEndPrinting();
}

bool PatternPrintout::OnPrintPage(int page) {
  PMdoc* doc = Doc();
  wxDC* dc = GetDC();
  if (!doc || !dc) return false;
  wxBusyCursor wait;
  int ppiX = 0, ppiY = 0;
  GetPPIPrinter(&ppiX, &ppiY);
  if (ppiX <= 0 || ppiY <= 0) return false;
  // The printer's Cairo context is at the paper corner in printer dots; the preview's memory
  // DC has the preview's zoom in its graphics context, also in printer dots.
  cairo_t* cr = nullptr;
  if (preview_) {
    if (wxGraphicsContext* gc = dc->GetGraphicsContext()) cr = static_cast<cairo_t*>(gc->GetNativeContext());
  } else {
    cr = static_cast<cairo_t*>(dc->GetImpl()->GetCairoContext());
  }
  if (!cr) return false;
  PrintPageRequest request;
  request.page = page;
  request.preview = preview_;
  const wxSize screen = wxScreenDC().GetPPI();
  request.screen = gdi::DeviceCaps{screen.x > 0 ? screen.x : 96, screen.y > 0 ? screen.y : 96, 0, 0};
  // The preview's bitmap is smaller than the page in printer dots: draw in printer dots
  // scaled down to it. A printer's context already is in printer dots.
  double sx = 1, sy = 1;
  if (preview_) {
    // The page in printer dots, from the document's paper (the print data carries the same).
    const double pageW = doc->paper.GetWidth() / 25.4 * ppiX, pageH = doc->paper.GetHeight() / 25.4 * ppiY;
    int dcW = 0, dcH = 0;
    dc->GetSize(&dcW, &dcH);
    if (pageW > 0 && pageH > 0 && dcW > 0 && dcH > 0) {
      sx = dcW / pageW;
      sy = dcH / pageH;
    }
  }
  request.previewScale = preview_ ? sx : 0;
  if (!renderer_ || renderer_->doc() != doc) renderer_ = std::make_unique<PatternRenderer>(doc);
  // The preview stays open while the document may change.
  if (preview_) renderer_->ForgetChangedContent();
  cairo_save(cr);
  cairo_scale(cr, sx, sy);
  {
    PatternViewport viewport;
    viewport.SetDocument(doc);
    PatternOverlays overlays(viewport);
    gdi::CairoDrawContext context(cr, gdi::DeviceCaps{ppiX, ppiY, 0, 0});
    PaintPrintPage(context, *doc, request, *renderer_, overlays);
  }
  cairo_restore(cr);
  // The preview keeps the page's picture: what was made to draw it goes now, while the preview
  // waits, and the next page makes its own (the parts it meets clipped again).
  if (preview_) renderer_->ReleaseWindow();
  ++pagesDrawn_;
  return true;
}

void CopyPaperToPrintData(const PMdoc& doc, wxPrintData& data) {
  const double w = doc.paper.GetWidth(), h = doc.paper.GetHeight();
  const bool landscape = w > h;
  // The toolkit wants the paper upright with an orientation.
  const double pw = landscape ? h : w, ph = landscape ? w : h;
  const wxSize size(static_cast<int>(pw + 0.5), static_cast<int>(ph + 0.5));
  wxPaperSize id = wxPAPER_NONE;
  if (wxThePrintPaperDatabase) {
    if (wxPrintPaperType* type = wxThePrintPaperDatabase->FindPaperType(wxSize(size.x * 10, size.y * 10)))
      id = type->GetId();
  }
  data.SetPaperId(id);
  data.SetPaperSize(size);
  data.SetOrientation(landscape ? wxLANDSCAPE : wxPORTRAIT);
}

wxPrintData& PatternPrintData() {
  static wxPrintData data;
  return data;
}
