#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "core/geometry/Matrix4.h"
#include "core/geometry/Point3.h"

class CornerMap;
class PMhalfedge;
class PMobject;
class TKpart;

// A face's fold-animation transform, all zeros until the face is posed. The matrix is held apart
// from the face and only once it is posed: it would be half of every face's record, and most
// documents are opened, printed and closed without the animation ever running.
class FacePose {
 public:
  FacePose() = default;
  FacePose(const FacePose&) = delete;
  FacePose& operator=(const FacePose&) = delete;

  const Matrix4& matrix() const { return posed_ ? *posed_ : Zero(); }
  operator const Matrix4&() const { return matrix(); }
  FacePose& operator=(const Matrix4& m) {
    Writable() = m;
    return *this;
  }
  void SetIdentity() { Writable().SetIdentity(); }
  void TransformPoint(const Point3& src, Point3& dst) const { matrix().TransformPoint(src, dst); }

 private:
  static const Matrix4& Zero() {
    static const Matrix4 zero;
    return zero;
  }
  Matrix4& Writable() {
    if (!posed_) posed_ = std::make_unique<Matrix4>();
    return *posed_;
  }
  std::unique_ptr<Matrix4> posed_;
};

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
  FacePose pose;                     // fold-animation transform; all zeros until posed
  bool visited = false;              // working mark of face floods
  int index = 0;                     // working number (writing, reading)
  PMface* matched = nullptr;         // face of the other model paired by unfolding onto a layout

  explicit PMface(PMobject* owner);
  // A copy of `source` owned by `newOwner`, its corners copied in ring order and linked; the
  // vertices of the source's object must have been copied first. Each source corner is paired
  // with its copy in `copies` (the edges' copies find their corners there).
  PMface(PMobject* newOwner, PMface* source, CornerMap& copies);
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
