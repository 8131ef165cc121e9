#include "core/unfold/PartLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>

#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/TKsheet.h"

bool g_layoutFitToPage = false;
bool g_layoutKeepInPages = true;
double g_layoutPartSpacingMM = 10.0;
int g_layoutFitSpacingPercent = 5;

int PartMaterialIndex(const TKpart* part, int fallback) {
  if (!part || part->faces.empty() || !part->faces.front()) return fallback;
  return part->faces.front()->material;
}

namespace {

// Tallest first; a height that is not a number sorts last so the order stays strict and weak.
bool TallerFirst(const LayoutRect* a, const LayoutRect* b) {
  const double ha = a->height, hb = b->height;
  if (std::isnan(ha)) return false;
  if (std::isnan(hb)) return true;
  return ha > hb;
}

double SaneSize(double v) { return (std::isfinite(v) && v > 0.0) ? v : 0.0; }

// A uniform grid over the arrangement: the boxes of placed rectangles (with their gap) and the
// candidate corners, so that the conflict and cover queries look only at their neighbourhood.
// Every query gives the exact answer of a scan over everything placed.
class PackGrid {
 public:
  explicit PackGrid(double cell) : cell_(cell > 0.0 && std::isfinite(cell) ? cell : 1.0) {}

  std::int64_t Index(double v) const {
    double i = std::floor(v / cell_);
    if (!(i > -1e9)) i = -1e9;  // also catches NaN
    if (i > 1e9) i = 1e9;
    return static_cast<std::int64_t>(i);
  }
  static std::uint64_t Key(std::int64_t ix, std::int64_t iy) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(ix)) << 32) |
           static_cast<std::uint32_t>(iy);
  }

  // Registers item `id` over the cells of the box; a box over very many cells goes to the list
  // that every query reads.
  void Add(std::unordered_map<std::uint64_t, std::vector<int>>& cells, std::vector<int>& big, int id,
           double x0, double y0, double x1, double y1) {
    const std::int64_t ix0 = Index(x0), ix1 = Index(x1), iy0 = Index(y0), iy1 = Index(y1);
    if ((ix1 - ix0 + 1) * (iy1 - iy0 + 1) > kMaxCells) {
      big.push_back(id);
      return;
    }
    for (std::int64_t ix = ix0; ix <= ix1; ++ix)
      for (std::int64_t iy = iy0; iy <= iy1; ++iy) cells[Key(ix, iy)].push_back(id);
    minIx_ = std::min(minIx_, ix0);
    maxIx_ = std::max(maxIx_, ix1);
  }

  // Calls f(id) for every item registered in a cell the box touches (duplicates possible).
  template <class F>
  void Visit(const std::unordered_map<std::uint64_t, std::vector<int>>& cells, const std::vector<int>& big,
             double x0, double y0, double x1, double y1, F&& f) const {
    for (int id : big) f(id);
    std::int64_t ix0 = Index(x0), ix1 = Index(x1), iy0 = Index(y0), iy1 = Index(y1);
    if ((ix1 - ix0 + 1) * (iy1 - iy0 + 1) > kMaxCells) {
      // A query larger than the grid's cells: every registered cell is a candidate.
      for (const auto& [key, ids] : cells) {
        const auto ix = static_cast<std::int32_t>(key >> 32), iy = static_cast<std::int32_t>(key & 0xffffffffu);
        if (ix >= ix0 && ix <= ix1 && iy >= iy0 && iy <= iy1)
          for (int id : ids) f(id);
      }
      return;
    }
    for (std::int64_t ix = ix0; ix <= ix1; ++ix)
      for (std::int64_t iy = iy0; iy <= iy1; ++iy) {
        auto it = cells.find(Key(ix, iy));
        if (it != cells.end())
          for (int id : it->second) f(id);
      }
  }

  std::int64_t minIx() const { return minIx_; }
  std::int64_t maxIx() const { return maxIx_; }

  static constexpr std::int64_t kMaxCells = 4096;

 private:
  double cell_;
  std::int64_t minIx_ = std::numeric_limits<std::int64_t>::max();
  std::int64_t maxIx_ = std::numeric_limits<std::int64_t>::min();
};

struct Candidate {
  double x, y;
  bool alive;
  int blocker;  // the placed rectangle it last conflicted with, tried first next time
};

