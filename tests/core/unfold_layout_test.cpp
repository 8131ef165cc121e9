// Automatic part layout and the orientation of freshly unfolded parts: the packing compared with
// a plain scan of every candidate and every placed rectangle, page borders, the cell search,
// material groups, fit-to-page and the refusals; orientation of parts by their edge directions.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <list>
#include <random>
#include <sstream>
#include <string>

#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "core/unfold/PartLayout.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

using tvtest::InstalledDocument;

// Restores the layout options after each test.
struct OptionsGuard {
  bool fit = g_layoutFitToPage, keep = g_layoutKeepInPages;
  double spacing = g_layoutPartSpacingMM;
  int percent = g_layoutFitSpacingPercent;
  ~OptionsGuard() {
    g_layoutFitToPage = fit;
    g_layoutKeepInPages = keep;
    g_layoutPartSpacingMM = spacing;
    g_layoutFitSpacingPercent = percent;
  }
};

// The packing done the plain way: every candidate in list order, every placed rectangle for
// the conflict test, the candidate list kept whole.
struct PlainPacker {
  double W, H, a, c;
  bool border;

  bool Conflicts(const std::vector<LayoutRect>& placed, double px, double py, double w, double h) const {
    const double x0 = px + 0.001 * w, y0 = py + 0.001 * h;
    const double x1 = x0 + (w + c), y1 = y0 + (h + c);
    for (const LayoutRect& m : placed)
      if (x0 <= m.x + (m.width + c) && m.x <= x1 && y0 <= m.y + (m.height + c) && m.y <= y1) return true;
    return false;
  }

  std::pair<double, double> Pack(std::vector<LayoutRect>& rects) const {
    std::list<Point2> cands{{0.0, 0.0}};
    double right = 0, bottom = 0;
    std::vector<LayoutRect> placed;
    for (std::size_t i = 0; i < rects.size(); ++i) {
      LayoutRect& R = rects[i];
      const double w = R.width, h = R.height;
      bool found = false;
      double bestS = 0;
      auto best = cands.end();
      for (auto it = cands.begin(); it != cands.end(); ++it) {
        const Point2 P = *it;
        if (border && i > 0 &&
            (std::trunc(P.x / W) != std::trunc((P.x + w + c) / W) ||
             std::trunc(P.y / H) != std::trunc((P.y + h + c) / H)))
          continue;
        const double r2 = std::max(right, P.x + w + c), b2 = std::max(bottom, P.y + h + c);
        const double s = a > b2 / r2 ? r2 * r2 * a : b2 * b2 / a;
        const bool contender = !found || s < bestS ||
                               (s == bestS && (P.y < best->y || (P.y == best->y && P.x < best->x)));
        if (!contender) continue;
        if (i > 0 && Conflicts(placed, P.x, P.y, w, h)) continue;
        found = true;
        bestS = s;
        best = it;
      }
      Point2 P;
      bool fromList = found;
      if (found) {
        P = *best;
      } else {
        EXPECT_TRUE(border);
        // Every cell of the shells up to the first past the right edge, at most 1000 of them;
        // when none is free, right of everything on the top row.
        const double lastShell = std::min(std::floor(right / W) + 1.0, 1000.0);
        for (double j = 1; !found && j <= lastShell; ++j) {
          for (double k = 0; !found && k < j; ++k)
            if (!Conflicts(placed, j * W, k * H, w, h)) { found = true; P = {j * W, k * H}; }
          for (double k = 0; !found && k <= j; ++k)
            if (!Conflicts(placed, k * W, j * H, w, h)) { found = true; P = {k * W, j * H}; }
        }
        if (!found) P = {(std::floor(right / W) + 1.0) * W + (w > 0.0 ? 0.0 : 0.001), 0.0};
      }
      R.x = P.x;
      R.y = P.y;
      right = std::max(right, P.x + w + c);
      bottom = std::max(bottom, P.y + h + c);
      cands.push_back({P.x + w + c, P.y});
      cands.push_back({P.x, P.y + h + c});
      if (fromList) {
        const double ys = P.y + h + c;
        double b = 0;
        for (const LayoutRect& m : placed)
          if (m.y < ys && ys < m.y + m.height + c) b = std::max(b, m.x + m.width);
        if (P.x > b + c) cands.push_back({b + c, ys});
        cands.erase(best);
      }
      placed.push_back(R);
    }
    for (LayoutRect& r : rects) {
      r.x += c / 2;
      r.y += c / 2;
    }
    return {right, bottom};
  }
};

