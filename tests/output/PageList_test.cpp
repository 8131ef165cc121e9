// The page list: grid order, pages without content left out, page numbers.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "OutputFixture.h"
#include "core/mesh/WorkerThreads.h"
#include "output/PageList.h"

using outtest::OutputDoc;

namespace {

std::vector<PrintPageCell> Pages() { return g_printPageList; }

// The pages of a grid of `columns` x `rows` that the page-by-page content test says have content,
// rows outer and columns inner.
std::vector<PrintPageCell> PagesWithContentOneByOne(int columns, int rows) {
  std::vector<PrintPageCell> pages;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      if (PageHasContent(c, r)) pages.push_back({c, r});
  return pages;
}

TEST(PageList, EveryCellRowsOuterColumnsInnerWhenBlankPagesPrint) {
  OutputDoc f;
  bNoPrintBrankPage = false;
  f.doc->pageColumns = 3;
  f.doc->pageRows = 2;
  BuildPrintPageList();
  const std::vector<PrintPageCell> expected = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
  EXPECT_EQ(Pages(), expected);
  EXPECT_EQ(g_printPageCount, 6);
  EXPECT_EQ(GetPrintPagePosition(4), (PrintPageCell{0, 1}));
  // Numbers outside 1..count read as the first page.
  EXPECT_EQ(GetPrintPagePosition(0), (PrintPageCell{0, 0}));
  EXPECT_EQ(GetPrintPagePosition(7), (PrintPageCell{0, 0}));
  EXPECT_EQ(GetPrintPagePosition(-5), (PrintPageCell{0, 0}));
}

// A4 portrait with 15 mm margins: each page's printable rectangle is 180 x 267 mm.
TEST(PageList, OnlyPagesWithContentWhenBlankPagesAreSkipped) {
  struct Row {
    const char* name;
    std::function<void(OutputDoc&)> build;
    std::vector<PrintPageCell> pages;
  };
  const Row rows[] = {
      {"a part on page (1,0) only", [](OutputDoc& f) { f.AddSquare(200, 10, 20); }, {{1, 0}}},
      {"a page lying inside one large part (no corner inside, no edge crossing)",
       [](OutputDoc& f) { f.AddPolygon({{170, -10}, {370, -10}, {370, 280}, {170, 280}}); },
       {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
      {"a corner exactly on the border between two pages",
       [](OutputDoc& f) { f.AddPolygon({{170, 10}, {180, 20}, {170, 30}}); }, {{0, 0}, {1, 0}}},
      {"an edge crossing a page without a corner in it",
       [](OutputDoc& f) { f.AddPolygon({{170, 100}, {370, 100}, {370, 110}}); },
       {{0, 0}, {1, 0}, {2, 0}}},
      {"a text whose box touches the page only at its border",
       [](OutputDoc& f) {
         auto* t = new TKstring();
         t->x = 170, t->y = 10, t->width = 10, t->height = 5;
         t->lines = {L"x"};
         f.doc->sheet->texts.push_back(t);
       },
       {{0, 0}, {1, 0}}},
      {"a mirrored picture (negative width) reaching back over a border",
       [](OutputDoc& f) {
         auto* p = new TKimage();
         p->x = 190, p->y = 10, p->width = -20, p->height = 5;
         f.doc->sheet->imagesBelow.push_back(p);
       },
       {{0, 0}, {1, 0}}},
      {"nothing on the sheet", [](OutputDoc&) {}, {}},
  };
  for (const Row& r : rows) {
    OutputDoc f;
    bNoPrintBrankPage = true;
    f.doc->pageColumns = 3;
    f.doc->pageRows = 2;
    r.build(f);
    BuildPrintPageList();
    EXPECT_EQ(Pages(), r.pages) << r.name;
    EXPECT_EQ(g_printPageCount, int(r.pages.size())) << r.name;
  }
}

TEST(PageList, AFlapOverABorderCountsOnlyWhileFlapsAreShown) {
  OutputDoc f;
  bNoPrintBrankPage = true;
  f.doc->pageColumns = 2;
  TKpart* part = f.AddSquare(160, 10, 18);  // right side at x = 178
  TKedge* right = outtest::EdgeJoining(part, {178, 10}, {178, 28});
  ASSERT_NE(right, nullptr);
  outtest::CarryFlap(right, 5);
  const Point2 c1 = outtest::SheetPos(part, right->halfedgeA);
  ASSERT_GT(part->x + right->halfedgeA->flap.outer1.x, 180) << "the flap points away from the face";
  (void)c1;
  f.doc->bDrawFlap = true;
  EXPECT_TRUE(PageHasContent(1, 0));
  BuildPrintPageList();
  EXPECT_EQ(g_printPageCount, 2);
  f.doc->bDrawFlap = false;
  EXPECT_FALSE(PageHasContent(1, 0));
  BuildPrintPageList();
  EXPECT_EQ(Pages(), (std::vector<PrintPageCell>{{0, 0}}));
}

// The list of an unchanged document is kept between builds; any change of what the content
// test reads (a part moved, a corner moved, the grid) gives the list of the new state.
TEST(PageList, ARebuildFollowsEveryChangeOfWhatItReads) {
  OutputDoc f;
  bNoPrintBrankPage = true;
  f.doc->pageColumns = 3;
  f.doc->pageRows = 2;
  TKpart* part = f.AddSquare(200, 10, 20);
  BuildPrintPageList();
  ASSERT_EQ(Pages(), (std::vector<PrintPageCell>{{1, 0}}));
  g_printPageList.clear();
  g_printPageCount = 0;
  BuildPrintPageList();
  EXPECT_EQ(Pages(), (std::vector<PrintPageCell>{{1, 0}})) << "built again, not left as a caller left it";
  EXPECT_EQ(g_printPageCount, 1);
  part->x += 180;  // the whole part one page to the right
  BuildPrintPageList();
  EXPECT_EQ(Pages(), (std::vector<PrintPageCell>{{2, 0}}));
  // One corner pulled down onto the second row, the part's box as it was.
  PMhalfedge* corner = part->faces[0]->corners[2];
  corner->pos2d.y += 300;
  BuildPrintPageList();
  EXPECT_EQ(Pages(), (std::vector<PrintPageCell>{{2, 0}, {2, 1}}));
  f.doc->pageColumns = 2;
  BuildPrintPageList();
  EXPECT_TRUE(Pages().empty()) << "the part's column is no longer in the grid";
}

// The list is the content test of every page: parts of every size and shape (pages lying
// wholly inside a part, concave parts whose box reaches pages they miss, corners on borders).
TEST(PageList, TheListIsTheContentTestOfEveryPage) {
  std::mt19937 random(7);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    OutputDoc f;
    bNoPrintBrankPage = true;
    f.doc->pageColumns = 5;
    f.doc->pageRows = 4;
    std::uniform_real_distribution<double> at(-50, 950), size(5, 600);
    for (int k = 0; k < 4; ++k) {
      const double x = at(random), y = at(random), w = size(random), h = size(random);
      if (k % 2 == 0) {
        // An L: its box reaches pages its corner cut misses.
        f.AddPolygon({{x, y}, {x + w, y}, {x + w, y + h / 4}, {x + w / 4, y + h / 4}, {x + w / 4, y + h}, {x, y + h}});
      } else {
        f.AddPolygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
      }
    }
    // A corner exactly on a page corner (180 x 267 mm printable pages).
    f.AddPolygon({{360, 534}, {400, 560}, {370, 600}});
    BuildPrintPageList();
    EXPECT_EQ(Pages(), PagesWithContentOneByOne(5, 4));
  }
}

// A part of tens of thousands of faces is walked in runs on several threads: a frame of small
// squares around a hole of two rows of three pages, its flaps shown, gives the content test of
// every page (the pages just below the hole are reached only by the last run's corners).
TEST(PageList, APartWalkedInRunsOnSeveralThreadsGivesTheContentTestOfEveryPage) {
  struct Threads {
    ~Threads() { SetWorkerThreadLimit(0); }
  } restore;
  SetWorkerThreadLimit(4, 1);
  OutputDoc f;
  bNoPrintBrankPage = true;
  f.doc->pageColumns = 6;
  f.doc->pageRows = 5;
  std::vector<std::vector<Point2>> squares;
  constexpr double kSide = 4.0;
  for (double y = 3.25; y < 1060; y += kSide)
    for (double x = 7.5; x < 900; x += kSide)
      if (x + kSide < 150 || x > 750 || y + kSide < 250 || y > 820)
        squares.push_back({{x, y}, {x + kSide, y}, {x + kSide, y + kSide}, {x, y + kSide}});
  ASSERT_GT(squares.size(), 2u * 16384u);  // three runs
  PMobject* o = tvtest::AddSheetPolygons(*f.doc->model, squares);
  tvtest::LayOutObject(*f.doc, o, std::vector<int>(squares.size(), 0));
  f.doc->bDrawFlap = true;
  f.Classify();
  ASSERT_EQ(f.doc->sheet->parts.size(), 1u);
  BuildPrintPageList();
  std::vector<PrintPageCell> expected = PagesWithContentOneByOne(6, 5);
  EXPECT_EQ(Pages(), expected);
  // The six pages in the hole and the row below the frame are left out.
  EXPECT_EQ(expected.size(), 30u - 6u - 6u);
  // A corner of the last face (of the last run) pulled into the hole: the list is built again
  // for the new state, and the hole's pages its sides cross have content.
  TKpart* part = f.doc->sheet->parts[0];
  PMhalfedge* corner = part->faces.back()->corners[0];
  corner->pos2d = Point2(450 - part->x, 400 - part->y);
  BuildPrintPageList();
  expected = PagesWithContentOneByOne(6, 5);
  EXPECT_EQ(Pages(), expected);
  EXPECT_NE(std::find(expected.begin(), expected.end(), PrintPageCell{2, 1}), expected.end());
}

TEST(PageList, WithoutASheetNoPageHasContent) {
  OutputDoc f;
  delete f.doc->sheet;
  f.doc->sheet = nullptr;
  f.doc->pageColumns = 2;
  f.doc->pageRows = 2;
  bNoPrintBrankPage = true;
  BuildPrintPageList();
  EXPECT_EQ(g_printPageCount, 0);
  EXPECT_TRUE(g_printPageList.empty());
  EXPECT_EQ(GetPrintPagePosition(1), (PrintPageCell{0, 0}));
  bNoPrintBrankPage = false;
  BuildPrintPageList();
  EXPECT_EQ(g_printPageCount, 4);
}

}  // namespace
