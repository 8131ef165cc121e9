// A print, a preview or a PDF draws each page from what its job prepared: the flap outlines of
// each part clipped once (when a page first needs that part), the faces and fold lines that
// reach the page, and its parts' outlines joined whole. Every page must come out as it does
// from one collection of the whole sheet's lines, pixel for pixel: here on patterns made to
// hit the page borders (parts and flaps across them, flaps over flaps and over other parts,
// dashed folds on white underlays, flaps far longer than their edges), a page at a time as the
// preview and the print do it, a row of pages at a time as the PDF does it, and with one job
// moved from page to page and back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "OutputFixture.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMvertex.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/PartCells.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "output/PatternRenderer.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/RecordingDrawContext.h"

using outtest::CarryFlap;
using outtest::OutputDoc;

namespace {

constexpr double kScale = 3.0;  // pixels per mm

struct Page {
  double x, y, w, h;  // its printable rectangle on the sheet, mm
};

std::vector<Page> PagesOf(const PMdoc& doc) {
  const double pw = doc.paper.GetWidth() - 2.0 * doc.paper.marginSide;
  const double ph = doc.paper.GetHeight() - 2.0 * doc.paper.marginTop;
  std::vector<Page> pages;
  for (int r = 0; r < doc.pageRows; ++r)
    for (int c = 0; c < doc.pageColumns; ++c) pages.push_back({c * pw, r * ph, pw, ph});
  return pages;
}

std::vector<gdi::GdiColor> Paint(PatternRenderer& r, const Page& p, double scale = kScale) {
  const int w = int(p.w * scale), h = int(p.h * scale);
  std::optional<gdi::Bitmap> bitmap = gdi::Bitmap::Create(w, h);
  EXPECT_TRUE(bitmap);
  if (!bitmap) return {};
  r.RenderToBitmap(*bitmap, scale, p.x, p.y, false, true);
  std::vector<gdi::GdiColor> pixels;
  pixels.reserve(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels.push_back(bitmap->GetPixel(x, y));
  return pixels;
}

// The page drawn from one collection of every line of the sheet, clipped and joined at once.
std::vector<gdi::GdiColor> FromWholeSheet(PMdoc& doc, const Page& p, double minLineWidth) {
  PatternLineList lines;
  doc.sheet->CollectLines(lines, true, false, &doc);
  PatternRenderer r(&doc);
  r.minLineWidth = minLineWidth;
  r.BuildPolylines(lines, bConnectOutlineEdgesWhenOutput);
  r.prepared = true;
  return Paint(r, p);
}

// A polyline: its points' bits, style and colour.
std::string Stroke(const RenderPolyline& poly) {
  std::string s = std::to_string(poly.style) + (poly.flapOutline ? " flap " : " line ") + std::to_string(poly.red) +
                  "," + std::to_string(poly.green) + "," + std::to_string(poly.blue);
  for (const Point2& q : poly.points) {
    char bits[64];
    std::snprintf(bits, sizeof bits, " %a,%a", q.x, q.y);
    s += bits;
  }
  return s;
}

// Each polyline the renderer's page draws, in drawing order.
std::vector<std::string> Strokes(const PatternRenderer& r) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < r.DrawnPolylineCount(); ++i) out.push_back(Stroke(r.DrawnPolyline(i)));
  return out;
}

// The polylines of one collection of every line of the sheet, joined at once.
std::vector<std::string> WholeSheetStrokes(PMdoc& doc) {
  PatternLineList lines;
  doc.sheet->CollectLines(lines, true, false, &doc);
  PatternRenderer r(&doc);
  r.BuildPolylines(lines, bConnectOutlineEdgesWhenOutput);
  std::vector<std::string> out;
  for (const auto& poly : r.polylines) out.push_back(Stroke(*poly));
  return out;
}

// True when `part` lists strokes of `whole` in the order `whole` has them.
bool InWholeSheetOrder(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  std::size_t at = 0;
  for (const std::string& s : part) {
    while (at < whole.size() && whole[at] != s) ++at;
    if (at == whole.size()) return false;
    ++at;
  }
  return true;
}

