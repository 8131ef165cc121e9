// Collection of the pattern's line segments for the outputs: flap outlines (clipped where they
// slide under a part or an earlier flap), then cut and fold lines.

#include <algorithm>
#include <cstring>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/geometry/Geometry2D.h"
#include "core/geometry/ToleranceCells.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/RecordPool.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/PartCells.h"
#include "core/pattern/PatternDoc.h"
#include "core/pattern/PatternGrid.h"
#include "core/pattern/PatternLineEnds.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"

namespace {
constinit RecordPool g_linePool(sizeof(PatternLine));
}  // namespace

void* PatternLine::operator new(std::size_t size) { return NewPooledRecord(g_linePool, size); }

void PatternLine::operator delete(void* p, std::size_t size) noexcept { DeletePooledRecord(g_linePool, p, size); }

void FreePatternLines(PatternLineList& lines) {
  for (PatternLine* l : lines) delete l;
  lines.clear();
}

namespace {

constexpr double kMinLineLength = 0.001;

// Colour bytes as c x 255 in single precision, truncated; colours outside 0..1 (from a file)
// are held to the byte range.
unsigned char ColorByte(float c) {
  const float v = c * 255.0f;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<unsigned char>(v);
}

Point2 Abs(const TKpart* part, const Point2& p) { return Point2(part->x + p.x, part->y + p.y); }

// How the length of a-b (as std::hypot(b - a) gives it) compares with `limit`.
int CompareDist(const Point2& a, const Point2& b, double limit) {
  return CompareLength(b.x - a.x, b.y - a.y, limit);
}

PatternLine MakeLine(const Point2& a, const Point2& b, TKpart* part, int style, bool flap, const float color[3],
                     int lineType) {
  PatternLine l;
  l.x1 = a.x;
  l.y1 = a.y;
  l.x2 = b.x;
  l.y2 = b.y;
  l.part = part;
  l.lineStyle = style;
  l.flapOutline = flap;
  l.red = ColorByte(color[0]);
  l.green = ColorByte(color[1]);
  l.blue = ColorByte(color[2]);
  l.lineType = lineType;
  return l;
}

}  // namespace

