// Collection of the pattern's line segments for the outputs: flap outlines (clipped where they
// slide under a part or an earlier flap), then cut and fold lines.

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/geometry/Geometry2D.h"
#include "core/geometry/ToleranceCells.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/RecordPool.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/FaceRuns.h"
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
// of the index in use: its crossings looked for among `among` when given (gathered for it), the
// points tested with `hint` (which only orders the search).
void ClipLine(const PatternLine& line, const PatternGrid::Reader& reader, std::vector<PatternLine>& out,
              const std::vector<std::uint32_t>* among, PatternGrid::HitHint& hint) {
  const Point2 p(line.x1, line.y1);
  const Point2 q(line.x2, line.y2);
  if (CompareDist(p, q, kMinLineLength) < 0) return;
  thread_local std::vector<Point2> cuts;  // kept for the next line
  cuts.clear();
  constexpr auto kOrder = PatternGrid::CrossingOrder::kOutlinesThenFlaps;
  if (!(among ? reader.CrossingsAlongAmong(*among, p, q, kOrder, cuts) : reader.CrossingsAlong(p, q, kOrder, cuts))) {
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

// The visible pieces of the flap lines of one flap edge (ClipLine), the cells their sides share
// read once; `each(line, first)` is called after each line's pieces, which begin at out[first].
template <class Each>
void ClipFlapLines(TKpart* part, TKedge* edge, const PatternGrid::Reader& reader, std::vector<PatternLine>& out,
                   Each each) {
  PatternLine lines[3];
  std::size_t count = 0;
  ForEachFlapLineValue(part, edge, [&](const PatternLine& l) { lines[count++] = l; });
  std::pair<Point2, Point2> sides[3];
  std::size_t measured = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Point2 p(lines[i].x1, lines[i].y1), q(lines[i].x2, lines[i].y2);
    if (CompareDist(p, q, kMinLineLength) >= 0) sides[measured++] = {p, q};
  }
  thread_local std::vector<std::uint32_t> places;
  const bool gathered = measured > 1 && reader.Gather(sides, measured, places);
  PatternGrid::HitHint hint;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t first = out.size();
    ClipLine(lines[i], reader, out, gathered ? &places : nullptr, hint);
    each(lines[i], first);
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

// The parts' reach is measured in runs of this many faces, on several threads from this many
// faces in all.
constexpr std::size_t kFacesAPlaceRun = 16384, kFacesForPlaceThreads = 20000;

// Each part's place in the sheet and what it reaches, once per cache.
void KnowPlaces(const std::vector<TKpart*>& parts, ClippedFlapLines& cache) {
  if (cache.place.size() == parts.size() && cache.reach.size() == parts.size()) return;
  cache.place.clear();
  for (std::size_t i = 0; i < parts.size(); ++i) cache.place.emplace(parts[i], i);
  cache.reach.assign(parts.size(), ClippedFlapLines::Box{});
  // Measured in runs of the parts' faces on several threads.
  std::size_t faces = 0;
  const std::vector<FaceRun> runs = FaceRunsOf(parts, kFacesAPlaceRun, &faces);
  std::vector<PartBox> boxes(runs.size());
  ForEachIndex(runs.size(), ThreadsForWork(faces, kFacesForPlaceThreads), [&](std::size_t k) {
    const TKpart* p = parts[runs[k].part];
    PartBox& box = boxes[k];
    for (std::size_t n = runs[k].from; n < runs[k].to; ++n)
      if (const PMface* f = p->faces[n])
        for (const PMhalfedge* c : f->corners)
          if (c) {
            box.Add(Abs(p, c->pos2d));
            if (c->flap.present) {
              box.Add(Abs(p, c->flap.outer1));
              box.Add(Abs(p, c->flap.outer2));
            }
          }
  });
  for (std::size_t k = 0; k < runs.size(); ++k) {
    ClippedFlapLines::Box& b = cache.reach[runs[k].part];
    b.x0 = std::min(b.x0, boxes[k].x0);
    b.y0 = std::min(b.y0, boxes[k].y0);
    b.x1 = std::max(b.x1, boxes[k].x1);
    b.y1 = std::max(b.y1, boxes[k].y1);
    b.finite = b.finite && boxes[k].finite;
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
            ClipFlapLines(part, chunk.first[j].edge, reader, chunk.pieces, [](const PatternLine&, std::size_t) {});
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

// A key for a cell's column and row (whole numbers): the two hashed, a negative zero as the zero
// it equals.
std::uint64_t CellKey(double cx, double cy) {
  auto bits = [](double c) {
    c += 0.0;
    std::uint64_t b;
    std::memcpy(&b, &c, sizeof b);
    return b;
  };
  return MixBits(MixBits(bits(cx)) ^ bits(cy));
}

// Where a key's look-up begins: the key's bits mixed.
struct MixedKey {
  std::uint64_t operator()(std::uint64_t key) const { return MixBits(key); }
};

// Numbers filed under the 64-bit keys of cells, each cell's numbers chained newest first: open
// addressing on the key (from the place `Home` gives it), the chains through one list of
// filings.
template <class Home = MixedKey>
class CellChains {
 public:
  void File(std::uint64_t key, std::uint32_t number) {
    if (2 * (used_ + 1) > slots_.size()) Rehash();
    std::size_t s = Home{}(key) & (slots_.size() - 1);
    while (slots_[s].head != kNone && slots_[s].key != key) s = (s + 1) & (slots_.size() - 1);
    if (slots_[s].head == kNone) {
      slots_[s].key = key;
      ++used_;
    }
    next_.push_back(slots_[s].head);
    number_.push_back(number);
    slots_[s].head = static_cast<std::uint32_t>(next_.size() - 1);
  }
  // Calls f(number) for each number filed under `key`, the newest first.
  template <class F>
  void ForEach(std::uint64_t key, F f) const {
    if (slots_.empty()) return;
    std::size_t s = Home{}(key) & (slots_.size() - 1);
    while (slots_[s].head != kNone && slots_[s].key != key) s = (s + 1) & (slots_.size() - 1);
    for (std::uint32_t n = slots_[s].head; n != kNone; n = next_[n]) f(number_[n]);
  }

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t(0);
  // A key and the newest of its filings side by side: a look-up reads one place.
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t head = kNone;
  };
  void Rehash() {
    std::vector<Slot> slots(std::max<std::size_t>(1024, 2 * slots_.size()));
    for (const Slot& o : slots_) {
      if (o.head == kNone) continue;
      std::size_t t = Home{}(o.key) & (slots.size() - 1);
      while (slots[t].head != kNone) t = (t + 1) & (slots.size() - 1);
      slots[t] = o;
    }
    slots_.swap(slots);
  }
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> next_, number_;  // the filings: the next in their cell, and their numbers
  std::size_t used_ = 0;
};

// The ends of the lines found so far, filed by cells of 1e-4 mm, for the lines whose ends lie
// within 1e-6 mm of a point (the cells of the box 2e-6 mm around it hold every one). Points
// asked about all lie outside a box: the ends well inside it, whose cells no such point
// reaches, are not filed.
class GrowingEnds {
 public:
  // `asked`: points asked about lie on its border or outside it; `scale`, the largest
  // coordinate.
  GrowingEnds(const double asked[4], double scale) {
    // The cells near a point reach 2e-6 mm and a cell beyond it; far more than that, with room
    // for the rounding of the cells' numbers.
    const double margin = 1e-3 + 1e-9 * scale;
    deep_[0] = asked[0] + margin;
    deep_[1] = asked[1] + margin;
    deep_[2] = asked[2] - margin;
    deep_[3] = asked[3] - margin;
  }
  void Add(const PatternLine& l, std::uint32_t i) {
    for (int k = 0; k < 2; ++k) {
      const Point2 p = k == 0 ? Point2(l.x1, l.y1) : Point2(l.x2, l.y2);
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      if (p.x > deep_[0] && p.x < deep_[2] && p.y > deep_[1] && p.y < deep_[3]) continue;
      cells_.File(CellKey(PatternLineEnds::CellOf(p.x), PatternLineEnds::CellOf(p.y)), i);
    }
  }
  // Calls f(line) for the lines with an end in a cell near `p` (each once per end there).
  template <class F>
  void Near(const Point2& p, F f) const {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    PatternLineEnds::ForEachCellNear(p, [&](double cx, double cy) { cells_.ForEach(CellKey(cx, cy), f); });
  }

 private:
  double deep_[4];  // ends strictly inside are not filed
  CellChains<> cells_;
};

class RawLines {
 public:
  struct Line {
    Point2 a, b;
    std::uint32_t edge;
    unsigned char red, green, blue;
  };
  RawLines(double cell, double reach) : cell_(cell), reach_(reach) {}
  // False when the line cannot be filed: a point that is not finite, too far away, or a line
  // across too many cells.
  bool Add(const Line& l) {
    if (!Fits(l)) return false;
    const double cx0 = CellOf(std::min(l.a.x, l.b.x) - reach_), cx1 = CellOf(std::max(l.a.x, l.b.x) + reach_);
    const auto i = static_cast<std::uint32_t>(lines_.size());
    lines_.push_back(l);
    // Column by column, the rows of the part of the line within reach of the column.
    const double dx = l.b.x - l.a.x;
    std::size_t filed = 0;
    for (double cx = cx0; cx <= cx1; ++cx) {
      double t0 = 0, t1 = 1;
      if (dx != 0) {
        const double u = (cx * cell_ - reach_ - l.a.x) / dx, v = ((cx + 1) * cell_ + reach_ - l.a.x) / dx;
        t0 = std::max(0.0, std::min(u, v));
        t1 = std::min(1.0, std::max(u, v));
        if (t0 > t1) continue;
      }
      const double ya = l.a.y + t0 * (l.b.y - l.a.y), yb = l.a.y + t1 * (l.b.y - l.a.y);
      const double cy0 = CellOf(std::min(ya, yb) - reach_), cy1 = CellOf(std::max(ya, yb) + reach_);
      filed += static_cast<std::size_t>(cy1 - cy0 + 1);
      if (filed > kMostCells) return false;
      for (double cy = cy0; cy <= cy1; ++cy) cells_.File(Key(cx, cy), i);
    }
    return true;
  }
  // Whether the line's points are finite and its cells within reach of the keys (Add takes
  // such a line unless it crosses too many cells).
  bool Fits(const Line& l) const {
    if (!std::isfinite(l.a.x) || !std::isfinite(l.a.y) || !std::isfinite(l.b.x) || !std::isfinite(l.b.y))
      return false;
    const double cx0 = CellOf(std::min(l.a.x, l.b.x) - reach_), cx1 = CellOf(std::max(l.a.x, l.b.x) + reach_);
    return std::fabs(cx0) < kFarthest && std::fabs(cx1) < kFarthest && std::fabs(CellOf(l.a.y)) < kFarthest &&
           std::fabs(CellOf(l.b.y)) < kFarthest;
  }
  // Calls f(line) for each line that passes within reach of `p` (finite).
  template <class F>
  void Near(const Point2& p, F f) const {
    const double cx = CellOf(p.x), cy = CellOf(p.y);
    if (!(std::fabs(cx) < kFarthest && std::fabs(cy) < kFarthest)) return;
    cells_.ForEach(Key(cx, cy), [&](std::uint32_t i) {
      if (Within(p, lines_[i], reach_)) f(lines_[i]);
    });
  }
  // Whether the point lies within `limit` of the line, as std::hypot measures the distance.
  static bool Within(const Point2& p, const Line& l, double limit) {
    const double dx = l.b.x - l.a.x, dy = l.b.y - l.a.y, wx = p.x - l.a.x, wy = p.y - l.a.y;
    const double dd = dx * dx + dy * dy;
    double t = dd > 0 ? (wx * dx + wy * dy) / dd : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = wx - t * dx, ey = wy - t * dy;
    // Not a number is within nothing.
    return !std::isnan(ex) && !std::isnan(ey) && CompareLength(ex, ey, limit) <= 0;
  }

 private:
  static constexpr double kFarthest = 1e9;  // cells from the origin, within 32 bits
  static constexpr std::size_t kMostCells = 4096;
  double CellOf(double v) const { return std::floor(v / cell_); }
  // A column and row's key, and its home: the sixteen cells of a square of four by four lie
  // side by side, so the cells a line is filed under and the lines near a point are mostly read
  // from a few cache lines.
  static std::uint64_t Key(double cx, double cy) {
    return (std::uint64_t{static_cast<std::uint32_t>(static_cast<std::int32_t>(cx))} << 32) |
           static_cast<std::uint32_t>(static_cast<std::int32_t>(cy));
  }
  struct SquareHome {
    std::uint64_t operator()(std::uint64_t key) const {
      const std::uint64_t square = key & ~((std::uint64_t{3} << 32) | 3);
      return (MixBits(square) << 4) | ((key >> 30) & 0xC) | (key & 3);
    }
  };
  double cell_, reach_;
  std::vector<Line> lines_;
  CellChains<SquareHome> cells_;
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

  // The sheet is read in tiles a sixteenth of the box's sides, the box first cut to what the
  // part reaches (a row of pages is a strip across the sheet). Reading a tile only files its
  // edges' lines as they are; an edge's flap lines are clipped once a group reaches them.
  const std::size_t place = placed->second;
  const ClippedFlapLines::Box& r = cache.reach[place];
  if (!r.finite) return -1;
  if (!(r.x0 <= r.x1 && r.y0 <= r.y1)) return 1;  // nothing of the part has a point
  const double area[4] = {std::max(box[0], r.x0), std::max(box[1], r.y0), std::min(box[2], r.x1),
                          std::min(box[3], r.y1)};
  if (!(area[0] <= area[2] && area[1] <= area[3])) return 1;  // nothing of the part reaches the box
  // A tile is never smaller than a sixteenth of the box's smaller side: a part that reaches only
  // a corner of the box is not read in slivers.
  constexpr double kTilesAcross = 16;
  const double least = std::max(std::min(box[2] - box[0], box[3] - box[1]), 1.0);
  const double tileW = std::max(area[2] - area[0], least) / kTilesAcross;
  const double tileH = std::max(area[3] - area[1], least) / kTilesAcross;
  constexpr double kFarthest = 1e12;  // tiles from the box: beyond, the part is joined whole
  struct Tile {
    double cx, cy;
  };
  auto tileOf = [&](const Point2& p, Tile& t) {
    t.cx = std::floor((p.x - area[0]) / tileW);
    t.cy = std::floor((p.y - area[1]) / tileH);
    return std::fabs(t.cx) <= kFarthest && std::fabs(t.cy) <= kFarthest;
  };
  // How far outside a line's box a piece of it may end (a crossing lies within the
  // intersection's tolerance of the box, and two ends join within 1e-6 mm), with room for the
  // rounding of the part's coordinates; a tile is read that far around itself.
  const double far = std::max({std::fabs(r.x0), std::fabs(r.y0), std::fabs(r.x1), std::fabs(r.y1)});
  const double reach = 3e-5 + 1e-9 * (2 * far + tileW + tileH);

  // kRaw: a flap edge not clipped yet; kPassed: a cut edge the walk ahead of a round went
  // through; kFollowed: a cut edge whose line a group holds.
  enum : std::uint8_t { kUnread, kRaw, kQueued, kDone, kPassed, kFollowed };
  std::vector<std::uint8_t> state(part->edges.size(), kUnread);
  std::vector<PlacedLine> lines;  // the clipped pieces and the cut lines found so far
  // Every line with an end near a point well inside the box meets the box: the groups begin
  // with those lines, and only the ends of their lines at or outside this inner border are
  // followed (the walk ahead of a round may pass through the box, but only to choose edges to
  // clip early).
  const double inner[4] = {box[0] + reach, box[1] + reach, box[2] - reach, box[3] - reach};
  GrowingEnds ends(inner, far);
  std::optional<RawLines> raws;
  std::vector<std::pair<const TKedge*, std::uint32_t>> flapNumbers;  // of the flap edges read
  std::size_t flapNumbersSorted = 0;
  // The tiles read (their column and row).
  struct TileHash {
    std::size_t operator()(const std::pair<double, double>& t) const { return std::size_t(CellKey(t.first, t.second)); }
  };
  std::unordered_set<std::pair<double, double>, TileHash> explored;
  std::vector<std::uint32_t> picked;
  std::vector<std::uint8_t> cellsRead;  // the part's cells whose edges were read
  std::vector<std::uint8_t> visited, waiting;  // by line
  auto grow = [&] {
    visited.resize(lines.size(), 0);
    waiting.resize(lines.size(), 0);
  };
  auto rawOf = [](const PatternLine& l, std::uint32_t n) {
    return RawLines::Line{Point2(l.x1, l.y1), Point2(l.x2, l.y2), n, l.red, l.green, l.blue};
  };
  // True when the edge draws flap lines (to be clipped); else it draws a cut line or nothing.
  auto drawsFlap = [&](const TKedge* e) {
    return o.flapsShown && IsFlapEdge(e) && e->halfedgeA && e->halfedgeA->next;
  };
  // The lines the edge draws as they are before clipping.
  auto forEachRaw = [&](std::uint32_t n, auto&& f) {
    TKedge* e = part->edges[n];
    if (e->lineType == TKedge::kCut) {
      PatternLine cut;
      if (EdgeLine(part, e, o, false, cut)) f(cut);
    } else if (drawsFlap(e)) {
      ForEachFlapLineValue(part, e, f);
    }
  };
  // Files an edge read in a tile: a cut line is found as it is, a flap edge's lines wait for
  // their clipping. With `raw`, a flap edge's lines as they are are filed too (the box's own
  // edges are all clipped at once, and no group needs to know of them before). False when a
  // line cannot be filed.
  auto file = [&](std::uint32_t n, bool raw) {
    TKedge* e = part->edges[n];
    const bool flap = drawsFlap(e);
    state[n] = flap ? kRaw : kDone;
    if (flap) flapNumbers.emplace_back(e, n);
    bool filed = true;
    forEachRaw(n, [&](const PatternLine& l) {
      if (!flap) {
        lines.push_back(PlacedLine{l, n, 0, true});
        ends.Add(lines.back().line, static_cast<std::uint32_t>(lines.size() - 1));
        // A cut line is found through the lines' ends; one that the raw lines could not file
        // leaves the part to the whole part's joining, as a flap line does.
        if (raw) filed = raws->Fits(rawOf(l, n)) && filed;
      } else if (raw) {
        filed = raws->Add(rawOf(l, n)) && filed;
      }
    });
    return filed;
  };
  // Reads the tiles not read yet, with their lines as they are unless they are the box's:
  // -1 when a line cannot be filed.
  auto explore = [&](const std::vector<Tile>& tiles, bool raw) -> int {
    std::vector<std::uint32_t> fresh;
    for (const Tile& t : tiles) {
      if (!explored.insert({t.cx, t.cy}).second) continue;
      const double q[4] = {area[0] + t.cx * tileW - reach, area[1] + t.cy * tileH - reach,
                           area[0] + (t.cx + 1) * tileW + reach, area[1] + (t.cy + 1) * tileH + reach};
      // A cell of the part's is read for the first tile that meets it: every edge it holds is
      // read then, and the later tiles pass it by.
      cells.EdgesNotRead(q, picked, cellsRead);
      for (std::uint32_t n : picked)
        if (n < state.size() && state[n] == kUnread) {
          state[n] = kDone;  // until filed
          fresh.push_back(n);
        }
    }
    if (!raws) {
      // Cells of about four times the area each of the first lines read has to itself.
      std::size_t count = 0;
      for (std::uint32_t n : fresh) forEachRaw(n, [&](const PatternLine&) { ++count; });
      const double read = double(explored.size()) * tileW * tileH;
      const double cell = count > 0 ? 2 * std::sqrt(read / double(count)) : std::max(tileW, tileH);
      raws.emplace(std::max({cell, 8 * reach, std::max(tileW, tileH) / 1024}), reach);
    }
    for (std::uint32_t n : fresh)
      if (!file(n, raw)) return -1;
    grow();
    return 1;
  };
  // The tiles of the box, read first, with every flap edge read there clipped.
  Tile boxFrom, boxTo;
  tileOf(Point2(area[0], area[1]), boxFrom);
  tileOf(Point2(area[2], area[3]), boxTo);
  auto inBox = [&](const Tile& t) {
    return t.cx >= boxFrom.cx && t.cx <= boxTo.cx && t.cy >= boxFrom.cy && t.cy <= boxTo.cy;
  };
  // Reads the tile of a point: -1 when it lies too far from the box, else 1, or 2 when every
  // line that passes near the point is clipped already.
  bool boxClipped = true;  // every flap edge read in the box's tiles was clipped
  auto readAt = [&](const Point2& p) -> int {
    Tile t;
    if (!tileOf(p, t)) return -1;
    if (inBox(t)) return boxClipped ? 2 : 1;
    if (explored.count({t.cx, t.cy})) return 1;
    return explore({t}, true);
  };

  std::size_t clipped = 0;  // flap edges
  // Clips the flap lines of the queued edges and adds their pieces: 0 when `goOn` said no, -1
  // when a piece ends off its line (a crossing of lines all but parallel can be computed well
  // away from both, and the lines near such an end are not all known).
  auto clip = [&](std::vector<std::uint32_t>& batch) -> int {
    std::sort(batch.begin(), batch.end());
    if (flapNumbersSorted < flapNumbers.size()) {
      std::sort(flapNumbers.begin() + flapNumbersSorted, flapNumbers.end());
      std::inplace_merge(flapNumbers.begin(), flapNumbers.begin() + flapNumbersSorted, flapNumbers.end());
      flapNumbersSorted = flapNumbers.size();
    }
    // The index of what the new flap lines can meet: the faces near them of every part that
    // reaches them, read for the box of the lines from each square of four tiles.
    PatternGrid::Region region;
    PartBox sideBox;
    std::map<std::pair<double, double>, PartBox> tileBoxes;
    for (std::uint32_t n : batch) {
      const PMhalfedge* a = part->edges[n]->halfedgeA;
      const Point2 q[4] = {Abs(part, a->pos2d), Abs(part, a->flap.outer2), Abs(part, a->flap.outer1),
                           Abs(part, a->next->pos2d)};
      for (int k = 0; k < 3; ++k) region.sides.emplace_back(q[k], q[k + 1]);
      Tile t;
      tileOf(q[0], t);
      PartBox& b = tileBoxes[{std::floor(t.cx / 2), std::floor(t.cy / 2)}];
      for (const Point2& c : q) {
        sideBox.Add(c);
        b.Add(c);
      }
    }
    bool everyFace = false;
    for (const auto& [at, b] : tileBoxes) everyFace = everyFace || !b.finite;
    std::vector<TKpart*> indexed;
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (parts[i] && (i == place || PartBox(cache.reach[i]).Meets(sideBox))) indexed.push_back(parts[i]);
    std::vector<std::array<double, 4>> squares;
    for (const auto& [at, b] : tileBoxes) squares.push_back({b.x0, b.y0, b.x1, b.y1});
    std::vector<std::vector<std::uint32_t>> faces(indexed.size());
    for (std::size_t k = 0; k < indexed.size(); ++k) {
      const PartCells* c = cellsOf(indexed[k]);
      if (!c || everyFace) {
        region.faces.push_back(nullptr);
        continue;
      }
      c->FacesOfBoxes(squares, faces[k]);
      region.faces.push_back(&faces[k]);
    }
    std::optional<PatternGrid> grid(std::in_place, *this, indexed, region, goOn);
    if (grid->Stopped()) return 0;
    std::vector<std::vector<std::uint32_t>>().swap(faces);
    // Each flap's rank. Against this part's lines, a flap of another part counts by the
    // order of the parts alone; one of this part by its edge's number.
    PatternGrid::FlapRanks ranks;
    {
      const std::vector<PatternGrid::FlapEdge> flaps = grid->FlapEdges();
      ranks.rank.assign(flaps.size(), ~std::uint32_t(0));
      const TKpart* last = nullptr;
      std::uint32_t lastRank = 0;
      PartBox unread;  // of the bases of this part's flaps whose edges no tile gave
      for (std::size_t i = 0; i < flaps.size(); ++i) {
        const PatternGrid::FlapEdge& f = flaps[i];
        if (f.part == part) {
          const auto at = std::lower_bound(flapNumbers.begin(), flapNumbers.end(),
                                           std::make_pair(f.edge, std::uint32_t(0)));
          if (at != flapNumbers.end() && at->first == f.edge) {
            ranks.rank[i] = rankOf(place, at->second);
          } else {
            for (const Point2& q : f.base) unread.Add(q);
          }
          continue;
        }
        if (f.part != last) {
          const auto at = cache.place.find(f.part);
          last = f.part;
          lastRank = at == cache.place.end() ? 0 : rankOf(at->second, 0);
        }
        if (lastRank != 0) ranks.rank[i] = lastRank;
      }
      if (!unread.finite || unread.x0 <= unread.x1) {
        std::vector<std::pair<const TKedge*, std::uint32_t>> numbers;
        if (unread.finite) {
          const double q[4] = {unread.x0 - 1e-6, unread.y0 - 1e-6, unread.x1 + 1e-6, unread.y1 + 1e-6};
          cells.Edges(q, picked);
          for (std::uint32_t n : picked)
            if (n < part->edges.size()) numbers.emplace_back(part->edges[n], n);
        } else {
          for (std::size_t n = 0; n < part->edges.size(); ++n)
            numbers.emplace_back(part->edges[n], static_cast<std::uint32_t>(n));
        }
        std::sort(numbers.begin(), numbers.end());
        for (std::size_t i = 0; i < flaps.size(); ++i) {
          if (flaps[i].part != part || ranks.rank[i] != ~std::uint32_t(0)) continue;
          const auto at = std::lower_bound(numbers.begin(), numbers.end(),
                                           std::make_pair(flaps[i].edge, std::uint32_t(0)));
          if (at != numbers.end() && at->first == flaps[i].edge) ranks.rank[i] = rankOf(place, at->second);
        }
      }
    }
    // Clipped in chunks, on several threads when there are many, in batches of about
    // kLinesABatch lines with a question between them.
    constexpr std::size_t kEdgesAChunkNear = 64, kEdgesABatch = kLinesABatch / 3;
    for (std::size_t from = 0; from < batch.size(); from += kEdgesABatch) {
      if (from > 0 && goOn && !goOn()) return 0;
      const std::size_t to = std::min(batch.size(), from + kEdgesABatch);
      const std::size_t chunks = (to - from + kEdgesAChunkNear - 1) / kEdgesAChunkNear;
      std::vector<std::vector<PlacedLine>> pieces(chunks);
      std::vector<char> offLine(chunks, 0);
      ForEachIndexWith(
          chunks, ThreadsForWork(3 * (to - from), kLinesForThreads, kClipThreads),
          [&grid, &ranks] { return PatternGrid::Reader(*grid, &ranks); },
          [&](PatternGrid::Reader& reader, std::size_t c) {
            std::vector<PatternLine> made;
            const std::size_t first = from + c * kEdgesAChunkNear;
            for (std::size_t j = first; j < std::min(to, first + kEdgesAChunkNear); ++j) {
              const std::uint32_t n = batch[j];
              reader.SetLimit(rankOf(place, n));
              made.clear();
              ClipFlapLines(part, part->edges[n], reader, made, [&](const PatternLine& l, std::size_t before) {
                const RawLines::Line line = rawOf(l, n);
                for (std::size_t k = before; k < made.size(); ++k)
                  if (!(RawLines::Within(Point2(made[k].x1, made[k].y1), line, reach / 2) &&
                        RawLines::Within(Point2(made[k].x2, made[k].y2), line, reach / 2)))
                    offLine[c] = 1;
              });
              for (std::size_t k = 0; k < made.size(); ++k)
                pieces[c].push_back(PlacedLine{made[k], n, static_cast<std::uint32_t>(k), false});
            }
          });
      if (std::find(offLine.begin(), offLine.end(), 1) != offLine.end()) return -1;
      for (std::vector<PlacedLine>& chunk : pieces)
        for (PlacedLine& l : chunk) {
          lines.push_back(l);
          ends.Add(lines.back().line, static_cast<std::uint32_t>(lines.size() - 1));
        }
    }
    for (std::uint32_t n : batch) state[n] = kDone;
    grow();
    return !goOn || goOn() ? 1 : 0;
  };

  // The tiles of the box first, the flap edges read there with a line that reaches them
  // clipped; the lines that meet the box are where the groups begin. The cells read for the tiles
  // hold edges well outside them too: those wait, their lines filed as they are, until a group
  // needs them.
  {
    const Tile a = boxFrom, b = boxTo;
    if ((b.cx - a.cx + 1) * (b.cy - a.cy + 1) > 4096) return -1;
    std::vector<Tile> tiles;
    for (double cy = a.cy; cy <= b.cy; ++cy)
      for (double cx = a.cx; cx <= b.cx; ++cx) tiles.push_back({cx, cy});
    if (explore(tiles, false) < 0) return -1;
    const double reached[4] = {area[0] + a.cx * tileW - reach, area[1] + a.cy * tileH - reach,
                               area[0] + (b.cx + 1) * tileW + reach, area[1] + (b.cy + 1) * tileH + reach};
    std::vector<std::uint32_t> batch;
    bool filed = true;
    for (std::uint32_t n = 0; n < state.size(); ++n) {
      if (state[n] != kRaw) continue;
      // A line with a point that is not finite counts as reaching the tiles.
      bool meets = false;
      forEachRaw(n, [&](const PatternLine& l) {
        const bool finite = std::isfinite(l.x1) && std::isfinite(l.y1) && std::isfinite(l.x2) && std::isfinite(l.y2);
        meets = meets || !finite ||
                !(std::max(l.x1, l.x2) < reached[0] || std::min(l.x1, l.x2) > reached[2] ||
                  std::max(l.y1, l.y2) < reached[1] || std::min(l.y1, l.y2) > reached[3]);
      });
      if (meets) {
        state[n] = kQueued;
        batch.push_back(n);
      } else {
        boxClipped = false;
        forEachRaw(n, [&](const PatternLine& l) { filed = raws->Add(rawOf(l, n)) && filed; });
      }
    }
    if (!filed) return -1;
    clipped = batch.size();
    if (!batch.empty())
      if (const int done = clip(batch); done <= 0) return done;
  }
  std::vector<std::uint32_t> queue, waitingList, needed;
  for (std::uint32_t i = 0; i < lines.size(); ++i) {
    const PatternLine& l = lines[i].line;
    // Not a number compares false: such a line is kept, as the whole part's strokes keep it.
    if (std::max(l.x1, l.x2) < box[0] || std::min(l.x1, l.x2) > box[2] || std::max(l.y1, l.y2) < box[1] ||
        std::min(l.y1, l.y2) > box[3])
      continue;
    visited[i] = 1;
    queue.push_back(i);
    if (lines[i].cut) state[lines[i].edge] = kFollowed;
  }
  auto near = [](const Point2& a, const Point2& b) { return CompareLength(a.x - b.x, a.y - b.y, 1e-6) < 0; };
  auto same = [](const RawLines::Line& a, const PatternLine& l) {
    return a.red == l.red && a.green == l.green && a.blue == l.blue;
  };
  // Whether line `o` joins line `l` at its end `p`: of its colour, with an end within 1e-6 mm.
  auto joinsAt = [&](const PatternLine& o, const PatternLine& l, const Point2& p) {
    return o.red == l.red && o.green == l.green && o.blue == l.blue &&
           (near(p, Point2(o.x1, o.y1)) || near(p, Point2(o.x2, o.y2)));
  };
  for (;;) {
    while (!queue.empty()) {
      const std::uint32_t i = queue.back();
      queue.pop_back();
      const PatternLine l = lines[i].line;
      bool pending = false;
      for (int k = 0; k < 2; ++k) {
        const Point2 p = k == 0 ? Point2(l.x1, l.y1) : Point2(l.x2, l.y2);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        // Every line with an end near a point well inside the box meets the box: it is among
        // those the groups began with.
        if (p.x > inner[0] && p.x < inner[2] && p.y > inner[1] && p.y < inner[3]) continue;
        const int read = readAt(p);
        if (read < 0) return -1;
        // The edges whose lines may have a piece ending here must all be clipped before the
        // line's neighbours there are known: it is looked at again once they are.
        if (read == 1)
          raws->Near(p, [&](const RawLines::Line& c) {
            if (!same(c, l)) return;
            if (state[c.edge] == kRaw) {
              state[c.edge] = kQueued;
              needed.push_back(c.edge);
            }
            pending = pending || state[c.edge] == kQueued;
          });
        ends.Near(p, [&](std::uint32_t j) {
          if (visited[j] || !joinsAt(lines[j].line, l, p)) return;
          visited[j] = 1;
          queue.push_back(j);
          if (lines[j].cut) state[lines[j].edge] = kFollowed;
        });
      }
      if (pending && !waiting[i]) {
        waiting[i] = 1;
        waitingList.push_back(i);
      }
    }
    if (needed.empty()) break;
    // The groups most often run on along the part's outline: the edges that follow the needed
    // ones, end to end, are clipped with them, up to a quarter of those clipped before (at
    // least nearRoundEdges), so that a long group takes a few rounds, not one for each edge.
    const std::size_t budget = std::max(nearRoundEdges, clipped / 4);
    std::vector<std::uint32_t> batch = needed, walk = needed;
    bool failed = false;
    for (std::size_t h = 0; h < walk.size() && batch.size() < budget && walk.size() < 4 * budget && !failed; ++h) {
      // The walk goes through the needed and added edges and the cut edges between them.
      const std::uint32_t n = walk[h];
      forEachRaw(n, [&](const PatternLine& l) {
        for (int k = 0; k < 2 && !failed; ++k) {
          const Point2 p = k == 0 ? Point2(l.x1, l.y1) : Point2(l.x2, l.y2);
          if (readAt(p) < 0) {
            failed = true;
            return;
          }
          raws->Near(p, [&](const RawLines::Line& c) {
            if (c.edge == n || !same(c, l) || !(near(p, c.a) || near(p, c.b))) return;
            if (state[c.edge] == kRaw) {
              state[c.edge] = kQueued;
              batch.push_back(c.edge);
              walk.push_back(c.edge);
            }
          });
          // The cut lines read so far are all among the lines found.
          ends.Near(p, [&](std::uint32_t j) {
            const PlacedLine& c = lines[j];
            if (!c.cut || c.edge == n || state[c.edge] != kDone || !joinsAt(c.line, l, p)) return;
            state[c.edge] = kPassed;
            walk.push_back(c.edge);
          });
        }
      });
    }
    for (std::uint32_t n : walk)
      if (state[n] == kPassed) state[n] = kDone;
    if (failed) return -1;
    clipped += batch.size();
    if (const int done = clip(batch); done <= 0) return done;
    needed.clear();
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
