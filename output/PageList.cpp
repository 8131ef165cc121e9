#include "output/PageList.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/geometry/Fingerprinter.h"
#include "core/geometry/Geometry2D.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/FaceRuns.h"
#include "core/pattern/PatternDoc.h"
#include "core/pattern/TKsheet.h"

std::vector<PrintPageCell> g_printPageList;
int g_printPageCount = 0;

PageRect PrintablePageRect(const PMdoc& doc, int column, int row) {
  const double pw = doc.paper.GetWidth() - 2.0 * doc.paper.marginSide;
  const double ph = doc.paper.GetHeight() - 2.0 * doc.paper.marginTop;
  return PageRect{column * pw, row * ph, (column + 1) * pw, (row + 1) * ph};
}

namespace {

bool Inside(const Point2& p, const PageRect& r) {
  return r.x0 <= p.x && p.x <= r.x1 && r.y0 <= p.y && p.y <= r.y1;
}

// True when PQ properly crosses one of the page's four sides.
bool CrossesPageSide(const Point2& p, const Point2& q, const PageRect& r) {
  const Point2 tl(r.x0, r.y0), tr(r.x1, r.y0), bl(r.x0, r.y1), br(r.x1, r.y1);
  // Every side lies in the page's box: a segment wholly to one side of it crosses none of them.
  if ((p.x < r.x0 && q.x < r.x0) || (p.x > r.x1 && q.x > r.x1) || (p.y < r.y0 && q.y < r.y0) ||
      (p.y > r.y1 && q.y > r.y1))
    return false;
  return SegmentsCross(p, q, tl, tr, false) || SegmentsCross(p, q, bl, br, false) ||
         SegmentsCross(p, q, tr, br, false) || SegmentsCross(p, q, tl, bl, false);
}

// What one corner of a part puts on the sheet: its point, its side to the next corner when it
// has one and, with its flap shown, the flap's outer corners (the flap runs p, f2, f1, q).
// Missing ones stand at p.
struct CornerShape {
  Point2 p, q, f2, f1;
  bool side = false, flap = false;
};

CornerShape ShapeOf(const TKpart& part, const PMhalfedge& c, bool flapsShown) {
  CornerShape s;
  s.p = s.q = s.f2 = s.f1 = Point2(part.x + c.pos2d.x, part.y + c.pos2d.y);
  if (!c.next) return s;
  s.side = true;
  s.q = Point2(part.x + c.next->pos2d.x, part.y + c.next->pos2d.y);
  if (!flapsShown || !c.flap.present) return s;
  s.flap = true;
  s.f2 = Point2(part.x + c.flap.outer2.x, part.y + c.flap.outer2.y);
  s.f1 = Point2(part.x + c.flap.outer1.x, part.y + c.flap.outer1.y);
  return s;
}

// Whether the corner's point, its side or its flap lies on the page or crosses its border.
bool ShapeTouchesPage(const CornerShape& s, const PageRect& r) {
  if (Inside(s.p, r)) return true;
  if (!s.side) return false;
  if (CrossesPageSide(s.p, s.q, r)) return true;
  return s.flap && (Inside(s.f2, r) || Inside(s.f1, r) || CrossesPageSide(s.p, s.f2, r) ||
                    CrossesPageSide(s.f2, s.f1, r) || CrossesPageSide(s.f1, s.q, r));
}

// Whether a corner of the page lies inside the part's outline.
bool PageCornerInPart(const TKpart& part, const PageRect& page) {
  return PointInPartOutline(page.x0, page.y0, &part) || PointInPartOutline(page.x1, page.y0, &part) ||
         PointInPartOutline(page.x0, page.y1, &part) || PointInPartOutline(page.x1, page.y1, &part);
}

bool PartTouchesPage(const TKpart& part, const PageRect& r, bool flapsShown) {
  bool anyCorner = false;
  for (const PMface* face : part.faces) {
    if (!face) continue;
    for (const PMhalfedge* c : face->corners) {
      if (!c) continue;
      anyCorner = true;
      if (ShapeTouchesPage(ShapeOf(part, *c, flapsShown), r)) return true;
    }
  }
  // A page inside the part, none of its corners or sides on the page: a corner of the page lies
  // inside the part's outline. Asked last, once, as it walks every edge of the part.
  return anyCorner && PageCornerInPart(part, r);
}

// Borders count. Pictures may carry a negative width or height (mirrored), so the box is
// taken from its two corners whichever way round they lie.
bool BoxTouchesPage(const TKelement& e, const PageRect& r) {
  const double ex0 = std::min(e.x, e.x + e.width), ex1 = std::max(e.x, e.x + e.width);
  const double ey0 = std::min(e.y, e.y + e.height), ey1 = std::max(e.y, e.y + e.height);
  return r.x0 <= ex1 && r.y0 <= ey1 && r.x1 >= ex0 && r.y1 >= ey0;
}

}  // namespace

