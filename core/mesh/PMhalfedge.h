#pragma once
#include <cstddef>
// A face corner: the half of a mesh edge that belongs to one face, running from its own vertex
// to the vertex of the next corner of the same face. Owned by its PMface.

#include "core/geometry/Geometry2D.h"
#include "core/geometry/Point3.h"
#include "core/mesh/PMflap.h"

class PMedge;
class PMvertex;
class PMface;
class TKedge;

class PMhalfedge {
 public:
  // Fields are ordered by size so that a corner, three or more to every face, wastes no bytes.
  PMedge* edge = nullptr;          // null until the object's edges are built
  PMvertex* vertex = nullptr;      // start vertex
  PMface* face = nullptr;          // owner
  PMhalfedge* twin = nullptr;      // neighbouring face's corner on this edge; null on a boundary
  PMhalfedge* next = nullptr;      // ring of the face
  PMhalfedge* prev = nullptr;
  PMhalfedge* partner = nullptr;   // the twin when the edge is a fold inside one pattern part
  TKedge* tkedge = nullptr;        // pattern edge covering this corner
  Point2 pos2d;                    // pattern position, mm, relative to the face's part
  double u = 0.0, v = 0.0;         // texture coordinates
  Point3 exploded;                 // drawing position of the exploded display
  PMflap flap;                     // flap on this side; flap.owner == this
  float edgeColor[3] = {0.f, 0.f, 0.f};
  float shade[3] = {0.f, 0.f, 0.f};
  int outIndex = 0;                // working number of the rasteriser and the OBJ export
  bool visited = false;            // working mark of corner walks
  bool mark2 = false;              // working mark of subdivision and mirroring

  // A new corner of `face`; its flap takes the default width of the document the face belongs
  // to (through object, model and document).
  PMhalfedge(PMvertex* vertex, PMface* face);
  // A copy of `source` owned by `newFace`: texture coordinates, colours, shade and the flap's
  // shape data; the vertex is the clone of the source's vertex; links, pattern state and working
  // fields are cleared. The source is left untouched: the copying operation keeps the pairs of
  // corners and copies it needs (see PMface's copy).
  PMhalfedge(PMface* newFace, PMhalfedge* source);

  // Kept in a RecordPool; every record is still released with delete.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  PMhalfedge(const PMhalfedge&) = delete;
  PMhalfedge& operator=(const PMhalfedge&) = delete;

  // Next (previous) corner along the outline of its pattern part, null when this corner is a
  // fold inside the part.
  PMhalfedge* NextOutline();
  PMhalfedge* PrevOutline();
};

// Three or more to every face: a new field costs its size a million times over in a large
// document. Working data of a single operation belongs to that operation (see CornerMap).
static_assert(sizeof(void*) != 8 || sizeof(PMhalfedge) == 240, "PMhalfedge changed size");
