#include "views/CarriedAttributes.h"

namespace {

// Primitives pending before Mesa draws them at a glEnd.
constexpr int kMaxPendingPrimitives = 64;
// Mesa leaves a value set outside glBegin/glEnd out of the vertex data when more vertices than
// this are pending.
constexpr int kIsolateAfterVertices = 8;

}  // namespace

void CarriedAttributes::Reset() { *this = CarriedAttributes{}; }

void CarriedAttributes::ResetFormat() {
  for (int& s : size_) s = 0;
}

void CarriedAttributes::StateChange() {
  if (!stored_) return;
  vertices_ = 0;
  primitives_ = 0;
  primitiveStart_ = 0;
  stored_ = false;
  ResetFormat();
}

void CarriedAttributes::Upgrade(Attribute a, int size) {
  const int pending = vertices_;
  const bool any = size_[kColour] || size_[kMaterial] || size_[kNormal] || size_[kTexCoord] || size_[kPosition];
  // The pending primitives are drawn; inside glBegin/glEnd the open primitive goes on, its
  // unfinished triangle carried over.
  int carried = 0;
  if (primitives_ > 0 && inside_) {
    const int open = vertices_ - primitiveStart_;
    carried = open_ == kTriangles ? open % 3 : (open == 0 ? 0 : (open == 1 ? 1 : 2));
  }
  primitives_ = inside_ ? 1 : 0;
  vertices_ = carried;
  primitiveStart_ = 0;
  if (!inside_ && size_[a] == 0 && pending > kIsolateAfterVertices && any) ResetFormat();
  size_[a] = size;
}

void CarriedAttributes::Set(Attribute a, int size) {
  if (size > size_[a]) Upgrade(a, size);
}

void CarriedAttributes::Begin(Primitive p) {
  const bool any = size_[kColour] || size_[kMaterial] || size_[kNormal] || size_[kTexCoord];
  if (any && size_[kPosition] == 0) {
    // Values set since the last flush, with no vertex among them, become current values.
    vertices_ = 0;
    primitives_ = 0;
    stored_ = false;
    ResetFormat();
  }
  ++primitives_;
  primitiveStart_ = vertices_;
  open_ = p;
  inside_ = true;
}

void CarriedAttributes::Vertices(int n) {
  if (n <= 0) return;
  if (size_[kPosition] == 0) Upgrade(kPosition, 3);
  vertices_ += n;
}

void CarriedAttributes::End() {
  if (vertices_ > primitiveStart_) stored_ = true;
  // Triangles following triangles are joined into the primitive before them.
  if (primitives_ >= 2 && open_ == kTriangles && last_ == kTriangles) --primitives_;
  last_ = open_;
  inside_ = false;
  if (primitives_ >= kMaxPendingPrimitives) {
    vertices_ = 0;
    primitives_ = 0;
  }
}
