#pragma once
// A spatial index of the pattern's parts for the work that tests every flap line against every
// face and flap: the fan triangles of the faces, the flap outlines and the outline edges, each
// filed in cells whose size follows its own (ShapeGrid.h, LevelIndex.h), so that a query
// costs about the same whatever the size of the pattern on paper, the proportions of its
// triangles and the spread of its parts. A query reads only the cells of the point or of the
// segment's box, and gives exactly the answer of a scan over every part, face and corner, in
// the order of that scan.
//
// The index copies the sheet positions of the corners and flap corners as they are when it is
// built; the emitted marks of the pattern edges are read at each query. Only flaps on flap edges
// (line types 4, 5 and 6) are read: the passes that set the emitted marks set them on those
// alone. While an index is in use the parts must not move nor change shape or line types (the
// emitted marks may change).

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/geometry/Geometry2D.h"

class TKedge;
class TKpart;
class TKsheet;

class PatternGrid {
 public:
  // With `only`, the index of those parts alone: its answers are those of a scan over them.
  // With `flapOutlinesOnly` it answers only questions about points and segments on the sides
  // of the flaps of flap edges (what the line collection and the vector and cutter lines ask):
  // what lies away from them is not filed.
  // `goOn`, when given, is asked now and then while the index is built whether to go on: once
  // it says no, the building stops and the index is Stopped.
  explicit PatternGrid(const TKsheet& sheet, const std::vector<TKpart*>* only = nullptr,
                       bool flapOutlinesOnly = false, const std::function<bool()>& goOn = {});
  // An index that answers only about the given segments (each from first to second point) of
  // the `only` parts' flap outlines, reading of each part only the faces `faces` names for it
  // (their numbers in part.faces, ascending; null for every face): those must hold every face
  // whose corners or flaps may meet a segment. Its answers about those segments are those of
  // the index of the whole parts.
  struct Region {
    std::vector<std::pair<Point2, Point2>> sides;
    std::vector<const std::vector<std::uint32_t>*> faces;  // one for each `only` part
  };
  PatternGrid(const TKsheet& sheet, const std::vector<TKpart*>& only, const Region& region,
              const std::function<bool()>& goOn = {});
  ~PatternGrid();
  PatternGrid(const PatternGrid&) = delete;
  PatternGrid& operator=(const PatternGrid&) = delete;

  // True when it answers only about the flap outlines.
  bool FlapOutlinesOnly() const;
  // True when its building was stopped: it is not to be asked.
  bool Stopped() const;