// Cover counts over the indices 0 .. n-1 with the first index that no interval covers.
class CoverTree {
 public:
  explicit CoverTree(int n)
      : n_(std::max(n, 1)), count_(4 * static_cast<std::size_t>(n_), 0), full_(count_.size(), false) {}
  // Adds `delta` (+1 or -1) to the cover of [lo, hi].
  void Add(int lo, int hi, int delta) {
    lo = std::max(lo, 0);
    hi = std::min(hi, n_ - 1);
    if (lo <= hi) Add(1, 0, n_ - 1, lo, hi, delta);
  }
  // The first index that nothing covers, or n when all are covered.
  int FirstFree() const {
    if (full_[1]) return n_;
    std::size_t node = 1;
    int l = 0, r = n_ - 1;
    while (l < r) {
      const int mid = l + (r - l) / 2;
      if (!full_[2 * node]) {
        node = 2 * node;
        r = mid;
      } else {
        node = 2 * node + 1;
        l = mid + 1;
      }
    }
    return l;
  }

 private:
  void Add(std::size_t node, int l, int r, int lo, int hi, int delta) {
    if (lo <= l && r <= hi) {
      count_[node] += delta;
    } else {
      const int mid = l + (r - l) / 2;
      if (lo <= mid) Add(2 * node, l, mid, lo, hi, delta);
      if (hi > mid) Add(2 * node + 1, mid + 1, r, lo, hi, delta);
    }
    full_[node] = count_[node] > 0 || (l < r && full_[2 * node] && full_[2 * node + 1]);
  }

  int n_;
  std::vector<int> count_;
  std::vector<bool> full_;
};

}  // namespace

// The search of the page cells in growing shells for a rectangle that fits no candidate point:
// the top-left corner of the first cell, in shell order, at which the rectangle meets nothing
// placed. Placed rectangle M blocks a block of cells: the columns at which the rectangle's
// stretch across meets M's, times the rows at which its stretch down does (the conflict test
// splits so). A few cells are tried one by one, each blocked one skipping the rest of its
// blocker's columns or rows; when that does not end the search, the rest of the shells are
// swept column by column and row by row with the blocks' rows and columns as cover counts. Both
// give the cell the plain test of every cell in turn gives. Every search starts past the cells
// blocked for every rectangle still to come, which the packing skips once (see SkipCovered), and
// the sweep reads only the rectangles that reach the shells it sweeps: a packing of many parts
// that each need a page of their own stays linear in the parts.
class PartLayout::CellSearch {
 public:
  CellSearch(const std::vector<const LayoutRect*>& placed, double W, double H, double c)
      : placed_(placed), W_(W), H_(H), c_(c) {}

  // Enters placed rectangle `id` (for the sweep's look-up by right and by bottom edge, as far as
  // its gap reaches); one at no number blocks no cell.
  void Placed(int id) {
    const LayoutRect& m = *placed_[static_cast<std::size_t>(id)];
    if (std::isnan(m.x)) return;
    const double right = m.x + (m.width + c_), bottom = m.y + (m.height + c_);
    if (!std::isnan(right)) byRight_.emplace(right, id);
    if (!std::isnan(bottom)) byBottom_.emplace(bottom, id);
  }

  // Moves the start of the searches past the cells that `covered` (column, row) finds blocked
  // for every rectangle still to come, up to shell `lastShell`. Placed rectangles never move, so
  // such a cell stays blocked for every later search, which would only try it again.
  template <class Covered>
  void SkipCovered(int lastShell, Covered&& covered) {
    while (start_.shell <= lastShell) {
      if (!covered(start_.rowPart ? start_.k : start_.shell, start_.rowPart ? start_.shell : start_.k)) return;
      if (++start_.k == (start_.rowPart ? start_.shell + 1 : start_.shell)) {
        start_.shell += start_.rowPart ? 1 : 0;
        start_.rowPart = !start_.rowPart;
        start_.k = 0;
      }
    }
  }

