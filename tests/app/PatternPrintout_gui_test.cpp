// The print job's paper, under a display.
#include <gtest/gtest.h>
#include <wx/paper.h>
#include <wx/print.h>

#include "core/Settings.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKsheet.h"
#include "output/PageList.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "views/DisplayState.h"
#include "views/PatternPrintout.h"

namespace {

TEST(PatternPrintout, PaperCopiedIntoThePrintData) {
  struct Case {
    int id, landscape;
    double customW, customH;
    wxPaperSize want;
    wxPrintOrientation orientation;
    wxSize size;
  };
  // Both A4 cases expect the same 210 × 297 size, so only the orientation field carries the
  // landscape turn; a custom paper has no standard wx id, so it expects wxPAPER_NONE with its own
  // width and height passed through.
  const Case cases[] = {{kPaperA4, 0, 0, 0, wxPAPER_A4, wxPORTRAIT, wxSize(210, 297)},
                        {kPaperA4, 1, 0, 0, wxPAPER_A4, wxLANDSCAPE, wxSize(210, 297)},
                        {kPaperCustom, 0, 300, 400, wxPAPER_NONE, wxPORTRAIT, wxSize(300, 400)}};
  for (const Case& c : cases) {
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    doc->paper.id = c.id;
    doc->paper.landscape = c.landscape;
    doc->paper.customWidth = c.customW;
    doc->paper.customHeight = c.customH;
    // A fresh print data object for each case, so nothing set by an earlier case can carry over.
    wxPrintData data;
    CopyPaperToPrintData(*doc, data);
    // The paper id is streamed so a failure names its case; the two A4 cases share an id and
    // differ only in the orientation check.
    EXPECT_EQ(data.GetPaperId(), c.want) << c.id;
    EXPECT_EQ(data.GetOrientation(), c.orientation) << c.id;
    EXPECT_EQ(data.GetPaperSize(), c.size) << c.id;
  }
}

}  // namespace
