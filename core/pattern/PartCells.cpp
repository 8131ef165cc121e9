#include "core/pattern/PartCells.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <thread>

#include "core/geometry/SortNumbers.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKelement.h"

namespace {

// A part of this many faces has its two grids filed on two threads.
constexpr std::size_t kFacesForTwoThreads = 20000;

// A box grown point by point; a point that is not finite makes it so (x0 not a number).
struct Growing {
  PartCells::Box b{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  bool finite = true;
  void Add(const TKpart& part, const Point2& p) {
    const double x = part.x + p.x, y = part.y + p.y;
    if (!std::isfinite(x) || !std::isfinite(y)) finite = false;
    b.x0 = std::min(b.x0, x);
    b.y0 = std::min(b.y0, y);
    b.x1 = std::max(b.x1, x);
    b.y1 = std::max(b.y1, y);
  }
  PartCells::Box Result() const { return finite ? b : PartCells::Box{NAN, NAN, NAN, NAN}; }
};

}  // namespace

std::uint32_t PartCells::Grid::Cell(double at, double from, std::uint32_t count) const {
  const double t = (at - from) / cell_;
  return !(t > 0) ? 0u : t >= double(count - 1) ? count - 1 : static_cast<std::uint32_t>(t);
}

void PartCells::Grid::Build(const std::vector<Box>& boxes) {
  const std::size_t n = boxes.size();
  std::vector<double> sizes;
  double ex0 = HUGE_VAL, ey0 = HUGE_VAL, ex1 = -HUGE_VAL, ey1 = -HUGE_VAL;
  auto finite = [](const Box& b) {
    return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
  };
  for (const Box& b : boxes) {
    if (!(b.x0 <= b.x1 && b.y0 <= b.y1) || !finite(b)) continue;  // no point, or kept apart
    sizes.push_back(std::max(b.x1 - b.x0, b.y1 - b.y0));
    ex0 = std::min(ex0, b.x0);
    ey0 = std::min(ey0, b.y0);
    ex1 = std::max(ex1, b.x1);
    ey1 = std::max(ey1, b.y1);
  }
  x0_ = 0, y0_ = 0, cell_ = 1, reach_ = 0, nx_ = ny_ = 1;
  if (!sizes.empty()) {
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    const double w = ex1 - ex0, h = ey1 - ey0;
    // About 256 items a cell (the finer the cells, the more their starts and first items cost
    // beside the packed gaps: an open preview holds them, and a cell is still a tenth of a page
    // or less across for a part that spans pages), never fewer than two items' sizes across,
    // and at most 4,096 cells along a side.
    double c = std::max(2 * sizes[sizes.size() / 2], std::sqrt(w * h / double(sizes.size() / 256 + 1)));
    c = std::max(c, std::max(w, h) / 4096.0);
    if (c > 0 && std::isfinite(c)) {
      x0_ = ex0, y0_ = ey0, cell_ = c;
      nx_ = static_cast<std::uint32_t>(std::min(4096.0, std::floor(w / c))) + 1;
      ny_ = static_cast<std::uint32_t>(std::min(4096.0, std::floor(h / c))) + 1;
    }
  }
  std::vector<double>().swap(sizes);
  const double big = 8 * cell_;
  // Where each item goes: a cell, apart, or nowhere.
  constexpr std::uint32_t kApart = ~std::uint32_t(0), kNowhere = kApart - 1;
  std::vector<std::uint32_t> where(n);
  std::vector<std::uint32_t> start(std::size_t(nx_) * ny_ + 1, 0);
  apart_.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const Box& b = boxes[i];
    if (b.x0 > b.x1 || b.y0 > b.y1) {
      where[i] = kNowhere;
    } else if (!finite(b) || b.x1 - b.x0 > big || b.y1 - b.y0 > big) {
      where[i] = kApart;
      apart_.push_back(static_cast<std::uint32_t>(i));
    } else {
      reach_ = std::max(reach_, std::max(b.x1 - b.x0, b.y1 - b.y0));
      where[i] = Row(b.y0) * nx_ + Column(b.x0);
      ++start[where[i] + 1];
    }
  }
  apart_.shrink_to_fit();
  for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  filed_ = start.back();
  std::vector<std::uint32_t> items(filed_);
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
      if (where[i] < kNowhere) items[fill[where[i]]++] = static_cast<std::uint32_t>(i);
  }
  std::vector<std::uint32_t>().swap(where);

  // Packed cell by cell.
  width_ = std::max(1u, static_cast<unsigned>(std::bit_width(std::uint64_t(n > 0 ? n - 1 : 0))));
  std::vector<std::uint64_t> bits;
  std::uint64_t at = 0;
  // Puts the low `count` (at most 32) bits of v.
  auto put = [&](std::uint64_t v, unsigned count) {
    if (count == 0) return;
    const std::size_t word = at >> 6;
    const unsigned used = at & 63, room = 64 - used;
    if (word + 1 >= bits.size()) bits.resize(std::max<std::size_t>(2 * bits.size(), word + 2), 0);
    if (count <= room) {
      bits[word] |= v << (room - count);
    } else {
      bits[word] |= v >> (count - room);
      bits[word + 1] |= v << (64 - (count - room));
    }
    at += count;
  };
  start_.assign(start.size(), 0);
  for (std::size_t c = 0; c + 1 < start.size(); ++c) {
    start_[c] = at;
    for (std::uint32_t k = start[c]; k < start[c + 1]; ++k) {
      if (k == start[c]) {
        put(items[k], width_);
      } else {
        // The gap plus one, g, as floor(log2 g) zeros and then g's bits.
        const std::uint64_t g = std::uint64_t(items[k]) - items[k - 1];
        const unsigned l = static_cast<unsigned>(std::bit_width(g)) - 1;
        put(0, l);
        put(g, l + 1);
      }
    }
  }
  start_.back() = at;
  bits.resize((at >> 6) + 2);
  bits.shrink_to_fit();
  bits_.swap(bits);
}