struct LayoutFixture {
  OptionsGuard options;
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  InstalledDocument installed{doc.get()};
  TKsheet sheet;
};

std::vector<LayoutRect> RandomRects(unsigned seed, int n, double maxW, double maxH) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dw(1.0, maxW), dh(1.0, maxH);
  std::vector<LayoutRect> rects(n);
  for (LayoutRect& r : rects) {
    r.width = std::round(dw(rng) * 4) / 4;  // quarter millimetres, so ties really happen
    r.height = std::round(dh(rng) * 4) / 4;
  }
  std::stable_sort(rects.begin(), rects.end(),
                   [](const LayoutRect& x, const LayoutRect& y) { return x.height > y.height; });
  return rects;
}

// A layout's rectangles: `n` random ones up to maxW x maxH, then `large` ones up to
// largeW x largeH, all sorted tallest first. With `first` set, a rectangle of that size leads.
struct RectMix {
  int n;
  double maxW, maxH;
  int large = 0;
  double largeW = 0, largeH = 0;
  double firstW = 0, firstH = 0;

  std::vector<LayoutRect> Make(unsigned seed) const {
    std::vector<LayoutRect> rects = RandomRects(seed, n, maxW, maxH);
    if (large > 0) {
      const std::vector<LayoutRect> big = RandomRects(seed + 100, large, largeW, largeH);
      rects.insert(rects.end(), big.begin(), big.end());
      std::stable_sort(rects.begin(), rects.end(),
                       [](const LayoutRect& x, const LayoutRect& y) { return x.height > y.height; });
    }
    if (firstW > 0) {
      LayoutRect first;
      first.width = firstW;
      first.height = firstH;
      rects.insert(rects.begin(), first);
    }
    return rects;
  }
};

// The rectangles (tallest first) packed by the layout and by the plain scan with the gap and
// page option given: empty when both give the same extent and the same places, else the first
// difference.
std::string DifferenceFromThePlainScan(LayoutFixture& f, std::vector<LayoutRect> mine, double spacing, bool keep) {
  std::vector<LayoutRect> plain = mine;
  std::vector<LayoutRect*> order;
  for (LayoutRect& r : mine) order.push_back(&r);
  PartLayout layout(&f.sheet, f.doc.get());
  const LayoutRect block = layout.PackRects(order);
  PlainPacker ref{layout.printableWidth(), layout.printableHeight(), layout.printableHeight() / layout.printableWidth(), spacing, keep};
  const auto extent = ref.Pack(plain);
  std::ostringstream why;
  if (block.width != extent.first || block.height != extent.second) {
    why << "extent " << block.width << " x " << block.height << ", the plain scan's " << extent.first << " x " << extent.second;
    return why.str();
  }
  for (std::size_t i = 0; i < mine.size(); ++i) {
    if (mine[i].x != plain[i].x || mine[i].y != plain[i].y) {
      why << "rectangle " << i << " at (" << mine[i].x << ", " << mine[i].y << "), the plain scan's (" << plain[i].x << ", "
          << plain[i].y << ")";
      return why.str();
    }
  }
  return "";
}