  // `conflicts` is the conflict test of the packing (px, py, w, h, blocker out). Searches the
  // shells up to lastShell from the first cell not yet skipped; true with the corner in (x, y)
  // when a free cell was found.
  template <class Conflicts>
  bool Find(double w, double h, int lastShell, Conflicts&& conflicts, double& x, double& y) {
    w_ = w;
    h_ = h;
    L_ = lastShell;
    constexpr int kCellsOneByOne = 64;
    int tried = 0;
    auto blocked = [&](int col, int row, int& blocker) {
      ++tried;
      blocker = -1;
      return conflicts(static_cast<double>(col) * W_, static_cast<double>(row) * H_, w_, h_, &blocker);
    };
    auto at = [&](int col, int row) {
      x = static_cast<double>(col) * W_;
      y = static_cast<double>(row) * H_;
      return true;
    };
    for (int shell = start_.shell; shell <= L_; ++shell) {
      const bool startHere = shell == start_.shell;
      int k = startHere ? start_.k : 0, blocker = -1;
      if (!startHere || !start_.rowPart) {
        // Column part: cells (shell, 0 .. shell - 1).
        for (; k < shell && tried < kCellsOneByOne; k = Past(k, blocker, true))
          if (!blocked(shell, k, blocker)) return at(shell, k);
        if (k < shell) return SweepFrom(shell, x, y);
        k = 0;
      }
      // Row part: cells (0 .. shell, shell).
      for (; k <= shell && tried < kCellsOneByOne; k = Past(k, blocker, false))
        if (!blocked(k, shell, blocker)) return at(k, shell);
      if (k <= shell) return SweepFrom(shell, x, y);
    }
    return false;
  }

 private:
  // The next row (column) to try after `k`, which `blocker` blocks together with the rows
  // (columns) after it up to its last.
  int Past(int k, int blocker, bool rows) const {
    if (blocker < 0) return k + 1;
    const LayoutRect& m = *placed_[static_cast<std::size_t>(blocker)];
    return std::max(k + 1, (rows ? RowHi(m, L_) : ColHi(m, L_)) + 1);
  }

  bool SweepFrom(int shell, double& x, double& y) {
    int col = 0, row = 0;
    if (!Sweep(shell, col, row)) return false;
    x = static_cast<double>(col) * W_;
    y = static_cast<double>(row) * H_;
    return true;
  }

  // Where the rectangle at cell (col, row) stretches, as the conflict test computes it.
  double X0(int col) const { return static_cast<double>(col) * W_ + 0.001 * w_; }
  double X1(int col) const { return X0(col) + (w_ + c_); }
  double Y0(int row) const { return static_cast<double>(row) * H_ + 0.001 * h_; }
  double Y1(int row) const { return Y0(row) + (h_ + c_); }

  // The last index in [0, n] for which `test` holds (it holds up to some index, then no
  // more), or -1.
  template <class Test>
  static int LastTrue(int n, Test&& test) {
    int lo = -1, hi = n;  // test(lo) holds (or lo = -1), the answer is at most hi
    while (lo < hi) {
      const int mid = lo + (hi - lo + 1) / 2;
      if (test(mid))
        lo = mid;
      else
        hi = mid - 1;
    }
    return lo;
  }
  // The first index in [0, n] for which `test` holds (from there on it always holds), or n + 1.
  template <class Test>
  static int FirstTrue(int n, Test&& test) {
    int lo = 0, hi = n + 1;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (test(mid))
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  }

  // The columns (rows) at which the rectangle's stretch meets m's, within 0 .. n.
  int ColLo(const LayoutRect& m, int n) const { return FirstTrue(n, [&](int k) { return m.x <= X1(k); }); }
  int ColHi(const LayoutRect& m, int n) const {
    const double edge = m.x + (m.width + c_);
    return LastTrue(n, [&](int k) { return X0(k) <= edge; });
  }
  int RowLo(const LayoutRect& m, int n) const { return FirstTrue(n, [&](int k) { return m.y <= Y1(k); }); }
  int RowHi(const LayoutRect& m, int n) const {
    const double edge = m.y + (m.height + c_);
    return LastTrue(n, [&](int k) { return Y0(k) <= edge; });
  }

  struct Event {
    int at;      // column (row) where it starts or ends
    int delta;   // +1 or -1
    int lo, hi;  // the rows (columns) it covers
  };

