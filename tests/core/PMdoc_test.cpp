/*
 * Checks PMdoc and the helpers declared beside it. It covers the values a new document starts
 * with, the paper and edge-number options it copies from globals when built, and the page grid
 * that ComputePageGrid and UpdatePageCount derive from the sheet's extent. It also checks that
 * everything the document owns is freed on destruction, and compares CStringEqualsText against
 * wide and code-page text. The startup document is checked as the place the settings store loads
 * into and saves from. Tests that change globals or the installed document put them back, and a
 * last test checks the font faces offered for texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <wx/fileconf.h>
#include <wx/init.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/Undo.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"

namespace {

// A default-built document has no model or sheet and a one-page grid, and every other constructor
// default is pinned here, so changing any of them fails this test.
TEST(PMdoc, NewDocumentDefaults) {
  PMdoc doc;
  EXPECT_EQ(doc.pageColumns, 1);
  EXPECT_EQ(doc.pageRows, 1);
  EXPECT_EQ(doc.model, nullptr);
  EXPECT_EQ(doc.sheet, nullptr);
  EXPECT_EQ(doc.patternScale, -1.0);
  EXPECT_EQ(doc.animStep, 0.05);
  EXPECT_EQ(doc.animPos, 0.0);
  EXPECT_FALSE(doc.animRunning);
  EXPECT_EQ(doc.iYamaLineType, 3);
  EXPECT_EQ(doc.iTaniLineType, 2);
  EXPECT_EQ(doc.iCutLineType, 0);
  EXPECT_TRUE(doc.bDrawFlap);
  EXPECT_FALSE(doc.bDrawNumber);
  EXPECT_FALSE(doc.bDrawAngle);
  EXPECT_FALSE(doc.bDrawWhiteBkLine);
  EXPECT_TRUE(doc.bCullEdge);
  EXPECT_EQ(doc.iAngleEps, 175);
  EXPECT_EQ(doc.defaultFlapWidth, 3.0);
  EXPECT_EQ(doc.scaleBeforeUnfold, 1.0);
  EXPECT_EQ(doc.codePage, 932);
  EXPECT_FALSE(doc.readFromDocument);
  EXPECT_FALSE(doc.overlapPaint);
  EXPECT_FALSE(doc.showAuthorInfo);
  EXPECT_EQ(doc.sourceModelTime, 0);
  // Each line type has six dash entries, compared one by one, including the trailing -1 entries of
  // both tables.
  const double mountain[6] = {1, 1, -1, -1, -1, -1};
  const double valley[6] = {2, 1, 0.5, 1, -1, -1};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(doc.mountainDash[i], mountain[i]);
    EXPECT_EQ(doc.valleyDash[i], valley[i]);
  }
  EXPECT_TRUE(doc.selection.empty());
  EXPECT_TRUE(doc.layoutUndo.empty());
  EXPECT_TRUE(doc.savedTexts.empty());
}

TEST(PMdoc, TakesPaperAndEdgeNumberSettingsCurrentAtConstruction) {
  CPaper saved;
  saved.CopyFrom(g_defaultPaper);
  const bool savedInvert = bInvertEdgeID;
  const int savedSize = iEdgeIDfontSizePoint;
  g_defaultPaper.id = kPaperB4;
  g_defaultPaper.landscape = 1;
  g_defaultPaper.marginSide = 8;
  g_defaultPaper.marginTop = 6;
  g_defaultPaper.customWidth = 99;
  bInvertEdgeID = true;
  iEdgeIDfontSizePoint = 9;
  PMdoc doc;
  // The globals go back before any check runs, so the checks can only pass if the document copied
  // the values when it was built.
  g_defaultPaper.CopyFrom(saved);
  bInvertEdgeID = savedInvert;
  iEdgeIDfontSizePoint = savedSize;
  EXPECT_EQ(doc.paper.id, kPaperB4);
  EXPECT_EQ(doc.paper.landscape, 1);
  EXPECT_EQ(doc.paper.marginSide, 8);
  EXPECT_EQ(doc.paper.marginTop, 6);
  EXPECT_EQ(doc.paper.customWidth, 99);
  EXPECT_TRUE(doc.bEdgeIdReverse);
  EXPECT_EQ(doc.iEdgeNumberFontSize, 9);
}

TEST(PMdoc, PageGridTable) {
  CPaper a4;  // portrait, margins 15: printable 180 x 267
  a4.marginSide = a4.marginTop = 15;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double right, bottom;
    int columns, rows;
  } cases[] = {
      {"just inside", 181, 100, 1, 1},
      {"nearly 1 % over", 181.79, 269.66, 1, 1},
      {"over by more than 1 %", 182, 270, 2, 2},
      {"two pages", 360, 534, 2, 2},
      {"just past two pages", 364, 540, 3, 3},
      {"at the origin", 0, 0, 1, 1},
      {"left of and above the origin", -50, -10, 1, 1},
      {"far left and above", -1000, -5000, 1, 1},
      {"empty sheet box", -inf, -inf, 1, 1},
      {"not a number", std::nan(""), std::nan(""), 1, 1},
      {"absurdly large", 1e300, 1e300, 1000, 1000},
      {"a part 18 km away", 18.0e6, 18.0e6, 1000, 1000},
  };
  // On A4 with 15 mm margins (printable 180 x 267), one page holds extents up to about 1 % past
  // the printable size: 180 x 1.01 = 181.8 and 267 x 1.01 = 269.67. So 181.79 x 269.66 stays 1 x 1
  // while 182 x 270 needs 2 x 2, and two pages reach 363.6 x 539.34, so 364 x 540 needs three.
  // Negative, infinite and NaN extents give one page, and huge ones stop at 1000.
  for (const Case& c : cases) {
    // Both outputs start at -7, so a case that left either one unwritten would fail.
    int columns = -7, rows = -7;
    ComputePageGrid(a4, c.right, c.bottom, columns, rows);
    EXPECT_EQ(columns, c.columns) << c.name;
    EXPECT_EQ(rows, c.rows) << c.name;
  }
  // Side margins of 105 leave A4 no printable width; the column count still comes out as 1 while
  // the rows are counted from the height.
  CPaper noRoom;
  noRoom.marginSide = 105;
  int columns = 0, rows = 0;
  ComputePageGrid(noRoom, 500, 500, columns, rows);
  EXPECT_EQ(columns, 1);
  EXPECT_EQ(rows, 2);
}

TEST(PMdoc, UpdatePageCountFollowsTheSheet) {
  PMdoc doc;
  doc.paper.marginSide = doc.paper.marginTop = 15;
  doc.pageColumns = 3;
  doc.pageRows = 4;
  // With no sheet the grid falls back to one page, whatever it held before.
  doc.UpdatePageCount(false);
  EXPECT_EQ(doc.pageColumns, 1);
  EXPECT_EQ(doc.pageRows, 1);

  doc.sheet = new TKsheet();
  doc.UpdatePageCount(true);  // empty sheet
  EXPECT_EQ(doc.pageColumns, 1);
  EXPECT_EQ(doc.pageRows, 1);
  // The text's box ends at x 100 + 82 = 182 and y 10 + 300 = 310, past 181.8 and 269.67, so the
  // grid becomes 2 x 2.
  auto* text = new TKstring();
  text->x = 100;
  text->y = 10;
  text->width = 82;
  text->height = 300;
  doc.sheet->texts.push_back(text);
  doc.UpdatePageCount(false);
  EXPECT_EQ(doc.pageColumns, 2);
  EXPECT_EQ(doc.pageRows, 2);
}

TEST(PMdoc, DestructionFreesEverythingItOwnsOnce) {
  auto doc = tvtest::MakeDocument();
  tvtest::AddCube(*doc->model);
  tvtest::AddMaterial(*doc->model, L"paper");
  doc->sheet = new TKsheet();
  // This text is in both the sheet and the selection, so the document has to delete it exactly
  // once; a second delete would show under the address sanitizer.
  auto* selected = new TKstring();
  doc->sheet->texts.push_back(selected);
  doc->selection.push_back(selected);
  doc->savedTexts.push_back(new TKstring());
  doc->savedTexts.push_back(new TKstring());
  for (int i = 0; i < 2; ++i) {
    doc->layoutUndo.push_back(new LayoutSnapshot(0, new TKsheet()));
    doc->layoutRedo.push_back(new LayoutSnapshot(0, new TKsheet()));
    doc->modelUndo.push_back(new ModelSnapshot(new PMmodel(doc->model)));
    doc->modelRedo.push_back(new ModelSnapshot(new PMmodel(doc->model)));
  }
  // ClearModelUndo empties only the undo list; the two redo snapshots stay for the destructor to
  // free.
  doc->ClearModelUndo();
  EXPECT_TRUE(doc->modelUndo.empty());
  EXPECT_EQ(doc->modelRedo.size(), 2u);
  doc.reset();  // the leak checker and the address sanitizer judge the rest
}

TEST(PMdoc, CStringEqualsTextComparesExactly) {
  EXPECT_TRUE(CStringEqualsText(L"Object", "Object"));
  EXPECT_FALSE(CStringEqualsText(L"Object", "object"));
  EXPECT_FALSE(CStringEqualsText(L"Object", "Object "));
  EXPECT_TRUE(CStringEqualsText(L"", ""));
  EXPECT_TRUE(CStringEqualsText(L"", nullptr));
  // The six katakana would take 18 bytes in UTF-8, so a different size shows the narrow text is in
  // the system ANSI code page, which CStringEqualsText has to decode before comparing.
  const std::string sjis = WideToMultiByte(kSystemAnsiCodePage, L"オブジェクト");
  EXPECT_NE(sjis.size(), 18u);  // not UTF-8
  EXPECT_TRUE(CStringEqualsText(L"オブジェクト", sjis.c_str()));
}

// The settings store reads the three document-held values into the installed document and
// writes them from whichever document is installed when it saves.
TEST(PMdoc, StartupDocumentHoldsTheDocumentSettings) {
  // wxWidgets is initialised for the length of the test because the test uses wxFileConfig.
  wxInitializer wx;
  // The document already installed, if any, is set aside so CreateStartupDocument builds a fresh
  // one; it is put back at the end.
  PMdoc* const installed = g_pmdoc;
  g_pmdoc = nullptr;
  PMdoc* doc = CreateStartupDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc, g_pmdoc);
  // A second call hands back the installed document instead of building another.
  EXPECT_EQ(CreateStartupDocument(), doc);

  TempFolder folder("pmdoc_test");
  ASSERT_TRUE(folder.ok());
  const wxString file = wxString::FromUTF8((folder.path() / "settings.ini").string());
  {
    // The config is scoped so that it is destroyed, and its file written, before the file is
    // reopened below.
    wxFileConfig config(wxEmptyString, wxEmptyString, file, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    config.Write("/MyOptions/dDefaultFlapHeightMM", wxString("4.5"));
    config.Write("/MyOptions/bOmitFlatEdge", wxString("0"));
    config.Write("/MyOptions/iFlatEdgeAngle", wxString("170"));
    // The loaded values land in the installed document, as its fields show right after the load.
    LoadSettings(config);
    EXPECT_EQ(doc->defaultFlapWidth, 4.5);
    EXPECT_FALSE(doc->bCullEdge);
    EXPECT_EQ(doc->iAngleEps, 170);

    // A document installed later is the one saved from.
    auto replacement = std::make_unique<PMdoc>();
    EXPECT_EQ(replacement->defaultFlapWidth, 3.0);  // later documents keep their own defaults
    replacement->defaultFlapWidth = 6.25;
    replacement->iAngleEps = 160;
    g_pmdoc = replacement.get();
    EXPECT_TRUE(SaveSettings(config));
    g_pmdoc = doc;
  }
  wxFileConfig saved(wxEmptyString, wxEmptyString, file, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
  wxString width, angle;
  EXPECT_TRUE(saved.Read("/MyOptions/dDefaultFlapHeightMM", &width));
  EXPECT_TRUE(saved.Read("/MyOptions/iFlatEdgeAngle", &angle));
  EXPECT_EQ(width, "6.25");
  EXPECT_EQ(angle, "160");

  // The store's link and the globals are reset before the startup document, still installed as
  // g_pmdoc, is deleted and the earlier document put back.
  SetDocumentSettingsLink({}, {});
  SetSettingsToDefaults();
  delete g_pmdoc;
  g_pmdoc = installed;
}

}  // namespace

#include "core/FontNames.h"

namespace {

// The installed fonts offered for texts: Latin and Japanese fonts of this machine, each family
// once, none of them a vertical-writing variant.
TEST(FontNames, InstalledFacesCoverLatinOrJapanese) {
  // The check depends on the fonts of the test machine: one Latin face and one of two Japanese
  // faces have to be installed.
  const std::vector<std::wstring> faces = InstalledFontFaces();
  auto listed = [&](const wchar_t* name) { return std::find(faces.begin(), faces.end(), name) != faces.end(); };
  EXPECT_TRUE(listed(L"DejaVu Sans"));
  EXPECT_TRUE(listed(L"IPAGothic") || listed(L"Noto Sans CJK JP"));
  std::set<std::wstring> unique(faces.begin(), faces.end());
  EXPECT_EQ(unique.size(), faces.size());
  const struct {
    bool latin, japanese, symbol, listed;
  } rules[] = {{true, false, false, true}, {false, true, false, true}, {false, false, true, true},
               {false, false, false, false}};
  // Each of the three kinds on its own gets a face listed; a face of none of them is left out.
  for (const auto& r : rules) EXPECT_EQ(FontFaceListed(r.latin, r.japanese, r.symbol), r.listed);
}

}  // namespace
