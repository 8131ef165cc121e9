#pragma once
// Printing and print preview of the pattern through the toolkit's print loop: one sheet per
// entry of the page list, each painted by PaintPrintPage.

#include <wx/print.h>

class PMdoc;

class PatternPrintout : public wxPrintout {
 public:
  // `doc` is printed (the installed document when null); `preview` renders at the screen's
  // resolution.
  PatternPrintout(PMdoc* doc, bool preview);

  void OnPreparePrinting() override;
  void OnBeginPrinting() override;
  void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
  bool HasPage(int page) override;
  bool OnPrintPage(int page) override;

 private:
  PMdoc* Doc() const;
  PMdoc* doc_ = nullptr;
  bool preview_ = false;
};

// Copies the document's paper (size and orientation) into the print data, so the job and the
// dialog lay out on the paper the pattern was made for.
void CopyPaperToPrintData(const PMdoc& doc, wxPrintData& data);

// The print data kept for the run (printer, paper, copies).
wxPrintData& PatternPrintData();