TEST(PartLayoutPacking, SameArrangementAsThePlainScan) {
  // A4 portrait: 180 x 267 mm printable.
  struct Case {
    bool keep;
    double spacing;
    RectMix mix;
  } cases[] = {
      {true, 10.0, {60, 60, 80}},     // parts a few to a page
      {false, 10.0, {60, 60, 80}},
      {true, 3.0, {300, 25, 25}},     // many small parts
      {false, 1.0, {300, 25, 25}},
      {true, 5.0, {40, 170, 250}},    // parts about a page large: the cell search
      {true, 2.0, {80, 8, 120}},      // tall and thin
      {true, 10.0, {30, 600, 900}},   // up to a few pages each: every one searches the cells
      {true, 10.0, {25, 1500, 2300}}, // up to eight pages across: long searches
      {true, 4.0, {200, 40, 40, 6, 700, 900}},  // many small parts and a few larger than a page
      {false, 4.0, {200, 40, 40, 6, 700, 900}},
      // The first part covers the first 1000 x 1000 page cells but a band at their foot:
      // the search goes deep, or finds nothing and puts the part right of everything.
      {true, 10.0, {6, 400, 500, 0, 0, 0, 1000 * 180.0, 600 * 267.0}},
      {true, 10.0, {4, 400, 500, 0, 0, 0, 1000 * 180.0, 1000 * 267.0}},
  };
  for (const Case& k : cases) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      LayoutFixture f;
      g_layoutKeepInPages = k.keep;
      g_layoutPartSpacingMM = k.spacing;
      const std::vector<LayoutRect> rects = k.mix.Make(seed);
      SCOPED_TRACE(testing::Message() << "keep " << k.keep << " n " << rects.size() << " up to " << k.mix.maxW << " x "
                                      << k.mix.maxH << " seed " << seed);
      EXPECT_EQ(DifferenceFromThePlainScan(f, rects, k.spacing, k.keep), "");
    }
  }
}

TEST(PartLayoutPacking, PartsOfOneSizeMatchThePlainScan) {
  // Parts that all search the page cells, a page or half a page each, alone and with parts of
  // other sizes before or after them: a cell blocked for every part still to come is not tried
  // again, and the arrangement stays the plain scan's.
  struct Case {
    const char* why;
    double spacing;
    std::vector<std::pair<int, std::array<double, 2>>> runs;  // count, width and height, tallest first
  } cases[] = {
      {"one to a page", 10.0, {{150, {150, 240}}}},
      {"two to a page", 10.0, {{200, {100, 100}}}},
      {"two pages wide", 10.0, {{60, {300, 200}}}},
      {"one to a page, then one small part", 10.0, {{120, {150, 240}}, {1, {5, 5}}}},
      {"one to a page, then half pages, then small parts", 5.0, {{60, {150, 240}}, {60, {80, 120}}, {30, {20, 30}}}},
      {"larger than a page, then one to a page", 10.0, {{4, {400, 600}}, {100, {150, 240}}}},
  };
  for (const Case& k : cases) {
    LayoutFixture f;
    g_layoutKeepInPages = true;
    g_layoutPartSpacingMM = k.spacing;
    std::vector<LayoutRect> rects;
    for (const auto& [count, size] : k.runs)
      for (int i = 0; i < count; ++i) {
        LayoutRect r;
        r.width = size[0];
        r.height = size[1];
        rects.push_back(r);
      }
    EXPECT_EQ(DifferenceFromThePlainScan(f, rects, k.spacing, true), "") << k.why;
  }
}

TEST(PartLayoutPacking, ThousandsOfPartsOfAPageEachFillThePageCellsInShellOrder) {
  // 6,000 parts of one size that fit a page each but never two: the first at the origin, every
  // other at the top-left corner of the next free cell, shell by shell ((1, 0), (0, 1), (1, 1),
  // (2, 0), (2, 1), (0, 2), (1, 2), (2, 2), ...). Each search starts where the last one ended, so
  // this is quick however many pages there are; trying every cell from the first would take time
  // in the square of the parts.
  LayoutFixture f;
  g_layoutKeepInPages = true;
  g_layoutPartSpacingMM = 10.0;
  std::vector<LayoutRect> rects(6000);
  for (LayoutRect& r : rects) {
    r.width = 150;
    r.height = 240;
  }
  std::vector<LayoutRect*> order;
  for (LayoutRect& r : rects) order.push_back(&r);
  PartLayout layout(&f.sheet, f.doc.get());
  layout.PackRects(order);
  const double W = layout.printableWidth(), H = layout.printableHeight();
  std::vector<std::pair<int, int>> cells{{0, 0}};
  for (int shell = 1; cells.size() < rects.size(); ++shell) {
    for (int k = 0; k < shell; ++k) cells.push_back({shell, k});
    for (int k = 0; k <= shell; ++k) cells.push_back({k, shell});
  }
  for (std::size_t i = 0; i < rects.size(); ++i) {
    ASSERT_EQ(rects[i].x, cells[i].first * W + 5.0) << i;
    ASSERT_EQ(rects[i].y, cells[i].second * H + 5.0) << i;
  }
}