std::size_t Differences(const std::vector<gdi::GdiColor>& a, const std::vector<gdi::GdiColor>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

void ExpectPagesAsTheWholeSheet(PMdoc& doc, const std::string& name) {
  const std::vector<Page> pages = PagesOf(doc);
  ASSERT_GE(pages.size(), 2u) << name;
  // A job of the whole sheet draws the strokes of the whole sheet's joining, in its order; a
  // page's job some of them, in the same order.
  const std::vector<std::string> whole = WholeSheetStrokes(doc);
  {
    PatternRenderer sheet(&doc);
    sheet.Prepare(true);
    EXPECT_EQ(Strokes(sheet), whole) << name << ": the whole sheet's job";
    // Unjoined, every line its own stroke, in the collection's order, on the whole sheet and
    // on a page; the same job joins them again once the setting is back.
    const bool join = bConnectOutlineEdgesWhenOutput;
    bConnectOutlineEdgesWhenOutput = false;
    const std::vector<std::string> single = WholeSheetStrokes(doc);
    sheet.Prepare(true);
    EXPECT_EQ(Strokes(sheet), single) << name << ": the whole sheet's job, lines not joined";
    PatternRenderer page(&doc);
    const Page& p = pages.front();
    page.LimitToWindow(p.x, p.y, p.x + p.w, p.y + p.h);
    EXPECT_EQ(Differences(Paint(page, p), FromWholeSheet(doc, p, 0.0)), 0u) << name << ": a page, lines not joined";
    EXPECT_TRUE(InWholeSheetOrder(Strokes(page), single)) << name << ": a page's lines, not joined";
    bConnectOutlineEdgesWhenOutput = join;
    sheet.Prepare(true);
    EXPECT_EQ(Strokes(sheet), whole) << name << ": the whole sheet's job, joined again";
  }
  for (double minLineWidth : {0.0, 1.0}) {
    SCOPED_TRACE(name + (minLineWidth > 0 ? ", lines at least a pixel wide" : ", lines of their own width"));
    // One job moved over every page and back to the first, as a preview is.
    PatternRenderer moved(&doc);
    moved.minLineWidth = minLineWidth;
    // The same, letting go of each page's data once drawn, as an open preview does while it
    // waits: the page drawn again, and the next, come out the same.
    PatternRenderer released(&doc);
    released.minLineWidth = minLineWidth;
    std::vector<Page> order = pages;
    order.push_back(pages.front());
    for (std::size_t i = 0; i < order.size(); ++i) {
      const Page& p = order[i];
      SCOPED_TRACE("page at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
      const std::vector<gdi::GdiColor> expected = FromWholeSheet(doc, p, minLineWidth);
      EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](gdi::GdiColor c) { return c != gdi::kWhite; }),
                0)
          << "the page shows something";
      moved.LimitToWindow(p.x, p.y, p.x + p.w, p.y + p.h);
      EXPECT_EQ(Differences(Paint(moved, p), expected), 0u) << "one job moved from page to page";
      released.LimitToWindow(p.x, p.y, p.x + p.w, p.y + p.h);
      EXPECT_EQ(Differences(Paint(released, p), expected), 0u) << "a job that released the page before";
      const std::vector<std::string> strokes = Strokes(released);
      EXPECT_TRUE(InWholeSheetOrder(strokes, whole)) << "the page's strokes are the whole sheet's, in its order";
      released.ReleaseWindow();
      EXPECT_EQ(released.DrawnPolylineCount(), 0u);
      EXPECT_EQ(released.HeldPartOutlines(), 0u) << "the page's parts' outlines went with it";
      EXPECT_EQ(Differences(Paint(released, p), expected), 0u) << "the page drawn again once released";
      EXPECT_EQ(Strokes(released), strokes) << "the page's strokes made again, bit for bit";
      released.ReleaseWindow();
      // Its own job, limited to the page as a print's is, and to the row as the PDF's is.
      PatternRenderer page(&doc);
      page.minLineWidth = minLineWidth;
      page.LimitToWindow(p.x, p.y, p.x + p.w, p.y + p.h);
      EXPECT_EQ(Differences(Paint(page, p), expected), 0u) << "a job of the page";
      PatternRenderer row(&doc);
      row.minLineWidth = minLineWidth;
      ASSERT_TRUE(row.PrepareFlapOutlines());
      row.LimitToWindow(-1e12, p.y, 1e12, p.y + p.h);
      EXPECT_EQ(Differences(Paint(row, p), expected), 0u) << "a job of the row, flap outlines clipped at once";
      PatternRenderer printed(&doc);
      printed.minLineWidth = minLineWidth;
      printed.LimitToWindow(-1e12, p.y, 1e12, p.y + p.h);
      EXPECT_EQ(Differences(Paint(printed, p), expected), 0u) << "a job of the row as a print's";
    }
  }
}