namespace {

// The document's options the lines are collected with.
struct LineOptions {
  bool flapsShown;
  int cutStyle, yamaStyle, taniStyle;
  explicit LineOptions(const PMdoc* doc) {
    const PMdoc* d = PatternDocument(doc);
    flapsShown = d ? d->bDrawFlap : true;
    cutStyle = d ? d->iCutLineType : kDocDefaultCutLineType;
    yamaStyle = d ? d->iYamaLineType : kDocDefaultYamaLineType;
    taniStyle = d ? d->iTaniLineType : kDocDefaultTaniLineType;
  }
  // The style of a cut or fold line of this edge; -1 for the types that give none.
  int StyleOf(const TKedge* e) const {
    switch (e->lineType) {
      case TKedge::kCut: return cutStyle;
      case TKedge::kMountain:
      case TKedge::kFlapMountain: return yamaStyle;
      case TKedge::kValley:
      case TKedge::kFlapValley: return taniStyle;
      default: return -1;
    }
  }
};

bool IsFlapEdge(const TKedge* e) { return e->lineType >= TKedge::kFlapMountain && e->lineType <= TKedge::kFlapNoFold; }

// The cut or fold line `e` of part `p` draws, in sheet millimetres; false for an edge that draws
// none (hidden by the user, of a type or style without a line, or without its corners).
bool EdgeLine(TKpart* p, const TKedge* e, const LineOptions& o, bool includeLinesWithoutStyle, PatternLine& out) {
  if (e->foldHidden) return false;
  const int style = o.StyleOf(e);
  if (style < 0 || (style == kLineNone && !includeLinesWithoutStyle)) return false;
  PMhalfedge* a = e->halfedgeA;
  if (!a || !a->next) return false;
  out = MakeLine(Abs(p, a->pos2d), Abs(p, a->next->pos2d), p, style, false, a->edgeColor, e->lineType);
  return true;
}

// Appends the cut and fold lines of `parts`, part by part, edge by edge; with `foldWindow`, the
// fold lines wholly outside it are left out.
// With `cells` (one for each part, null for a part without), `foldWindow` and the fold lines
// alone, a part with cells has only the edges its cells give for that box read.
template <class Emit>
void ForEachCutAndFoldLine(const std::vector<TKpart*>& parts, const LineOptions& o, bool includeLinesWithoutStyle,
                           const double* foldWindow, bool cuts, bool folds, Emit emit,
                           const std::vector<const PartCells*>* cells = nullptr) {
  std::vector<std::uint32_t> picked;
  for (std::size_t n = 0; n < parts.size(); ++n) {
    TKpart* p = parts[n];
    const PartCells* near = cells && foldWindow && !cuts && n < cells->size() ? (*cells)[n] : nullptr;
    if (near) near->Edges(foldWindow, picked);
    const std::size_t count = near ? picked.size() : p->edges.size();
    PatternLine l;
    for (std::size_t k = 0; k < count; ++k) {
      const TKedge* e = p->edges[near ? picked[k] : k];
      if (!(e->lineType == TKedge::kCut ? cuts : folds)) continue;
      if (!EdgeLine(p, e, o, includeLinesWithoutStyle, l)) continue;
      if (foldWindow && e->lineType != TKedge::kCut) {
        const double* w = foldWindow;
        // Not a number compares false: such a line is kept.
        if (std::max(l.x1, l.x2) < w[0] || std::min(l.x1, l.x2) > w[2] || std::max(l.y1, l.y2) < w[1] ||
            std::min(l.y1, l.y2) > w[3])
          continue;
      }
      emit(l);
    }
  }
}

void AppendCutAndFoldLines(PatternLineList& lines, const std::vector<TKpart*>& parts, const LineOptions& o,
                           bool includeLinesWithoutStyle, const double* foldWindow = nullptr, bool cuts = true,
                           bool folds = true, const std::vector<const PartCells*>* cells = nullptr) {
  ForEachCutAndFoldLine(
      parts, o, includeLinesWithoutStyle, foldWindow, cuts, folds,
      [&](const PatternLine& l) { lines.push_back(new PatternLine(l)); }, cells);
}

// The flap outline lines of a part's flap edge, in collection order: end side, top, start side
// (as records, or as values with ForEachFlapLineValue).
template <class Emit>
void ForEachFlapLineValue(TKpart* p, TKedge* e, Emit emit) {
  PMhalfedge* a = e->halfedgeA;
  if (!a || !a->next) return;
  const PMflap& f = a->flap;
  const Point2 s = Abs(p, a->pos2d);
  const Point2 en = Abs(p, a->next->pos2d);
  const Point2 c1 = Abs(p, f.outer1);
  const Point2 c2 = Abs(p, f.outer2);
  auto line = [&](const Point2& from, const Point2& to) {
    return MakeLine(from, to, p, kLineSolid, true, f.color, e->lineType);
  };
  if (!f.squareEnd) emit(line(en, c1));
  if (CompareDist(c1, c2, kMinLineLength) > 0) emit(line(c1, c2));
  if (!f.squareStart) emit(line(c2, s));
}

template <class Emit>
void ForEachFlapLine(TKpart* p, TKedge* e, Emit emit) {
  ForEachFlapLineValue(p, e, [&](const PatternLine& l) { emit(new PatternLine(l)); });
}

// The visible pieces of a flap line, appended as AddLineClipped gives them, asked of a reader
// of the index in use.
void ClipLine(const PatternLine& line, const PatternGrid::Reader& reader, std::vector<PatternLine>& out) {
  const Point2 p(line.x1, line.y1);
  const Point2 q(line.x2, line.y2);
  if (CompareDist(p, q, kMinLineLength) < 0) return;
  thread_local std::vector<Point2> cuts;  // kept for the next line
  cuts.clear();
  PatternGrid::HitHint hint;
  if (!reader.CrossingsAlong(p, q, PatternGrid::CrossingOrder::kOutlinesThenFlaps, cuts)) {
    if (!reader.HitTest((p.x + q.x) / 2.0, (p.y + q.y) / 2.0, hint)) out.push_back(line);
    return;
  }
  Point2 from = p;
  for (const Point2& to : cuts) {
    if (CompareDist(from, to, kMinLineLength) >= 0 &&
        !reader.HitTest((from.x + to.x) / 2.0, (from.y + to.y) / 2.0, hint)) {
      PatternLine piece = line;
      piece.x1 = from.x;
      piece.y1 = from.y;
      piece.x2 = to.x;
      piece.y2 = to.y;
      piece.mark = false;
      out.push_back(piece);
    }
    from = to;
  }
}

// How many threads clip the flap lines of a large pass, and how many lines a batch holds
// before the pass asks whether to go on; a batch of fewer lines than kLinesForThreads is
// clipped on the calling thread alone.
constexpr unsigned kClipThreads = 4;
constexpr std::size_t kLinesABatch = 8192, kLinesForThreads = 256, kEdgesAChunk = 11;

}  // namespace

void TKsheet::CollectLines(PatternLineList& lines, bool clipFlapLines, bool includeLinesWithoutStyle,
                           const PMdoc* doc) {
  const LineOptions o(doc);
  if (o.flapsShown) {
    // Every flap line is clipped against the faces and flaps near it, found through the index.
    std::optional<PatternGridScope> index;
    if (clipFlapLines) index.emplace(*this, nullptr, true);
    for (TKpart* p : parts)
      for (TKedge* e : p->edges) e->emitted = false;
    for (TKpart* p : parts)
      for (TKedge* e : p->edges) {
        if (!IsFlapEdge(e)) continue;
        ForEachFlapLine(p, e, [&](PatternLine* l) {
          if (clipFlapLines)
            AddLineClipped(l, lines);
          else
            lines.push_back(l);
        });
        e->emitted = true;
      }
  }
  AppendCutAndFoldLines(lines, parts, o, includeLinesWithoutStyle);
}