TEST(PartLayoutPacking, NoOverlapsAndNoPageCrossingsWithKeepInPages) {
  LayoutFixture f;
  g_layoutKeepInPages = true;
  g_layoutPartSpacingMM = 4.0;
  std::vector<LayoutRect> rects = RandomRects(7, 400, 50, 70);
  std::vector<LayoutRect*> order;
  for (LayoutRect& r : rects) order.push_back(&r);
  PartLayout layout(&f.sheet, f.doc.get());
  layout.PackRects(order);
  const double W = layout.printableWidth(), H = layout.printableHeight(), c = 4.0;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const LayoutRect& r = rects[i];
    // The part itself (without its half gaps) stays on one page.
    const double x0 = r.x - c / 2, y0 = r.y - c / 2;
    if (i > 0) {
      EXPECT_EQ(std::trunc(x0 / W), std::trunc((x0 + r.width + c) / W)) << i;
      EXPECT_EQ(std::trunc(y0 / H), std::trunc((y0 + r.height + c) / H)) << i;
    }
    for (std::size_t j = 0; j < i; ++j) {
      const LayoutRect& o = rects[j];
      const bool apart = r.x + r.width + c <= o.x + 1e-9 || o.x + o.width + c <= r.x + 1e-9 ||
                         r.y + r.height + c <= o.y + 1e-9 || o.y + o.height + c <= r.y + 1e-9;
      ASSERT_TRUE(apart) << i << " meets " << j;
    }
  }
}

TEST(PartLayoutPacking, FirstAtOriginTiesAndTheCellSearch) {
  LayoutFixture f;
  g_layoutKeepInPages = true;
  g_layoutPartSpacingMM = 10.0;
  PartLayout layout(&f.sheet, f.doc.get());
  // A4 portrait, 15 mm margins: 180 x 267 printable.
  // Two pages' worth: the second cannot sit beside or below the first on page 1 and goes to
  // the top-left corner of cell (1, 0), the third to (0, 1).
  std::vector<LayoutRect> rects(3);
  for (LayoutRect& r : rects) {
    r.width = 150;
    r.height = 240;
  }
  std::vector<LayoutRect*> order{&rects[0], &rects[1], &rects[2]};
  layout.PackRects(order);
  EXPECT_EQ(rects[0].x, 5.0);
  EXPECT_EQ(rects[0].y, 5.0);
  EXPECT_EQ(rects[1].x, 180.0 + 5.0);
  EXPECT_EQ(rects[1].y, 5.0);
  EXPECT_EQ(rects[2].x, 5.0);
  EXPECT_EQ(rects[2].y, 267.0 + 5.0);

  // Equal scores on a square page: the higher candidate wins (beside rather than below).
  g_layoutKeepInPages = false;
  f.doc->paper.id = kPaperCustom;
  f.doc->paper.customWidth = f.doc->paper.customHeight = 200.0;
  f.doc->paper.marginSide = f.doc->paper.marginTop = 0;
  std::vector<LayoutRect> sq(2);
  for (LayoutRect& r : sq) r.width = r.height = 20;
  std::vector<LayoutRect*> o2{&sq[0], &sq[1]};
  PartLayout layout2(&f.sheet, f.doc.get());
  layout2.PackRects(o2);
  EXPECT_EQ(sq[1].y, sq[0].y);
  EXPECT_GT(sq[1].x, sq[0].x);
}

// Parts of unit squares scaled to the given sizes, one face each, with the material given.
TKpart* AddBoxPart(PMdoc& doc, double w, double h, int material) {
  PMobject* o = tvtest::AddSheetPolygons(*doc.model, {{{0, 0}, {w, 0}, {w, h}, {0, h}}});
  tvtest::LayOutObject(doc, o, {0});
  TKpart* p = doc.sheet->parts.back();
  for (PMface* face : p->faces) face->material = material;
  return p;
}