bool PageHasContent(const PMdoc* doc, int column, int row) {
  doc = PatternDocument(doc);
  if (!doc || !doc->sheet) return false;
  const TKsheet& sheet = *doc->sheet;
  const PageRect r = PrintablePageRect(*doc, column, row);
  for (const TKpart* part : sheet.parts)
    if (part && PartTouchesPage(*part, r, doc->bDrawFlap)) return true;
  for (const TKstring* t : sheet.texts)
    if (t && BoxTouchesPage(*t, r)) return true;
  for (const TKimage* i : sheet.imagesAbove)
    if (i && BoxTouchesPage(*i, r)) return true;
  for (const TKimage* i : sheet.imagesBelow)
    if (i && BoxTouchesPage(*i, r)) return true;
  return false;
}

bool PageHasContent(int column, int row) { return PageHasContent(nullptr, column, row); }

namespace {

// Parts of fewer faces in all are walked on the calling thread alone; a part is walked in runs
// of this many faces (and read for the key in runs of this many).
constexpr std::size_t kFacesForThreads = 20000, kFacesARun = 16384, kFacesAKeyRun = 16384;

// A placed element's box; a missing one as a single zero.
void AddBox(Fingerprinter& h, const TKelement* e) {
  if (!e) return h.Add(std::uint64_t{0});
  h.Add(e->x);
  h.Add(e->y);
  h.Add(e->width);
  h.Add(e->height);
}

}  // namespace