namespace {

// The box of what a part may cover: its corners and the outer corners of its flaps (empty when
// none is finite). Not finite when a coordinate is not a number.
struct PartBox : ClippedFlapLines::Box {
  PartBox() = default;
  explicit PartBox(const ClippedFlapLines::Box& b) : ClippedFlapLines::Box(b) {}
  void Add(const Point2& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      finite = false;
      return;
    }
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  bool Meets(const PartBox& o) const {
    if (!finite || !o.finite) return true;
    return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1;
  }
};

}  // namespace

namespace {

// Each part's place in the sheet and what it reaches, once per cache.
void KnowPlaces(const std::vector<TKpart*>& parts, ClippedFlapLines& cache) {
  if (cache.place.size() == parts.size() && cache.reach.size() == parts.size()) return;
  cache.place.clear();
  for (std::size_t i = 0; i < parts.size(); ++i) cache.place.emplace(parts[i], i);
  cache.reach.assign(parts.size(), ClippedFlapLines::Box{});
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const TKpart* p = parts[i];
    if (!p) continue;
    PartBox box;
    for (const PMface* f : p->faces)
      if (f)
        for (const PMhalfedge* c : f->corners)
          if (c) {
            box.Add(Abs(p, c->pos2d));
            if (c->flap.present) {
              box.Add(Abs(p, c->flap.outer1));
              box.Add(Abs(p, c->flap.outer2));
            }
          }
    cache.reach[i] = box;
  }
}

}  // namespace

bool TKsheet::CollectClippedFlapLines(ClippedFlapLines& out, const PMdoc* doc, const std::function<bool()>& between) {
  out = ClippedFlapLines();
  return ClipFlapLinesOf(out, parts, doc, between);
}

