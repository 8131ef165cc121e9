#include "core/unfold/CUnfolder.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>

#include "core/PMdoc.h"
#include "core/PostLoad.h"
#include "core/geometry/PolygonLocator.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/ExplodedView.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/PartSplitJoin.h"
#include "core/pattern/PatternDoc.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/FanIndex.h"
#include "core/unfold/PartLayout.h"
#include "platform/UiServices.h"

namespace {

std::chrono::milliseconds g_pumpInterval{50};
bool g_indexLargeFaces = true;
CUnfolder::OverlapIndex g_overlapIndex = CUnfolder::OverlapIndex::GridAndFans;

// Parts up to this many faces are searched face by face; larger ones through their grid.
constexpr std::size_t kGridMinFaces = 8;

// A face of at least this many corners that is tested against this many points in one frame
// gets its corners indexed for the rest of the tests there.
constexpr std::uint32_t kIndexedFaceCorners = 64;
constexpr std::uint32_t kTestsBeforeIndex = 16;

constexpr std::uint32_t kNoFace = 0xFFFFFFFFu;
constexpr std::uint32_t kNoCorner = 0xFFFFFFFFu;
// A corner that was already a fold when the run began: the face across it is looked up.
constexpr std::uint32_t kFoldFaceUnknown = 0xFFFFFFFEu;

Point3 VertexPoint(const PMhalfedge* c) { return {c->vertex->x, c->vertex->y, c->vertex->z}; }

double PolygonArea2D(const Point2* pts, std::size_t n) {
  double a = 0.0;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++)
    a += pts[j].x * pts[i].y - pts[i].x * pts[j].y;
  return 0.5 * a;
}

struct Box {
  double x0 = DBL_MAX, y0 = DBL_MAX, x1 = -DBL_MAX, y1 = -DBL_MAX;
  void Add(const Point2& p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  void Add(const Box& b) {
    x0 = std::min(x0, b.x0);
    y0 = std::min(y0, b.y0);
    x1 = std::max(x1, b.x1);
    y1 = std::max(y1, b.y1);
  }
  bool Meets(const Box& b, double r) const {
    return x0 <= b.x1 + r && b.x0 <= x1 + r && y0 <= b.y1 + r && b.y0 <= y1 + r;
  }
};

// NaN priorities sort after everything else; the rest ascending.
bool PriorityLess(const PMedge* a, const PMedge* b) {
  const double pa = a->priority, pb = b->priority;
  if (std::isnan(pa)) return false;
  if (std::isnan(pb)) return true;
  return pa < pb;
}

}  // namespace

namespace {
// A face in a cell, with the interior sample it had when it was entered: the faces of a part do
// not move while they are in its grid, so the sample is the one the face would give now, read
// without visiting the face.
struct FaceEntry {
  std::uint32_t face;  // working index
  Point2 interior;
  bool valid;
  // The face's box, for passing over faces a point cannot lie in: below its lowest or at or
  // above its highest corner no edge straddles the point's line, and left or right of it by
  // more than rounding every straddling edge lies on one side of the point.
  double x0, y0, x1, y1;
  bool MayHold(const Point2& p) const {
    if (p.y < y0 || p.y >= y1) return false;
    const double slack = 1e-9 * (std::fabs(x0) + std::fabs(x1)) + 1e-300;
    return p.x >= x0 - slack && p.x <= x1 + slack;
  }
};
// An outline segment in a cell, with its ends as they were when it was entered (for the same
// reason), and its corner's working number.
struct SegEntry {
  std::uint32_t out;
  Point2 s, t;
};
}  // namespace

namespace {
// The entries of each occupied grid cell: an open-addressing table whose slots hold the cells'
// lists themselves, so that a look-up reads the slot and the list and nothing in between.
template <class Entry>
class FlatCells {
 public:
  std::vector<Entry>* Find(std::uint64_t key) {
    if (slots_.empty()) return nullptr;
    Slot& slot = slots_[SlotOf(key)];
    return slot.used ? &slot.list : nullptr;
  }
  std::vector<Entry>& operator[](std::uint64_t key) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    Slot& slot = slots_[SlotOf(key)];
    if (!slot.used) {
      slot.used = true;
      slot.key = key;
      ++used_;
    }
    return slot.list;
  }
  std::size_t size() const { return used_; }  // the occupied cells
  // Calls f on the list of every occupied cell until it returns true; tells whether it did.
  template <class F>
  bool AnyList(F&& f) {
    for (Slot& slot : slots_)
      if (slot.used && f(slot.list)) return true;
    return false;
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    bool used = false;
    std::vector<Entry> list;
  };
  std::size_t SlotOf(std::uint64_t key) const {
    std::uint64_t h = key * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = static_cast<std::size_t>(h) & mask;
    while (slots_[i].used && slots_[i].key != key) i = (i + 1) & mask;
    return i;
  }
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.resize(old.empty() ? 16 : old.size() * 2);
    for (Slot& o : old)
      if (o.used) slots_[SlotOf(o.key)] = std::move(o);
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};
}  // namespace

namespace {

// A vertex met by at least this many faces of a run is the centre of a fan (FanIndex.h): the
// faces round it are found by their directions from it, not through the grid.
constexpr int kFanValence = 16;
// At most this many fans per part; faces round further centres go to the grid.
constexpr std::size_t kMaxFansPerPart = 16;

using PartFan = FanIndex<FaceEntry, SegEntry>;

}  // namespace

// The outline segments and faces of one part in its own frame, indexed on a uniform grid once
// the part has grown past a few faces, and the part's fans. Entries of corners that have become
// folds are skipped when read.
struct CUnfolder::PartGrid {
  struct Cells {
    FlatCells<SegEntry> segs;
    FlatCells<FaceEntry> faces;
    std::vector<std::unique_ptr<PartFan>> fans;
  };
  // The part's record, or null while the unfolding makes the records of the grown parts only
  // once the joins are done.
  TKpart* part = nullptr;
  PMobject* object = nullptr;  // the object the part belongs to: that of h's side on every join
  // The part's place in the sheet; for parts without a record the working index of the face
  // that founded h's side, which orders the records made at the end.
  std::size_t sheetPos = 0;
  // The part's faces in their proper order: a chain through nextFace_ by face index.
  std::uint32_t firstFace = 0, lastFace = 0;
  std::size_t faceCount = 0;  // 0 once the part was absorbed by a join
  Box box;
  std::unique_ptr<Cells> cells;  // null until the part is indexed
};

namespace {

// Calls f on the faces of a chain in order until it returns true; tells whether it did.
template <class Next, class Faces, class F>
bool AnyFaceOfChain(const Next& next, const Faces& faces, std::uint32_t first, F&& f) {
  for (std::uint32_t i = first; i != kNoFace; i = next[i])
    if (f(faces[i])) return true;
  return false;
}

// The same by working index.
template <class Next, class F>
bool AnyIndexOfChain(const Next& next, std::uint32_t first, F&& f) {
  for (std::uint32_t i = first; i != kNoFace; i = next[i])
    if (f(i)) return true;
  return false;
}

}  // namespace

namespace {

std::uint64_t CellKey(long long ix, long long iy) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(ix)) << 32) |
         static_cast<std::uint32_t>(iy);
}

// Read for every segment an overlap test looks at: kept inline in the test's loops, which the
// compiler's size limits would otherwise leave to a call.
[[gnu::always_inline]] inline long long CellOf(double v, double cell) {
  const double c = std::floor(v / cell);
  if (!std::isfinite(c)) return c > 0.0 ? 1000000000LL : (c < 0.0 ? -1000000000LL : 0LL);
  return static_cast<long long>(std::clamp(c, -1e9, 1e9));
}

// Segments and faces spanning more than this many cells go to one list that every query
// reads, so a few huge faces among small ones cannot flood the grid.
constexpr long long kMaxCellsPerEntry = 256;
// The key of that list; no cell reaches it (cells are held to +-1e9).
const std::uint64_t kOversizeKey = CellKey(INT32_MIN, INT32_MIN);

long long CellSpan(long long x0, long long x1, long long y0, long long y1) {
  return (x1 - x0 + 1) * (y1 - y0 + 1);
}

}  // namespace

void CUnfolder::SetPumpInterval(std::chrono::milliseconds interval) { g_pumpInterval = interval; }

void CUnfolder::SetLargeFaceIndexing(bool on) { g_indexLargeFaces = on; }

void CUnfolder::SetOverlapIndex(OverlapIndex index) { g_overlapIndex = index; }

CUnfolder::CUnfolder() : sheet_(new TKsheet()) {}

CUnfolder::~CUnfolder() = default;

TKsheet* CUnfolder::TakeSheet() {
  TKsheet* s = sheet_;
  sheet_ = nullptr;
  return s;
}

// ---------------------------------------------------------------------------------------------
// Flattening

