#pragma once
// Printing and print preview of the pattern through the toolkit's print loop: one sheet per
// entry of the page list, each painted by PaintPrintPage. A printout is one job: what its
// renderer prepares at the first page serves every later page (a preview's printout keeps it
// while the preview is open, and prepares again only what the document changed).

#include <wx/print.h>

#include <memory>

class PMdoc;
class PatternRenderer;

class PatternPrintout : public wxPrintout {
 public:
  // `doc` is printed (the installed document when null); `preview` renders at the screen's
  // resolution.
  PatternPrintout(PMdoc* doc, bool preview);
  ~PatternPrintout() override;

  void OnPreparePrinting() override;
  void OnBeginPrinting() override;
  void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
  bool HasPage(int page) override;
  bool OnPrintPage(int page) override;
  void OnEndPrinting() override;

  // The job's renderer; null before the first page and after a print job ended.
  PatternRenderer* renderer() const { return renderer_.get(); }
  // The document is going away: the printout draws nothing from now on.
  void Detach();
  // The document printed; null once detached.
  PMdoc* document() const { return Doc(); }
  // How many pages this printout has drawn.
  int pagesDrawn() const { return pagesDrawn_; }

 private:
  PMdoc* Doc() const;
  PMdoc* doc_ = nullptr;
  bool preview_ = false;
  bool detached_ = false;
  int pagesDrawn_ = 0;
  std::unique_ptr<PatternRenderer> renderer_;
};

// Copies the document's paper (size and orientation) into the print data, so the job and the
// dialog lay out on the paper the pattern was made for.
void CopyPaperToPrintData(const PMdoc& doc, wxPrintData& data);

// The print data kept for the run (printer, paper, copies).
wxPrintData& PatternPrintData();