  // The first free cell of the shells from `first` to L_, the column part of a shell before its
  // row part.
  bool Sweep(int first, int& col, int& row) {
    std::vector<Event> byCol, byRow;
    const double reachX = X1(L_), reachY = Y1(L_);
    auto add = [&](const LayoutRect& m) {
      if (!(m.x <= reachX) || !(m.y <= reachY)) return;
      const int c0 = ColLo(m, L_), c1 = ColHi(m, L_), r0 = RowLo(m, L_), r1 = RowHi(m, L_);
      if (c0 > c1 || r0 > r1) return;
      // Column parts: columns first .. L_, rows below the shell (at most L_ - 1).
      if (c1 >= first && r0 <= L_ - 1) {
        byCol.push_back({std::max(c0, first), +1, r0, std::min(r1, L_ - 1)});
        byCol.push_back({c1 + 1, -1, r0, std::min(r1, L_ - 1)});
      }
      // Row parts: rows first .. L_, columns 0 .. L_.
      if (r1 >= first) {
        byRow.push_back({std::max(r0, first), +1, c0, c1});
        byRow.push_back({r1 + 1, -1, c0, c1});
      }
    };
    // Only a rectangle that reaches column `first` (its last column is first or later) or row
    // `first` adds an event; those reaching neither lie wholly in the shells before.
    const double firstX = X0(first), firstY = Y0(first);
    for (auto it = byRight_.lower_bound(firstX); it != byRight_.end(); ++it) add(*placed_[static_cast<std::size_t>(it->second)]);
    for (auto it = byBottom_.lower_bound(firstY); it != byBottom_.end(); ++it) {
      const LayoutRect& m = *placed_[static_cast<std::size_t>(it->second)];
      if (!(firstX <= m.x + (m.width + c_))) add(m);  // not met by the right edges above
    }
    // The first shell whose column part has a free cell: column j is free below row F (the
    // first row nothing covers) when F < j.
    const int colShell = FirstShell(byCol, first, L_, [](int j, int f) { return std::max(j, f + 1); }, row);
    int freeCol = 0;
    const int rowShell = FirstShell(byRow, first, L_ + 1, [](int j, int f) { return std::max(j, f); }, freeCol);
    if (colShell <= L_ && colShell <= rowShell) {
      col = colShell;
      return true;
    }
    if (rowShell <= L_) {
      col = freeCol;
      row = rowShell;
      return true;
    }
    return false;
  }

  // Sweeps the shells from `first` to L_ with the events' cover over `size` indices; `shellOf`
  // gives, for a stretch of shells from j on with first free index f, the first shell of the
  // stretch whose part has a free cell. Returns that shell (L_ + 1 for none) with its free index.
  template <class ShellOf>
  int FirstShell(std::vector<Event>& events, int first, int size, ShellOf&& shellOf, int& freeIndex) const {
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    CoverTree cover(size);
    std::size_t e = 0;
    for (int j = first; j <= L_;) {
      while (e < events.size() && events[e].at <= j) {
        cover.Add(events[e].lo, events[e].hi, events[e].delta);
        ++e;
      }
      const int next = e < events.size() ? std::min(events[e].at, L_ + 1) : L_ + 1;
      const int f = cover.FirstFree();
      const int shell = shellOf(j, f);
      if (f < size && shell < next) {
        freeIndex = f;
        return shell;
      }
      j = next;
    }
    return L_ + 1;
  }

  const std::vector<const LayoutRect*>& placed_;
  const double W_, H_, c_;
  double w_ = 0.0, h_ = 0.0;
  int L_ = 0;
  std::multimap<double, int> byRight_, byBottom_;  // by x + width + gap, by y + height + gap
  // The first cell a search tries: column part (shell, k), or row part (k, shell).
  struct {
    int shell = 1;
    bool rowPart = false;
    int k = 0;
  } start_;
};

PartLayout::PartLayout(TKsheet* sheet, PMdoc* doc) : sheet_(sheet), doc_(doc) {}

bool PartLayout::Prepare(PMdoc* doc) {
  if (doc) doc_ = doc;
  if (!doc_) doc_ = g_pmdoc;
  if (!doc_ || !sheet_) return false;
  const CPaper& paper = doc_->paper;
  W_ = paper.GetWidth() - 2.0 * paper.marginSide;
  H_ = paper.GetHeight() - 2.0 * paper.marginTop;
  const bool pageUsable = std::isfinite(W_) && std::isfinite(H_) && W_ > 0.0 && H_ > 0.0;
  a_ = pageUsable ? H_ / W_ : 1.0;
  fit_ = g_layoutFitToPage;
  if (fit_) {
    const double size = doc_->model ? doc_->model->size : 0.0;
    c_ = g_layoutFitSpacingPercent * size / 100.0;
    if (!std::isfinite(c_) || c_ < 0.0) c_ = 0.0;
  } else {
    const double s = g_layoutPartSpacingMM;
    if (!(s >= kLayoutSpacingMinMM && s <= kLayoutSpacingMaxMM)) return false;
    c_ = s;
  }
  borderTest_ = !fit_ && g_layoutKeepInPages && pageUsable;
  return true;
}