TEST(PartLayoutByMaterial, GroupsBlocksFitAndRefusals) {
  OptionsGuard options;
  auto doc = tvtest::MakeDocument();
  InstalledDocument installed(doc.get());
  doc->bDrawFlap = false;
  const int m0 = tvtest::AddMaterial(*doc->model, L"a");
  AddBoxPart(*doc, 40, 60, -1);
  AddBoxPart(*doc, 30, 50, m0);
  AddBoxPart(*doc, 30, 20, m0);
  AddBoxPart(*doc, 10, 10, 7);  // material out of range: never moved
  TKsheet& sheet = *doc->sheet;
  TKpart* stray = sheet.parts[3];
  const double strayX = stray->x, strayY = stray->y;

  g_layoutKeepInPages = true;
  g_layoutPartSpacingMM = 0.5;  // outside the accepted range
  const double beforeX = sheet.parts[0]->x;
  PartLayout refused(&sheet, doc.get());
  EXPECT_FALSE(refused.ArrangeByMaterial(doc.get()));
  EXPECT_EQ(sheet.parts[0]->x, beforeX);

  g_layoutPartSpacingMM = 10.0;
  PartLayout layout(&sheet, doc.get());
  ASSERT_TRUE(layout.ArrangeByMaterial(doc.get()));
  EXPECT_EQ(stray->x, strayX);
  EXPECT_EQ(stray->y, strayY);
  // Two blocks: the no-material block (the taller, 70 mm with its gap) packs first at the
  // origin; the material block (50 + 20 + two gaps = 90 mm tall) is taller, so it comes first.
  TKpart* none = sheet.parts[0];
  TKpart* tall = sheet.parts[1];
  EXPECT_DOUBLE_EQ(tall->x, 5.0 + 5.0);
  EXPECT_DOUBLE_EQ(tall->y, 5.0 + 5.0);
  // The no-material part sits in its block at (5, 5), the block beside or below the other.
  EXPECT_TRUE(none->x > tall->x + tall->width || none->y > tall->y + tall->height);
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < i; ++j) {
      const TKpart* a = sheet.parts[i];
      const TKpart* b = sheet.parts[j];
      EXPECT_TRUE(a->x >= b->x + b->width || b->x >= a->x + a->width || a->y >= b->y + b->height ||
                  b->y >= a->y + a->height);
    }

  // Fit to page: the arrangement with its gaps fills the printable width or height.
  g_layoutFitToPage = true;
  doc->model->size = 100.0;  // gap 5 mm
  sheet.SetScale(1.0, false, doc.get());
  doc->defaultFlapWidth = 7.0;
  PartLayout fit(&sheet, doc.get());
  ASSERT_TRUE(fit.ArrangeByMaterial(doc.get()));
  const double scale = sheet.scale;
  EXPECT_GT(scale, 1.0);
  const double rounded = std::round(doc->defaultFlapWidth * 10) / 10;
  EXPECT_NEAR(doc->defaultFlapWidth, rounded, 1e-9);

  // Fit with no parts changes nothing.
  TKsheet empty;
  PartLayout none2(&empty, doc.get());
  const double flap = doc->defaultFlapWidth;
  EXPECT_TRUE(none2.ArrangeByMaterial(doc.get()));
  EXPECT_EQ(empty.scale, 1.0);
  EXPECT_EQ(doc->defaultFlapWidth, flap);
}

TEST(PartLayoutByMaterial, FitExtentEqualsThePage) {
  OptionsGuard options;
  auto doc = tvtest::MakeDocument();
  InstalledDocument installed(doc.get());
  doc->bDrawFlap = false;
  for (int i = 0; i < 6; ++i) AddBoxPart(*doc, 20 + i, 30, -1);
  g_layoutFitToPage = true;
  doc->model->size = 0.0;  // gap 0: the parts' box equals the packing's extent
  TKsheet& sheet = *doc->sheet;
  PartLayout layout(&sheet, doc.get());
  ASSERT_TRUE(layout.ArrangeByMaterial(doc.get()));
  sheet.UpdateBounds(true, false);
  const double W = layout.printableWidth(), H = layout.printableHeight();
  const double fitsW = std::fabs(sheet.width - W), fitsH = std::fabs(sheet.height - H);
  EXPECT_LT(std::min(fitsW, fitsH), 1e-6) << sheet.width << " x " << sheet.height;
  EXPECT_LE(sheet.width, W + 1e-6);
  EXPECT_LE(sheet.height, H + 1e-6);
}