// A part of triangles fanned round (cx, cy), radius r, its outline edges carrying flaps of
// `width` with sides nearly square to the edge: spikes far longer than the edges.
TKpart* AddSpikes(OutputDoc& d, double cx, double cy, double r, double width) {
  std::vector<std::vector<Point2>> fan;
  constexpr int kSides = 20;
  for (int k = 0; k < kSides; ++k) {
    const double a0 = 2 * M_PI * k / kSides, a1 = 2 * M_PI * (k + 1) / kSides;
    fan.push_back({{cx, cy}, {cx + r * std::cos(a0), cy + r * std::sin(a0)}, {cx + r * std::cos(a1), cy + r * std::sin(a1)}});
  }
  PMobject* o = tvtest::AddSheetPolygons(*d.doc->model, fan);
  tvtest::LayOutObject(*d.doc, o, std::vector<int>(o->faces.size(), 0));
  TKpart* part = d.doc->sheet->parts.back();
  for (TKedge* e : part->edges) {
    if (e->halfedgeB) continue;
    e->halfedgeA->flap.angleA = e->halfedgeA->flap.angleB = 0.05;
    CarryFlap(e, width);
  }
  return part;
}

// A sphere of radius 40 mm unfolded by the program itself, flaps shown.
void AddUnfoldedSphere(OutputDoc& d) {
  PMobject* sphere = tvtest::AddUvSphere(*d.doc->model, 30, 48);
  for (PMvertex* v : sphere->vertices) v->x *= 40, v->y *= 40, v->z *= 40;
  for (PMface* f : sphere->faces) f->ComputeNormal();
  d.doc->bDrawFlap = true;
  ASSERT_TRUE(UnfoldDocument(*d.doc));
  d.doc->bDrawFlap = true;
  d.doc->sheet->UpdateBounds(true);
  d.doc->UpdatePageCount(true);
}

// Parts of this many faces and more are read through their cells while it lives.
struct CellsFrom {
  explicit CellsFrom(std::size_t faces) : was(PartCells::minFaces) { PartCells::minFaces = faces; }
  ~CellsFrom() { PartCells::minFaces = was; }
  std::size_t was;
};

