#include "output/PageList.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/geometry/Fingerprinter.h"
#include "core/geometry/Geometry2D.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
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

// `cornersInside(r)`: whether a corner of the page lies inside the part's outline.
template <class CornersInside>
bool PartTouchesPage(const TKpart& part, const PageRect& r, bool flapsShown, CornersInside&& cornersInside) {
  bool anyCorner = false;
  for (const PMface* face : part.faces) {
    if (!face) continue;
    for (const PMhalfedge* c : face->corners) {
      if (!c) continue;
      anyCorner = true;
      const Point2 p(part.x + c->pos2d.x, part.y + c->pos2d.y);
      if (Inside(p, r)) return true;
      if (c->next) {
        const Point2 q(part.x + c->next->pos2d.x, part.y + c->next->pos2d.y);
        if (CrossesPageSide(p, q, r)) return true;
        if (flapsShown && c->flap.present) {
          const Point2 c2(part.x + c->flap.outer2.x, part.y + c->flap.outer2.y);
          const Point2 c1(part.x + c->flap.outer1.x, part.y + c->flap.outer1.y);
          if (Inside(c2, r) || Inside(c1, r)) return true;
          if (CrossesPageSide(p, c2, r) || CrossesPageSide(c2, c1, r) || CrossesPageSide(c1, q, r))
            return true;
        }
      }
    }
  }
  // A page inside the part, none of its corners or sides on the page: a corner of the page lies
  // inside the part's outline. Asked last, once, as it walks every edge of the part.
  return anyCorner && cornersInside(r);
}