bool TKsheet::ClipFlapLinesOf(ClippedFlapLines& cache, const std::vector<TKpart*>& needed, const PMdoc* doc,
                              const std::function<bool()>& between) {
  if (!LineOptions(doc).flapsShown) {
    for (TKpart* p : needed) cache.byPart.try_emplace(p);
    return true;
  }
  KnowPlaces(parts, cache);
  std::vector<std::size_t> missing;
  for (TKpart* p : needed)
    if (p && !cache.byPart.count(p)) {
      const auto at = cache.place.find(p);
      if (at != cache.place.end()) missing.push_back(at->second);
    }
  if (missing.empty()) return true;
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());

  // A flap line of a part can only meet parts whose boxes meet the box of its lines: the index
  // holds those (in sheet order, so that it lists crossings as the whole sheet's scan does), and
  // the flaps of the parts before each clipped part count as emitted, as in a collection of the
  // whole sheet.
  std::vector<PartBox> lines(missing.size());
  for (std::size_t k = 0; k < missing.size(); ++k) {
    TKpart* p = parts[missing[k]];
    for (TKedge* e : p->edges)
      if (IsFlapEdge(e) && e->halfedgeA && e->halfedgeA->next) {
        const PMhalfedge* a = e->halfedgeA;
        for (const Point2& q : {a->pos2d, a->flap.outer1, a->flap.outer2, a->next->pos2d}) lines[k].Add(Abs(p, q));
      }
  }
  std::vector<TKpart*> indexed;
  std::vector<char> clip(parts.size(), 0);
  for (std::size_t k = 0; k < missing.size(); ++k) clip[missing[k]] = 1;
  PartBox all;  // of every line clipped
  for (const PartBox& b : lines) {
    if (!b.finite) all.finite = false;
    if (b.x0 > b.x1) continue;
    all.Add(Point2(b.x0, b.y0));
    all.Add(Point2(b.x1, b.y1));
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i]) continue;
    bool near = clip[i] != 0;
    const PartBox reach(cache.reach[i]);
    if (!near && reach.Meets(all))
      for (std::size_t k = 0; !near && k < missing.size(); ++k) near = reach.Meets(lines[k]);
    if (near) indexed.push_back(parts[i]);
  }

  std::optional<PatternGridScope> index(std::in_place, *this, &indexed, true, between);
  if (index->Grid().Stopped()) return false;

  // The lines of each flap edge are clipped against the faces and the flaps of the edges before
  // it in the walk (the whole of a part not clipped here counts at once), as a collection of
  // the whole sheet marks them emitted: each edge's rank in that order, and each line with the
  // rank of its edge as its limit, so that the lines can be clipped in any order, on several
  // threads, and give the same pieces. The lines are made from their edges as they are clipped:
  // a part of a million flap lines holds no copy of them all.
  struct Ranked {
    TKedge* edge;
    std::uint32_t rank;
  };
  struct Clipped {
    TKpart* part;
    std::size_t at;  // its place among the indexed parts
    std::vector<Ranked> edges;
    // Its pieces as the batches made them, put together once the index is gone.
    std::vector<std::vector<PatternLine>> pieces;
  };
  std::unordered_map<const TKedge*, std::uint32_t> rank;
  std::vector<Clipped> work;
  std::uint32_t next = 1;
  for (std::size_t n = 0; n < indexed.size(); ++n) {
    TKpart* p = indexed[n];
    if (!clip[cache.place.at(p)]) {
      for (TKedge* e : p->edges)
        if (IsFlapEdge(e)) rank[e] = next;
      ++next;
      continue;
    }
    Clipped& c = work.emplace_back(Clipped{p, n, {}, {}});
    for (TKedge* e : p->edges) {
      if (!IsFlapEdge(e)) continue;
      c.edges.push_back({e, next});
      rank[e] = next++;
    }
  }
  std::optional<PatternGrid::FlapRanks> flapRanks(index->Grid().RankFlaps(rank));
  rank = {};

  // The emitted marks as the walk leaves them once it has passed the first `done` indexed parts.
  auto markPassed = [&](std::size_t done) {
    for (std::size_t n = 0; n < indexed.size(); ++n)
      for (TKedge* e : indexed[n]->edges) e->emitted = n < done && IsFlapEdge(e);
  };
  // Each clipped part's pieces in one list of their exact size, made once the index and the
  // edges are freed (a list grown piece by piece would hold twice its size and more while it
  // grows, on top of the index).
  auto putTogether = [&] {
    index.reset();
    flapRanks.reset();
    for (Clipped& c : work) {
      std::vector<Ranked>().swap(c.edges);
      if (c.pieces.empty()) continue;
      std::size_t total = 0;
      for (const std::vector<PatternLine>& block : c.pieces) total += block.size();
      std::vector<PatternLine>& kept = cache.byPart[c.part];
      kept.reserve(kept.size() + total);
      for (std::vector<PatternLine>& block : c.pieces) {
        kept.insert(kept.end(), block.begin(), block.end());
        std::vector<PatternLine>().swap(block);
      }
      c.pieces.clear();
    }
  };
  // The next edge to clip: work[k].edges[i].
  std::size_t k = 0, i = 0;
  while (k < work.size()) {
    // A batch of about kLinesABatch lines in chunks that do not cross a part, in order: a part
    // of a million lines is clipped in many batches, with a question between them.
    struct Chunk {
      std::size_t part;  // in work
      const Ranked* first;
      std::size_t size;
      std::vector<PatternLine> pieces;
    };
    std::vector<Chunk> chunks;
    std::size_t count = 0;
    while (k < work.size() && (chunks.empty() || count < kLinesABatch)) {
      if (i == 0) cache.byPart[work[k].part].clear();
      if (i >= work[k].edges.size()) {
        ++k;
        i = 0;
        continue;
      }
      const std::size_t n = std::min(kEdgesAChunk, work[k].edges.size() - i);
      chunks.push_back({k, work[k].edges.data() + i, n, {}});
      count += 3 * n;  // at most three lines an edge
      i += n;
    }
    // Each thread reads the index through a reader of its own.
    ForEachIndexWith(
        chunks.size(), ThreadsForWork(count, kLinesForThreads, kClipThreads),
        [&index, &flapRanks] { return PatternGrid::Reader(index->Grid(), &*flapRanks); },
        [&](PatternGrid::Reader& reader, std::size_t c) {
          Chunk& chunk = chunks[c];
          TKpart* part = work[chunk.part].part;
          for (std::size_t j = 0; j < chunk.size; ++j) {
            reader.SetLimit(chunk.first[j].rank);
            ForEachFlapLineValue(part, chunk.first[j].edge,
                                 [&](const PatternLine& l) { ClipLine(l, reader, chunk.pieces); });
          }
        });
    // One block of each part's pieces from this batch, of its exact size.
    for (std::size_t c = 0; c < chunks.size();) {
      std::size_t end = c, total = 0;
      for (; end < chunks.size() && chunks[end].part == chunks[c].part; ++end) total += chunks[end].pieces.size();
      std::vector<PatternLine>& block = work[chunks[c].part].pieces.emplace_back();
      block.reserve(total);
      for (; c < end; ++c) {
        block.insert(block.end(), chunks[c].pieces.begin(), chunks[c].pieces.end());
        std::vector<PatternLine>().swap(chunks[c].pieces);
      }
    }
    if (between && k < work.size()) {
      // The marks as the walk leaves them past the last part clipped whole.
      const bool whole = i >= work[k].edges.size();
      if (whole || k > 0) markPassed(work[whole ? k : k - 1].at + 1);
      else markPassed(0);
      if (!between()) {
        putTogether();
        return false;
      }
    }
  }
  putTogether();
  markPassed(indexed.size());
  if (between && !work.empty() && !between()) return false;
  return true;
}

void TKsheet::CollectLines(PatternLineList& lines, const ClippedFlapLines& flapLines, bool includeLinesWithoutStyle,
                           const PMdoc* doc, const std::vector<TKpart*>* only, const double* foldWindow,
                           LinePick pick, const std::vector<const PartCells*>* cells) {
  const std::vector<TKpart*>& collected = only ? *only : parts;
  const LineOptions o(doc);
  if (o.flapsShown && pick != LinePick::kFolds)
    for (TKpart* p : collected) {
      const auto found = flapLines.byPart.find(p);
      if (found == flapLines.byPart.end()) continue;
      for (const PatternLine& piece : found->second) lines.push_back(new PatternLine(piece));
    }
  AppendCutAndFoldLines(lines, collected, o, includeLinesWithoutStyle, foldWindow, pick != LinePick::kFolds,
                        pick != LinePick::kOutlines, only ? cells : nullptr);
}