TEST(PatternJobWindows, EveryPageAsTheWholeSheetDrawsIt) {
  struct Row {
    const char* name;
    std::function<void(OutputDoc&)> build;
  };
  const Row rows[] = {
      {"textured parts across both page borders, flaps on the cuts, the overlap band",
       [](OutputDoc& d) {
         tvtest::AddPartRowsPattern(*d.doc, 28, 11, 9.0, 1.5, 4.0);
         d.doc->overlapPaint = true;
       }},
      {"flaps over neighbouring parts and over each other",
       [](OutputDoc& d) { tvtest::AddPartRowsPattern(*d.doc, 24, 5, 10.0, 0.5, 7.0); }},
      {"dashed folds on white underlays, lines of colours",
       [](OutputDoc& d) {
         tvtest::AddPartRowsPattern(*d.doc, 28, 9, 9.0, 1.5, 4.0);
         d.doc->iYamaLineType = 3;
         d.doc->iTaniLineType = 2;
         d.doc->bDrawWhiteBkLine = true;
         const double mountain[6] = {3, 1, 0.5, 1, 0, 0}, valley[6] = {1.5, 0.7, 0, 0, 0, 0};
         std::copy(mountain, mountain + 6, d.doc->mountainDash);
         std::copy(valley, valley + 6, d.doc->valleyDash);
         int n = 0;
         for (TKpart* part : d.doc->sheet->parts)
           for (TKedge* e : part->edges)
             if (++n % 3 == 0) e->halfedgeA->edgeColor[0] = 0.7f;
         ClassifyPatternEdges(d.doc->sheet, d.doc.get());
       }},
      {"pictures under and over the parts across the page border, one mirrored",
       [](OutputDoc& d) {
         tvtest::AddPartRowsPattern(*d.doc, 28, 9, 9.0, 1.5, 4.0);
         const double pw = d.doc->paper.GetWidth() - 2.0 * d.doc->paper.marginSide;
         auto picture = [&](double x, double y, double w, double h, bool above) {
           auto* image = new RGBImage(64, 48);
           for (std::size_t i = 0; i < image->pixels.size(); ++i)
             image->pixels[i] = static_cast<unsigned char>(i * 37 % 251);
           auto* texture = new PMmaterial();
           texture->SetImage(image);
           d.doc->sheet->textures.push_back(texture);
           auto* p = new TKimage();
           p->x = x, p->y = y, p->width = w, p->height = h;
           p->texture = texture;
           (above ? d.doc->sheet->imagesAbove : d.doc->sheet->imagesBelow).push_back(p);
         };
         picture(pw - 20, 10, 45, 30, false);
         picture(pw + 30, 60, -40, 35, true);
         picture(5, 120, 30, 20, true);
         picture(pw + 40, 150, 25, 25, false);
         d.doc->sheet->UpdateBounds(true);
         d.doc->UpdatePageCount(true);
       }},
      {"flaps far longer than their edges over a page border, among square parts",
       [](OutputDoc& d) {
         const double pw = d.doc->paper.GetWidth() - 2.0 * d.doc->paper.marginSide;
         AddSpikes(d, pw - 1, 40, 1.5, 12);
         AddSpikes(d, pw + 2, 44, 1.0, 9);
         for (int k = 0; k < 4; ++k) outtest::CarryFlap(d.AddSquare(pw - 30 + 12 * k, 60, 10)->edges[0], 5);
         d.doc->bDrawFlap = true;
         d.doc->sheet->UpdateBounds(true);
         ClassifyPatternEdges(d.doc->sheet, d.doc.get());
         d.doc->UpdatePageCount(true);
       }},
      {"a sphere unfolded by the program itself: parts of thin triangles, flaps over their neighbours",
       AddUnfoldedSphere},
      {"one textured part of 20,000 faces over four pages, a gently waved grid, flaps on its outline",
       [](OutputDoc& d) {
         // Large enough for the job to file its faces and edges in cells and read a page's
         // from them.
         constexpr int kCells = 100;
         const int m = tvtest::AddTexturedMaterial(*d.doc->model, L"texture");
         PMobject* grid = tvtest::AddTriangleGrid(*d.doc->model, kCells, 1.0);
         for (PMface* f : grid->faces) {
           f->material = m;
           for (PMhalfedge* h : f->corners) {
             h->u = h->vertex->x / kCells;
             h->v = h->vertex->y / kCells;
           }
         }
         for (PMvertex* v : grid->vertices) v->z = 0.3 * std::sin(v->x * 0.37) * std::cos(v->y * 0.23);
         for (PMface* f : grid->faces) f->ComputeNormal();
         tvtest::LayOutObject(*d.doc, grid, std::vector<int>(grid->faces.size(), 0), tvtest::PlanarLayout(3.0, 0, 300));
         TKpart* part = d.doc->sheet->parts.back();
         part->x += 40, part->y += 30;  // its corners then lie off its own origin
         int n = 0;
         for (TKedge* e : part->edges)
           if (!e->halfedgeB && ++n % 2 == 0) CarryFlap(e, 4.0);
         d.doc->bDrawFlap = true;
         d.doc->bCullEdge = false;
         d.doc->sheet->UpdateBounds(true);
         ClassifyPatternEdges(d.doc->sheet, d.doc.get());
         d.doc->UpdatePageCount(true);
       }},
  };
  for (const Row& r : rows) {
    // As the large parts of a real pattern are read: only the groups of outline lines that
    // reach each page, clipped and joined for that page alone.
    for (const std::size_t cellsFrom : {PartCells::kMinFaces, std::size_t(1)}) {
      const CellsFrom scoped(cellsFrom);
      OutputDoc d;
      r.build(d);
      ASSERT_TRUE(d.doc->bDrawFlap) << r.name;
      ExpectPagesAsTheWholeSheet(*d.doc, std::string(r.name) + (cellsFrom == 1 ? ", every part read near each page" : ""));
    }
  }
}