bool PartTouchesPage(const TKpart& part, const PageRect& r, bool flapsShown) {
  return PartTouchesPage(part, r, flapsShown, [&part](const PageRect& page) {
    return PointInPartOutline(page.x0, page.y0, &part) || PointInPartOutline(page.x1, page.y0, &part) ||
           PointInPartOutline(page.x0, page.y1, &part) || PointInPartOutline(page.x1, page.y1, &part);
  });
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
  h.Add(std::uint64_t{sheet.parts.size()});
  for (const TKpart* part : sheet.parts) {
    AddBox(h, part);
    if (!part) continue;
    for (const PMface* face : part->faces) {
      h.Add(std::uint64_t{face ? face->corners.size() : 0});
      if (!face) continue;
      for (const PMhalfedge* c : face->corners) {
        if (!c) {
          h.Add(std::uint64_t{0});
          continue;
        }
        h.Add(c->pos2d);
        h.Add(std::uint64_t{c->flap.present});
        if (c->flap.present) {
          h.Add(c->flap.outer1);
          h.Add(c->flap.outer2);
        }
      }
    }
    // The outline the page corners are tested against: which pattern edges are outline edges.
    h.Add(std::uint64_t{part->edges.size()});
    for (const TKedge* e : part->edges) h.Add(std::uint64_t{e && e->halfedgeB});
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
  std::vector<bool> has(std::size_t(columns) * rows, false);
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
        if (has[i]) continue;
        const PageRect rect = PrintablePageRect(doc, c, r);
        if (rect.x0 <= x1 && rect.y0 <= y1 && rect.x1 >= x0 && rect.y1 >= y0 && test(rect, c - c0, r - r0)) has[i] = true;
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
  std::vector<double> xs, ys;
  std::vector<char> inside, touched;
  // The grid's lines in ascending order, as the one walk needs them.
  const bool gridUsable = pw > 0 && ph > 0 && std::isfinite(pw) && std::isfinite(ph);
  for (const TKpart* part : sheet.parts) {
    if (!part) continue;
    // The box of the part's corners, its flaps while they are shown, and of its element box
    // (inside which its outline is tested).
    double x0 = std::min(part->x, part->x + part->width), x1 = std::max(part->x, part->x + part->width);
    double y0 = std::min(part->y, part->y + part->height), y1 = std::max(part->y, part->y + part->height);
    auto add = [&](const Point2& p) {
      x0 = std::min(x0, part->x + p.x);
      x1 = std::max(x1, part->x + p.x);
      y0 = std::min(y0, part->y + p.y);
      y1 = std::max(y1, part->y + p.y);
    };
    bool finite = std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1);
    for (const PMface* face : part->faces) {
      if (!face) continue;
      for (const PMhalfedge* c : face->corners) {
        if (!c) continue;
        add(c->pos2d);
        if (doc.bDrawFlap && c->flap.present) {
          add(c->flap.outer1);
          add(c->flap.outer2);
        }
      }
    }
    finite = finite && std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1);
    if (!finite) x0 = y0 = -std::numeric_limits<double>::infinity(), x1 = y1 = std::numeric_limits<double>::infinity();
    int c0, c1, r0, r1;
    if (!span(x0, x1, pw, columns, c0, c1) || !span(y0, y1, ph, rows, r0, r1)) continue;
    const std::size_t w = std::size_t(c1 - c0 + 1);
    // The pages the part's corners, sides and flaps touch, found in one walk of its corners:
    // each is tested against the pages its box reaches (PartTouchesPage tests every corner
    // against one page at a time, a walk of the whole part for each page).
    touched.assign(w * std::size_t(r1 - r0 + 1), 0);
    // The box of the pages in reach still untouched: a corner whose points and sides lie
    // wholly beside it touches none of them.
    // While they are few, each of them.
    PageRect open{0, 0, -1, -1};
    constexpr std::size_t kFewPages = 16;
    std::vector<PageRect> openPages;
    auto findOpen = [&] {
      open = PageRect{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
      openPages.clear();
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
          if (touched[std::size_t(r - r0) * w + std::size_t(c - c0)] || has[std::size_t(r) * columns + c]) continue;
          const PageRect rect = PrintablePageRect(doc, c, r);
          open = PageRect{std::min(open.x0, rect.x0), std::min(open.y0, rect.y0), std::max(open.x1, rect.x1),
                          std::max(open.y1, rect.y1)};
          if (openPages.size() <= kFewPages) openPages.push_back(rect);
        }
    };
    findOpen();
    auto test = [&](double ax0, double ay0, double ax1, double ay1, auto&& touches) {
      int a0, a1, b0, b1;
      if (!span(ax0, ax1, pw, columns, a0, a1) || !span(ay0, ay1, ph, rows, b0, b1)) return;
      for (int r = std::max(b0, r0); r <= std::min(b1, r1); ++r)
        for (int c = std::max(a0, c0); c <= std::min(a1, c1); ++c) {
          char& t = touched[std::size_t(r - r0) * w + std::size_t(c - c0)];
          if (t || has[std::size_t(r) * columns + c]) continue;
          const PageRect rect = PrintablePageRect(doc, c, r);
          if (rect.x0 <= x1 && rect.y0 <= y1 && rect.x1 >= x0 && rect.y1 >= y0 && touches(rect)) {
            t = 1;
            findOpen();
          }
        }
    };
    auto point = [&](const Point2& p) {
      test(p.x, p.y, p.x, p.y, [&](const PageRect& r) { return Inside(p, r); });
    };
    auto side = [&](const Point2& p, const Point2& q) {
      test(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y),
           [&](const PageRect& r) { return CrossesPageSide(p, q, r); });
    };
    bool anyCorner = false;
    for (const PMface* face : part->faces) {
      if (!face) continue;
      for (const PMhalfedge* c : face->corners) {
        if (!c) continue;
        anyCorner = true;
        const Point2 p(part->x + c->pos2d.x, part->y + c->pos2d.y);
        const bool flap = doc.bDrawFlap && c->flap.present && c->next;
        const Point2 q = c->next ? Point2(part->x + c->next->pos2d.x, part->y + c->next->pos2d.y) : p;
        const Point2 f2 = flap ? Point2(part->x + c->flap.outer2.x, part->y + c->flap.outer2.y) : p;
        const Point2 f1 = flap ? Point2(part->x + c->flap.outer1.x, part->y + c->flap.outer1.y) : p;
        // Wholly beside the open pages (a coordinate that is not a number is never beside).
        const double bx0 = std::min({p.x, q.x, f1.x, f2.x}), bx1 = std::max({p.x, q.x, f1.x, f2.x});
        const double by0 = std::min({p.y, q.y, f1.y, f2.y}), by1 = std::max({p.y, q.y, f1.y, f2.y});
        auto beside = [&](const PageRect& r) { return bx1 < r.x0 || bx0 > r.x1 || by1 < r.y0 || by0 > r.y1; };
        if (beside(open) || (openPages.size() <= kFewPages && std::all_of(openPages.begin(), openPages.end(), beside))) {
          bool numbers = true;
          for (const Point2& v : {p, q, f1, f2}) numbers = numbers && !std::isnan(v.x) && !std::isnan(v.y);
          if (numbers) continue;
        }
        point(p);
        if (!c->next) continue;
        side(p, q);
        if (flap) {
          point(f2);
          point(f1);
          side(p, f2);
          side(f2, f1);
          side(f1, q);
        }
      }
    }
    // A page inside the part, none of its corners or sides on the page: a corner of the page
    // lies inside the part's outline. Asked last, of the pages the part's box reaches that
    // nothing touched, all answered in one walk of the part's edges.
    bool cornersKnown = false;
    each(x0, y0, x1, y1, [&](const PageRect& page, int column, int row) {
      if (touched[std::size_t(row) * w + std::size_t(column)]) return true;
      if (!anyCorner) return false;
      if (!gridUsable)
        return PointInPartOutline(page.x0, page.y0, part) || PointInPartOutline(page.x1, page.y0, part) ||
               PointInPartOutline(page.x0, page.y1, part) || PointInPartOutline(page.x1, page.y1, part);
      if (!cornersKnown) {
        gridCorners(x0, y0, x1, y1, xs, ys);
        GridPointsInPartOutline(part, xs, ys, inside);
        cornersKnown = true;
      }
      const std::size_t gw = xs.size(), c = std::size_t(column), k = std::size_t(row);
      return inside[k * gw + c] || inside[k * gw + c + 1] || inside[(k + 1) * gw + c] || inside[(k + 1) * gw + c + 1];
    });
  }
  auto element = [&](const TKelement* e) {
    if (!e) return;
    const double ex0 = std::min(e->x, e->x + e->width), ex1 = std::max(e->x, e->x + e->width);
    const double ey0 = std::min(e->y, e->y + e->height), ey1 = std::max(e->y, e->y + e->height);
    each(ex0, ey0, ex1, ey1, [&](const PageRect& r, int, int) { return BoxTouchesPage(*e, r); });
  };
  for (const TKstring* t : sheet.texts) element(t);
  for (const TKimage* i : sheet.imagesAbove) element(i);
  for (const TKimage* i : sheet.imagesBelow) element(i);
  return has;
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