namespace {

// Interior sample of a flattened face as coefficients along corner 0 -> 1 and its normal, so
// that it follows the face through every rigid move. Faces without area get none.
struct InteriorPoint {
  double a = 0.0, b = 0.0;
  bool valid = false;
};

InteriorPoint ComputeInterior(const PMface* f) {
  InteriorPoint ip;
  const std::size_t n = f->corners.size();
  if (n < 3) return ip;
  // Most faces have a few corners: their copy stays on the stack.
  Point2 small[16];
  std::vector<Point2> large;
  if (n > std::size(small)) large.resize(n);
  Point2* pts = n > std::size(small) ? large.data() : small;
  for (std::size_t i = 0; i < n; ++i) pts[i] = f->corners[i]->pos2d;
  const double dx = pts[1].x - pts[0].x, dy = pts[1].y - pts[0].y;
  const double L2 = dx * dx + dy * dy;
  const double area = std::fabs(PolygonArea2D(pts, n));
  if (L2 <= 0.0 || !(area > 0.0)) return ip;
  double scale = 0.0;
  for (std::size_t i = 0; i < n; ++i) scale = std::max(scale, std::hypot(pts[i].x - pts[0].x, pts[i].y - pts[0].y));
  if (!(area > 1e-12 * scale * scale)) return ip;
  Point2 best;
  const double bestD = PolygonInteriorSample(pts, n, best);
  if (bestD <= 1e-9 * scale) return ip;
  const double px = best.x - pts[0].x, py = best.y - pts[0].y;
  ip.a = (px * dx + py * dy) / L2;
  ip.b = (-px * dy + py * dx) / L2;  // along (-dy, dx)
  ip.valid = true;
  return ip;
}

// The sample of a face whose corners' places start at `pts` (a valid sample has three).
Point2 InteriorAt(const Point2* pts, const InteriorPoint& ip) {
  const Point2& p0 = pts[0];
  const Point2& p1 = pts[1];
  const double dx = p1.x - p0.x, dy = p1.y - p0.y;
  return {p0.x + ip.a * dx - ip.b * dy, p0.y + ip.a * dy + ip.b * dx};
}

}  // namespace

// Per-face working data of the joins, indexed by PMface::index.
namespace {
thread_local std::vector<InteriorPoint, LargeArrayAllocator<InteriorPoint>> t_interior;
thread_local std::vector<unsigned, LargeArrayAllocator<unsigned>> t_faceStamp;
}  // namespace

namespace {

// Faces of up to this many corners look for their sample among the corners' mean and every
// corner's ear; larger ones among the mean and the middles of chords across them.
constexpr std::size_t kAllEarsUpTo = 256;

// The distance of `p` from the outline when `p` lies inside and farther from it than `bestD`;
// otherwise -1. The sides are read until one comes within `bestD`, in whatever order: the
// distance is the smallest over all of them.
[[gnu::always_inline]] inline double DepthIfDeeper(const Point2* pts, std::size_t n, const Point2& p, double bestD) {
  double d = DBL_MAX;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    d = std::min(d, DistancePointToSegment(pts[j].x, pts[j].y, pts[i].x, pts[i].y, p.x, p.y, nullptr));
    if (d <= bestD) return -1.0;
  }
  return PointInPolygon(pts, n, p) ? d : -1.0;
}

Point2 MeanOfCorners(const Point2* pts, std::size_t n) {
  Point2 mean;
  for (std::size_t i = 0; i < n; ++i) {
    mean.x += pts[i].x / n;
    mean.y += pts[i].y / n;
  }
  return mean;
}

// The sample of a face of many corners. Candidates: the corners' mean, then on each of a few
// lines across the face, parallel to an axis and through no corner, the middle of the widest
// stretch that lies inside. A horizontal line strictly between the lowest and the highest
// corner meets the inside of every face whose outline does not cross itself (it may touch
// itself), so such a face always gets a point. The crossings of a horizontal line are
// computed as the point-in-polygon test computes them, so the middle of a stretch from an
// odd-numbered crossing to the next is inside by that test as well. Each line costs a pass
// over the corners and the sorting of its crossings: n log n in all.
double SampleAlongChords(const Point2* pts, std::size_t n, Point2& best) {
  double bestD = -1.0;
  // A later candidate must lie deeper by more than rounding: the mean of a regular polygon keeps
  // its place against the middle of a chord through it.
  auto consider = [&](const Point2& p) {
    const double d = DepthIfDeeper(pts, n, p, bestD > 0.0 ? bestD * (1.0 + 1e-9) : bestD);
    if (d < 0.0) return;
    bestD = d;
    best = p;
  };
  const Point2 mean = MeanOfCorners(pts, n);
  consider(mean);
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y)) return bestD;
  std::vector<double> crossings;
  // Axis 0: horizontal lines (a level is a y); axis 1: vertical lines (a level is an x).
  for (int axis = 0; axis < 2; ++axis) {
    auto level = [axis](const Point2& p) { return axis == 0 ? p.y : p.x; };
    auto along = [axis](const Point2& p) { return axis == 0 ? p.x : p.y; };
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (std::size_t i = 0; i < n; ++i) {
      lo = std::min(lo, level(pts[i]));
      hi = std::max(hi, level(pts[i]));
    }
    if (!(lo < hi)) continue;
    // Lines through the middle of the gap between corner levels round the middle of the
    // range, the corners' mean and the quarters: the highest level at or below the target and
    // the lowest above it, found in one pass each.
    double done[4][2];
    std::size_t lines = 0;
    for (double target : {lo + 0.5 * (hi - lo), level(mean), lo + 0.25 * (hi - lo), lo + 0.75 * (hi - lo)}) {
      double below = -DBL_MAX, above = DBL_MAX;
      for (std::size_t i = 0; i < n; ++i) {
        const double v = level(pts[i]);
        if (v <= target) below = std::max(below, v);
        else above = std::min(above, v);
      }
      if (below == -DBL_MAX || above == DBL_MAX) continue;
      bool seen = false;
      for (std::size_t k = 0; k < lines; ++k) seen = seen || (done[k][0] == below && done[k][1] == above);
      if (seen) continue;
      done[lines][0] = below;
      done[lines][1] = above;
      ++lines;
      const double at = below + 0.5 * (above - below);
      if (!(below < at && at < above)) continue;
      crossings.clear();
      for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point2& a = pts[i];
        const Point2& b = pts[j];
        if ((level(a) > at) != (level(b) > at))
          crossings.push_back(along(a) + (at - level(a)) * (along(b) - along(a)) / (level(b) - level(a)));
      }
      if (std::any_of(crossings.begin(), crossings.end(), [](double v) { return !std::isfinite(v); })) continue;
      std::sort(crossings.begin(), crossings.end());
      double width = 0.0, middle = 0.0;
      for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
        const double m = crossings[k] + 0.5 * (crossings[k + 1] - crossings[k]);
        if (crossings[k + 1] - crossings[k] > width && crossings[k] < m && m < crossings[k + 1]) {
          width = crossings[k + 1] - crossings[k];
          middle = m;
        }
      }
      if (width > 0.0) consider(axis == 0 ? Point2{middle, at} : Point2{at, middle});
    }
  }
  return bestD;
}

}  // namespace

double PolygonInteriorSample(const Point2* pts, std::size_t n, Point2& best) {
  if (!pts || n < 3) return -1.0;
  if (n > kAllEarsUpTo) return SampleAlongChords(pts, n, best);
  // Candidates: the mean of the corners, then every corner's ear; the one farthest from the
  // outline wins, so rounding cannot put it on an edge. An ear's point is no farther from the
  // outline than from the ear's own two sides, so an ear that cannot beat the best so far is
  // passed over without measuring it against the whole outline.
  double bestD = -1.0;
  auto side = [&](std::size_t j, std::size_t i, const Point2& p) {
    return DistancePointToSegment(pts[j].x, pts[j].y, pts[i].x, pts[i].y, p.x, p.y, nullptr);
  };
  auto consider = [&](const Point2& p) {
    const double d = DepthIfDeeper(pts, n, p, bestD);
    if (d < 0.0) return;
    bestD = d;
    best = p;
  };
  consider(MeanOfCorners(pts, n));
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t h = (i + n - 1) % n, k = (i + 1) % n;
    const Point2& a = pts[h];
    const Point2& b = pts[i];
    const Point2& c = pts[k];
    const Point2 p{(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0};
    if (std::min(side(h, i, p), side(i, k, p)) <= bestD) continue;
    consider(p);
  }
  return bestD;
}

void CUnfolder::FlattenFace(PMface* face) { LayFlat(face, true); }

namespace {

// The point `length` from `origin` (the place of corner 0) towards `offset` (from corner 0's
// vertex) seen in the face's plane: corner 1 lies along +x and a corner counter-clockwise about
// the normal on the side of negative y, as the face is laid flat. Along +x when the face gives
// no direction.
Point2 DirectionInFacePlane(const PMface* face, const Point3& offset, const Point2& origin, double length) {
  Point3 e1 = VertexPoint(face->corners[1]) - VertexPoint(face->corners[0]);
  const double l1 = Length(e1);
  double x = 1.0, y = 0.0;
  if (l1 > 0.0) {
    e1 = (1.0 / l1) * e1;
    const Point3 e2 = Cross(face->normal, e1);
    const double px = Dot(offset, e1), py = -Dot(offset, e2), lp = std::hypot(px, py);
    if (lp > 0.0) x = px / lp, y = py / lp;
  }
  return {origin.x + length * x, origin.y + length * y};
}

}  // namespace