// The groups of outline lines that reach a page are followed beyond it round by round, the
// edges ahead of each group clipped with those it needs: with rounds of a single edge, every
// group is followed as far as it runs, through many rounds, and the pages come out as before.
TEST(PatternJobWindows, GroupsFollowedInManySmallRoundsDrawEveryPageAsTheWholeSheet) {
  const CellsFrom scoped(1);
  struct Rounds {
    std::size_t was = TKsheet::nearRoundEdges;
    Rounds() { TKsheet::nearRoundEdges = 1; }
    ~Rounds() { TKsheet::nearRoundEdges = was; }
  } rounds;
  struct Row {
    const char* name;
    std::function<void(OutputDoc&)> build;
  };
  const Row rows[] = {
      {"flaps over neighbouring parts and over each other",
       [](OutputDoc& d) { tvtest::AddPartRowsPattern(*d.doc, 24, 5, 10.0, 0.5, 7.0); }},
      {"a sphere unfolded by the program itself",
       AddUnfoldedSphere},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OutputDoc d;
    r.build(d);
    const std::vector<std::string> whole = WholeSheetStrokes(*d.doc);
    PatternRenderer moved(d.doc.get());
    for (const Page& p : PagesOf(*d.doc)) {
      SCOPED_TRACE("page at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
      const std::vector<gdi::GdiColor> expected = FromWholeSheet(*d.doc, p, 0.0);
      PatternRenderer page(d.doc.get());
      page.LimitToWindow(p.x, p.y, p.x + p.w, p.y + p.h);
      EXPECT_EQ(Differences(Paint(page, p), expected), 0u) << "a job of the page";
      EXPECT_TRUE(InWholeSheetOrder(Strokes(page), whole)) << "the page's strokes are the whole sheet's";
      moved.LimitToWindow(p.x, p.y, p.x + p.w, p.y + p.h);
      EXPECT_EQ(Differences(Paint(moved, p), expected), 0u) << "one job moved from page to page";
      moved.ReleaseWindow();
    }
  }
}

// A page of many lines is stroked in bands of rows on several threads, and its faces are painted
// while its lines are prepared: the same pixels as one thread drawing it all, stroke after stroke
// over the whole page. Half-transparent lines, dashed folds on white underlays, lines widened to
// a pixel and a sphere's long outlines cross the bands' borders, at several scales (so the
// borders fall on other rows).
TEST(PatternJobWindows, APageDrawnOnSeveralThreadsIsThePageDrawnOnOne) {
  struct Threads {
    ~Threads() { SetWorkerThreadLimit(0); }
  } restore;
  struct Row {
    const char* name;
    std::function<void(OutputDoc&)> build;
  };
  const Row rows[] = {
      {"flaps over neighbouring parts, dashed folds on white",
       [](OutputDoc& d) {
         tvtest::AddPartRowsPattern(*d.doc, 28, 9, 9.0, 1.5, 4.0);
         d.doc->iYamaLineType = 3;
         d.doc->bDrawWhiteBkLine = true;
       }},
      {"a sphere unfolded by the program itself", AddUnfoldedSphere},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OutputDoc d;
    row.build(d);
    for (double minLineWidth : {0.0, 1.0})
      for (double scale : {kScale, 4.7}) {
        SCOPED_TRACE((minLineWidth > 0 ? "lines at least a pixel wide, " : "lines of their own width, ") +
                     std::to_string(scale) + " pixels a mm");
        for (const Page& p : PagesOf(*d.doc)) {
          SCOPED_TRACE("page at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
          std::vector<gdi::GdiColor> pages[2];
          for (int threads = 0; threads < 2; ++threads) {
            // One thread draws the page whole; four, each taking work from the first polyline,
            // draw it in bands.
            SetWorkerThreadLimit(threads ? 4 : 1, threads ? 1 : 0);
            PatternRenderer r(d.doc.get());
            r.minLineWidth = minLineWidth;
            r.LimitToWindow(p.x, p.y, p.x + p.w, p.y + p.h);
            pages[threads] = Paint(r, p, scale);
          }
          EXPECT_GT(std::count_if(pages[0].begin(), pages[0].end(), [](gdi::GdiColor c) { return c != gdi::kWhite; }),
                    0);
          EXPECT_EQ(Differences(pages[1], pages[0]), 0u);
        }
      }
  }
}

// Thin flaps folded back on themselves (the sides of a sphere's flaps near a pole, as a PDF's
// tiles met them), each stroked in bands on four threads across the border of two bands: the
// pixels of the stroke over the whole tile. (The rasteriser covers a row by another road where
// a stroke's edges begin in it, as they do in the first row of a surface: a band's surface
// reaches a few rows beyond the band.)
TEST(PatternJobWindows, StrokesAcrossTheBandsBordersComeOutAsOverTheWholeBitmap) {
  struct Threads {
    ~Threads() { SetWorkerThreadLimit(0); }
  } restore;
  OutputDoc d;
  constexpr double kTileScale = 0x1.6aaaaaaaaaaabp+2;  // pixels a mm of a 512-pixel tile
  struct Case {
    double x0, y0;  // the tile's corner on the sheet
    std::vector<Point2> points;
  };
  const Case cases[] = {
      {0x0p+0,
       0x1.bfb4b4b4b4b4bp+8,
       {{0x1.addc506f7a8bep+5, 0x1.d7f6011359d5ap+8},
        {0x1.a07403632e4d1p+5, 0x1.d5ec2156155a1p+8},
        {0x1.b0a2d93f00133p+5, 0x1.d79d32cc37fe9p+8}}},
      {0x1.3b2d2d2d2d2d3p+9,
       0x1.0bp+8,
       {{0x1.569e4490c1a0dp+9, 0x1.1fadab85f1d8p+8},
        {0x1.5539000285abap+9, 0x1.21de73db991f3p+8},
        {0x1.5673bed98fedfp+9, 0x1.1f505743adeb3p+8}}},
      {0x1.68p+7,
       0x1.0bp+9,
       {{0x1.84bd7f70fd60dp+7, 0x1.112b72ecf024dp+9},
        {0x1.874475698dfbep+7, 0x1.0f72de7812607p+9},
        {0x1.84f3deee82d1dp+7, 0x1.1130354c93c3cp+9}}},
  };
  for (const Case& c : cases) {
    std::vector<gdi::GdiColor> tiles[2];
    for (int threads = 0; threads < 2; ++threads) {
      // Four threads: eight bands of 64 rows.
      SetWorkerThreadLimit(threads ? 4 : 1, threads ? 1 : 0);
      PatternRenderer r(d.doc.get());
      RenderPolyline flap;
      flap.points = c.points;
      r.polylines.push_back(std::make_unique<RenderPolyline>(flap));
      r.prepared = true;
      tiles[threads] = Paint(r, Page{c.x0, c.y0, 512 / kTileScale, 512 / kTileScale}, kTileScale);
    }
    EXPECT_GT(std::count_if(tiles[0].begin(), tiles[0].end(), [](gdi::GdiColor p) { return p != gdi::kWhite; }), 0);
    EXPECT_EQ(Differences(tiles[1], tiles[0]), 0u);
  }
}

// A page sampling a texture far finer than its pixels draws from the texture's smaller levels,
// made on first need. A job letting go of its page frees the levels its page made, draws the
// page again the same, and leaves alone levels another job made before.
TEST(PatternJobWindows, ALetGoPageFreesTheTextureLevelsItMade) {
  OutputDoc d;
  tvtest::AddPartRowsPattern(*d.doc, 28, 11, 9.0, 1.5, 4.0);
  ASSERT_FALSE(d.doc->model->materials.empty());
  PMmaterial& texture = *d.doc->model->materials.back();
  ASSERT_NE(texture.sourceImage, nullptr);
  ASSERT_EQ(texture.mipmaps[0], nullptr);
  const Page page = PagesOf(*d.doc).front();
  // A tenth of a pixel per mm: each pixel samples dozens of texels, as a preview zoomed out does.
  constexpr double kSmall = 0.1;
  PatternRenderer fresh(d.doc.get());
  const std::vector<gdi::GdiColor> expected = Paint(fresh, page, kSmall);
  ASSERT_NE(texture.mipmaps[0], nullptr) << "the page drew from the texture's levels";
  texture.FreeMipmaps();

  PatternRenderer preview(d.doc.get());
  for (int round = 0; round < 2; ++round) {
    preview.LimitToWindow(page.x, page.y, page.x + page.w, page.y + page.h);
    EXPECT_EQ(Differences(Paint(preview, page, kSmall), expected), 0u) << "round " << round;
    EXPECT_NE(texture.mipmaps[0], nullptr);
    preview.ReleaseWindow();
    EXPECT_EQ(texture.mipmaps[0], nullptr) << "the levels the page made went with it, round " << round;
  }
  texture.BuildMipmaps();
  const RGBImage* made = texture.mipmaps[0];
  preview.LimitToWindow(page.x, page.y, page.x + page.w, page.y + page.h);
  EXPECT_EQ(Differences(Paint(preview, page, kSmall), expected), 0u);
  preview.ReleaseWindow();
  EXPECT_EQ(texture.mipmaps[0], made) << "levels made before the page stay";
}

// The vector lines of printing: a job clips the flap outlines once and draws on every page the
// pieces that reach it. Each page gets the lines a pass over the whole sheet draws there,
// flap side by flap side clipped as it goes (every flap marked, drawn or not).
TEST(PatternJobWindows, VectorLinesOfEveryPageAsTheWholeSheetDrawsThem) {
  OutputDoc d;
  tvtest::AddPartRowsPattern(*d.doc, 24, 5, 10.0, 0.5, 7.0);
  AddSpikes(d, 170, 60, 1.5, 12);
  d.Classify();
  d.doc->UpdatePageCount(true);
  TKsheet& sheet = *d.doc->sheet;
  const double k = 600 / 25.4;  // a printer's dots per mm
  const int w = iLineWidthID + 1;
  // The flap outlines a whole-sheet pass draws on the page clipped to `clip` (device dots).
  auto expected = [&](const gdi::Rect& clip) {
    gdi::RecordingDrawContext dc;
    PatternRenderer r(d.doc.get());
    for (TKpart* part : sheet.parts)
      for (TKedge* e : part->edges) e->emitted = false;
    auto reaches = [&](const Point2& p, const Point2& q) {
      return std::max(p.x, q.x) * k >= clip.left - w - 1 && std::min(p.x, q.x) * k <= clip.right + w + 1 &&
             std::max(p.y, q.y) * k >= clip.top - w - 1 && std::min(p.y, q.y) * k <= clip.bottom + w + 1;
    };
    for (TKpart* part : sheet.parts)
      for (TKedge* e : part->edges) {
        if (e->lineType < TKedge::kFlapMountain || e->lineType > TKedge::kFlapNoFold) continue;
        const PMhalfedge* h = e->halfedgeA;
        const PMflap& f = h->flap;
        const Point2 s = outtest::SheetPos(part, h), t = outtest::SheetPos(part, h->next);
        const Point2 c2(part->x + f.outer2.x, part->y + f.outer2.y), c1(part->x + f.outer1.x, part->y + f.outer1.y);
        if (reaches(s, c2) || reaches(c2, c1) || reaches(c1, t)) {
          auto byte = [](float c) { return std::uint8_t(std::clamp(c * 255.0f, 0.0f, 255.0f)); };
          dc.SetPen(gdi::Pen::Solid(w, gdi::Rgb(byte(f.color[0]), byte(f.color[1]), byte(f.color[2]))));
          if (!f.squareEnd && reaches(t, c1)) r.DrawFlapSegment(dc, t, c1, k, k);
          if ((c1.x - c2.x) * (c1.x - c2.x) + (c1.y - c2.y) * (c1.y - c2.y) > 0.001 && reaches(c1, c2))
            r.DrawFlapSegment(dc, c1, c2, k, k);
          if (!f.squareStart && reaches(c2, s)) r.DrawFlapSegment(dc, c2, s, k, k);
        }
        e->emitted = true;
      }
    return dc.Lines();
  };
  // The flap outlines of a job's vector lines on that page: what comes before the cut and fold
  // lines, in the order drawn.
  auto actual = [&](PatternRenderer& r, const gdi::Rect& clip) {
    gdi::RecordingDrawContext dc;
    dc.IntersectClipRect(clip);
    r.DrawVectorLines(dc, k, k);
    return dc.Lines();
  };
  PatternRenderer moved(d.doc.get());
  const std::vector<Page> pages = PagesOf(*d.doc);
  ASSERT_GE(pages.size(), 2u);
  for (const Page& p : pages) {
    const gdi::Rect clip{int(p.x * k), int(p.y * k), int((p.x + p.w) * k), int((p.y + p.h) * k)};
    const std::vector<gdi::RecordedLine> want = expected(clip);
    ASSERT_FALSE(want.empty());
    PatternRenderer fresh(d.doc.get());
    const std::vector<gdi::RecordedLine> once = actual(fresh, clip), again = actual(moved, clip);
    EXPECT_EQ(once, again) << "a job moved from page to page";
    ASSERT_GE(once.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), once.begin())) << "the flap outlines come first, as drawn";
  }
}

