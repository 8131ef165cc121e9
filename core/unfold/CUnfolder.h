#pragma once
// Unfolding a 3D model into pattern parts: every face is laid flat as a part of its own, then
// parts are joined greedily across mesh edges in the order of an unfold priority, refusing every
// join that would make the grown part cover itself. Afterwards the pattern edges are created,
// parts turned upright, the sheet scaled, near cut edges joined, flaps chosen, parts laid out and
// the edges classified. The document is always passed in; nothing reads the installed one.

#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/geometry/Geometry2D.h"
#include "core/geometry/PolygonLocator.h"
#include "core/mesh/CornerMap.h"
#include "core/mesh/RecordPool.h"

class IProgressWindow;
class PMdoc;
class PMedge;
class PMface;
class PMhalfedge;
class PMmodel;
class TKpart;
class TKsheet;

class CUnfolder {
 public:
  // Creates the empty sheet the unfolding fills.
  CUnfolder();
  // The sheet is not deleted: it belongs to whoever received it (see TakeSheet).
  virtual ~CUnfolder();
  CUnfolder(const CUnfolder&) = delete;
  CUnfolder& operator=(const CUnfolder&) = delete;

  // Builds the pattern of the visible objects of `doc`'s model. The model must carry no
  // pattern. Shows a modal progress window that can be cancelled; on cancel the user is told
  // once, every link into the partial pattern is cleared, the sheet is deleted and null comes
  // back. The document's default flap width is the only document field set. The caller owns
  // the returned sheet.
  TKsheet* Unfold(PMdoc& doc);

  // Builds the pattern of `newDoc` (a freshly imported model) so that faces unchanged from
  // `oldDoc`'s model keep their places, folds, flaps and colours on `oldDoc`'s sheet; new or
  // changed faces are unfolded, laid out and put below the old places. The unfolder's sheet
  // becomes `newDoc`'s sheet from the start. False when no face matched (newDoc then holds an
  // empty sheet). Pictures' textures are left for the views to create.
  bool UnfoldReusingLayout(PMdoc& newDoc, PMdoc& oldDoc);
  // The corner of the other model that the last UnfoldReusingLayout paired with `corner` (in
  // either direction: new to old, old to new); null when it paired it with none. The pairs are
  // kept until the next UnfoldReusingLayout or until the unfolder goes.
  const PMhalfedge* MatchedCorner(const PMhalfedge* corner) const { return matchedCorners_.Get(corner); }

  // Lays one face flat (corner 0 at the origin, corner 1 on +x, the rest by their distances to
  // corner 0 and to the previous corner, on the side the face's normal gives) and wraps it in a
  // new part appended to the sheet.
  void FlattenFace(PMface* face);
  // Appends every edge of the visible objects of `model` and sets its unfold priority.
  void CollectEdges(PMmodel* model, std::vector<PMedge*>& edges);
  // The joining loop over edges sorted by priority. Throws UnfoldCancelled on cancel.
  void JoinAlongEdges(const std::vector<PMedge*>& edges);
  // Tells whether joining at `h` would make the two parts cover each other, with the part
  // across `h` in its moved position (turned and shifted so that the twin of `h` lies on `h`):
  // outlines crossing or touching away from shared ends, or a face of one lying inside a face
  // of the other.
  bool JoinWouldOverlap(PMhalfedge* h);
  // Moves the faces of the part across `h` to their moved positions, into the part of `h`,
  // deletes the emptied part and makes `h` and its twin a fold.
  void JoinParts(PMhalfedge* h);
  // Gives every corner of every part its pattern edge (one record per fold, one per outline
  // corner).
  void CreatePatternEdges();
  // Bounds every part (its corners shifted so its box starts at 0) and puts it at (0, 0);
  // flaps count as `doc` shows them. `outlinesCurrent` as for TKpart::UpdateBoundsShowingFlaps.
  void ResetPartOrigins(const PMdoc* doc, bool outlinesCurrent = false);