void TKsheet::CollectOutlines(TKpart* part, const ClippedFlapLines& flapLines, const PMdoc* doc,
                              std::vector<PatternLine>& cuts, std::vector<const PatternLine*>& lines) {
  const LineOptions o(doc);
  const std::vector<TKpart*> one{part};
  cuts.clear();
  ForEachCutAndFoldLine(one, o, false, nullptr, true, false, [&](const PatternLine& l) { cuts.push_back(l); });
  lines.clear();
  if (o.flapsShown)
    if (const auto found = flapLines.byPart.find(part); found != flapLines.byPart.end())
      for (const PatternLine& piece : found->second) lines.push_back(&piece);
  for (const PatternLine& l : cuts) lines.push_back(&l);
}

namespace {

// A line of a window's outline groups and its place in the part's collection: the flap outline
// pieces by edge and piece, then the cut lines by edge.
struct PlacedLine {
  PatternLine line;
  std::uint32_t edge = 0, piece = 0;
  bool cut = false;
  bool Before(const PlacedLine& o) const {
    if (cut != o.cut) return !cut;
    if (edge != o.edge) return edge < o.edge;
    return piece < o.piece;
  }
};

// The ends of the lines found so far, filed by cells of 1e-4 mm, for the lines whose ends lie
// within 1e-6 mm of a point (the cells of the box 2e-6 mm around it hold every one). Open
// addressing on the cell, each cell's ends chained through `next_`.
class GrowingEnds {
 public:
  void Add(const PatternLine& l, std::uint32_t i) {
    for (int k = 0; k < 2; ++k) {
      const Point2 p = k == 0 ? Point2(l.x1, l.y1) : Point2(l.x2, l.y2);
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      const std::uint32_t slot = 2 * i + k;
      if (next_.size() <= slot) next_.resize(std::max<std::size_t>(slot + 1, 2 * next_.size()), kNone);
      if (2 * (used_ + 1) > keys_.size()) Rehash();
      const std::uint64_t key = Key(CellOf(p.x), CellOf(p.y));
      std::size_t s = key & (keys_.size() - 1);
      while (heads_[s] != kNone && keys_[s] != key) s = (s + 1) & (keys_.size() - 1);
      if (heads_[s] == kNone) {
        keys_[s] = key;
        ++used_;
      }
      next_[slot] = heads_[s];
      heads_[s] = slot;
    }
  }
  // Calls f(line) for the lines with an end in a cell near `p` (each once per end there).
  template <class F>
  void Near(const Point2& p, F f) const {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || keys_.empty()) return;
    PatternLineEnds::ForEachCellNear(p, [&](double cx, double cy) {
      const std::uint64_t key = Key(cx, cy);
      std::size_t s = key & (keys_.size() - 1);
      while (heads_[s] != kNone && keys_[s] != key) s = (s + 1) & (keys_.size() - 1);
      for (std::uint32_t slot = heads_[s]; slot != kNone; slot = next_[slot]) f(slot / 2);
    });
  }

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t(0);
  static double CellOf(double v) { return PatternLineEnds::CellOf(v); }
  static std::uint64_t Bits(double c) {
    c += 0.0;  // a negative zero becomes positive
    std::uint64_t b;
    std::memcpy(&b, &c, sizeof b);
    return b;
  }
  static std::uint64_t Key(double cx, double cy) { return MixBits(MixBits(Bits(cx)) ^ Bits(cy)); }
  void Rehash() {
    std::vector<std::uint64_t> keys(std::max<std::size_t>(1024, 2 * keys_.size()));
    std::vector<std::uint32_t> heads(keys.size(), kNone);
    for (std::size_t s = 0; s < keys_.size(); ++s) {
      if (heads_[s] == kNone) continue;
      std::size_t t = keys_[s] & (keys.size() - 1);
      while (heads[t] != kNone) t = (t + 1) & (keys.size() - 1);
      keys[t] = keys_[s];
      heads[t] = heads_[s];
    }
    keys_.swap(keys);
    heads_.swap(heads);
  }
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> heads_;
  std::vector<std::uint32_t> next_;
  std::size_t used_ = 0;
};

bool FiniteBox(const double b[4]) {
  return std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) && std::isfinite(b[3]) &&
         b[0] <= b[2] && b[1] <= b[3];
}

}  // namespace