LayoutRect PartLayout::PackRects(std::vector<LayoutRect*> rects) {
  if (!Prepare(nullptr)) {
    // Unusable options: the rectangles keep their positions and make no block.
    return LayoutRect{};
  }
  return Pack(rects, Variant::Blocks);
}

LayoutRect PartLayout::Pack(std::vector<LayoutRect*>& rects, Variant variant) {
  const std::size_t n = rects.size();
  const double c = c_;
  LayoutRect result;
  if (n == 0) return result;

  // Cell size of the grid: the mean box with its gap.
  double mean = 0.0;
  for (const LayoutRect* r : rects) mean += SaneSize(r->width) + SaneSize(r->height) + 2.0 * c;
  mean /= 2.0 * static_cast<double>(n);
  PackGrid grid(mean > 0.0 ? mean : 1.0);
  std::unordered_map<std::uint64_t, std::vector<int>> rectCells, candCells;
  std::vector<int> bigRects, bigCands;

  // Largest width and height among the rectangles still to come, for pruning candidates that
  // every later rectangle would conflict with.
  std::vector<double> wmaxFrom(n + 1, 0.0), hmaxFrom(n + 1, 0.0);
  std::vector<double> wminFrom(n + 1, 0.0), hminFrom(n + 1, 0.0);
  for (std::size_t i = n; i-- > 0;) {
    const double w = SaneSize(rects[i]->width), h = SaneSize(rects[i]->height);
    wmaxFrom[i] = std::max(wmaxFrom[i + 1], w);
    hmaxFrom[i] = std::max(hmaxFrom[i + 1], h);
    wminFrom[i] = i + 1 == n ? w : std::min(wminFrom[i + 1], w);
    hminFrom[i] = i + 1 == n ? h : std::min(hminFrom[i + 1], h);
  }
  // Pages are tested for every later rectangle of a block packing, never skipped for size.
  const bool borderAlwaysTested = borderTest_ && variant == Variant::Blocks;

  std::vector<const LayoutRect*> placed;
  placed.reserve(n);
  CellSearch cells(placed, W_, H_, c);
  std::vector<std::uint32_t> stamp;
  std::uint32_t stampValue = 0;
  std::vector<Candidate> cands;
  std::size_t deadCands = 0;
  double right = 0.0, bottom = 0.0;

  // True when every later rectangle (sizes between the minima and maxima from `next` on) placed
  // at (px, py) would meet m: the conflict test's boxes grow with the size, and their left and
  // top ends move right and down by a thousandth of it, so the smallest box decides the far
  // ends and the largest the near ones. The expressions are the conflict test's own, so
  // rounding cannot make a pruned point a winner.
  auto covers = [&](const LayoutRect* m, double px, double py, std::size_t next) {
    const double wmin = wminFrom[next], hmin = hminFrom[next];
    const double farX = (px + 0.001 * wmin) + (wmin + c), farY = (py + 0.001 * hmin) + (hmin + c);
    return m->x <= farX && px + 0.001 * wmaxFrom[next] <= m->x + (m->width + c) && m->y <= farY &&
           py + 0.001 * hmaxFrom[next] <= m->y + (m->height + c);
  };
  // Reach of the smallest later rectangle from a point, for the neighbourhood queries.
  auto reachX = [&](std::size_t next) { return 0.001 * wminFrom[next] + wminFrom[next] + c + 1e-9; };
  auto reachY = [&](std::size_t next) { return 0.001 * hminFrom[next] + hminFrom[next] + c + 1e-9; };
  auto nextStamp = [&] {
    if (stamp.size() < placed.size()) stamp.resize(placed.size() + n, 0);
    if (++stampValue == 0) {
      std::fill(stamp.begin(), stamp.end(), 0);
      stampValue = 1;
    }
  };
  // True when R of size (w, h) at (px, py) meets a placed rectangle, borders included. The id
  // of the rectangle met is left in `blocker` (placed rectangles never move, so it is the
  // likeliest to be met again from the same point).
  auto meets = [&](const LayoutRect* m, double x0, double y0, double x1, double y1) {
    return x0 <= m->x + (m->width + c) && m->x <= x1 && y0 <= m->y + (m->height + c) && m->y <= y1;
  };
  auto conflicts = [&](double px, double py, double w, double h, int* blocker) {
    const double x0 = px + 0.001 * w, y0 = py + 0.001 * h;
    const double x1 = x0 + (w + c), y1 = y0 + (h + c);
    if (blocker && *blocker >= 0 && meets(placed[*blocker], x0, y0, x1, y1)) return true;
    bool hit = false;
    nextStamp();
    grid.Visit(rectCells, bigRects, x0, y0, x1, y1, [&](int id) {
      if (hit || stamp[id] == stampValue) return;
      stamp[id] = stampValue;
      if (meets(placed[id], x0, y0, x1, y1)) {
        hit = true;
        if (blocker) *blocker = id;
      }
    });
    return hit;
  };
  auto rebuildCandGrid = [&] {
    std::vector<Candidate> live;
    live.reserve(cands.size() - deadCands);
    for (const Candidate& k : cands)
      if (k.alive) live.push_back(k);
    cands.swap(live);
    deadCands = 0;
    candCells.clear();
    bigCands.clear();
    for (std::size_t k = 0; k < cands.size(); ++k)
      grid.Add(candCells, bigCands, static_cast<int>(k), cands[k].x, cands[k].y, cands[k].x, cands[k].y);
  };
  // True when a placed rectangle covers the point for every rectangle from `next` on.
  auto coveredFrom = [&](double px, double py, std::size_t next) {
    bool covered = false;
    nextStamp();
    grid.Visit(rectCells, bigRects, px, py, px + reachX(next), py + reachY(next), [&](int id) {
      if (covered || stamp[id] == stampValue) return;
      stamp[id] = stampValue;
      if (covers(placed[id], px, py, next)) covered = true;
    });
    return covered;
  };
  // Appends a candidate unless a placed rectangle already covers it for every later rectangle.
  auto addCandidate = [&](double px, double py, std::size_t nextIndex) {
    if (nextIndex >= n) return;
    // A point from which even the narrowest (shortest) later rectangle crosses a page border
    // is refused for every later one.
    if (borderAlwaysTested && (std::trunc(px / W_) != std::trunc((px + wminFrom[nextIndex] + c) / W_) ||
                               std::trunc(py / H_) != std::trunc((py + hminFrom[nextIndex] + c) / H_)))
      return;
    if (coveredFrom(px, py, nextIndex)) return;
    cands.push_back({px, py, true, -1});
    grid.Add(candCells, bigCands, static_cast<int>(cands.size() - 1), px, py, px, py);
  };
  auto killCandidate = [&](std::size_t k) {
    if (cands[k].alive) {
      cands[k].alive = false;
      ++deadCands;
    }
  };
  auto borderRejects = [&](double px, double py, double w, double h) {
    return std::trunc(px / W_) != std::trunc((px + w + c) / W_) ||
           std::trunc(py / H_) != std::trunc((py + h + c) / H_);
  };

  cands.push_back({0.0, 0.0, true, -1});
  grid.Add(candCells, bigCands, 0, 0.0, 0.0, 0.0, 0.0);

  for (std::size_t i = 0; i < n; ++i) {
    LayoutRect* R = rects[i];
    const double w = SaneSize(R->width), h = SaneSize(R->height);
    bool testBorder = borderTest_;
    if (variant == Variant::Blocks && i == 0) testBorder = false;
    if (variant == Variant::DirectV2 && i == 0) testBorder = false;
    if (variant != Variant::Blocks && (w + c > W_ || h + c > H_)) testBorder = false;

    // The best candidate is the one with the smallest score, then the highest, then the
    // leftmost, among those that conflict with nothing placed: the scan tests for conflicts
    // only where a candidate would improve on the best so far.
    bool found = false, fromList = false;
    std::size_t bestIndex = 0;
    double bestS = 0.0, bestX = 0.0, bestY = 0.0;
    for (std::size_t k = 0; k < cands.size(); ++k) {
      Candidate& P = cands[k];
      if (!P.alive) continue;
      if (testBorder && borderRejects(P.x, P.y, w, h)) continue;
      const double r2 = std::max(right, P.x + w + c), b2 = std::max(bottom, P.y + h + c);
      const double s = (r2 > 0.0 && a_ > b2 / r2) ? r2 * r2 * a_ : b2 * b2 / a_;
      if (found && (s > bestS || (s == bestS && (P.y > bestY || (P.y == bestY && P.x >= bestX))))) continue;
      if (i > 0 && conflicts(P.x, P.y, w, h, &P.blocker)) continue;
      found = true;
      fromList = true;
      bestIndex = k;
      bestS = s;
      bestX = P.x;
      bestY = P.y;
    }

    if (!found && borderTest_) {
      // Page cells in growing shells; a cell past the arrangement's right edge is always free,
      // so the search ends within right / W + 1 shells.
      const double lastShell = std::min(std::floor(right / W_) + 1.0, 1000.0);
      if (lastShell >= 1.0) {
        // Cells a placed rectangle covers for every rectangle from this one on are never tried
        // again (see `covers`).
        cells.SkipCovered(static_cast<int>(lastShell), [&](int col, int row) {
          return coveredFrom(static_cast<double>(col) * W_, static_cast<double>(row) * H_, i);
        });
        found = cells.Find(w, h, static_cast<int>(lastShell), conflicts, bestX, bestY);
      }
    }
    if (!found) {
      // Nothing fitted (only with unusual sizes): put it right of everything placed.
      bestX = (borderTest_ ? (std::floor(right / W_) + 1.0) * W_ : right) + (w > 0.0 ? 0.0 : 0.001);
      bestY = 0.0;
    }

    R->x = bestX;
    R->y = bestY;
    right = std::max(right, bestX + w + c);
    bottom = std::max(bottom, bestY + h + c);
    const int id = static_cast<int>(placed.size());
    placed.push_back(R);
    grid.Add(rectCells, bigRects, id, R->x, R->y, R->x + (w + c), R->y + (h + c));
    if (borderTest_) cells.Placed(id);
    if (fromList) killCandidate(bestIndex);

    // Candidates the new rectangle covers for every later rectangle are dropped.
    if (i + 1 < n) {
      grid.Visit(candCells, bigCands, R->x - reachX(i + 1), R->y - reachY(i + 1), R->x + (w + c),
                 R->y + (h + c), [&](int k) {
                   if (cands[k].alive && covers(R, cands[k].x, cands[k].y, i + 1)) killCandidate(k);
                 });
    }

    if (variant == Variant::Blocks || !fromList) {
      addCandidate(bestX + w + c, bestY, i + 1);
      addCandidate(bestX, bestY + h + c, i + 1);
    } else {
      addCandidate(bestX + w + c, bestY, i + 1);
    }
    if (fromList) {
      // The rectangles placed before whose band contains y* strictly inside, and the largest
      // right edge among them.
      const double ys = bestY + h + c;
      double b = 0.0;
      bool any = false;
      nextStamp();
      auto band = [&](int pid) {
        if (pid == id || stamp[pid] == stampValue) return;
        stamp[pid] = stampValue;
        const LayoutRect* m = placed[pid];
        if (m->y < ys && ys < m->y + (m->height + c)) {
          const double edge = variant == Variant::Blocks ? m->x + m->width : m->x + m->width + c;
          if (!any || edge > b) b = edge;
          any = true;
        }
      };
      for (int pid : bigRects) band(pid);
      const std::int64_t iy = grid.Index(ys);
      for (std::int64_t ix = grid.minIx(); ix <= grid.maxIx(); ++ix) {
        auto it = rectCells.find(PackGrid::Key(ix, iy));
        if (it != rectCells.end())
          for (int pid : it->second) band(pid);
      }
      if (!any) b = 0.0;
      if (variant == Variant::Blocks) {
        if (bestX > b + c) addCandidate(b + c, ys, i + 1);
      } else {
        addCandidate(b, ys, i + 1);
      }
    }
    if (deadCands > 64 && deadCands * 2 > cands.size()) rebuildCandGrid();
  }

  for (LayoutRect* r : rects) {
    r->x += c / 2.0;
    r->y += c / 2.0;
  }
  result.width = right;
  result.height = bottom;
  return result;
}