void CUnfolder::LayFlat(PMface* face, bool withPart) {
  if (!face) return;
  face->unfolded = true;
  const std::size_t n = face->corners.size();
  if (n > 0) face->corners[0]->pos2d = {0.0, 0.0};
  if (n > 1) {
    const PMhalfedge* c0 = face->corners[0];
    const double L = c0->edge ? c0->edge->length : Distance(VertexPoint(c0), VertexPoint(face->corners[1]));
    face->corners[1]->pos2d = {L > 0.0 ? L : Distance(VertexPoint(c0), VertexPoint(face->corners[1])), 0.0};
  }
  const Point3 v0 = n > 0 ? VertexPoint(face->corners[0]) : Point3{};
  for (std::size_t i = 2; i < n; ++i) {
    const Point2 A = face->corners[0]->pos2d;
    const Point2 C = face->corners[i - 1]->pos2d;
    const Point3 vi = VertexPoint(face->corners[i]);
    const Point3 vp = VertexPoint(face->corners[i - 1]);
    const double d0 = Distance(vi, v0), d1 = Distance(vi, vp);
    const double l = std::hypot(C.x - A.x, C.y - A.y);
    Point2 P = A;
    if (!(l > 1e-9 * (d0 + d1))) {
      // The corner before lies on corner 0 (a face that comes back to its first vertex): the
      // two distances then tell nothing of the direction, which the face's own plane gives.
      P = DirectionInFacePlane(face, vi - v0, A, d0);
    } else {
      const double ux = (C.x - A.x) / l, uy = (C.y - A.y) / l;
      const double nx = -uy, ny = ux;
      const double a = (l * l + d0 * d0 - d1 * d1) / (2.0 * l);
      const double h2 = d0 * d0 - a * a;
      const double h = h2 > 0.0 ? std::sqrt(h2) : 0.0;
      // The turn 0 -> i-1 -> i as the normal sees it: a corner that turns back (a concave
      // corner of a planar face) goes to the other side, so the face keeps its true shape.
      const double turn = Dot(Cross(vp - v0, vi - v0), face->normal);
      const double side = turn < 0.0 ? 1.0 : -1.0;
      P = {A.x + a * ux + side * h * nx, A.y + a * uy + side * h * ny};
    }
    face->corners[i]->pos2d = P;
  }

  TKpart* part = nullptr;
  std::size_t pos = flattened_.size();
  if (withPart) {
    part = new TKpart(sheet_, face->object);
    part->faces.push_back(face);
    pos = sheet_->parts.size();
    sheet_->parts.push_back(part);
  }
  face->part = part;

  // Working data of the joins.
  face->index = static_cast<int>(flattened_.size());
  flattened_.push_back(face);
  t_interior.push_back(ComputeInterior(face));
  t_faceStamp.push_back(0);
  nextFace_.push_back(kNoFace);
  gridOfFace_.push_back(static_cast<std::uint32_t>(face->index));
  PartGrid& grid = grids_.emplace_back();
  grid.part = part;
  grid.object = face->object;
  grid.sheetPos = pos;
  grid.firstFace = grid.lastFace = static_cast<std::uint32_t>(face->index);
  grid.faceCount = 1;
  const std::uint32_t first = firstCorner_.back();
  for (PMhalfedge* c : face->corners) {
    c->outIndex = static_cast<int>(cornerStamp_.size());
    cornerStamp_.push_back(0);
    cornerFold_.push_back(c->partner ? 1 : 0);
    foldFace_.push_back(c->partner ? kFoldFaceUnknown : kNoFace);
    place_.push_back(c->pos2d);
    moved_.push_back(c->pos2d);
    nextCorner_.push_back(0);
    grid.box.Add(c->pos2d);
  }
  // The next corner of each corner's ring; a ring that leaves the face (a broken mesh) ends
  // on the corner itself.
  for (std::size_t k = 0; k < n; ++k) {
    const PMhalfedge* c = face->corners[k];
    nextCorner_[first + k] =
        (c->next && c->next->face == face) ? static_cast<std::uint32_t>(c->next->outIndex) : first + static_cast<std::uint32_t>(k);
  }
  firstCorner_.push_back(first + static_cast<std::uint32_t>(n));
}

void CUnfolder::GroupEqualSidesOfLargeFaces() {
  groupedSides_ = false;
  sideGroup_.clear();
  sameSide_.clear();
  sideTested_.clear();
  if (!g_indexLargeFaces) return;
  const std::uint32_t corners = firstCorner_.back();
  for (std::size_t f = 0; f + 1 < firstCorner_.size(); ++f) {
    if (firstCorner_[f + 1] - firstCorner_[f] < kIndexedFaceCorners) continue;
    if (!groupedSides_) {
      sideGroup_.resize(corners);
      for (std::uint32_t o = 0; o < corners; ++o) sideGroup_[o] = o;
      sameSide_.assign(corners, kNoCorner);
      sideTested_.assign(corners, 0);
      groupedSides_ = true;
    }
    GroupEqualSides(firstCorner_[f], firstCorner_[f + 1]);
  }
}

void CUnfolder::FindFanCorners() {
  fanCorner_.assign(flattened_.size(), kNoCorner);
  if (g_overlapIndex != OverlapIndex::GridAndFans) return;
  // The faces of the run meeting at each vertex, counted in the vertices' working numbers.
  for (const PMface* f : flattened_)
    for (const PMhalfedge* c : f->corners)
      if (c->vertex) c->vertex->index = 0;
  for (const PMface* f : flattened_)
    for (const PMhalfedge* c : f->corners)
      if (c->vertex) ++c->vertex->index;
  for (std::size_t i = 0; i < flattened_.size(); ++i) {
    int most = kFanValence - 1;
    const auto& corners = flattened_[i]->corners;
    for (std::size_t k = 0; k < corners.size(); ++k) {
      const PMvertex* v = corners[k]->vertex;
      if (v && v->index > most) {
        most = v->index;
        fanCorner_[i] = firstCorner_[i] + static_cast<std::uint32_t>(k);
      }
    }
  }
}

void CUnfolder::GroupEqualSides(std::uint32_t first, std::uint32_t end) {
  struct Side {
    double sx, sy, tx, ty;
    std::uint32_t corner;
    auto Ends() const { return std::tie(sx, sy, tx, ty); }
  };
  std::vector<Side> sides;
  sides.reserve(end - first);
  for (std::uint32_t o = first; o < end; ++o) {
    const Point2& s = place_[o];
    const Point2& t = place_[nextCorner_[o]];
    if (std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(t.x) && std::isfinite(t.y))
      sides.push_back({s.x, s.y, t.x, t.y, o});
  }
  std::sort(sides.begin(), sides.end(), [](const Side& a, const Side& b) {
    return a.Ends() != b.Ends() ? a.Ends() < b.Ends() : a.corner < b.corner;
  });
  for (std::size_t k = 0; k < sides.size();) {
    std::size_t run = k + 1;
    while (run < sides.size() && sides[run].Ends() == sides[k].Ends()) ++run;
    for (std::size_t m = k; m < run; ++m) {
      sideGroup_[sides[m].corner] = sides[k].corner;
      sameSide_[sides[m].corner] = m + 1 < run ? sides[m + 1].corner : kNoCorner;
    }
    k = run;
  }
}

std::uint32_t CUnfolder::OpenSideLike(std::uint32_t o) const {
  while (o != kNoCorner && cornerFold_[o]) o = sameSide_[o];
  return o;
}

bool CUnfolder::SideReadAlready(std::uint32_t v) {
  if (sideGroup_[v] == v && sameSide_[v] == kNoCorner) return false;
  unsigned& read = cornerStamp_[sideGroup_[v]];
  if (read == stamp_) return true;
  read = stamp_;
  return false;
}

std::uint32_t CUnfolder::EnteredCornerOfSide(std::uint32_t o) const {
  // Sides with the same ends are entered once, for the first of them that is not a fold.
  return sideGroup_[o] == o ? OpenSideLike(o) : kNoCorner;
}

std::uint32_t CUnfolder::GridOf(const PMface* face) const {
  if (!face || face->index < 0) return kNoFace;
  const auto i = static_cast<std::size_t>(face->index);
  if (i >= flattened_.size() || flattened_[i] != face) return kNoFace;
  const std::uint32_t g = gridOfFace_[i];
  return (grids_[g].faceCount > 0 && grids_[g].part == face->part) ? g : kNoFace;
}

bool CUnfolder::IsCollected(const PMedge* e) const {
  if (!collectedSorted_) {
    std::sort(collected_.begin(), collected_.end());
    collectedSorted_ = true;
  }
  return std::binary_search(collected_.begin(), collected_.end(), e);
}