  // Turns a freshly unfolded part in its own plane so that the direction along which most of
  // its edge length runs is vertical on the page, then makes it at least as tall as wide. Only
  // the corners' 2D positions change; the part's position and box are left to the caller.
  static void OrientPart(TKpart* part);

  TKsheet* sheet() const { return sheet_; }
  // Hands the sheet over; the unfolder holds none afterwards.
  TKsheet* TakeSheet();

  // The shortest time between two looks at the progress window's events (tests use 0).
  static void SetPumpInterval(std::chrono::milliseconds interval);
  // Whether faces of many corners get their indexes (equal sides read once, point tests through
  // a PolygonLocator); on by default. The pattern is the same either way: tests compare.
  static void SetLargeFaceIndexing(bool on);
  // How the overlap tests of the joins find what lies near a part: by reading every face of it
  // (Plain), through a uniform grid of each part grown past a few faces (Grid), or through the
  // grid and, for the faces round a vertex that many faces meet at, an index of the directions
  // in which they lie from it (GridAndFans, the default: a fan of thin triangles crowds every
  // grid cell near its centre). The pattern is the same in every way: tests compare.
  enum class OverlapIndex { Plain, Grid, GridAndFans };
  static void SetOverlapIndex(OverlapIndex index);

 private:
  struct PartGrid;
  struct Transform {
    double c = 1.0, s = 0.0;  // rotation
    double tx = 0.0, ty = 0.0;
    Point2 Apply(const Point2& p) const { return {c * p.x - s * p.y + tx, s * p.x + c * p.y + ty}; }
  };