// A part with a corner that is not a number, and one with a flap reaching far off the sheet, read
// near each page: every page comes out as the whole sheet draws it.
TEST(PatternJobWindows, PointsThatAreNotNumbersOrFarOffReadNearAPageAsTheWholeSheetDrawsThem) {
  const CellsFrom scoped(1);
  OutputDoc d;
  tvtest::AddPartRowsPattern(*d.doc, 24, 5, 10.0, 0.5, 7.0);
  std::vector<TKpart*>& parts = d.doc->sheet->parts;
  ASSERT_GE(parts.size(), 8u);
  parts[3]->faces[0]->corners[1]->pos2d.x = NAN;
  for (TKedge* e : parts[6]->edges)
    if (e->halfedgeA && e->halfedgeA->flap.present) {
      e->halfedgeA->flap.outer1 = Point2(1e13, -1e13);
      break;
    }
  for (const Page& p : PagesOf(*d.doc)) {
    SCOPED_TRACE("page at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
    PatternRenderer page(d.doc.get());
    page.LimitToWindow(p.x, p.y, p.x + p.w, p.y + p.h);
    EXPECT_EQ(Differences(Paint(page, p), FromWholeSheet(*d.doc, p, 0.0)), 0u);
  }
}

// A job whose goOn says no stops preparing and draws nothing more; cleared, it is as new.
TEST(PatternJobWindows, AJobToldToStopPreparesAndDrawsNothingMore) {
  OutputDoc d;
  tvtest::AddPartRowsPattern(*d.doc, 20, 5, 9.0, 1.5, 4.0);
  const Page page = PagesOf(*d.doc).front();
  PatternRenderer r(d.doc.get());
  int asked = 0;
  r.goOn = [&] { return ++asked < 3; };
  EXPECT_FALSE(r.PrepareFlapOutlines());
  EXPECT_TRUE(r.Stopped());
  EXPECT_EQ(asked, 3) << "asked between parts until it said no, then no more";
  const std::vector<gdi::GdiColor> stopped = Paint(r, page);
  EXPECT_TRUE(std::all_of(stopped.begin(), stopped.end(), [](gdi::GdiColor c) { return c == gdi::kWhite; }));
  EXPECT_EQ(asked, 3);
  r.Clear();
  r.goOn = nullptr;
  EXPECT_FALSE(r.Stopped());
  EXPECT_EQ(Differences(Paint(r, page), FromWholeSheet(*d.doc, page, 0)), 0u);
}

// A part of tens of thousands of outline lines is joined asking now and then whether to go on,
// not only once before it: told no there, the job stops preparing.
TEST(PatternJobWindows, APartOfManyLinesIsJoinedAskingWhetherToGoOn) {
  OutputDoc d;
  PMobject* strip = tvtest::AddOpenStrip(*d.doc->model, 20000);
  tvtest::LayOutObject(*d.doc, strip, std::vector<int>(strip->faces.size(), 0));
  ClassifyPatternEdges(d.doc->sheet);
  d.doc->bDrawFlap = false;
  bConnectOutlineEdgesWhenOutput = true;
  {
    PatternRenderer whole(d.doc.get());
    ASSERT_TRUE(whole.PrepareFlapOutlines());
  }
  PatternRenderer r(d.doc.get());
  int asked = 0;
  r.goOn = [&] { return ++asked < 2; };
  EXPECT_FALSE(r.PrepareFlapOutlines());
  EXPECT_TRUE(r.Stopped());
  EXPECT_EQ(asked, 2);
}

}  // namespace