bool PartLayout::ArrangeByMaterial(PMdoc* doc) {
  if (!Prepare(doc)) return false;
  const int materialCount = doc_->model ? static_cast<int>(doc_->model->materials.size()) : 0;

  // Groups by first-face material, in sheet order; index 0 is "no material".
  std::vector<std::vector<TKpart*>> groups(static_cast<std::size_t>(materialCount) + 1);
  for (TKpart* p : sheet_->parts) {
    if (!p || p->faces.empty() || !p->faces.front()) continue;
    const int m = p->faces.front()->material;
    if (m < -1 || m >= materialCount) continue;  // such parts are not moved
    groups[static_cast<std::size_t>(m + 1)].push_back(p);
  }

  std::vector<std::unique_ptr<LayoutRect>> blocks;
  for (int m = -1; m < materialCount; ++m) {
    const auto& group = groups[static_cast<std::size_t>(m + 1)];
    if (group.empty()) continue;
    std::vector<LayoutRect> rects(group.size());
    std::vector<LayoutRect*> order;
    order.reserve(group.size());
    for (std::size_t k = 0; k < group.size(); ++k) {
      TKpart* p = group[k];
      rects[k] = LayoutRect{p->x, p->y, p->width, p->height, p, 0};
      order.push_back(&rects[k]);
    }
    std::stable_sort(order.begin(), order.end(), TallerFirst);
    auto block = std::make_unique<LayoutRect>(Pack(order, Variant::Blocks));
    block->key = m;
    for (const LayoutRect& r : rects) {
      r.part->x = r.x;
      r.part->y = r.y;
    }
    blocks.push_back(std::move(block));
  }

  std::vector<LayoutRect*> blockOrder;
  for (auto& b : blocks) blockOrder.push_back(b.get());
  std::stable_sort(blockOrder.begin(), blockOrder.end(), TallerFirst);
  const LayoutRect whole = Pack(blockOrder, Variant::Blocks);

  if (blocks.size() >= 2) {
    for (const auto& b : blocks)
      for (TKpart* p : groups[static_cast<std::size_t>(b->key + 1)]) {
        p->x += b->x;
        p->y += b->y;
      }
  }
  // Only the parts' positions changed: corners and outlines are as they were.
  sheet_->UpdateBounds(true, doc_->bDrawFlap, outlinesCurrent_);
  if (fit_ && !blocks.empty()) FitToPage(whole.width, whole.height);
  return true;
}