void CUnfolder::Begin(PMmodel* model) {
  grids_.clear();
  placedIndexes_.clear();
  gridOfFace_.clear();
  collected_.clear();
  collectedSorted_ = true;
  flattened_.clear();
  nextFace_.clear();
  deferFaceOrder_ = faceOrderDeferred_ = false;
  cornerStamp_.clear();
  cornerFold_.clear();
  foldFace_.clear();
  place_.clear();
  moved_.clear();
  nextCorner_.clear();
  sideGroup_.clear();
  sameSide_.clear();
  sideTested_.clear();
  groupedSides_ = false;
  overlapStamp_ = 0;
  fanCorner_.clear();
  firstCorner_.assign(1, 0);
  faceVisit_.clear();
  visitStamp_ = 0;
  t_interior.clear();
  t_faceStamp.clear();
  removedParts_ = false;
  stamp_ = 0;
  // Tolerances relative to the model's size: the extent of the vertices of the visible objects.
  double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
  double edgeSum = 0.0;
  std::size_t edgeCount = 0, faceCount = 0, cornerGuess = 0;
  for (PMobject* o : model->objects) {
    if (!o || !o->visible) continue;
    faceCount += o->faces.size();
    cornerGuess += 2 * o->edges.size();  // every edge has at most two corners
    for (PMvertex* v : o->vertices) {
      const double p[3] = {v->x, v->y, v->z};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
    }
    for (PMedge* e : o->edges)
      if (e && std::isfinite(e->length) && e->length > 0.0) {
        edgeSum += e->length;
        ++edgeCount;
      }
  }
  double size = 0.0;
  for (int k = 0; k < 3; ++k)
    if (hi[k] >= lo[k]) size = std::max(size, hi[k] - lo[k]);
  if (!(size > 0.0) || !std::isfinite(size)) size = 1.0;
  const double r = 1e-6 * size;
  skipRadius2_ = r * r;
  const double meanEdge = edgeCount ? edgeSum / static_cast<double>(edgeCount) : size;
  cellSize_ = std::max(2.0 * meanEdge, 1e-9 * size);
  grids_.reserve(faceCount);
  gridOfFace_.reserve(faceCount);
  nextFace_.reserve(faceCount);
  flattened_.reserve(faceCount);
  t_interior.reserve(faceCount);
  t_faceStamp.reserve(faceCount);
  firstCorner_.reserve(faceCount + 1);
  // Arrays of a million corners are not grown by copying them again and again.
  cornerStamp_.reserve(cornerGuess);
  cornerFold_.reserve(cornerGuess);
  foldFace_.reserve(cornerGuess);
  place_.reserve(cornerGuess);
  moved_.reserve(cornerGuess);
  nextCorner_.reserve(cornerGuess);
  collected_.reserve(edgeCount);
}

// ---------------------------------------------------------------------------------------------
// Edge priorities