int TKsheet::CollectOutlinesNear(TKpart* part, const double box[4], ClippedFlapLines& cache, const PMdoc* doc,
                                 const std::function<const PartCells*(const TKpart*)>& cellsOf,
                                 std::vector<PatternLine>& out, const std::function<bool()>& goOn) {
  out.clear();
  const PartCells* own = part && cellsOf ? cellsOf(part) : nullptr;
  if (!own || !FiniteBox(box)) return -1;
  const PartCells& cells = *own;
  const LineOptions o(doc);
  KnowPlaces(parts, cache);
  const auto placed = cache.place.find(part);
  if (placed == cache.place.end()) return -1;
  // A flap counts against a line when its edge comes earlier in the walk of the sheet, part by
  // part and edge by edge: its rank is 1 + the edges of the parts before + its number.
  std::vector<std::uint64_t> first(parts.size() + 1, 1);
  for (std::size_t i = 0; i < parts.size(); ++i) first[i + 1] = first[i] + (parts[i] ? parts[i]->edges.size() : 0);
  if (first.back() >= 0xFFFFFFF0u) return -1;
  auto rankOf = [&](std::size_t place, std::size_t edge) { return static_cast<std::uint32_t>(first[place] + edge); };

  // The sheet is read in tiles an eighth of the box's sides, the box first cut to what the part
  // reaches (a row of pages is a strip across the sheet): a group that leaves the box takes in
  // little more than itself.
  const std::size_t place = placed->second;
  double area[4] = {box[0], box[1], box[2], box[3]};
  if (const ClippedFlapLines::Box& r = cache.reach[place]; r.finite && r.x0 <= r.x1 && r.y0 <= r.y1) {
    area[0] = std::max(area[0], r.x0);
    area[1] = std::max(area[1], r.y0);
    area[2] = std::min(area[2], r.x1);
    area[3] = std::min(area[3], r.y1);
    if (!(area[0] <= area[2] && area[1] <= area[3])) return 1;  // nothing of the part reaches the box
  }
  // A tile is never smaller than an eighth of the box's smaller side: a part that reaches only a
  // corner of the box is not read in slivers.
  const double least = std::max(std::min(box[2] - box[0], box[3] - box[1]), 1.0);
  const double tileW = std::max(area[2] - area[0], least) / 8, tileH = std::max(area[3] - area[1], least) / 8;
  constexpr double kFarthest = 1e12;  // tiles from the box: beyond, the part is joined whole
  struct Tile {
    double cx, cy;
  };
  auto tileOf = [&](const Point2& p, Tile& t) {
    t.cx = std::floor((p.x - area[0]) / tileW);
    t.cy = std::floor((p.y - area[1]) / tileH);
    return std::fabs(t.cx) <= kFarthest && std::fabs(t.cy) <= kFarthest;
  };
  std::set<std::pair<double, double>> explored;  // the tiles read
  auto isExplored = [&](const Tile& t) { return explored.count({t.cx, t.cy}) > 0; };

  std::vector<std::uint8_t> known(part->edges.size(), 0);
  std::vector<PlacedLine> lines;
  GrowingEnds ends;

  // Reads the edges of part whose boxes meet the tiles, clips the flap lines of those not read
  // before, and adds their lines.
  auto explore = [&](const std::vector<Tile>& tiles) -> bool {
    std::vector<std::uint32_t> fresh, picked;
    std::vector<PartBox> tileBoxes;  // of the flap edges found in each tile
    std::vector<std::uint32_t> flapEdges;
    for (const Tile& t : tiles) {
      if (!explored.insert({t.cx, t.cy}).second) continue;
      // Wide enough for the rounding of tiles far from the box.
      const double margin = 1e-5 + 1e-9 * (tileW + tileH + std::fabs(area[0]) + std::fabs(area[1]) +
                                           std::fabs(t.cx * tileW) + std::fabs(t.cy * tileH));
      const double q[4] = {area[0] + t.cx * tileW - margin, area[1] + t.cy * tileH - margin,
                           area[0] + (t.cx + 1) * tileW + margin, area[1] + (t.cy + 1) * tileH + margin};
      cells.Edges(q, picked);
      PartBox b;
      for (std::uint32_t n : picked) {
        if (n >= known.size() || known[n]) continue;
        known[n] = 1;
        fresh.push_back(n);
        const TKedge* e = part->edges[n];
        if (!o.flapsShown || !IsFlapEdge(e) || !e->halfedgeA || !e->halfedgeA->next) continue;
        flapEdges.push_back(n);
        const PMhalfedge* a = e->halfedgeA;
        for (const Point2& c : {a->pos2d, a->flap.outer1, a->flap.outer2, a->next->pos2d}) b.Add(Abs(part, c));
      }
      if (!b.finite || b.x0 <= b.x1) tileBoxes.push_back(b);
    }
    std::sort(fresh.begin(), fresh.end());
    std::sort(flapEdges.begin(), flapEdges.end());
    if (!flapEdges.empty()) {
      // The index of what the new flap lines can meet: the faces near them of every part that
      // reaches them.
      PatternGrid::Region region;
      PartBox sideBox;
      for (std::uint32_t n : flapEdges) {
        const PMhalfedge* a = part->edges[n]->halfedgeA;
        const Point2 q[4] = {Abs(part, a->pos2d), Abs(part, a->flap.outer2), Abs(part, a->flap.outer1),
                             Abs(part, a->next->pos2d)};
        for (int k = 0; k < 3; ++k) region.sides.emplace_back(q[k], q[k + 1]);
        for (const Point2& c : q) sideBox.Add(c);
      }
      bool everyFace = false;
      for (const PartBox& b : tileBoxes) everyFace = everyFace || !b.finite;
      std::vector<TKpart*> indexed;
      for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i] && (i == place || PartBox(cache.reach[i]).Meets(sideBox))) indexed.push_back(parts[i]);
      std::vector<std::vector<std::uint32_t>> faces(indexed.size());
      for (std::size_t k = 0; k < indexed.size(); ++k) {
        const PartCells* c = cellsOf(indexed[k]);
        if (!c || everyFace) {
          region.faces.push_back(nullptr);
          continue;
        }
        for (const PartBox& b : tileBoxes) {
          const double q[4] = {b.x0, b.y0, b.x1, b.y1};
          c->Faces(q, picked);
          faces[k].insert(faces[k].end(), picked.begin(), picked.end());
        }
        std::sort(faces[k].begin(), faces[k].end());
        faces[k].erase(std::unique(faces[k].begin(), faces[k].end()), faces[k].end());
        region.faces.push_back(&faces[k]);
      }
      std::optional<PatternGrid> grid(std::in_place, *this, indexed, region, goOn);
      if (grid->Stopped()) return false;
      std::vector<std::vector<std::uint32_t>>().swap(faces);
      // Each flap's rank. Against this part's lines, a flap of another part counts by the
      // order of the parts alone; one of this part by its edge's number.
      PatternGrid::FlapRanks ranks;
      {
        const std::vector<PatternGrid::FlapEdge> flaps = grid->FlapEdges();
        ranks.rank.assign(flaps.size(), ~std::uint32_t(0));
        std::vector<std::pair<const TKedge*, std::uint32_t>> numbers;  // of this part's flap edges, by address
        PartBox b;  // of the bases of this part's flaps
        const TKpart* last = nullptr;
        std::uint32_t lastRank = 0;
        for (std::size_t i = 0; i < flaps.size(); ++i) {
          const PatternGrid::FlapEdge& f = flaps[i];
          if (f.part == part) {
            for (const Point2& q : f.base) b.Add(q);
            continue;
          }
          if (f.part != last) {
            const auto at = cache.place.find(f.part);
            last = f.part;
            lastRank = at == cache.place.end() ? 0 : rankOf(at->second, 0);
          }
          if (lastRank != 0) ranks.rank[i] = lastRank;
        }
        const bool some = b.finite && b.x0 <= b.x1;
        if (some) {
          const double q[4] = {b.x0 - 1e-6, b.y0 - 1e-6, b.x1 + 1e-6, b.y1 + 1e-6};
          cells.Edges(q, picked);
        }
        const std::size_t count = some ? picked.size() : part->edges.size();
        numbers.reserve(count);
        for (std::size_t k = 0; k < count; ++k) {
          const std::size_t n = some ? picked[k] : k;
          if (n < part->edges.size()) numbers.emplace_back(part->edges[n], static_cast<std::uint32_t>(n));
        }
        std::sort(numbers.begin(), numbers.end());
        for (std::size_t i = 0; i < flaps.size(); ++i) {
          if (flaps[i].part != part) continue;
          const auto at = std::lower_bound(numbers.begin(), numbers.end(),
                                           std::make_pair(flaps[i].edge, std::uint32_t(0)));
          if (at != numbers.end() && at->first == flaps[i].edge) ranks.rank[i] = rankOf(place, at->second);
        }
      }
      // Clipped in chunks, on several threads when there are many, in batches of about
      // kLinesABatch lines with a question between them.
      constexpr std::size_t kEdgesAChunkNear = 64, kEdgesABatch = kLinesABatch / 3;
      for (std::size_t from = 0; from < flapEdges.size(); from += kEdgesABatch) {
        if (from > 0 && goOn && !goOn()) return false;
        const std::size_t to = std::min(flapEdges.size(), from + kEdgesABatch);
        const std::size_t chunks = (to - from + kEdgesAChunkNear - 1) / kEdgesAChunkNear;
        std::vector<std::vector<PlacedLine>> pieces(chunks);
        ForEachIndexWith(
            chunks, ThreadsForWork(3 * (to - from), kLinesForThreads, kClipThreads),
            [&grid, &ranks] { return PatternGrid::Reader(*grid, &ranks); },
            [&](PatternGrid::Reader& reader, std::size_t c) {
              std::vector<PatternLine> made;
              const std::size_t first = from + c * kEdgesAChunkNear;
              for (std::size_t j = first; j < std::min(to, first + kEdgesAChunkNear); ++j) {
                const std::uint32_t n = flapEdges[j];
                reader.SetLimit(rankOf(place, n));
                made.clear();
                ForEachFlapLineValue(part, part->edges[n], [&](const PatternLine& l) { ClipLine(l, reader, made); });
                for (std::size_t k = 0; k < made.size(); ++k)
                  pieces[c].push_back(PlacedLine{made[k], n, static_cast<std::uint32_t>(k), false});
              }
            });
        for (std::vector<PlacedLine>& chunk : pieces)
          for (PlacedLine& l : chunk) {
            lines.push_back(l);
            ends.Add(lines.back().line, static_cast<std::uint32_t>(lines.size() - 1));
          }
      }
      grid.reset();
    }
    // The cut lines.
    PatternLine cut;
    for (std::uint32_t n : fresh) {
      const TKedge* e = part->edges[n];
      if (e->lineType != TKedge::kCut || !EdgeLine(part, e, o, false, cut)) continue;
      lines.push_back(PlacedLine{cut, n, 0, true});
      ends.Add(lines.back().line, static_cast<std::uint32_t>(lines.size() - 1));
    }
    return !goOn || goOn();
  };

  // The tiles of the box first; the lines that meet it are where the groups begin.
  std::vector<Tile> tiles;
  {
    Tile a, b;
    tileOf(Point2(area[0], area[1]), a);
    tileOf(Point2(area[2], area[3]), b);
    if ((b.cx - a.cx + 1) * (b.cy - a.cy + 1) > 4096) return -1;
    for (double cy = a.cy; cy <= b.cy; ++cy)
      for (double cx = a.cx; cx <= b.cx; ++cx) tiles.push_back({cx, cy});
  }
  if (!explore(tiles)) return 0;
  std::vector<std::uint8_t> visited(lines.size(), 0), waiting(lines.size(), 0);
  std::vector<std::uint32_t> queue, waitingList;
  for (std::uint32_t i = 0; i < lines.size(); ++i) {
    const PatternLine& l = lines[i].line;
    // Not a number compares false: such a line is kept, as the whole part's strokes keep it.
    if (std::max(l.x1, l.x2) < box[0] || std::min(l.x1, l.x2) > box[2] || std::max(l.y1, l.y2) < box[1] ||
        std::min(l.y1, l.y2) > box[3])
      continue;
    visited[i] = 1;
    queue.push_back(i);
  }
  auto near = [](const Point2& a, const Point2& b) { return CompareLength(a.x - b.x, a.y - b.y, 1e-6) < 0; };
  for (;;) {
    std::vector<Tile> next;
    while (!queue.empty()) {
      const std::uint32_t i = queue.back();
      queue.pop_back();
      const PatternLine l = lines[i].line;
      for (int k = 0; k < 2; ++k) {
        const Point2 p = k == 0 ? Point2(l.x1, l.y1) : Point2(l.x2, l.y2);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        Tile t;
        if (!tileOf(p, t)) return -1;
        if (!isExplored(t)) {
          // Its neighbours there are not read yet: it is looked at again once they are.
          next.push_back(t);
          if (!waiting[i]) {
            waiting[i] = 1;
            waitingList.push_back(i);
          }
          continue;
        }
        ends.Near(p, [&](std::uint32_t j) {
          if (visited[j]) return;
          const PatternLine& o2 = lines[j].line;
          if (o2.red != l.red || o2.green != l.green || o2.blue != l.blue) return;
          if (!near(p, Point2(o2.x1, o2.y1)) && !near(p, Point2(o2.x2, o2.y2))) return;
          visited[j] = 1;
          queue.push_back(j);
        });
      }
    }
    if (next.empty()) break;
    if (!explore(next)) return 0;
    visited.resize(lines.size(), 0);
    waiting.resize(lines.size(), 0);
    for (std::uint32_t i : waitingList) {
      waiting[i] = 0;
      queue.push_back(i);
    }
    waitingList.clear();
  }
  std::vector<std::uint32_t> kept;
  for (std::uint32_t i = 0; i < lines.size(); ++i)
    if (visited[i]) kept.push_back(i);
  std::sort(kept.begin(), kept.end(), [&](std::uint32_t a, std::uint32_t b) { return lines[a].Before(lines[b]); });
  out.reserve(kept.size());
  for (std::uint32_t i : kept) out.push_back(lines[i].line);
  return 1;
}