// Everything the page list reads of the document (PageHasContent and the grid), hashed.
std::uint64_t PageListKey(const PMdoc& doc) {
  Fingerprinter h;
  const CPaper& paper = doc.paper;
  for (double v : {double(paper.id), double(paper.landscape), double(paper.marginSide), double(paper.marginTop),
                   paper.customWidth, paper.customHeight, double(doc.pageColumns), double(doc.pageRows)})
    h.Add(v);
  h.Add(std::uint64_t{bNoPrintBrankPage} << 1 | std::uint64_t{doc.bDrawFlap});
  h.Add(static_cast<const void*>(doc.sheet));
  if (!doc.sheet) return h.Result();
  const TKsheet& sheet = *doc.sheet;
  const std::vector<TKpart*>& parts = sheet.parts;
  h.Add(std::uint64_t{parts.size()});
  // The parts' faces and their pattern edges are read in runs of fixed size on several threads,
  // each run to a key of its own: the same key whatever the number of threads.
  std::size_t faces = 0, edges = 0;
  const std::vector<FaceRun> faceRuns = FaceRunsOf(parts, kFacesAKeyRun, &faces);
  const std::vector<FaceRun> edgeRuns =
      RunsOf(parts, [](const TKpart& part) { return part.edges.size(); }, 2 * kFacesAKeyRun, &edges);
  std::vector<std::uint64_t> keys(faceRuns.size() + edgeRuns.size());
  ForEachIndex(keys.size(), ThreadsForWork(faces + edges, kFacesForThreads), [&](std::size_t k) {
    Fingerprinter r;
    if (k < faceRuns.size()) {
      const FaceRun& run = faceRuns[k];
      for (std::size_t f = run.from; f < run.to; ++f) {
        const PMface* face = parts[run.part]->faces[f];
        r.Add(std::uint64_t{face ? face->corners.size() : 0});
        if (!face) continue;
        for (const PMhalfedge* c : face->corners) {
          if (!c) {
            r.Add(std::uint64_t{0});
            continue;
          }
          r.Add(c->pos2d);
          r.Add(std::uint64_t{c->flap.present});
          if (c->flap.present) {
            r.Add(c->flap.outer1);
            r.Add(c->flap.outer2);
          }
        }
      }
    } else {
      // The outline the page corners are tested against: which pattern edges are outline edges.
      const FaceRun& run = edgeRuns[k - faceRuns.size()];
      for (std::size_t n = run.from; n < run.to; ++n) {
        const TKedge* e = parts[run.part]->edges[n];
        r.Add(std::uint64_t{e && e->halfedgeB});
      }
    }
    keys[k] = r.Result();
  });
  for (std::size_t i = 0, f = 0, e = 0; i < parts.size(); ++i) {
    const TKpart* part = parts[i];
    AddBox(h, part);
    if (!part) continue;
    for (; f < faceRuns.size() && faceRuns[f].part == i; ++f) h.Add(keys[f]);
    h.Add(std::uint64_t{part->edges.size()});
    for (; e < edgeRuns.size() && edgeRuns[e].part == i; ++e) h.Add(keys[faceRuns.size() + e]);
  }
  h.Add(std::uint64_t{sheet.texts.size()});
  for (const TKstring* t : sheet.texts) AddBox(h, t);
  for (const auto* list : {&sheet.imagesAbove, &sheet.imagesBelow}) {
    h.Add(std::uint64_t{list->size()});
    for (const TKimage* i : *list) AddBox(h, i);
  }
  return h.Result();
}