// --- orientation ---

double Extent(const TKpart* p, bool xAxis) {
  double lo = 1e300, hi = -1e300;
  for (const PMface* f : p->faces)
    for (const PMhalfedge* h : f->corners) {
      const double v = xAxis ? h->pos2d.x : h->pos2d.y;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  return hi - lo;
}

TEST(OrientPart, AlwaysTallerThanWide) {
  const std::vector<std::vector<Point2>> shapes = {
      {{0, 0}, {30, 0}, {30, 10}, {0, 10}},           // wide rectangle
      {{0, 0}, {10, 0}, {10, 30}, {0, 30}},           // tall rectangle
      {{0, 0}, {40, 5}, {35, 12}},                    // thin triangle
      {{0, 0}, {20, 20}, {10, 30}, {-10, 10}},        // turned rectangle
  };
  for (const auto& shape : shapes) {
    auto doc = tvtest::MakeDocument();
    InstalledDocument installed(doc.get());
    PMobject* o = tvtest::AddSheetPolygons(*doc->model, {shape});
    tvtest::LayOutObject(*doc, o, {0});
    TKpart* p = doc->sheet->parts.back();
    CUnfolder::OrientPart(p);
    EXPECT_GE(Extent(p, false) + 1e-9, Extent(p, true));
  }
}

TEST(OrientPart, AntiparallelSidesShareOneDirection) {
  // A parallelogram: bases of 10 (one at angle 0, the other exactly antiparallel), legs of 9
  // at 60 degrees. The two bases together (20) outweigh the two legs (18), so the bases end up
  // vertical, or horizontal after the final quarter turn; the legs never do.
  auto doc = tvtest::MakeDocument();
  InstalledDocument installed(doc.get());
  const double lx = 9 * std::cos(M_PI / 3), ly = 9 * std::sin(M_PI / 3);
  PMobject* o = tvtest::AddSheetPolygons(*doc->model, {{{0, 0}, {10, 0}, {10 + lx, ly}, {lx, ly}}});
  tvtest::LayOutObject(*doc, o, {0});
  TKpart* p = doc->sheet->parts.back();
  PMface* face = p->faces.front();
  CUnfolder::OrientPart(p);
  int axisAligned = 0;
  for (const PMhalfedge* h : face->corners) {
    const double dx = h->next->pos2d.x - h->pos2d.x, dy = h->next->pos2d.y - h->pos2d.y;
    const double len = std::hypot(dx, dy);
    if (std::fabs(len - 10) < 1e-6 && (std::fabs(dx) < 1e-6 || std::fabs(dy) < 1e-6)) ++axisAligned;
  }
  EXPECT_EQ(axisAligned, 2);
}

TEST(OrientPart, ParallelEdgeLengthTable) {
  auto doc = tvtest::MakeDocument();
  InstalledDocument installed(doc.get());
  PMobject* o = tvtest::AddSheetPolygons(*doc->model, {{{0, 0}, {10, 0}, {10, 4}, {0, 4}},
                                                      {{20, 0}, {26, 3}, {23, 9}}});
  tvtest::LayOutObject(*doc, o, {0, 1});
  const PMface* rect = doc->sheet->parts[0]->faces.front();
  const PMface* tri = doc->sheet->parts[1]->faces.front();
  const PMhalfedge* a = rect->corners[0];
  EXPECT_NEAR(ParallelEdgeLength(a, a->next->next), std::hypot(a->next->next->next->pos2d.x - a->next->next->pos2d.x,
                                                               a->next->next->next->pos2d.y - a->next->next->pos2d.y),
              1e-9);
  EXPECT_EQ(ParallelEdgeLength(a, a->next), 0.0);
  EXPECT_EQ(ParallelEdgeLength(a, tri->corners[0]), -2.0);
}

}  // namespace
