#pragma once
#include <cstddef>
#include <vector>

#include "core/geometry/Matrix4.h"
#include "core/geometry/Point3.h"

class PMhalfedge;
class PMobject;
class TKpart;

// A polygon of the mesh; owned by its PMobject, owns its corners.
class PMface {
 public:
  std::vector<PMhalfedge*> corners;  // ring order, owned
  PMobject* object = nullptr;        // owner
  TKpart* part = nullptr;            // pattern part showing the face; null when not unfolded
  Point3 normal;                     // unit length
  double planeD = 0.0;               // -(normal . first corner's vertex)
  Point3 centroid;
  double upCoef[2] = {0.0, 0.0};     // world up along the first two edges (unfolding onto a layout)
  int material = -1;                 // index into the model's materials; -1 = default material
  bool unfolded = false;
  bool highlighted = false;
  Matrix4 pose;                      // fold-animation transform; all zeros until posed
  bool visited = false;              // working mark of face floods
  int index = 0;                     // working number (writing, reading)
  PMface* matched = nullptr;         // face of the other model paired by unfolding onto a layout

  explicit PMface(PMobject* owner);
  // A copy of `source` owned by `newOwner`, its corners copied in ring order and linked; the
  // vertices of the source's object must have been copied first.
  PMface(PMobject* newOwner, PMface* source);
  ~PMface();

  // Kept in a RecordPool; every record is still released with delete.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  PMface(const PMface&) = delete;
  PMface& operator=(const PMface&) = delete;

  // Sets next and prev of every corner; a face of four or more corners is rotated by one when
  // its diagonal P0-P2 is longer than P1-P3, so that its triangle fan starts along the shorter one.
  void LinkCorners();
  // True when LinkCorners, given the corners in ring order starting at corners[start], would
  // turn that list by one. Writers use it to store a ring so that it links back as it is.
  bool TurnsWhenLinkedFrom(std::size_t start) const;
  // Unit normal and plane constant from the largest fan triangle; a face without a triangle of
  // positive area keeps its previous values.
  void ComputeNormal();
  void ComputeCentroid();
  double Area() const;
};