namespace {

// The cells of a columns x rows grid that something of the pattern touches, by the same tests as
// PageHasContent but asked only of the pages a part's or an element's box reaches: a page the
// box does not reach has none of the part's corners, crossings or flaps on it, and none of its
// corners inside the part.
std::vector<bool> PagesWithContent(const PMdoc& doc, int columns, int rows) {
  // The parts are walked on several threads; a page once found is found, whichever part found
  // it, and the others only skip it (the answer is the same, only the work is less).
  std::vector<std::atomic<bool>> has(std::size_t(columns) * rows);
  auto found = [&has](std::size_t i) { return has[i].load(std::memory_order_relaxed); };
  const TKsheet& sheet = *doc.sheet;
  const double pw = doc.paper.GetWidth() - 2.0 * doc.paper.marginSide;
  const double ph = doc.paper.GetHeight() - 2.0 * doc.paper.marginTop;
  // The columns (rows) whose printable span [i p, (i + 1) p] meets [lo, hi], borders included;
  // false when none does.
  auto span = [](double lo, double hi, double p, int n, int& first, int& last) {
    if (!(p > 0) || !std::isfinite(lo) || !std::isfinite(hi)) {
      first = 0;
      last = n - 1;
      return true;
    }
    const double a = std::floor(lo / p) - 1, b = std::floor(hi / p) + 1;
    if (b < 0 || a > n - 1) return false;
    first = static_cast<int>(std::max(a, 0.0));
    last = static_cast<int>(std::min(b, double(n - 1)));
    return true;
  };
  auto each = [&](double x0, double y0, double x1, double y1, auto&& test) {
    int c0, c1, r0, r1;
    if (!span(x0, x1, pw, columns, c0, c1) || !span(y0, y1, ph, rows, r0, r1)) return;
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) {
        const std::size_t i = std::size_t(r) * columns + c;
        if (found(i)) continue;
        const PageRect rect = PrintablePageRect(doc, c, r);
        if (rect.x0 <= x1 && rect.y0 <= y1 && rect.x1 >= x0 && rect.y1 >= y0 && test(rect, c - c0, r - r0))
          has[i].store(true, std::memory_order_relaxed);
      }
  };
  // The page corners of the cells [c0, c1] x [r0, r1] as PrintablePageRect gives them.
  auto gridCorners = [&](double x0, double y0, double x1, double y1, std::vector<double>& xs, std::vector<double>& ys) {
    int c0, c1, r0, r1;
    xs.clear();
    ys.clear();
    if (!span(x0, x1, pw, columns, c0, c1) || !span(y0, y1, ph, rows, r0, r1)) return;
    for (int c = c0; c <= c1 + 1; ++c) xs.push_back(c * pw);
    for (int r = r0; r <= r1 + 1; ++r) ys.push_back(r * ph);
  };
  // The grid's lines in ascending order, as the one walk needs them.
  const bool gridUsable = pw > 0 && ph > 0 && std::isfinite(pw) && std::isfinite(ph);
  // A part is walked in runs of its faces, several runs (of one part or of several) at once.
  struct Run : FaceRun {
    // The box of the run's corners.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool anyCorner = false;
  };
  struct Reach {
    double x0, y0, x1, y1;
    int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
    bool anyCorner = false;
  };
  const std::vector<TKpart*>& parts = sheet.parts;
  std::size_t faces = 0;
  std::vector<Run> runs;
  for (const FaceRun& run : FaceRunsOf(parts, kFacesARun, &faces)) runs.push_back({run});
  const unsigned threads = ThreadsForWork(faces, kFacesForThreads);
  // The box of each run: its corners, its flaps while they are shown, and the part's element
  // box (inside which its outline is tested). A coordinate that is not a number is passed over,
  // in any order.
  ForEachIndex(runs.size(), threads, [&](std::size_t k) {
    Run& run = runs[k];
    const TKpart* part = parts[run.part];
    double x0 = std::min(part->x, part->x + part->width), x1 = std::max(part->x, part->x + part->width);
    double y0 = std::min(part->y, part->y + part->height), y1 = std::max(part->y, part->y + part->height);
    auto add = [&](const Point2& p) {
      x0 = std::min(x0, part->x + p.x);
      x1 = std::max(x1, part->x + p.x);
      y0 = std::min(y0, part->y + p.y);
      y1 = std::max(y1, part->y + p.y);
    };
    for (std::size_t f = run.from; f < run.to; ++f) {
      const PMface* face = part->faces[f];
      if (!face) continue;
      for (const PMhalfedge* c : face->corners) {
        if (!c) continue;
        run.anyCorner = true;
        add(c->pos2d);
        if (doc.bDrawFlap && c->flap.present) {
          add(c->flap.outer1);
          add(c->flap.outer2);
        }
      }
    }
    run.x0 = x0, run.y0 = y0, run.x1 = x1, run.y1 = y1;
  });
  std::vector<Reach> reach(parts.size());
  for (std::size_t i = 0, k = 0; i < parts.size(); ++i) {
    if (!parts[i]) continue;
    Reach& r = reach[i];
    r.x0 = runs[k].x0, r.y0 = runs[k].y0, r.x1 = runs[k].x1, r.y1 = runs[k].y1;
    const TKpart* part = parts[i];
    bool finite = std::isfinite(std::min(part->x, part->x + part->width)) &&
                  std::isfinite(std::max(part->x, part->x + part->width)) &&
                  std::isfinite(std::min(part->y, part->y + part->height)) &&
                  std::isfinite(std::max(part->y, part->y + part->height));
    for (; k < runs.size() && runs[k].part == i; ++k) {
      r.x0 = std::min(r.x0, runs[k].x0), r.y0 = std::min(r.y0, runs[k].y0);
      r.x1 = std::max(r.x1, runs[k].x1), r.y1 = std::max(r.y1, runs[k].y1);
      r.anyCorner = r.anyCorner || runs[k].anyCorner;
    }
    finite = finite && std::isfinite(r.x0) && std::isfinite(r.x1) && std::isfinite(r.y0) && std::isfinite(r.y1);
    if (!finite)
      r.x0 = r.y0 = -std::numeric_limits<double>::infinity(), r.x1 = r.y1 = std::numeric_limits<double>::infinity();
    if (!span(r.x0, r.x1, pw, columns, r.c0, r.c1) || !span(r.y0, r.y1, ph, rows, r.r0, r.r1)) r.c1 = r.c0 - 1;
  }
  // The pages each run's corners, sides and flaps touch, found in one walk of its corners: each
  // is tested against the pages its box reaches (PartTouchesPage tests every corner against one
  // page at a time, a walk of the whole part for each page). A page touched has content, and
  // every run passes it over from then on.
  ForEachIndex(runs.size(), threads, [&](std::size_t k) {
    const Run& run = runs[k];
    const TKpart* part = parts[run.part];
    const Reach& at = reach[run.part];
    if (at.c1 < at.c0) return;
    const int c0 = at.c0, c1 = at.c1, r0 = at.r0, r1 = at.r1;
    const double x0 = at.x0, y0 = at.y0, x1 = at.x1, y1 = at.y1;
    // The box of the pages in reach without content found yet: a corner whose shape lies wholly
    // beside it touches none of them.
    PageRect open{0, 0, -1, -1};
    auto findOpen = [&] {
      open = PageRect{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
          if (found(std::size_t(r) * columns + c)) continue;
          const PageRect rect = PrintablePageRect(doc, c, r);
          open = PageRect{std::min(open.x0, rect.x0), std::min(open.y0, rect.y0), std::max(open.x1, rect.x1),
                          std::max(open.y1, rect.y1)};
        }
    };
    findOpen();
    for (std::size_t f = run.from; f < run.to; ++f) {
      const PMface* face = part->faces[f];
      if (!face) continue;
      for (const PMhalfedge* c : face->corners) {
        if (!c) continue;
        const CornerShape shape = ShapeOf(*part, *c, doc.bDrawFlap);
        const double bx0 = std::min({shape.p.x, shape.q.x, shape.f1.x, shape.f2.x});
        const double bx1 = std::max({shape.p.x, shape.q.x, shape.f1.x, shape.f2.x});
        const double by0 = std::min({shape.p.y, shape.q.y, shape.f1.y, shape.f2.y});
        const double by1 = std::max({shape.p.y, shape.q.y, shape.f1.y, shape.f2.y});
        // Wholly beside the open pages (a coordinate that is not a number is never beside).
        if (bx1 < open.x0 || bx0 > open.x1 || by1 < open.y0 || by0 > open.y1) {
          bool numbers = true;
          for (const Point2& v : {shape.p, shape.q, shape.f1, shape.f2})
            numbers = numbers && !std::isnan(v.x) && !std::isnan(v.y);
          if (numbers) continue;
        }
        // The pages the shape's box reaches.
        int a0, a1, b0, b1;
        if (!span(bx0, bx1, pw, columns, a0, a1) || !span(by0, by1, ph, rows, b0, b1)) continue;
        for (int r = std::max(b0, r0); r <= std::min(b1, r1); ++r)
          for (int col = std::max(a0, c0); col <= std::min(a1, c1); ++col) {
            const std::size_t i = std::size_t(r) * columns + col;
            if (found(i)) continue;
            const PageRect rect = PrintablePageRect(doc, col, r);
            if (rect.x0 <= x1 && rect.y0 <= y1 && rect.x1 >= x0 && rect.y1 >= y0 && ShapeTouchesPage(shape, rect)) {
              has[i].store(true, std::memory_order_relaxed);
              findOpen();
            }
          }
      }
    }
  });
  // A page inside the part, none of its corners or sides on the page: a corner of the page lies
  // inside the part's outline. Asked last, of the pages the part's box reaches that nothing
  // touched, all answered in one walk of the part's edges.
  ForEachIndexWith(
      parts.size(), threads, [] { return std::pair<std::vector<double>, std::vector<double>>(); },
      [&](std::pair<std::vector<double>, std::vector<double>>& grid, std::size_t i) {
        const TKpart* part = parts[i];
        const Reach& at = reach[i];
        if (!part || at.c1 < at.c0 || !at.anyCorner) return;
        std::vector<double>& xs = grid.first;
        std::vector<double>& ys = grid.second;
        std::vector<char> inside;
        bool cornersKnown = false;
        each(at.x0, at.y0, at.x1, at.y1, [&](const PageRect& page, int column, int row) {
          if (!gridUsable) return PageCornerInPart(*part, page);
          if (!cornersKnown) {
            gridCorners(at.x0, at.y0, at.x1, at.y1, xs, ys);
            GridPointsInPartOutline(part, xs, ys, inside);
            cornersKnown = true;
          }
          const std::size_t gw = xs.size(), c = std::size_t(column), k = std::size_t(row);
          return inside[k * gw + c] || inside[k * gw + c + 1] || inside[(k + 1) * gw + c] ||
                 inside[(k + 1) * gw + c + 1];
        });
      });
  auto element = [&](const TKelement* e) {
    if (!e) return;
    const double ex0 = std::min(e->x, e->x + e->width), ex1 = std::max(e->x, e->x + e->width);
    const double ey0 = std::min(e->y, e->y + e->height), ey1 = std::max(e->y, e->y + e->height);
    each(ex0, ey0, ex1, ey1, [&](const PageRect& r, int, int) { return BoxTouchesPage(*e, r); });
  };
  for (const TKstring* t : sheet.texts) element(t);
  for (const TKimage* i : sheet.imagesAbove) element(i);
  for (const TKimage* i : sheet.imagesBelow) element(i);
  std::vector<bool> out(has.size());
  for (std::size_t i = 0; i < has.size(); ++i) out[i] = found(i);
  return out;
}

}  // namespace