void CUnfolder::CollectEdges(PMmodel* model, std::vector<PMedge*>& edges) {
  if (!model) return;
  for (PMobject* o : model->objects) {
    if (!o || !o->visible) continue;
    for (PMedge* e : o->edges) {
      if (!e) continue;
      const PMhalfedge* a = e->halfA;
      const PMhalfedge* b = e->halfB;
      if (!a || !b || e->designation == 1 || !a->face || !b->face || a->face->material != b->face->material) {
        e->priority = -1.0;
      } else if (e->angle > 170.0 || e->designation == 2) {
        e->priority = 0.0;
      } else if (e->length == 0.0) {
        e->priority = HUGE_VAL;
      } else {
        e->priority = (180.0 - e->angle) / e->length;
      }
      edges.push_back(e);
      NoteCollected(e);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Joining

// The rigid move that lays the twin side's edge t -> t.next onto h.next -> h.
CUnfolder::Transform CUnfolder::HingeTransform(const Point2& h0, const Point2& h1, const Point2& t0, const Point2& t1) {
  const double a1 = std::atan2(h0.y - h1.y, h0.x - h1.x);
  const double a2 = std::atan2(t1.y - t0.y, t1.x - t0.x);
  const double r = a1 - a2;
  Transform m;
  m.c = std::cos(r);
  m.s = std::sin(r);
  m.tx = h1.x - (m.c * t0.x - m.s * t0.y);
  m.ty = h1.y - (m.s * t0.x + m.c * t0.y);
  return m;
}

CUnfolder::Transform CUnfolder::JoinTransform(PMhalfedge* h) const {
  const PMhalfedge* t = h->twin;
  return HingeTransform(h->pos2d, h->next->pos2d, t->pos2d, t->next->pos2d);
}

CUnfolder::Transform CUnfolder::JoinTransformInRun(std::uint32_t a, std::uint32_t b) const {
  return HingeTransform(place_[a], place_[nextCorner_[a]], place_[b], place_[nextCorner_[b]]);
}

std::uint32_t CUnfolder::IndexOfFace(const PMface* f) const {
  if (!f || f->index < 0) return kNoFace;
  const auto i = static_cast<std::size_t>(f->index);
  return (i < flattened_.size() && flattened_[i] == f) ? static_cast<std::uint32_t>(i) : kNoFace;
}

std::uint32_t CUnfolder::FoldFace(std::uint32_t face, std::uint32_t corner) const {
  const std::uint32_t g = foldFace_[corner];
  if (g != kFoldFaceUnknown) return g;
  // A fold the corner had before this run: found through its partner.
  const PMhalfedge* c = flattened_[face]->corners[corner - firstCorner_[face]];
  return IndexOfFace(c->partner ? c->partner->face : nullptr);
}

void CUnfolder::MarkFold(const EdgeSides& hinge) {
  cornerFold_[hinge.cornerA] = 1;
  foldFace_[hinge.cornerA] = hinge.faceTwin;
  cornerFold_[hinge.cornerTwin] = 1;
  foldFace_[hinge.cornerTwin] = hinge.faceA;
}

void CUnfolder::WriteBackPlaces() {
  for (std::size_t i = 0; i < flattened_.size(); ++i) {
    std::uint32_t o = firstCorner_[i];
    for (PMhalfedge* c : flattened_[i]->corners) c->pos2d = place_[o++];
  }
}

bool CUnfolder::Overlaps(std::uint32_t ia, std::uint32_t ib, std::uint32_t hingeA, std::uint32_t hingeB,
                         const Transform& toA, bool& moveB) {
  PartGrid& ga = grids_[ia];
  PartGrid& gb = grids_[ib];
  moveB = gb.faceCount <= ga.faceCount;
  const std::uint32_t moverIndex = moveB ? ib : ia;
  const std::uint32_t hinge = moveB ? hingeB : hingeA;
  PartGrid& stay = moveB ? ga : gb;
  PartGrid& moverGrid = moveB ? gb : ga;
  Transform m = toA;
  if (!moveB) {
    // The inverse rigid move: B's frame from A's.
    Transform inv;
    inv.c = toA.c;
    inv.s = -toA.s;
    inv.tx = -(toA.c * toA.tx + toA.s * toA.ty);
    inv.ty = -(-toA.s * toA.tx + toA.c * toA.ty);
    m = inv;
  }
  const double r = std::sqrt(skipRadius2_);
  // The faces' corners are read by working number from the packed places: a face's corners
  // are numbered one after the other.
  auto cornersOf = [&](std::uint32_t f) { return std::pair<std::uint32_t, std::uint32_t>{firstCorner_[f], firstCorner_[f + 1]}; };
  // The moved places of the mover's faces hold for this test only; so does their index.
  if (!movedIndexes_.empty()) movedIndexes_.clear();
  auto inFace = [&](const WorkArray<Point2>& at, std::uint32_t f, const Point2& p) {
    const auto [first, end] = cornersOf(f);
    if (end - first >= kIndexedFaceCorners) [[unlikely]]
      return InFace(at, &at == &place_ ? placedIndexes_ : movedIndexes_, f, p);
    return PointInPolygon(at.data() + first, end - first, p);
  };
  // The mover's corners in the stay part's frame, kept in `moved_` for the commit.
  Box mb;
  auto moverFaces = [&](auto&& f) { return AnyIndexOfChain(nextFace_, moverGrid.firstFace, f); };
  auto stayFaces = [&](auto&& f) { return AnyIndexOfChain(nextFace_, stay.firstFace, f); };
  auto moveFace = [&](std::uint32_t f) {
    const auto [first, end] = cornersOf(f);
    for (std::uint32_t o = first; o < end; ++o) {
      moved_[o] = m.Apply(place_[o]);
      mb.Add(moved_[o]);
    }
  };
  auto moveAll = [&] {
    moverFaces([&](std::uint32_t f) {
      moveFace(f);
      return false;
    });
  };
  // A box sure to hold the moved mover: its own box turned, widened by far more than rounding.
  // When even that misses the stay part, so do all moved corners.
  {
    const Box& ob = moverGrid.box;
    Box cb;
    for (const Point2& p : {Point2{ob.x0, ob.y0}, Point2{ob.x1, ob.y0}, Point2{ob.x0, ob.y1}, Point2{ob.x1, ob.y1}})
      cb.Add(m.Apply(p));
    const double slack = 1e-9 * (std::max({std::fabs(ob.x0), std::fabs(ob.x1), std::fabs(ob.y0), std::fabs(ob.y1)}) +
                                 std::fabs(m.tx) + std::fabs(m.ty)) +
                         1e-300;
    cb.x0 -= slack;
    cb.y0 -= slack;
    cb.x1 += slack;
    cb.y1 += slack;
    if (!(cb.Meets(stay.box, r))) {
      moveAll();
      if (!mb.Meets(stay.box, r)) return false;
    }
  }

  auto closeEnds = [&](const Point2& p, const Point2& q, const Point2& s, const Point2& t) {
    auto d2 = [](const Point2& u, const Point2& v) {
      const double dx = u.x - v.x, dy = u.y - v.y;
      return dx * dx + dy * dy;
    };
    return d2(p, s) < skipRadius2_ || d2(p, t) < skipRadius2_ || d2(q, s) < skipRadius2_ ||
           d2(q, t) < skipRadius2_;
  };

  // 1. An outline segment of the mover (corner u) crossing one of the stay part.
  auto segmentHit = [&](std::uint32_t u) {
    const Point2& p = moved_[u];
    const Point2& q = moved_[nextCorner_[u]];
    Box sb;
    sb.Add(p);
    sb.Add(q);
    if (!sb.Meets(stay.box, r)) return false;
    const double bx0 = sb.x0 - r, bx1 = sb.x1 + r, by0 = sb.y0 - r, by1 = sb.y1 + r;
    auto away = [&](const Point2& s, const Point2& t) {
      return std::max(s.x, t.x) < bx0 || std::min(s.x, t.x) > bx1 || std::max(s.y, t.y) < by0 || std::min(s.y, t.y) > by1;
    };
    auto crosses = [&](const Point2& s, const Point2& t) { return !closeEnds(p, q, s, t) && SegmentsCross(p, q, s, t, true); };
    const long long x0 = CellOf(sb.x0 - r, cellSize_), x1 = CellOf(sb.x1 + r, cellSize_);
    const long long y0 = CellOf(sb.y0 - r, cellSize_), y1 = CellOf(sb.y1 + r, cellSize_);
    if (stay.cells && CellSpan(x0, x1, y0, y1) <= kMaxCellsPerEntry) {
      ++stamp_;
      // Segments away from this one are passed over by the ends they were entered with; entries
      // of corners that have become folds stay folds: they leave the cell when they are met.
      auto scanList = [&](std::vector<SegEntry>& list) {
        std::size_t kept = 0;
        bool hit = false;
        for (SegEntry& entry : list) {
          const bool far = away(entry.s, entry.t);
          if (!far && cornerFold_[entry.out]) {
            // A side with the same ends that is not a fold stands in for a fold's; without one
            // the entry leaves the cell.
            entry.out = groupedSides_ ? OpenSideLike(sameSide_[entry.out]) : kNoCorner;
            if (entry.out == kNoCorner) continue;
          }
          list[kept++] = entry;
          if (hit || far) continue;
          unsigned& st = cornerStamp_[entry.out];
          if (st == stamp_) continue;
          st = stamp_;
          hit = crosses(entry.s, entry.t);
        }
        list.resize(kept);
        return hit;
      };
      auto scan = [&](std::uint64_t key) {
        std::vector<SegEntry>* cell = stay.cells->segs.Find(key);
        return cell && scanList(*cell);
      };
      if (scan(kOversizeKey)) return true;
      for (long long ix = x0; ix <= x1; ++ix)
        for (long long iy = y0; iy <= y1; ++iy)
          if (scan(CellKey(ix, iy))) return true;
      for (const auto& fan : stay.cells->fans)
        if (fan->x0() <= bx1 && bx0 <= fan->x1() && fan->y0() <= by1 && by0 <= fan->y1() &&
            fan->AnySideNear(p, q, scanList))
          return true;
      return false;
    }
    ++stamp_;
    return stayFaces([&](std::uint32_t g) {
      const auto [first, end] = cornersOf(g);
      for (std::uint32_t v = first; v < end; ++v)
        if (!cornerFold_[v] && !(groupedSides_ && SideReadAlready(v)) && !away(place_[v], place_[nextCorner_[v]]) &&
            crosses(place_[v], place_[nextCorner_[v]]))
          return true;
      return false;
    });
  };
  // A side of the mover with the same ends as one tested already in this test is passed over
  // (a face that goes round the same corners again and again has few sides, many times).
  ++overlapStamp_;
  auto firstOfItsSide = [&](std::uint32_t u) {
    if (!groupedSides_) return true;
    const std::uint32_t g = sideGroup_[u];
    if (g == u && sameSide_[u] == kNoCorner) return true;
    unsigned& tested = sideTested_[g];
    if (tested == overlapStamp_) return false;
    tested = overlapStamp_;
    return true;
  };

  // 2. A face lying on a face of the other part: interior points of the mover's faces in the
  // stay part's faces, then interior points of the stay part's faces near the mover in the
  // mover's faces.
  // The fans whose spokes' boxes, widened as FaceEntry::MayHold widens them, may hold p (a
  // spoke's widening is at most twice that of the fan's box).
  auto fanMayHold = [](const PartFan& fan, const Point2& p) {
    const double slack = 2e-9 * (std::fabs(fan.x0()) + std::fabs(fan.x1())) + 1e-300;
    return p.y >= fan.y0() && p.y <= fan.y1() && p.x >= fan.x0() - slack && p.x <= fan.x1() + slack;
  };
  auto stayFaceHit = [&](const Point2& p) {
    if (p.x < stay.box.x0 || p.x > stay.box.x1 || p.y < stay.box.y0 || p.y > stay.box.y1) return false;
    if (stay.cells) {
      for (std::uint64_t key : {CellKey(CellOf(p.x, cellSize_), CellOf(p.y, cellSize_)), kOversizeKey}) {
        const std::vector<FaceEntry>* cell = stay.cells->faces.Find(key);
        if (!cell) continue;
        for (const FaceEntry& g : *cell)
          if (g.MayHold(p) && inFace(place_, g.face, p)) return true;
      }
      for (const auto& fan : stay.cells->fans)
        if (fanMayHold(*fan, p) &&
            fan->AnySpokeAt(p, [&](const FaceEntry& g) { return g.MayHold(p) && inFace(place_, g.face, p); }))
          return true;
      return false;
    }
    return stayFaces([&](std::uint32_t g) { return inFace(place_, g, p); });
  };
  auto moverSampleHit = [&](std::uint32_t f) {
    const InteriorPoint& ip = t_interior[f];
    return ip.valid && stayFaceHit(InteriorAt(moved_.data() + firstCorner_[f], ip));
  };

  // Tests 1 and the first half of 2 face by face, outwards from the hinge over the mover's
  // folds: a join that would overlap mostly does so near its hinge, and a refused join then
  // costs the faces looked at, not the whole mover. The answer does not depend on the order.
  if (mb.x0 > mb.x1) {
    ++visitStamp_;
    if (faceVisit_.size() < flattened_.size()) faceVisit_.resize(flattened_.size(), 0);
    std::size_t visited = 0;
    auto faceHit = [&](std::uint32_t f) {
      ++visited;
      moveFace(f);
      const auto [first, end] = cornersOf(f);
      for (std::uint32_t u = first; u < end; ++u)
        if (!cornerFold_[u] && firstOfItsSide(u) && segmentHit(u)) return true;
      return moverSampleHit(f);
    };
    auto inMover = [&](std::uint32_t f) { return f < gridOfFace_.size() && gridOfFace_[f] == moverIndex; };
    auto mark = [&](std::uint32_t f) {
      unsigned& v = faceVisit_[f];
      if (v == visitStamp_) return false;
      v = visitStamp_;
      return true;
    };
    if (moverGrid.faceCount <= kGridMinFaces) {
      // A small mover is read in its own order: walking its folds would cost more than it saves.
      if (moverFaces(faceHit)) return true;
    } else {
      queue_.clear();
      if (hinge != kNoFace && inMover(hinge) && mark(hinge)) queue_.push_back(hinge);
      for (std::size_t qi = 0; qi < queue_.size(); ++qi) {
        const std::uint32_t f = queue_[qi];
        if (faceHit(f)) return true;
        const auto [first, end] = cornersOf(f);
        for (std::uint32_t c = first; c < end; ++c) {
          if (!cornerFold_[c]) continue;
          const std::uint32_t g = FoldFace(f, c);
          if (g != kNoFace && inMover(g) && mark(g)) queue_.push_back(g);
        }
      }
      if (visited < moverGrid.faceCount && moverFaces([&](std::uint32_t f) { return mark(f) && faceHit(f); }))
        return true;
    }
    if (!mb.Meets(stay.box, r)) return false;
  } else {
    if (moverFaces([&](std::uint32_t f) {
          const auto [first, end] = cornersOf(f);
          for (std::uint32_t u = first; u < end; ++u)
            if (!cornerFold_[u] && firstOfItsSide(u) && segmentHit(u)) return true;
          return false;
        }))
      return true;
    if (moverFaces(moverSampleHit)) return true;
  }
  auto moverFaceHit = [&](const Point2& p) {
    if (p.x < mb.x0 || p.x > mb.x1 || p.y < mb.y0 || p.y > mb.y1) return false;
    if (moverGrid.cells) {
      // Back into the mover's own frame and through its grid.
      const double dx = p.x - m.tx, dy = p.y - m.ty;
      const Point2 q{m.c * dx + m.s * dy, -m.s * dx + m.c * dy};
      for (std::uint64_t key : {CellKey(CellOf(q.x, cellSize_), CellOf(q.y, cellSize_)), kOversizeKey}) {
        const std::vector<FaceEntry>* cell = moverGrid.cells->faces.Find(key);
        if (!cell) continue;
        for (const FaceEntry& g : *cell)
          if (g.MayHold(q) && inFace(place_, g.face, q)) return true;
      }
      for (const auto& fan : moverGrid.cells->fans)
        if (fanMayHold(*fan, q) &&
            fan->AnySpokeAt(q, [&](const FaceEntry& g) { return g.MayHold(q) && inFace(place_, g.face, q); }))
          return true;
      return false;
    }
    return moverFaces([&](std::uint32_t g) { return inFace(moved_, g, p); });
  };
  auto testStayFace = [&](std::uint32_t g) {
    const InteriorPoint& ip = t_interior[g];
    return ip.valid && moverFaceHit(InteriorAt(place_.data() + firstCorner_[g], ip));
  };
  if (stay.cells) {
    const long long x0 = CellOf(mb.x0, cellSize_), x1 = CellOf(mb.x1, cellSize_);
    const long long y0 = CellOf(mb.y0, cellSize_), y1 = CellOf(mb.y1, cellSize_);
    const double span = static_cast<double>(x1 - x0 + 1) * static_cast<double>(y1 - y0 + 1);
    const bool fans = !stay.cells->fans.empty();
    if (span < static_cast<double>(stay.cells->faces.size()) || fans) {
      ++stamp_;
      // A sample outside the moved mover's box lies in none of its faces: such entries are
      // passed over without visiting their face.
      auto test = [&](const FaceEntry& g) {
        if (!g.valid) return false;
        const Point2& p = g.interior;
        if (p.x < mb.x0 || p.x > mb.x1 || p.y < mb.y0 || p.y > mb.y1) return false;
        unsigned& st = t_faceStamp[g.face];
        if (st == stamp_) return false;
        st = stamp_;
        return moverFaceHit(p);
      };
      auto scanList = [&](const std::vector<FaceEntry>& list) {
        for (const FaceEntry& g : list)
          if (test(g)) return true;
        return false;
      };
      auto scan = [&](std::uint64_t key) {
        const std::vector<FaceEntry>* cell = stay.cells->faces.Find(key);
        return cell && scanList(*cell);
      };
      // The mover's faces, each with its corners' places in the stay part's frame.
      auto moverPolygons = [&](auto&& visit) {
        return moverFaces([&](std::uint32_t f) {
          const auto [first, end] = cornersOf(f);
          return visit(moved_.data() + first, std::size_t{end - first});
        });
      };
      for (const auto& fan : stay.cells->fans)
        if (fan->x0() <= mb.x1 && mb.x0 <= fan->x1() && fan->y0() <= mb.y1 && mb.y0 <= fan->y1() &&
            fan->AnySampleIn(moverPolygons, moverGrid.faceCount, test))
          return true;
      if (span >= static_cast<double>(stay.cells->faces.size())) {
        // Fewer faces' cells than the mover's box covers: every cell, once.
        return stay.cells->faces.AnyList(scanList);
      }
      if (scan(kOversizeKey)) return true;
      for (long long ix = x0; ix <= x1; ++ix)
        for (long long iy = y0; iy <= y1; ++iy)
          if (scan(CellKey(ix, iy))) return true;
      return false;
    }
  }
  return stayFaces(testStayFace);
}

bool CUnfolder::InFace(const WorkArray<Point2>& at, FaceIndexes& indexes, std::uint32_t f, const Point2& p) {
  const std::uint32_t first = firstCorner_[f], n = firstCorner_[f + 1] - first;
  if (n < kIndexedFaceCorners || !g_indexLargeFaces) return PointInPolygon(at.data() + first, n, p);
  FaceIndex& index = indexes[f];
  if (!index.locator) {
    if (++index.tests <= kTestsBeforeIndex) return PointInPolygon(at.data() + first, n, p);
    index.locator = std::make_unique<PolygonLocator>(at.data() + first, n);
  }
  return index.locator->Contains(at.data() + first, p);
}

void CUnfolder::IndexFace(PartGrid& grid, std::uint32_t face) {
  auto& segs = grid.cells->segs;
  auto& faces = grid.cells->faces;
  const double cell = cellSize_;
  const std::uint32_t first = firstCorner_[face], end = firstCorner_[face + 1];
  const bool grouped = groupedSides_ && end - first >= kIndexedFaceCorners;
  Box fb;
  // A face with a corner that is not a finite point is never passed over.
  bool finite = true;
  for (std::uint32_t o = first; o < end; ++o) {
    fb.Add(place_[o]);
    finite = finite && std::isfinite(place_[o].x) && std::isfinite(place_[o].y);
  }
  const InteriorPoint& ip = t_interior[face];
  const double inf = std::numeric_limits<double>::infinity();
  const FaceEntry entry{face,     ip.valid ? InteriorAt(place_.data() + first, ip) : Point2{},
                        ip.valid, finite ? fb.x0 : -inf,
                        finite ? fb.y0 : -inf, finite ? fb.x1 : inf,
                        finite ? fb.y1 : inf};
  // A face round a fan corner becomes a spoke of the part's fan there (made when the first such
  // face comes) when its shape allows.
  PartFan* fan = nullptr;
  const std::uint32_t hub = face < fanCorner_.size() ? fanCorner_[face] : kNoCorner;
  if (hub != kNoCorner && end - first < kIndexedFaceCorners && ip.valid) {
    const Point2& c = place_[hub];
    auto& fans = grid.cells->fans;
    for (auto& f : fans)
      if (std::hypot(f->centre().x - c.x, f->centre().y - c.y) <= f->tol()) {
        fan = f.get();
        break;
      }
    if (fan) {
      if (!fan->AddSpoke(entry, place_.data() + first, end - first, entry.interior)) fan = nullptr;
    } else if (fans.size() < kMaxFansPerPart) {
      const double reach = PartFan::Reach(c, place_.data() + first, end - first);
      if (reach > 0.0 && std::isfinite(reach)) {
        auto made = std::make_unique<PartFan>(c, reach);
        if (made->AddSpoke(entry, place_.data() + first, end - first, entry.interior)) {
          fan = made.get();
          fans.push_back(std::move(made));
        }
      }
    }
  }
  for (std::uint32_t o = first; o < end; ++o) {
    const std::uint32_t out = grouped ? EnteredCornerOfSide(o) : (cornerFold_[o] ? kNoCorner : o);
    if (out == kNoCorner) continue;
    const Point2& s = place_[o];
    const Point2& t = place_[nextCorner_[o]];
    const SegEntry side{out, s, t};
    // A spoke's side that keeps away from the fan's centre goes by its directions.
    if (fan && fan->AddSide(side, s, t)) continue;
    Box sb;
    sb.Add(s);
    sb.Add(t);
    const long long x0 = CellOf(sb.x0, cell), x1 = CellOf(sb.x1, cell);
    const long long y0 = CellOf(sb.y0, cell), y1 = CellOf(sb.y1, cell);
    if (CellSpan(x0, x1, y0, y1) > kMaxCellsPerEntry) {
      segs[kOversizeKey].push_back(side);
      continue;
    }
    for (long long ix = x0; ix <= x1; ++ix)
      for (long long iy = y0; iy <= y1; ++iy) segs[CellKey(ix, iy)].push_back(side);
  }
  if (fan) return;
  const long long x0 = CellOf(fb.x0, cell), x1 = CellOf(fb.x1, cell);
  const long long y0 = CellOf(fb.y0, cell), y1 = CellOf(fb.y1, cell);
  if (CellSpan(x0, x1, y0, y1) > kMaxCellsPerEntry) {
    faces[kOversizeKey].push_back(entry);
    return;
  }
  for (long long ix = x0; ix <= x1; ++ix)
    for (long long iy = y0; iy <= y1; ++iy) faces[CellKey(ix, iy)].push_back(entry);
}

void CUnfolder::Join(PMhalfedge* h, const EdgeSides& hinge, std::uint32_t ia, std::uint32_t ib, bool moveB) {
  PartGrid& ga = grids_[ia];
  PartGrid& gb = grids_[ib];
  // The moving side's corners hold their places in the other side's frame in `moved_`; the
  // corners themselves get them when the joins end.
  const std::uint32_t stayIndex = moveB ? ia : ib;
  PartGrid& stay = moveB ? ga : gb;
  PartGrid& gone = moveB ? gb : ga;
  Box moverBox;
  AnyIndexOfChain(nextFace_, gone.firstFace, [&](std::uint32_t f) {
    gridOfFace_[f] = stayIndex;
    for (std::uint32_t o = firstCorner_[f], end = firstCorner_[f + 1]; o < end; ++o) {
      place_[o] = moved_[o];
      moverBox.Add(place_[o]);
    }
    if (firstCorner_[f + 1] - firstCorner_[f] >= kIndexedFaceCorners) placedIndexes_.erase(f);
    return false;
  });
  const std::uint32_t moverFirst = gone.firstFace;
  const std::size_t moverCount = gone.faceCount;
  const std::size_t aPos = ga.sheetPos, bPos = gb.sheetPos;
  PMobject* const object = ga.object;
  // The proper order: A's chain, then B's.
  const std::uint32_t chainFirst = ga.firstFace, chainLast = gb.lastFace;
  nextFace_[ga.lastFace] = gb.firstFace;
  const std::size_t count = ga.faceCount + gb.faceCount;
  h->partner = h->twin;
  h->twin->partner = h;
  MarkFold(hinge);

  if (TKpart* a = ga.part; a && gb.part) {
    TKpart* b = gb.part;
    // The grown part is A: A's place in the sheet, A's object and name, A's faces first. When
    // A is the smaller side, B's record takes A's identity so that only A's faces are touched.
    TKpart* keep = moveB ? a : b;
    TKpart* drop = moveB ? b : a;
    if (moveB) {
      a->faces.insert(a->faces.end(), b->faces.begin(), b->faces.end());
    } else {
      // Putting A's faces in front would shift all of B's on every join; in the joining loop
      // they go behind and the order is mended at its end.
      if (deferFaceOrder_) {
        b->faces.insert(b->faces.end(), a->faces.begin(), a->faces.end());
        faceOrderDeferred_ = true;
      } else {
        b->faces.insert(b->faces.begin(), a->faces.begin(), a->faces.end());
      }
      b->sourceObject = a->sourceObject;
      b->name = a->name;
    }
    for (PMface* f : drop->faces) f->part = keep;
    drop->faces.clear();
    sheet_->parts[aPos] = keep;
    sheet_->parts[bPos] = nullptr;
    removedParts_ = true;
    stay.part = keep;
    delete drop;
  }

  gone.part = nullptr;
  gone.faceCount = 0;
  gone.cells.reset();
  stay.object = object;
  stay.sheetPos = aPos;
  stay.firstFace = chainFirst;
  stay.lastFace = chainLast;
  stay.faceCount = count;
  stay.box.Add(moverBox);
  if (stay.cells) {
    // Only the mover's faces are new to this frame; the mover's chain now runs on into the
    // stay part's when the mover is A.
    std::uint32_t i = moverFirst;
    for (std::size_t k = 0; k < moverCount; ++k, i = nextFace_[i]) IndexFace(stay, i);
  } else if (count > kGridMinFaces && g_overlapIndex != OverlapIndex::Plain) {
    stay.cells = std::make_unique<PartGrid::Cells>();
    AnyIndexOfChain(nextFace_, chainFirst, [&](std::uint32_t f) {
      IndexFace(stay, f);
      return false;
    });
  }
}

void CUnfolder::CompactParts() {
  if (!removedParts_) return;
  auto& parts = sheet_->parts;
  parts.erase(std::remove(parts.begin(), parts.end(), nullptr), parts.end());
  removedParts_ = false;
}

void CUnfolder::EndJoins() {
  WriteBackPlaces();
  // Records for the parts that grew without one, in the order of their first faces.
  std::vector<const PartGrid*> bare;
  for (const PartGrid& grid : grids_)
    if (grid.faceCount > 0 && !grid.part) bare.push_back(&grid);
  std::sort(bare.begin(), bare.end(), [](const PartGrid* x, const PartGrid* y) { return x->sheetPos < y->sheetPos; });
  sheet_->parts.reserve(sheet_->parts.size() + bare.size());
  for (const PartGrid* grid : bare) {
    auto* part = new TKpart(sheet_, grid->object);
    part->faces.reserve(grid->faceCount);
    AnyFaceOfChain(nextFace_, flattened_, grid->firstFace, [&](PMface* f) {
      part->faces.push_back(f);
      f->part = part;
      return false;
    });
    sheet_->parts.push_back(part);
  }
  if (faceOrderDeferred_) {
    for (const PartGrid& grid : grids_) {
      if (!grid.part || grid.faceCount == 0) continue;
      std::vector<PMface*>& faces = grid.part->faces;
      std::size_t k = 0;
      for (std::uint32_t i = grid.firstFace; i != kNoFace && k < faces.size(); i = nextFace_[i]) faces[k++] = flattened_[i];
    }
    faceOrderDeferred_ = false;
  }
  deferFaceOrder_ = false;
  CompactParts();
  grids_.clear();
  gridOfFace_.clear();
  placedIndexes_.clear();
}

bool CUnfolder::JoinWouldOverlap(PMhalfedge* h) {
  if (!h || !h->twin || !h->face || !h->twin->face) return true;
  TKpart* a = h->face->part;
  TKpart* b = h->twin->face->part;
  if (!a || !b || a == b) return true;
  const Transform toA = JoinTransform(h);
  bool overlap = false;
  const std::uint32_t ga = GridOf(h->face), gb = GridOf(h->twin->face);
  const bool inRun = ga != kNoFace && gb != kNoFace;
  if (inRun) {
    bool moveB = true;
    overlap = Overlaps(ga, gb, IndexOfFace(h->face), IndexOfFace(h->twin->face), toA, moveB);
    WriteBackPlaces();
  } else {
    // Outside a joining loop: the plain test, every outline pair, B's outline in A's frame.
    const double r2 = skipRadius2_;
    auto d2 = [](const Point2& u, const Point2& v) { return (u.x - v.x) * (u.x - v.x) + (u.y - v.y) * (u.y - v.y); };
    for (PMface* f : b->faces)
      for (PMhalfedge* u : f->corners) {
        if (u->partner || overlap) continue;
        const Point2 p = toA.Apply(u->pos2d), q = toA.Apply(u->next->pos2d);
        for (PMface* g : a->faces)
          for (PMhalfedge* v : g->corners) {
            if (v->partner || overlap) continue;
            const Point2 &s = v->pos2d, &t = v->next->pos2d;
            if (d2(p, s) < r2 || d2(p, t) < r2 || d2(q, s) < r2 || d2(q, t) < r2) continue;
            overlap = SegmentsCross(p, q, s, t, true);
          }
      }
  }
  // Whatever moved in the test, B's corners end with their places in A's frame (JoinParts
  // outside a run takes the same places from the same transform).
  if (inRun)
    for (PMface* f : b->faces)
      for (PMhalfedge* c : f->corners) moved_[static_cast<std::size_t>(c->outIndex)] = toA.Apply(c->pos2d);
  return overlap;
}

void CUnfolder::JoinParts(PMhalfedge* h) {
  if (!h || !h->twin || !h->face || !h->twin->face) return;
  TKpart* a = h->face->part;
  TKpart* b = h->twin->face->part;
  if (!a || !b) return;
  const std::uint32_t ga = GridOf(h->face), gb = GridOf(h->twin->face);
  if (a == b) {
    h->partner = h->twin;
    h->twin->partner = h;
    if (ga != kNoFace && gb != kNoFace) MarkFold(SidesOfHinge(h));
    return;
  }
  if (ga != kNoFace && gb != kNoFace) {
    Join(h, SidesOfHinge(h), ga, gb, true);
    WriteBackPlaces();
    return;
  }
  const Transform toA = JoinTransform(h);
  for (PMface* f : b->faces) {
    for (PMhalfedge* c : f->corners) c->pos2d = toA.Apply(c->pos2d);
    f->part = a;
    a->faces.push_back(f);
  }
  b->faces.clear();
  auto& parts = sheet_->parts;
  parts.erase(std::remove(parts.begin(), parts.end(), b), parts.end());
  delete b;
  h->partner = h->twin;
  h->twin->partner = h;
}

CUnfolder::EdgeSides CUnfolder::SidesOf(const PMedge* e) const {
  EdgeSides s = SidesOfHinge(e ? e->halfA : nullptr);
  const PMhalfedge* b = e ? e->halfB : nullptr;
  s.faceB = b ? IndexOfFace(b->face) : kNoFace;
  return s;
}

CUnfolder::EdgeSides CUnfolder::SidesOfHinge(const PMhalfedge* h) const {
  EdgeSides s;
  const PMhalfedge* t = h ? h->twin : nullptr;
  s.faceA = h ? IndexOfFace(h->face) : kNoFace;
  s.faceTwin = t ? IndexOfFace(t->face) : kNoFace;
  if (s.faceA != kNoFace && s.faceTwin != kNoFace) {
    s.cornerA = static_cast<std::uint32_t>(h->outIndex);
    s.cornerTwin = static_cast<std::uint32_t>(t->outIndex);
  }
  return s;
}

std::uint32_t CUnfolder::GridOfIndex(std::uint32_t face) const {
  if (face == kNoFace) return kNoFace;
  const std::uint32_t g = gridOfFace_[face];
  if (grids_[g].faceCount == 0) return kNoFace;
  return (partsAgree_ || grids_[g].part == flattened_[face]->part) ? g : kNoFace;
}

void CUnfolder::TryJoin(PMedge* e, const EdgeSides& sides) {
  PMhalfedge* h = e->halfA;
  const std::uint32_t a = GridOfIndex(sides.faceA), b = GridOfIndex(sides.faceTwin);
  if (a == kNoFace || b == kNoFace || a == b) return;
  // Parts with records and parts without do not meet in one run.
  if ((grids_[a].part == nullptr) != (grids_[b].part == nullptr)) return;
  const Transform toA = JoinTransformInRun(sides.cornerA, sides.cornerTwin);
  bool moveB = true;
  if (Overlaps(a, b, sides.faceA, sides.faceTwin, toA, moveB)) {
    e->processed = true;
    e->priority = -1.0;
    return;
  }
  Join(h, sides, a, b, moveB);
  e->processed = true;
}

void CUnfolder::ProgressStep(std::size_t i, std::size_t n) {
  if (!progress_) return;
  const auto now = std::chrono::steady_clock::now();
  if (pumpedOnce_ && now - lastPump_ < g_pumpInterval && i + 1 != n) return;
  pumpedOnce_ = true;
  lastPump_ = now;
  wchar_t text[96];
  std::swprintf(text, 96, L"展開中...  %d/%d", static_cast<int>(i + 1), static_cast<int>(n));
  progress_->SetPos(static_cast<int>(i + 1));
  progress_->PumpMessages(true);
  progress_->SetText(text);
  if (progress_->IsCancelled()) throw UnfoldCancelled{};
}

void CUnfolder::JoinAlongEdges(const std::vector<PMedge*>& edges) {
  const std::size_t n = edges.size();
  if (progress_) {
    progress_->SetRange(0, static_cast<int>(n), 1);
    progress_->SetText(L"展開中...");
  }
  pumpedOnce_ = false;
  deferFaceOrder_ = true;
  GroupEqualSidesOfLargeFaces();
  FindFanCorners();
  // The edges come in priority order, which is no order in memory. Their faces and corners
  // are looked up in one pass first, whose loads overlap; the joining loop then reads them in
  // order and asks for each edge's record and parts a few edges ahead.
  WorkArray<EdgeSides> sides(n);
  for (std::size_t i = 0; i < n; ++i) sides[i] = SidesOf(edges[i]);
  // Join keeps every face's part and its grid's part the same; faces whose parts were changed
  // before the run are checked one by one.
  partsAgree_ = true;
  for (std::size_t i = 0; i < flattened_.size() && partsAgree_; ++i)
    partsAgree_ = grids_[gridOfFace_[i]].part == flattened_[i]->part;
  auto ahead = [&](std::size_t k, int depth) {
    if (k >= n) return;
    if (depth == 0) {
      if (edges[k]) __builtin_prefetch(edges[k]);
      return;
    }
    for (std::uint32_t f : {sides[k].faceA, sides[k].faceB})
      if (f != kNoFace) __builtin_prefetch(&grids_[gridOfFace_[f]]);
  };
  struct WriteBackOnThrow {
    CUnfolder* self;
    ~WriteBackOnThrow() {
      if (std::uncaught_exceptions() > 0) self->WriteBackPlaces();
    }
  } writeBack{this};
  for (std::size_t i = 0; i < n; ++i) {
    ahead(i + 16, 0);
    ahead(i + 8, 1);
    ProgressStep(i, n);
    PMedge* e = edges[i];
    if (!e || e->processed || !(e->priority >= 0.0)) continue;
    // Both sides in parts of this run, and in two different ones.
    const std::uint32_t a = GridOfIndex(sides[i].faceA), b = GridOfIndex(sides[i].faceB);
    if (a == kNoFace || b == kNoFace || a == b) continue;
    TryJoin(e, sides[i]);
    if (!e->processed || e->priority < 0.0) continue;
    // The mirror partner right after its edge, when this run collected it and it is still open.
    PMedge* m = e->linked;
    if (!m || !IsCollected(m) || !(m->priority >= 0.0) || m->designation == 1 || m->processed || !m->halfB)
      continue;
    if (!m->halfA->face || !m->halfB->face) continue;
    const std::uint32_t ma = GridOf(m->halfA->face), mb = GridOf(m->halfB->face);
    if (ma == kNoFace || mb == kNoFace || ma == mb) continue;
    TryJoin(m, SidesOf(m));
  }
  EndJoins();
}

void CUnfolder::CreatePatternEdges() {
  for (TKpart* part : sheet_->parts) {
    if (!part) continue;
    for (PMface* f : part->faces)
      for (PMhalfedge* c : f->corners) {
        if (c->tkedge) continue;
        auto* e = new TKedge();
        part->edges.push_back(e);
        e->halfedgeA = c;
        e->edge = c->edge;
        c->tkedge = e;
        if (PMhalfedge* p = c->partner) {
          e->halfedgeB = p;
          p->tkedge = e;
        }
      }
  }
}

void CUnfolder::ResetPartOrigins(const PMdoc* doc, bool outlinesCurrent) {
  const bool flaps = PatternFlapsShown(doc);
  for (TKpart* part : sheet_->parts) {
    if (!part) continue;
    part->UpdateBoundsShowingFlaps(flaps, outlinesCurrent);
    part->x = 0.0;
    part->y = 0.0;
  }
}

void CUnfolder::ClearPartialPattern() {
  for (PMface* f : flattened_) {
    f->part = nullptr;
    f->unfolded = false;
    for (PMhalfedge* c : f->corners) {
      c->partner = nullptr;
      c->tkedge = nullptr;
    }
  }
}

TKsheet* CUnfolder::Unfold(PMdoc& doc) {
  PMmodel* model = doc.model;
  if (!model || !sheet_) return TakeSheet();
  std::unique_ptr<IProgressWindow> progress = Ui().CreateProgress(L"展開図作成", false);
  if (progress) progress->BeginModal(L"展開図作成", true);
  progress_ = progress.get();

  Begin(model);
  std::vector<bool> wasUnfolded;
  for (PMobject* o : model->objects) {
    if (!o || !o->visible) continue;
    for (PMface* f : o->faces) {
      if (!f) continue;
      wasUnfolded.push_back(f->unfolded);
      LayFlat(f, false);
    }
    for (PMedge* e : o->edges)
      if (e) e->processed = false;
  }
  ComputeFaceUpVectors(model);
  std::vector<PMedge*> edges;
  CollectEdges(model, edges);
  std::stable_sort(edges.begin(), edges.end(), PriorityLess);

  try {
    JoinAlongEdges(edges);
  } catch (const UnfoldCancelled&) {
    progress_ = nullptr;
    progress.reset();
    grids_.clear();
    gridOfFace_.clear();
    placedIndexes_.clear();
    deferFaceOrder_ = faceOrderDeferred_ = false;
    ClearPartialPattern();
    for (std::size_t i = 0; i < flattened_.size() && i < wasUnfolded.size(); ++i)
      flattened_[i]->unfolded = wasUnfolded[i];
    CompactParts();
    delete sheet_;
    sheet_ = nullptr;
    flattened_.clear();
    ShowMessage(L"展開図作成がキャンセルされました");
    return nullptr;
  }
  progress_ = nullptr;
  progress.reset();

  CreatePatternEdges();
  for (TKpart* part : sheet_->parts) OrientPart(part);
  // A pattern scale that was never set (-1) falls back to the scale before unfolding.
  double target = 1.0;
  if (!g_layoutFitToPage) {
    if (doc.patternScale > 0.0 && std::isfinite(doc.patternScale))
      target = doc.patternScale;
    else if (doc.scaleBeforeUnfold > 0.0 && std::isfinite(doc.scaleBeforeUnfold))
      target = doc.scaleBeforeUnfold;
  }
  // Places only: the flaps get their widths and outlines when they are assigned below.
  if (sheet_->scale > 0.0 && std::isfinite(sheet_->scale)) sheet_->ScalePlaces(target / sheet_->scale);
  const double size = model->size > 0.0 ? model->size : 1.0;
  doc.defaultFlapWidth = g_layoutFitToPage ? size * 0.05 : 5.0;
  // The near-join distance shrinks with a small pattern, so a tiny model is not closed up.
  const double base = g_autoJoinNearEdges ? g_autoJoinDistance : g_autoJoinDistanceOff;
  JoinNearEdges(sheet_, std::min(base, 1e-4 * size * sheet_->scale));
  AssignDefaultFlaps(sheet_, &doc);
  // The flaps were just assigned and every part bounded with its outlines computed; from here
  // on only the parts' positions change until the layout is done.
  ResetPartOrigins(&doc, true);
  PartLayout layout(sheet_, &doc);
  layout.AssumeFlapOutlinesCurrent();
  layout.ArrangeByMaterial(&doc);
  ClassifyPatternEdges(sheet_, &doc);
  flattened_.clear();
  return TakeSheet();
}

double FacePatternUpAngle(const PMface* face) {
  if (!face || face->corners.size() < 3) return 0.0;
  const Point2& p0 = face->corners[0]->pos2d;
  const Point2& p1 = face->corners[1]->pos2d;
  const Point2& p2 = face->corners[2]->pos2d;
  double ax = p1.x - p0.x, ay = p1.y - p0.y, bx = p2.x - p0.x, by = p2.y - p0.y;
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  if (la > 0.0) ax /= la, ay /= la;
  if (lb > 0.0) bx /= lb, by /= lb;
  const double X = face->upCoef[0] * ax + face->upCoef[1] * bx;
  const double Y = face->upCoef[0] * ay + face->upCoef[1] * by;
  return -std::atan2(X, -Y);
}

double FacePatternUpAngleAfterJoin(const PMface* face, const PMhalfedge* h) {
  if (!h || !h->twin || !h->next || !h->twin->next) return FacePatternUpAngle(face);
  const PMhalfedge* t = h->twin;
  const double a1 = std::atan2(h->pos2d.y - h->next->pos2d.y, h->pos2d.x - h->next->pos2d.x);
  const double a2 = std::atan2(t->next->pos2d.y - t->pos2d.y, t->next->pos2d.x - t->pos2d.x);
  return FacePatternUpAngle(face) - (a1 - a2);
}

namespace {

// Drops every link into the document's pattern and deletes it; its texts are kept for the
// next pattern.
void DiscardPattern(PMdoc& doc) {
  if (doc.model)
    for (PMobject* o : doc.model->objects)
      for (PMface* f : o->faces) {
        f->part = nullptr;
        for (PMhalfedge* c : f->corners) {
          c->partner = nullptr;
          c->tkedge = nullptr;
        }
      }
  if (!doc.sheet) return;
  for (TKstring* t : doc.sheet->texts) doc.savedTexts.push_back(t);
  doc.sheet->texts.clear();
  doc.selection.clear();
  doc.ClearLayoutUndo();
  delete doc.sheet;
  doc.sheet = nullptr;
}

}  // namespace

bool UnfoldDocument(PMdoc& doc) {
  if (!doc.model) return false;
  DiscardPattern(doc);
  for (PMobject* o : doc.model->objects) {
    o->visible = true;
    o->shown = true;
  }
  doc.model->UpdateBoundingBox();
  doc.model->UpdateFlapAngles();
  doc.model->UpdateEdgeGeometry();
  doc.ClearModelUndo();
  CUnfolder unfolder;
  TKsheet* sheet = unfolder.Unfold(doc);
  if (!sheet) return false;
  doc.sheet = sheet;
  doc.patternScale = sheet->scale;
  NamePartsFromObjects(doc);
  UpdateExplodedView(doc.model);
  for (TKstring* t : doc.savedTexts) sheet->texts.push_back(t);
  doc.savedTexts.clear();
  sheet->UpdateBounds(true, PatternFlapsShown(&doc));
  ComputePageGrid(doc.paper, sheet->x + sheet->width, sheet->y + sheet->height, doc.pageColumns, doc.pageRows);
  return true;
}