  // True when the point lies in the box of a part (borders included) and in one of the fan
  // triangles of its faces, or in a flap of it whose pattern edge carries the emitted mark.
  bool HitTest(double px, double py) const;
  // The same answer, for a run of nearby points (points along one line): `hint` names the
  // faces and flaps that held the last points, which are tried first; the one found joins them.
  // Start a run with a new hint.
  struct HitHint {
    static constexpr std::uint32_t kNone = ~std::uint32_t(0);
    std::uint32_t recent[2] = {kNone, kNone};  // the latest first
    std::uint32_t grid = 0;  // of the index's sets of cells, the one that held the last found
    // The cell last looked for in each of the first sets (its key, and the cell or null).
    std::uint64_t cellKey[8] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull};
    const void* cell[8] = {};
  };
  bool HitTest(double px, double py, HitHint& hint) const;

  // The order in which the crossings of a segment are listed.
  enum class CrossingOrder {
    // Part by part: the outline edges of every face, then the sides of every emitted flap.
    kOutlinesThenFlaps,
    // Part by part, corner by corner: the corner's outline edge, then its emitted flap's sides.
    kByCorner,
  };
  // Appends the points where the segment P-Q meets (IntersectSegments, P-Q given first) the
  // outline edges and the three sides of the emitted flaps of every part whose box the segment
  // touches (SegmentTouchesElementBox), in the given order; a flap's sides run base start to
  // start corner, start corner to end corner, end corner to base end.
  void Crossings(const Point2& p, const Point2& q, CrossingOrder order,
                 std::vector<Point2>& out) const;
  // When the segment has crossings: appends them and then Q, in the order SortByDistance from
  // P gives that list, and returns true. False, appending nothing, when it has none.
  bool CrossingsAlong(const Point2& p, const Point2& q, CrossingOrder order,
                      std::vector<Point2>& out) const;

  // For a pass that clips many lines on several threads at once: which flaps count as emitted
  // is told by the order of their pattern edges against a limit, not by the emitted marks
  // (which the pass sets when it is done), and each thread asks through its own Reader.
  // The rank of each flap of one index, against which a reader's limit is told:
  struct FlapRanks {
    std::vector<std::uint32_t> rank;
  };
  // The ranks of this index's flaps: each flap's is the rank its pattern edge has in `ranks`;
  // a flap whose edge is not there ranks before every limit when its edge carries the emitted
  // mark now, else after all. The index itself is not changed.
  FlapRanks RankFlaps(const std::unordered_map<const TKedge*, std::uint32_t>& ranks) const;
  // The pattern edge of each of its flaps, with its part and the ends of its base.
  struct FlapEdge {
    const TKpart* part;
    const TKedge* edge;
    Point2 base[2];
  };
  std::vector<FlapEdge> FlapEdges() const;
  struct Scratch;
  class Reader {
   public:
    // With `ranks` (made by this index's RankFlaps, and outliving the reader) a limit may be set.
    explicit Reader(const PatternGrid& grid, const FlapRanks* ranks = nullptr);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    // From now on the flaps whose rank is below `limit` (at least 1, and only with ranks) count
    // as emitted; 0 (as a new reader has it) reads the emitted marks, which must then stay as
    // they are.
    void SetLimit(std::uint32_t limit) { limit_ = limit; }
    // As the index's own, with those flaps emitted.
    bool HitTest(double px, double py, HitHint& hint) const {
      return grid_.HitTestWith(px, py, hint, Limit{ranks_, limit_}, true);
    }
    bool CrossingsAlong(const Point2& p, const Point2& q, CrossingOrder order, std::vector<Point2>& out) const {
      return grid_.CrossingsAlongWith(p, q, order, out, *scratch_, Limit{ranks_, limit_}, nullptr);
    }
    // The outline edges and flaps that the crossings of any of the segments (first to second
    // point) are looked for among, once each: a few segments that lie close together (the sides
    // of a flap) read the cells they share once. False, with nothing gathered, when a segment's
    // crossings cannot be looked for along it (it is not finite): each is then asked alone.
    bool Gather(const std::pair<Point2, Point2>* segments, std::size_t count, std::vector<std::uint32_t>& places) const {
      return grid_.GatherAlong(segments, count, *scratch_, places);
    }
    // As CrossingsAlong, for a segment among those `places` was gathered for.
    bool CrossingsAlongAmong(const std::vector<std::uint32_t>& places, const Point2& p, const Point2& q,
                             CrossingOrder order, std::vector<Point2>& out) const {
      return grid_.CrossingsAlongWith(p, q, order, out, *scratch_, Limit{ranks_, limit_}, &places);
    }

   private:
    const PatternGrid& grid_;
    const FlapRanks* ranks_;
    std::unique_ptr<Scratch> scratch_;
    std::uint32_t limit_ = 0;
  };

 private:
  // Which flaps count as emitted: with a limit of 0 those whose edges carry the emitted mark,
  // else those ranked below it.
  struct Limit {
    const FlapRanks* ranks = nullptr;
    std::uint32_t below = 0;
  };
  // `reader` keeps what it remembers in the hint alone.
  bool HitTestWith(double px, double py, HitHint& hint, Limit limit, bool reader) const;
  // With `among`, the places gathered for the segment (GatherAlong) are read instead of the cells.
  bool CrossingsAlongWith(const Point2& p, const Point2& q, CrossingOrder order, std::vector<Point2>& out,
                          Scratch& scratch, Limit limit, const std::vector<std::uint32_t>* among) const;
  // Leaves the crossings of the segment in the scratch's list, in no order.
  void FindCrossings(const Point2& p, const Point2& q, CrossingOrder order, Scratch& scratch,
                     Limit limit, const std::vector<std::uint32_t>* among = nullptr) const;
  bool GatherAlong(const std::pair<Point2, Point2>* segments, std::size_t count, Scratch& scratch,
                   std::vector<std::uint32_t>& places) const;
  // Calls f(place) for the places filed in the cells along the segment, within the reach of its
  // crossings (a place may come more than once), the places always read left out; false, calling
  // nothing, when they cannot be read along it.
  template <class F>
  bool ForEachPlaceAlong(const Point2& p, const Point2& q, Scratch& scratch, F f) const;
  void Build(const TKsheet& sheet, const std::vector<TKpart*>* only, bool flapOutlinesOnly, const Region* region,
             const std::function<bool()>& goOn);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// How std::hypot(dx, dy) compares with `limit` (a positive number): -1 below, 0 equal, 1 above;
// always the answer of the hypot itself. The squared length decides wherever it lies clear of
// the squared limit (its rounding error is far smaller than the margin), which is cheaper.
inline int CompareLength(double dx, double dy, double limit) {
  const double squared = dx * dx + dy * dy, limitSquared = limit * limit;
  if (squared < limitSquared * (1 - 1e-12)) return -1;
  if (squared > limitSquared * (1 + 1e-12)) return 1;
  const double length = std::hypot(dx, dy);  // near the limit, not a number, or extreme
  return length < limit ? -1 : length > limit ? 1 : 0;
}

// Sorts points by their squared distance from `from`, ascending, points at equal distances
// keeping their order: the order std::stable_sort gives.
void SortByDistance(std::vector<Point2>& points, const Point2& from);

// Keeps an index of a sheet in use by its hit tests and flap clipping for the time it lives:
// builds one, unless the sheet already has one in use (an enclosing holder's, which is then
// shared). Hold one around work that queries a sheet many times, for example a whole print
// or export job; the sheet must outlive it, and no part may change place or shape meanwhile.
class PatternGridScope {
 public:
  // With `only`, a new index covers those parts alone (an enclosing holder's is still shared).
  // With `flapOutlinesOnly` the index answers only about the flap outlines (see PatternGrid),
  // and so must every question asked of the sheet while it is held; an enclosing holder's
  // index is shared unless it is such an index and this one is not.
  explicit PatternGridScope(TKsheet& sheet, const std::vector<TKpart*>* only = nullptr,
                            bool flapOutlinesOnly = false, const std::function<bool()>& goOn = {});
  ~PatternGridScope();
  PatternGridScope(const PatternGridScope&) = delete;
  PatternGridScope& operator=(const PatternGridScope&) = delete;

  const PatternGrid& Grid() const { return *grid_; }
  // The index a holder keeps in use for the sheet now, or null.
  static const PatternGrid* InUse(const TKsheet& sheet);

 private:
  TKsheet& sheet_;
  std::unique_ptr<PatternGrid> own_;
  const PatternGrid* grid_ = nullptr;
  const PatternGrid* previous_ = nullptr;  // the enclosing holder's, put back at the end
};
