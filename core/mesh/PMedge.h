#pragma once
#include <cstddef>
#include "core/geometry/Point3.h"

class CornerMap;
class PMhalfedge;
class PMvertex;

// A mesh edge; owned by its PMobject.
class PMedge {
 public:
  // Fields are ordered by size so that an edge wastes no bytes.
  PMhalfedge* halfA = nullptr;    // never null
  PMhalfedge* halfB = nullptr;    // halfA's twin; null on an open boundary
  PMvertex* v1 = nullptr;         // halfA's vertex
  PMvertex* v2 = nullptr;         // the other end
  PMedge* linked = nullptr;       // mirror partner across x = 0
  double length = 0.0;            // model units
  double angle = 0.0;             // fold angle, degrees, 180 = flat
  double priority = 0.0;          // unfold priority
  PMedge* clone = nullptr;        // set on the source when it is copied
  int number = -1;                // edge number printed at a cut edge, -1 none
  int designation = 0;            // 0 none, 1 always cut, 2 keep joined
  bool mountain = true;           // fold sense
  bool subdivMark = false;        // marked for the edge subdivision
  bool processed = false;         // working mark

  PMedge(PMhalfedge* halfA, PMhalfedge* halfB, PMvertex* vertex1, PMvertex* vertex2);
  // A copy of `source` between the copies of its half-edges (as `copies` pairs them; null for
  // a half-edge not copied) and the clones of its vertices (which must exist); links the new
  // half-edges to it and to each other. Sets source->clone.
  PMedge(PMedge* source, const CornerMap& copies);

  // Kept in a RecordPool; every record is still released with delete.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  PMedge(const PMedge&) = delete;
  PMedge& operator=(const PMedge&) = delete;

  // Length, fold angle and fold sense from the two faces' normals.
  void UpdateGeometry();
};