bool PartCells::Grid::CellsOf(const double box[4], std::uint32_t& c0, std::uint32_t& c1, std::uint32_t& r0,
                              std::uint32_t& r1) const {
  // An item filed under its low corner meets the box only when that corner lies within the
  // box widened down by the largest item's size.
  if (!(box[2] >= box[0] - reach_ && box[3] >= box[1] - reach_)) return false;
  c0 = Column(box[0] - reach_), c1 = Column(box[2]);
  r0 = Row(box[1] - reach_), r1 = Row(box[3]);
  return true;
}

void PartCells::Grid::Read(std::size_t from, std::size_t to, std::vector<std::uint32_t>& out) const {
  // The 64 bits from bit `at` on (the padding word makes the second word always there).
  auto peek = [this](std::uint64_t at) {
    const std::size_t word = at >> 6;
    const unsigned used = at & 63;
    return used == 0 ? bits_[word] : (bits_[word] << used) | (bits_[word + 1] >> (64 - used));
  };
  for (std::size_t c = from; c < to; ++c) {
    std::uint64_t at = start_[c];
    const std::uint64_t end = start_[c + 1];
    if (at >= end) continue;
    std::uint32_t item = static_cast<std::uint32_t>(peek(at) >> (64 - width_));
    out.push_back(item);
    at += width_;
    while (at < end) {
      const std::uint64_t v = peek(at);
      const unsigned l = static_cast<unsigned>(std::countl_zero(v));  // never all zero: g >= 1
      item += static_cast<std::uint32_t>((v >> (63 - 2 * l)) & ((std::uint64_t(2) << l) - 1));
      out.push_back(item);
      at += 2 * l + 1;
    }
  }
}

void PartCells::Grid::Query(const double box[4], std::vector<std::uint32_t>& out) const {
  QueryAll({{box[0], box[1], box[2], box[3]}}, out);
}

void PartCells::Grid::QueryAll(const std::vector<std::array<double, 4>>& boxes, std::vector<std::uint32_t>& out) const {
  out.clear();
  if (boxes.empty()) return;
  // The cells each box reads, row by row; those of a row joined where they meet or overlap.
  struct Run {
    std::uint32_t row, c0, c1;
  };
  std::vector<Run> runs;
  bool every = false;
  for (const std::array<double, 4>& box : boxes) {
    if (std::isnan(box[0]) || std::isnan(box[1]) || std::isnan(box[2]) || std::isnan(box[3])) {
      every = true;
      break;
    }
    std::uint32_t c0, c1, r0, r1;
    if (!CellsOf(box.data(), c0, c1, r0, r1)) continue;
    for (std::uint32_t r = r0; r <= r1; ++r) runs.push_back({r, c0, c1});
  }
  if (every) {
    out.reserve(filed_ + apart_.size());
    Read(0, start_.empty() ? 0 : start_.size() - 1, out);
  } else {
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.row != b.row ? a.row < b.row : a.c0 < b.c0; });
    for (std::size_t i = 0; i < runs.size();) {
      const std::uint32_t row = runs[i].row, c0 = runs[i].c0;
      std::uint32_t c1 = runs[i].c1;
      for (++i; i < runs.size() && runs[i].row == row && runs[i].c0 <= c1 + 1; ++i) c1 = std::max(c1, runs[i].c1);
      const std::size_t from = std::size_t(row) * nx_;
      Read(from + c0, from + c1 + 1, out);
    }
  }
  out.insert(out.end(), apart_.begin(), apart_.end());
  SortNumbers(out);
}