void TKsheet::AddLineClipped(PatternLine* line, PatternLineList& lines) {
  const Point2 p(line->x1, line->y1);
  const Point2 q(line->x2, line->y2);
  if (CompareDist(p, q, kMinLineLength) < 0) {
    delete line;
    return;
  }
  // The index in use, whatever it answers about (a collection holds one for the flap outlines),
  // or one of the whole sheet for this line.
  PatternGridScope index(*this, nullptr, grid_ && grid_->FlapOutlinesOnly());
  thread_local std::vector<Point2> cuts;  // kept for the next line
  cuts.clear();
  if (!index.Grid().CrossingsAlong(p, q, PatternGrid::CrossingOrder::kOutlinesThenFlaps, cuts)) {
    if (HitTestParts((p.x + q.x) / 2.0, (p.y + q.y) / 2.0)) {
      delete line;
    } else {
      lines.push_back(line);
    }
    return;
  }
  // The index is the one the sheet's hit test reads; the pieces' middles follow one another
  // along the line, so the face or flap that held one is tried first for the next.
  PatternGrid::HitHint hint;
  Point2 from = p;
  for (const Point2& to : cuts) {
    if (CompareDist(from, to, kMinLineLength) >= 0 &&
        !index.Grid().HitTest((from.x + to.x) / 2.0, (from.y + to.y) / 2.0, hint)) {
      PatternLine* piece = new PatternLine(*line);
      piece->x1 = from.x;
      piece->y1 = from.y;
      piece->x2 = to.x;
      piece->y2 = to.y;
      piece->mark = false;
      lines.push_back(piece);
    }
    from = to;
  }
  delete line;
}