void PartLayout::FitToPage(double extentWidth, double extentHeight) {
  if (!(extentWidth > 0.0) || !(extentHeight > 0.0) || !std::isfinite(extentWidth) ||
      !std::isfinite(extentHeight) || !(W_ > 0.0) || !(H_ > 0.0))
    return;
  const double k = std::min(W_ / extentWidth, H_ / extentHeight);
  if (!(k > 0.0) || !std::isfinite(k)) return;
  sheet_->SetScale(k, false, doc_);
  sheet_->UpdateBounds(true, doc_->bDrawFlap);
  const double v = doc_->defaultFlapWidth * 10.0 + 0.5;
  if (std::isfinite(v) && v >= 0.0 && v < 1e15) doc_->defaultFlapWidth = std::floor(v) * 0.1;
}

bool PartLayout::ArrangeDirect(Variant variant) {
  if (!Prepare(nullptr)) return false;
  std::vector<LayoutRect> rects;
  rects.reserve(sheet_->parts.size());
  for (TKpart* p : sheet_->parts)
    if (p) rects.push_back(LayoutRect{p->x, p->y, p->width, p->height, p, PartMaterialIndex(p, -1)});
  std::vector<LayoutRect*> order;
  for (LayoutRect& r : rects) order.push_back(&r);
  std::stable_sort(order.begin(), order.end(), [](const LayoutRect* a, const LayoutRect* b) {
    if (a->key != b->key) return a->key < b->key;
    return TallerFirst(a, b);
  });
  const LayoutRect whole = Pack(order, variant);
  for (const LayoutRect& r : rects) {
    r.part->x = r.x;
    r.part->y = r.y;
  }
  sheet_->UpdateBounds(true, doc_->bDrawFlap);
  if (fit_ && !rects.empty()) FitToPage(whole.width, whole.height);
  return true;
}

bool PartLayout::ArrangeParts() { return ArrangeDirect(Variant::Direct); }
bool PartLayout::ArrangePartsV2() { return ArrangeDirect(Variant::DirectV2); }