namespace {

void GridSize(const PMdoc* doc, int& columns, int& rows) {
  columns = doc ? std::max(1, doc->pageColumns) : 1;
  rows = doc ? std::max(1, doc->pageRows) : 1;
}

}  // namespace

long long PrintPageGridCount(const PMdoc* doc) {
  int columns = 1, rows = 1;
  GridSize(PatternDocument(doc), columns, rows);
  return static_cast<long long>(columns) * rows;
}

void BuildPrintPageList(const PMdoc* doc) {
  doc = PatternDocument(doc);
  g_printPageList.clear();
  int columns = 1, rows = 1;
  GridSize(doc, columns, rows);
  if (bNoPrintBrankPage) {
    if (doc && doc->sheet) {
      // The content test walks every page a part reaches against the part's corners and
      // outline (about a second at 200,000 faces); a command's several roads (its checks, its
      // printout, the 2D view's page numbers) ask for the same list of an unchanged document.
      static std::mutex lastLock;
      static std::uint64_t lastKey = 0;
      static bool lastValid = false;
      static std::vector<PrintPageCell> lastList;
      const std::uint64_t key = PageListKey(*doc);
      std::lock_guard<std::mutex> lock(lastLock);
      if (lastValid && key == lastKey) {
        g_printPageList = lastList;
      } else {
        const std::vector<bool> has = PagesWithContent(*doc, columns, rows);
        for (int r = 0; r < rows; ++r)
          for (int c = 0; c < columns; ++c)
            if (has[std::size_t(r) * columns + c]) g_printPageList.push_back({c, r});
        lastList = g_printPageList;
        lastKey = key;
        lastValid = true;
      }
    }
  } else {
    g_printPageList.reserve(std::size_t(columns) * rows);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) g_printPageList.push_back({c, r});
  }
  g_printPageCount = static_cast<int>(g_printPageList.size());
}

void BuildPrintPageList() { BuildPrintPageList(nullptr); }

PrintPageCell GetPrintPagePosition(int page) {
  if (g_printPageList.empty()) return PrintPageCell{};
  if (page < 1 || page > g_printPageCount || page > static_cast<int>(g_printPageList.size()))
    page = 1;
  return g_printPageList[page - 1];
}
