#pragma once
// Which values Mesa's immediate mode (glBegin ... glEnd) carries in its vertex data, followed
// call by call. A value set with glColor, glMaterial, glNormal or glTexCoord becomes part of
// every vertex given after it until the vertex data is flushed by a change of drawing state;
// one set outside glBegin/glEnd while no vertex is pending stays a current value instead.
//
// The 3D view draws from arrays but keeps the pixels of the drawing it did vertex by vertex,
// and that drawing gave some passes their colour per vertex by this rule. It shows: a colour
// given per vertex is interpolated across the triangle with rounding, a current colour is not,
// and the grey 0.7 of the back sides lies on a rounding edge (178.5 of 255), so it comes out
// 178 or 179 pixel by pixel in the one case and 178 everywhere in the other. The view follows
// that drawing's calls through this model to give the colour per vertex where it did.
//
// The model follows the vertex count, the primitives and the flushes of one frame. Mesa also
// flushes when its vertex buffer of 64 KB fills, which depends on everything drawn before
// (earlier frames too); the model leaves that out, so in the rare frame where such a flush
// falls within a few vertices of a colour set between primitives, that colour's way can differ.

#include <cstdint>

class CarriedAttributes {
 public:
  enum Attribute { kColour, kMaterial, kNormal, kTexCoord, kPosition, kCount };
  enum Primitive { kTriangles, kPolygon };

  // Nothing carried or pending (the start of a frame: clearing the depth buffer flushes).
  void Reset();
  // A call that changes drawing state (not one that sets what is already set): what is pending
  // is drawn and nothing is carried any more.
  void StateChange();
  // glColor3f (3), glColor3ub and glColor4f (4), glMaterial (4), glNormal (3), glTexCoord2 (2).
  void Set(Attribute a, int size);
  void Begin(Primitive p);
  void Vertices(int n);
  void End();
  // Whether the next vertex carries `a` (between glBegin and the first vertex, or after it).
  bool Carries(Attribute a) const { return size_[a] > 0 && size_[kPosition] > 0; }
  bool Inside() const { return inside_; }

 private:
  void Upgrade(Attribute a, int size);
  void ResetFormat();

  int size_[kCount] = {0, 0, 0, 0, 0};
  int vertices_ = 0;       // vertices pending since the last flush
  int primitives_ = 0;     // primitives pending
  int primitiveStart_ = 0; // where the open primitive's vertices start
  Primitive open_ = kTriangles;
  Primitive last_ = kTriangles;  // the last pending primitive's kind
  bool inside_ = false;
  bool stored_ = false;    // vertices were given since the last state change
};
