#include "core/pattern/PatternLineEnds.h"

#include <cstring>

#include "core/geometry/ToleranceCells.h"

namespace {

constexpr double kEndCell = 1e-4;  // mm; a hundred times the joining distance

// A cell number as an integer where it is one, else the bits of the double.
std::uint64_t CellBits(double c) {
  c += 0.0;  // a negative zero becomes positive
  if (std::fabs(c) < 4e18) return static_cast<std::uint64_t>(static_cast<std::int64_t>(c));
  std::uint64_t b;
  std::memcpy(&b, &c, sizeof b);
  return b;
}

}  // namespace

double PatternLineEnds::CellOf(double v) { return std::floor(v / kEndCell); }

std::uint64_t PatternLineEnds::Key(const PatternLine& line, double cx, double cy) {
  const std::uint64_t colour = (std::uint64_t(line.red) << 16) | (std::uint64_t(line.green) << 8) | line.blue;
  std::uint64_t h = MixBits(MixBits(reinterpret_cast<std::uintptr_t>(line.part)) ^ colour);
  h = MixBits(h ^ CellBits(cx));
  return MixBits(h ^ CellBits(cy));
}

PatternLineEnds::PatternLineEnds(const std::vector<const PatternLine*>& lines, const std::function<bool()>& goOn)
    : lines_(lines), removed_(lines.size(), 0) {
  // Asked once every so many lines of each pass.
  constexpr std::uint32_t kAskEvery = 0xFFFF;
  auto stop = [&](std::size_t i) { return goOn && (i & kAskEvery) == kAskEvery && !goOn(); };
  // The cells of a line's ends, each once (not finite ends are near nothing).
  auto keysOf = [&](const PatternLine& l, std::uint64_t keys[2]) {
    int n = 0;
    for (const Point2& p : {Point2(l.x1, l.y1), Point2(l.x2, l.y2)}) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      const std::uint64_t key = Key(l, CellOf(p.x), CellOf(p.y));
      if (n == 0 || keys[0] != key) keys[n++] = key;
    }
    return n;
  };
  // Open addressing, at most two thirds full: a line files at most two cells (and where lines
  // join, two lines share one).
  std::size_t size = 16;
  while (size < 3 * lines.size()) size *= 2;
  slots_.assign(size, 0);
  cells_.reserve(2 * lines.size());
  auto cellOf = [&](std::uint64_t key) -> Cell& {
    std::size_t s = key & (size - 1);
    for (;; s = (s + 1) & (size - 1)) {
      const std::uint64_t slot = slots_[s];
      if (slot == 0) break;
      if ((slot >> 32) == (key >> 32) && cells_[(slot & 0xFFFFFFFFu) - 1].key == key)
        return cells_[(slot & 0xFFFFFFFFu) - 1];
    }
    cells_.push_back(Cell{key, 0, 0});
    slots_[s] = (key & 0xFFFFFFFF00000000ull) | cells_.size();
    return cells_.back();
  };
  // Count (in the cursors), then place: a cell's entries come in ascending line order. The cells
  // each line was counted in are noted, so that placing it hashes nothing again.
  std::vector<std::uint32_t> filed;  // the cells' numbers, line by line
  filed.reserve(2 * lines.size());
  std::vector<unsigned char> count(lines.size(), 0);  // of each line's cells
  std::uint64_t keys[2];
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (stop(i)) {
      stopped_ = true;
      return;
    }
    const int n = keysOf(*lines[i], keys);
    for (int k = 0; k < n; ++k) {
      Cell& c = cellOf(keys[k]);
      ++c.cursor;
      filed.push_back(static_cast<std::uint32_t>(&c - cells_.data()));
    }
    count[i] = static_cast<unsigned char>(n);
  }
  std::uint32_t sum = 0;
  for (Cell& c : cells_) {
    c.start = sum;
    sum += c.cursor;
    c.cursor = c.start;
  }
  ids_.resize(sum);
  const std::uint32_t* at = filed.data();
  for (std::uint32_t i = 0; i < lines.size(); ++i) {
    if (stop(i)) {
      stopped_ = true;
      return;
    }
    for (int k = 0; k < count[i]; ++k) ids_[cells_[*at++].cursor++] = i;
  }
  for (Cell& c : cells_) c.cursor = c.start;
}

PatternLineEnds::Cell* PatternLineEnds::Find(std::uint64_t key) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = key & mask;; s = (s + 1) & mask) {
    const std::uint64_t slot = slots_[s];
    if (slot == 0) return nullptr;
    if ((slot >> 32) == (key >> 32)) {
      Cell& cell = cells_[(slot & 0xFFFFFFFFu) - 1];
      if (cell.key == key) return &cell;
    }
  }
}