  void Begin(PMmodel* model);
  // FlattenFace; without `withPart` the face gets no part record yet: the joining loop then
  // makes one record for each grown part when it ends (records made for every face would
  // mostly be deleted again by the joins).
  void LayFlat(PMface* face, bool withPart);
  // The grid of the part showing `face`; 0xFFFFFFFF when the face was not laid flat by this
  // unfolder or its part is not one of the unfolder's own.
  std::uint32_t GridOf(const PMface* face) const;
  // The overlap test with the smaller part moving into the larger part's frame; `a` and `b`
  // are the grids of h's part and of its twin's part, `h` the corner joined, and `toA` maps
  // the frame of h's twin's part into that of h's part. When the join can be made, leaves the
  // moving part's corners in `moved_`, in the other part's frame (a refused join may leave only
  // some of them there); `moveB` tells which part that is.
  // hingeA and hingeB: the working indices of the faces on either side of the hinge.
  bool Overlaps(std::uint32_t a, std::uint32_t b, std::uint32_t hingeA, std::uint32_t hingeB, const Transform& toA,
                bool& moveB);
  // An edge's faces by working index (kNoFace outside the run) and its two corners' numbers.
  struct EdgeSides {
    std::uint32_t faceA = 0xFFFFFFFFu, faceB = 0xFFFFFFFFu, faceTwin = 0xFFFFFFFFu;
    std::uint32_t cornerA = 0, cornerTwin = 0;
  };
  void Join(PMhalfedge* h, const EdgeSides& hinge, std::uint32_t a, std::uint32_t b, bool moveB);
  void EndJoins();
  // The rigid move that lays the twin side's edge t0 -> t1 onto h1 -> h0.
  static Transform HingeTransform(const Point2& h0, const Point2& h1, const Point2& t0, const Point2& t1);
  Transform JoinTransform(PMhalfedge* h) const;
  // The same from the packed places of a joining run: `a` and `b` are the working numbers of
  // the hinge's corners (halfA and its twin), both in the run.
  Transform JoinTransformInRun(std::uint32_t a, std::uint32_t b) const;
  // The working index of `face` in this run, or kNoFace.
  std::uint32_t IndexOfFace(const PMface* face) const;
  // The face across corner `corner` (a fold) of face `face`, or kNoFace outside the run.
  std::uint32_t FoldFace(std::uint32_t face, std::uint32_t corner) const;
  // The hinge's two corners, both in the run, have just become a fold.
  void MarkFold(const EdgeSides& hinge);
  // Point-in-face tests of faces of many corners: once a face has been tested often in one
  // frame its corners there are indexed, which answers exactly as testing every side does.
  struct FaceIndex {
    std::uint32_t tests = 0;
    std::unique_ptr<PolygonLocator> locator;
  };
  using FaceIndexes = std::unordered_map<std::uint32_t, FaceIndex>;
  template <class T>
  using WorkArray = std::vector<T, LargeArrayAllocator<T>>;
  // Whether `p` lies in face `f` (working index) whose corners' places are in `at`.
  [[gnu::cold]] bool InFace(const WorkArray<Point2>& at, FaceIndexes& indexes, std::uint32_t f, const Point2& p);
  // Groups the equal sides of every face of many corners laid flat (nothing when there is
  // none): made when the joins begin.
  void GroupEqualSidesOfLargeFaces();
  // Groups the sides of the corners [first, end) of one face that have the same ends exactly.
  void GroupEqualSides(std::uint32_t first, std::uint32_t end);
  // The first corner from `o` on along its group of equal sides that is not a fold, or none.
  std::uint32_t OpenSideLike(std::uint32_t o) const;
  // Whether a side with the same ends as that of corner `v` was read already by the segment
  // test under way (stamp_); marks it read.
  bool SideReadAlready(std::uint32_t v);
  // The corner whose entry stands for the side of `o` in a grid: for the first corner of its
  // group the first that is not a fold; none for the group's other corners.
  std::uint32_t EnteredCornerOfSide(std::uint32_t o) const;
  // Enters a face of the part into the part's grid, or into one of its fans.
  void IndexFace(PartGrid& grid, std::uint32_t face);
  // The corners take their places (pos2d) from the packed array of the run.
  void WriteBackPlaces();
  EdgeSides SidesOf(const PMedge* e) const;
  // The same for the hinge at corner h (faceB unset).
  EdgeSides SidesOfHinge(const PMhalfedge* h) const;
  // GridOf by working index.
  std::uint32_t GridOfIndex(std::uint32_t face) const;
  void TryJoin(PMedge* e, const EdgeSides& sides);
  void ProgressStep(std::size_t i, std::size_t n);
  void CompactParts();
  void ClearPartialPattern();
  void NoteCollected(const PMedge* e) {
    collected_.push_back(e);
    collectedSorted_ = false;
  }
  bool IsCollected(const PMedge* e) const;