void PartCells::Grid::QueryNotRead(const double box[4], std::vector<std::uint32_t>& out,
                                   std::vector<std::uint8_t>& read) const {
  out.clear();
  const std::size_t cells = start_.empty() ? 0 : start_.size() - 1;
  if (read.size() != cells + 1) read.assign(cells + 1, 0);
  const bool every = std::isnan(box[0]) || std::isnan(box[1]) || std::isnan(box[2]) || std::isnan(box[3]);
  // The cells of the box, as Query reads them; of those, the runs not read before.
  std::uint32_t c0 = 0, c1 = nx_ - 1, r0 = 0, r1 = ny_ - 1;
  const bool any = cells > 0 && (every || CellsOf(box, c0, c1, r0, r1));
  if (any)
    for (std::uint32_t r = r0; r <= r1; ++r) {
      const std::size_t row = std::size_t(r) * nx_;
      for (std::uint32_t c = c0; c <= c1;) {
        if (read[row + c]) {
          ++c;
          continue;
        }
        std::uint32_t end = c;
        while (end <= c1 && !read[row + end]) read[row + end++] = 1;
        Read(row + c, row + end, out);
        c = end;
      }
    }
  if (!read[cells]) {
    read[cells] = 1;
    out.insert(out.end(), apart_.begin(), apart_.end());
  }
  SortNumbers(out);
}

std::size_t PartCells::Grid::Bytes() const {
  return (bits_.capacity() + start_.capacity()) * sizeof(std::uint64_t) + apart_.capacity() * sizeof(std::uint32_t);
}

PartCells::PartCells(const TKpart& part) {
  std::vector<Box> faceBoxes(part.faces.size());
  auto faceBoxesOf = [&] {
    for (std::size_t i = 0; i < part.faces.size(); ++i) {
      const PMface* f = part.faces[i];
      Growing g;
      if (f)
        for (const PMhalfedge* c : f->corners) {
          if (!c) continue;
          g.Add(part, c->pos2d);
          if (c->flap.present) {
            g.Add(part, c->flap.outer1);
            g.Add(part, c->flap.outer2);
          }
        }
      faceBoxes[i] = g.Result();
    }
  };
  // The edges' boxes in runs, taken by either thread: a part has about twice as many edges as
  // faces. One thread makes them once the faces' boxes are gone.
  std::vector<Box> edgeBoxes;
  constexpr std::size_t kEdgesARun = 8192;
  const std::size_t runs = (part.edges.size() + kEdgesARun - 1) / kEdgesARun;
  std::atomic<std::size_t> nextRun{0}, runsDone{0};
  auto edgeBoxRuns = [&] {
    for (std::size_t r; (r = nextRun.fetch_add(1, std::memory_order_relaxed)) < runs;) {
      for (std::size_t i = r * kEdgesARun; i < std::min(part.edges.size(), (r + 1) * kEdgesARun); ++i) {
        const TKedge* e = part.edges[i];
        Growing g;
        const PMhalfedge* a = e ? e->halfedgeA : nullptr;
        // A hidden fold draws no line and carries no flap: it is filed nowhere (most edges of a
        // smooth model are such folds).
        if (a && e->lineType != TKedge::kHiddenFold && a->next) {
          g.Add(part, a->pos2d);
          g.Add(part, a->next->pos2d);
          if (e->lineType >= TKedge::kFlapMountain && e->lineType <= TKedge::kFlapNoFold) {
            g.Add(part, a->flap.outer1);
            g.Add(part, a->flap.outer2);
          }
        }
        edgeBoxes[i] = g.Result();
      }
      runsDone.fetch_add(1, std::memory_order_release);
    }
  };
  auto fileFaces = [&] {
    faceBoxesOf();
    faces_.Build(faceBoxes);
    std::vector<Box>().swap(faceBoxes);
  };
  auto fileEdges = [&] {
    edgeBoxRuns();
    // The last runs the other thread took are short.
    while (runsDone.load(std::memory_order_acquire) < runs) std::this_thread::yield();
    edges_.Build(edgeBoxes);
  };
  // The faces' grid and the edges' share nothing: a large part has them filed at once, the
  // thread done with the faces helping with the edges' boxes (the first page of a preview waits
  // for them).
  if (ThreadsForWork(part.faces.size(), kFacesForTwoThreads) > 1) {
    edgeBoxes.resize(part.edges.size());
    if (const std::exception_ptr failure = RunTwo(
            [&] {
              fileFaces();
              edgeBoxRuns();
            },
            fileEdges))
      std::rethrow_exception(failure);
  } else {
    fileFaces();
    edgeBoxes.resize(part.edges.size());
    fileEdges();
  }
}

void PartCells::Faces(const double box[4], std::vector<std::uint32_t>& out) const { faces_.Query(box, out); }

void PartCells::FacesOfBoxes(const std::vector<std::array<double, 4>>& boxes, std::vector<std::uint32_t>& out) const {
  faces_.QueryAll(boxes, out);
}

void PartCells::Edges(const double box[4], std::vector<std::uint32_t>& out) const { edges_.Query(box, out); }

void PartCells::EdgesNotRead(const double box[4], std::vector<std::uint32_t>& out,
                             std::vector<std::uint8_t>& read) const {
  edges_.QueryNotRead(box, out, read);
}

std::size_t PartCells::Bytes() const { return sizeof(*this) + faces_.Bytes() + edges_.Bytes(); }
