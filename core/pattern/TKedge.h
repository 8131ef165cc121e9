#pragma once
// The pattern edge record of a part: one per drawn edge (an outline corner, or a fold between
// two faces of the part). In a layout snapshot it also holds the captured state of the corners
// it covers.

#include <cstddef>
#include <memory>

#include "core/mesh/PMflap.h"

class PMedge;
class PMhalfedge;

class TKedge {
 public:
  // Line types, set by ClassifyPatternEdges.
  enum : int {
    kCut = 0,
    kMountain = 1,
    kValley = 2,
    kHiddenFold = 3,
    kFlapMountain = 4,
    kFlapValley = 5,
    kFlapNoFold = 6,
  };

  // Fields are ordered by size so that a record wastes no bytes.
  // Corner of one of the part's faces; the segment runs from its 2D position to that of its
  // next corner.
  PMhalfedge* halfedgeA = nullptr;
  // The other corner of a fold inside the part (A's twin, pattern partners); null on the
  // part's outline.
  PMhalfedge* halfedgeB = nullptr;
  PMedge* edge = nullptr;
  int kind = 1;
  int lineType = kHiddenFold;
  // For an edge on an open boundary of the mesh: 0 no flap, 1 flap with mountain fold,
  // 2 flap with valley fold, 3 flap without fold line.
  int boundaryFlapMode = 0;
  bool foldHidden = false;       // the user hid this fold
  bool emitted = false;          // its flap outline was emitted by the last line collection

  // Captured state of the two corners. Only snapshot records have it: a live pattern edge
  // (hundreds of thousands in a large pattern) carries none of it.
  struct Saved {
    double savedPosA[2] = {0.0, 0.0};
    double savedPosB[2] = {0.0, 0.0};
    PMflap savedFlapA;
    PMflap savedFlapB;
    float savedColorA[3] = {0.0f, 0.0f, 0.0f};
    float savedColorB[3] = {0.0f, 0.0f, 0.0f};

    Saved() = default;
    Saved(const Saved&) = delete;
    Saved& operator=(const Saved&) = delete;
    // Snapshots hold one for every pattern edge: they come from a record pool too.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
  };
  std::unique_ptr<Saved> saved;  // null in live records

  TKedge();
  // restore false: the copy captures the live state of the source's corners into its saved
  // fields. restore true: the copy writes the source's saved state back into the corners and
  // relinks them (pattern edge, partners).
  TKedge(const TKedge& source, bool restore);
  TKedge(const TKedge&) = delete;
  TKedge& operator=(const TKedge&) = delete;

  // A pattern has one record per outline corner and fold, hundreds of thousands for a large
  // model, and every layout undo entry copies them all: they live in a record pool like the
  // mesh records.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;
};