  IProgressWindow* progress_ = nullptr;
  TKsheet* sheet_ = nullptr;
  // The corner pairs of UnfoldReusingLayout (both ways), beside the corners: only that
  // operation needs them.
  CornerMap matchedCorners_;
  double skipRadius2_ = 1e-6;   // squared distance under which two segment ends count as one
  double cellSize_ = 1.0;       // grid cell of the outline index
  // One grid for every face laid flat, at the face's working index (PMface::index): the grid
  // of the part the face founded; a join keeps the grid of the part that stays in place.
  // `gridOfFace_` gives the grid of the part each face belongs to now.
  WorkArray<PartGrid> grids_;
  WorkArray<std::uint32_t> gridOfFace_;
  // The edges of this run, sorted by address when first asked.
  mutable WorkArray<const PMedge*> collected_;
  mutable bool collectedSorted_ = true;
  WorkArray<PMface*> flattened_;
  bool removedParts_ = false;
  bool partsAgree_ = true;  // every face of the run had its grid's part when the joins began
  // Inside the joining loop a grown part's face list is left in join order (the moving side's
  // faces appended) and put into its proper order (the faces of h's side first) once the loop
  // ends; `nextFace_` chains the faces of every part in that proper order.
  bool deferFaceOrder_ = false;
  bool faceOrderDeferred_ = false;
  WorkArray<std::uint32_t> nextFace_;
  std::chrono::steady_clock::time_point lastPump_{};
  bool pumpedOnce_ = false;
  unsigned stamp_ = 0;
  WorkArray<unsigned> cornerStamp_;
  // By corner working number: the corner has become a fold in this run (read in place of the
  // corner's own partner link, which would cost a visit to the corner).
  WorkArray<unsigned char> cornerFold_;
  // By corner working number, while faces are joined: the corners' places in their part's
  // frame and in the other part's frame during an overlap test (the corners' pos2d are kept
  // here and written back when the joins end: packed, an overlap test reads a face's
  // corners from one or two cache lines instead of a record each), the number of the next
  // corner of the face, and for a fold the working index of the face across it.
  WorkArray<Point2> place_;
  WorkArray<Point2> moved_;
  WorkArray<std::uint32_t> nextCorner_;
  // By corner working number, for a face of many corners whose sides repeat (one that goes
  // round the same corners again and again): the first corner of the face whose side has the
  // same ends, the next such corner (or none), and the last overlap test that read the side.
  // Equal places stay equal through every move, so the groups made when the joins begin hold
  // for the whole run. Empty (and `groupedSides_` false) when no face has many corners.
  WorkArray<std::uint32_t> sideGroup_;
  WorkArray<std::uint32_t> sameSide_;
  WorkArray<unsigned> sideTested_;
  bool groupedSides_ = false;
  unsigned overlapStamp_ = 0;
  WorkArray<std::uint32_t> foldFace_;
  // By face working index: the working number of its corner at a vertex that many faces meet
  // at (the centre of a fan), or none; set when the joins begin.
  WorkArray<std::uint32_t> fanCorner_;
  void FindFanCorners();
  // By face working index, the number of its first corner (a face's corners are numbered one
  // after the other); one more entry closes the last face.
  WorkArray<std::uint32_t> firstCorner_;
  // The faces reached by the walk of one overlap test.
  unsigned visitStamp_ = 0;
  WorkArray<unsigned> faceVisit_;
  std::vector<std::uint32_t> queue_;
  // The indexes of faces in their parts' frames, by working index; a face's goes when it moves.
  // Those of the mover's faces in the other part's frame, for one overlap test.
  FaceIndexes placedIndexes_;
  FaceIndexes movedIndexes_;
};

// Thrown out of the joining loop when the user cancels; Unfold catches it.
struct UnfoldCancelled {};

// For two corners a and b with unit directions ua and ub towards their next corners: the 2D
// length of b when they are nearly parallel (|ua . ub| > 0.99), 0 when nearly perpendicular
// (< 0.01), -2 otherwise.
double ParallelEdgeLength(const PMhalfedge* a, const PMhalfedge* b);

// The point of a polygon that tells whether its face lies on another face: of the mean of its
// corners and the centres of its corners' ears, the one inside it farthest from its outline
// (the first of equals). A polygon of more than 256 corners takes its mean and the middles of
// the widest inside stretches of a few lines across it instead, which find a point inside
// every polygon whose outline does not cross itself, in n log n. Returns that distance, or -1
// (and `sample` untouched) when none lies inside.
double PolygonInteriorSample(const Point2* pts, std::size_t n, Point2& sample);

// The up direction of the face in its pattern as a page angle: 0 when it points up the page.
double FacePatternUpAngle(const PMface* face);
// FacePatternUpAngle of `face` after the turn a join across `h` gives it.
double FacePatternUpAngleAfterJoin(const PMface* face, const PMhalfedge* h);

// The whole unfold of a document without asking anything: every object made visible and shown,
// any pattern discarded, the model's box, flap angles and edge geometry recomputed, the pattern
// built with the layout options as they are, then stored in the document with the parts named
// after their objects, the kept texts added back and the exploded view updated. The document's
// pattern scale takes the sheet's. False (document without pattern) when cancelled or when
// there is no model.
bool UnfoldDocument(PMdoc& doc);
