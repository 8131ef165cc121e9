// What lies under the mouse in the 3D view, and what a left click or double click does.

#include <cmath>

#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/geometry/Geometry2D.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKelement.h"
#include "core/Settings.h"
#include "views/DisplayState.h"
#include "views/ModelViewCore.h"
#include "views/UpdateHints.h"

namespace {

// The projector's matrices folded into one, so a pick over many points costs one 4 x 4 product
// per point. Points behind the eye (w <= 0) or projecting to a non-finite place are not
// projected at all.
class PickProjection {
 public:
  // Multiplies projection by model-view into m_. Both are column-major, with element [c*4+r] being
  // row r of column c, so m_ takes a model point straight to clip coordinates. The viewport is
  // copied for the window mapping.
  explicit PickProjection(const GLProjector& p) {
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += p.projection[k * 4 + r] * p.modelview[c * 4 + k];
        m_[c * 4 + r] = s;
      }
    vx_ = p.viewport[0];
    vy_ = p.viewport[1];
    vw_ = p.viewport[2];
    vh_ = p.viewport[3];
  }
  // Window x and y only, for the cheap first test of a point pick; false when not projectable.
  bool ProjectXY(const Point3& q, double& ox, double& oy) const {
    // w is the fourth row of m_ times (q, 1); the negated test also rejects a NaN w.
    const double w = m_[3] * q.x + m_[7] * q.y + m_[11] * q.z + m_[15];
    if (!(w > 0)) return false;
    const double inv = 1.0 / w;
    // Normalised x in -1..1 becomes 0..width plus the viewport origin; y is then measured from the
    // top of the viewport, as mouse positions are, by subtracting from its height. Example: width
    // 800 and normalised x 0 give 400.
    ox = ((m_[0] * q.x + m_[4] * q.y + m_[8] * q.z + m_[12]) * inv + 1.0) * vw_ * 0.5 + vx_;
    oy = vh_ - (((m_[1] * q.x + m_[5] * q.y + m_[9] * q.z + m_[13]) * inv + 1.0) * vh_ * 0.5 + vy_);
    return true;
  }
  bool Project(const Point3& q, Point3& out) const {
    const double w = m_[3] * q.x + m_[7] * q.y + m_[11] * q.z + m_[15];
    if (!(w > 0)) return false;
    const double x = (m_[0] * q.x + m_[4] * q.y + m_[8] * q.z + m_[12]) / w;
    const double y = (m_[1] * q.x + m_[5] * q.y + m_[9] * q.z + m_[13]) / w;
    const double z = (m_[2] * q.x + m_[6] * q.y + m_[10] * q.z + m_[14]) / w;
    out.x = (x + 1.0) * vw_ * 0.5 + vx_;
    out.y = vh_ - ((y + 1.0) * vh_ * 0.5 + vy_);
    // Depth goes from -1..1 to 0..1; the picks compare this z, smaller being nearer.
    out.z = (z + 1.0) * 0.5;
    return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
  }

 private:
  double m_[16];
  double vx_, vy_, vw_, vh_;
};

Point3 VertexPoint(const PMvertex* v) { return Point3(v->x, v->y, v->z); }

// Edge candidates of the edge tools.
bool EdgeCandidate(const PMedge* e) {
  // Tools 1 and 2 take only edges with a face on both sides.
  if (g_modelTool == 1 || g_modelTool == 2) return e->halfB != nullptr;
  // Tool 4 in shape mode 1 takes an edge between two triangles, provided neither end vertex has
  // exactly three edges.
  if (g_modelTool == 4 && g_shapeEditMode == 1) {
    if (!e->halfB) return false;
    if (e->halfA->face->corners.size() != 3 || e->halfB->face->corners.size() != 3) return false;
    return e->v1->edges.size() != 3 && e->v2->edges.size() != 3;
  }
  if (g_modelTool == 4 && g_shapeEditMode == 2) {
    // Mode 2 rejects the edge when, on a triangular side, the vertex of that side's previous
    // corner has exactly three edges. Sides that are absent, not triangles or without a previous
    // corner are not checked.
    for (const PMhalfedge* side : {e->halfA, e->halfB}) {
      if (!side || side->face->corners.size() != 3 || !side->prev) continue;
      if (side->prev->vertex && side->prev->vertex->edges.size() == 3) return false;
    }
    // A boundary edge is also rejected when both neighbouring edges of its face, next and
    // previous, are boundary edges too.
    if (!e->halfB) {
      const PMhalfedge* a = e->halfA;
      const bool nextOpen = a->next && a->next->edge && !a->next->edge->halfB;
      const bool prevOpen = a->prev && a->prev->edge && !a->prev->edge->halfB;
      if (nextOpen && prevOpen) return false;
    }
    return true;
  }
  // Any other tool takes every edge.
  return true;
}

// Distance and depth of a window point to a projected segment; false when farther than 5
// pixels or not projectable.
bool SegmentHit(const PickProjection& pp, const Point3& a, const Point3& b, int x, int y, double& depth) {
  // Both ends must project, otherwise the segment is no hit.
  Point3 p1, p2;
  if (!pp.Project(a, p1) || !pp.Project(b, p2)) return false;
  double t = 0;
  // t is where along p1..p2 the closest point lies; the depth is interpolated there. A NaN
  // distance fails the test below.
  const double d = DistancePointToSegment(p1.x, p1.y, p2.x, p2.y, x, y, &t);
  if (!(d < 5)) return false;
  depth = (1 - t) * p1.z + t * p2.z;
  return std::isfinite(depth);
}

}  // namespace

bool ModelViewCore::HasPattern() const {
  const PMdoc* doc = Doc();
  return doc && doc->sheet;
}

Point3 ModelViewCore::CornerPosition(const PMhalfedge* c, bool separated) const {
  if (separated) return c->exploded;
  return VertexPoint(c->vertex);
}

// Returns the nearest face whose drawn triangles contain the window point, or null; quadsOnly
// limits the search to four-cornered faces.
PMface* ModelViewCore::PickFace(int x, int y, bool quadsOnly) {
  PMdoc* doc = Doc();
  if (!doc || !doc->model) return nullptr;
  // The faces are searched where they are drawn: posed during the fold animation, at their
  // separated positions with a pattern, at their vertices otherwise.
  const bool animated = doc->animRunning && doc->sheet;
  // animated and separated never hold together: during the animation the pose is applied to the
  // vertex positions, not to the separated ones.
  const bool separated = doc->sheet != nullptr && !animated;
  PMface* best = nullptr;
  double bestDepth = 0;
  std::vector<Point3> pts;
  for (PMobject* o : doc->model->objects) {
    if (!o->IsDisplayed()) continue;
    for (PMface* f : o->faces) {
      const size_t n = f->corners.size();
      if (n < 3 || (quadsOnly && n != 4)) continue;
      if (doc->sheet && !f->part) continue;  // not drawn with a pattern
      pts.clear();
      for (const PMhalfedge* c : f->corners) {
        Point3 q = CornerPosition(c, separated);
        if (animated) f->pose.TransformPoint(q, q);
        pts.push_back(q);
      }
      // Each face is split into a fan from its first corner; a pentagon gives 0-1-2, 0-2-3 and
      // 0-3-4. The first triangle hit gives the face's depth and ends its test.
      for (size_t i = 1; i + 1 < n; ++i) {
        double depth = 0;
        if (projector.HitTriangle(x, y, pts[0], pts[i], pts[i + 1], depth, false)) {
          // The smallest depth wins; on equal depths the face found first stays.
          if (!best || depth < bestDepth) {
            best = f;
            bestDepth = depth;
          }
          break;
        }
      }
    }
  }
  return best;
}

// Returns the corner drawn nearest the viewer among those within 10 pixels of the point (squared
// distance under 100), or null.
PMhalfedge* ModelViewCore::PickCorner(int x, int y) {
  PMdoc* doc = Doc();
  if (!doc || !doc->model) return nullptr;
  const PickProjection pp(projector);
  const bool separated = doc->sheet != nullptr;
  PMhalfedge* best = nullptr;
  double bestDepth = 0;
  for (PMobject* o : doc->model->objects) {
    if (!o->IsDisplayed()) continue;
    for (PMface* f : o->faces)
      for (PMhalfedge* c : f->corners) {
        const Point3 q = CornerPosition(c, separated);
        double wx, wy;
        // NaN fails the distance test as well.
        if (!pp.ProjectXY(q, wx, wy)) continue;
        const double dx = wx - x, dy = wy - y;
        if (!(dx * dx + dy * dy < 100)) continue;
        // The full projection runs only for points that passed the cheap test, and gives the depth
        // that decides among them.
        Point3 w;
        if (!pp.Project(q, w)) continue;
        if (!best || w.z < bestDepth) {
          best = c;
          bestDepth = w.z;
        }
      }
  }
  return best;
}

// Same rule as PickCorner, applied to vertices and always at their model positions.
PMvertex* ModelViewCore::PickVertex(int x, int y) {
  PMdoc* doc = Doc();
  if (!doc || !doc->model) return nullptr;
  const PickProjection pp(projector);
  PMvertex* best = nullptr;
  double bestDepth = 0;
  for (PMobject* o : doc->model->objects) {
    if (!o->IsDisplayed()) continue;
    for (PMvertex* v : o->vertices) {
      const Point3 q = VertexPoint(v);
      double wx, wy;
      if (!pp.ProjectXY(q, wx, wy)) continue;
      const double dx = wx - x, dy = wy - y;
      if (!(dx * dx + dy * dy < 100)) continue;
      Point3 w;
      if (!pp.Project(q, w)) continue;
      if (!best || w.z < bestDepth) {
        best = v;
        bestDepth = w.z;
      }
    }
  }
  return best;
}

// Returns the nearest edge within 5 pixels among the current tool's candidates. Edges without
// halfA or an end vertex are skipped before EdgeCandidate, which reads halfA.
PMedge* ModelViewCore::PickEdge(int x, int y) {
  PMdoc* doc = Doc();
  if (!doc || !doc->model) return nullptr;
  const PickProjection pp(projector);
  PMedge* best = nullptr;
  double bestDepth = 0;
  for (PMobject* o : doc->model->objects) {
    if (!o->IsDisplayed()) continue;
    for (PMedge* e : o->edges) {
      if (!e->halfA || !e->v1 || !e->v2 || !EdgeCandidate(e)) continue;
      double depth = 0;
      if (!SegmentHit(pp, VertexPoint(e->v1), VertexPoint(e->v2), x, y, depth)) continue;
      if (!best || depth < bestDepth) {
        best = e;
        bestDepth = depth;
      }
    }
  }
  return best;
}

// Only edges with both sides count. With the parts separated (iPartsSeparateIndex non-zero), each
// side is tested from its separated position to its next corner's, and either side may hit.
// Otherwise the single model segment is tested.
PMedge* ModelViewCore::PickPartEdge(int x, int y) {
  PMdoc* doc = Doc();
  if (!doc || !doc->model) return nullptr;
  const PickProjection pp(projector);
  PMedge* best = nullptr;
  double bestDepth = 0;
  auto consider = [&](PMedge* e, const Point3& a, const Point3& b) {
    double depth = 0;
    if (SegmentHit(pp, a, b, x, y, depth) && (!best || depth < bestDepth)) {
      best = e;
      bestDepth = depth;
    }
  };
  for (PMobject* o : doc->model->objects) {
    if (!o->IsDisplayed()) continue;
    for (PMedge* e : o->edges) {
      if (!e->halfA || !e->halfB || !e->v1 || !e->v2) continue;
      if (iPartsSeparateIndex != 0) {
        for (PMhalfedge* side : {e->halfA, e->halfB})
          if (side->next) consider(e, side->exploded, side->next->exploded);
      } else {
        consider(e, VertexPoint(e->v1), VertexPoint(e->v2));
      }
    }
  }
  return best;
}

// Sets gizmoAxis to 1, 2 or 3 for the x, y or z arrow nearest the point, or to 0 for none; the
// tips are placed where DrawMoveGizmo draws them.
void ModelViewCore::PickGizmoAxis(int x, int y) {
  gizmoAxis = 0;
  PMdoc* doc = Doc();
  if (!pickedVertex || !doc || !doc->model) return;
  // s and a give a horizontal model step of length s at the camera's turn; its on-screen length d
  // sets the scale.
  const double s = doc->model->size / 3.0;
  const double a = camera.angleY * M_PI / 180.0;
  const PickProjection pp(projector);
  const Point3 p = VertexPoint(pickedVertex);
  Point3 w0, w1;
  if (!pp.Project(p, w0) || !pp.Project(p + Point3(std::cos(a), 0, std::sin(a)) * s, w1)) return;
  const double d = std::hypot(w1.x - w0.x, w1.y - w0.y);
  if (!(d > 0)) return;
  // u is the arrow length 20 times DrawMoveGizmo's scale -2s/d, so each tip lies about 40 pixels
  // from the vertex at any zoom. Example: s = 10 and d = 50 give u = -8, a tip 8 units along -x.
  const double u = 20 * (-2 * s / d);
  const Point3 offsets[3] = {Point3(u, 0, 0), Point3(0, -u, 0), Point3(0, 0, u)};
  Point3 tips[3];
  double dist[3];
  for (int i = 0; i < 3; ++i) {
    if (!pp.Project(p + offsets[i], tips[i])) return;
    dist[i] = std::hypot(tips[i].x - x, tips[i].y - y);
  }
  int axis = 0;
  // The nearest tip within 10 pixels wins; on a tie the lower axis wins.
  if (dist[1] >= dist[0] && dist[2] >= dist[0] && dist[0] <= 10)
    axis = 1;
  else if (dist[1] <= dist[0] && dist[1] <= dist[2] && dist[1] <= 10)
    axis = 2;
  else if (dist[2] <= dist[0] && dist[2] <= dist[1] && dist[2] <= 10)
    axis = 3;
  gizmoAxis = axis;
  if (axis) {
    // The chosen arrow's direction is kept twice for the drag: on screen, in window pixels as tip
    // minus vertex, and in the model, as its offset.
    gizmoScreenDir[0] = tips[axis - 1].x - w0.x;
    gizmoScreenDir[1] = tips[axis - 1].y - w0.y;
    gizmoModelDir[0] = offsets[axis - 1].x;
    gizmoModelDir[1] = offsets[axis - 1].y;
    gizmoModelDir[2] = offsets[axis - 1].z;
  }
}

void ModelViewCore::ClearPicks() {
  hoveredCorner = nullptr;
  pickedVertex = nullptr;
  hoveredVertex = nullptr;
  gizmoAxis = 0;
}

// Records the press point for the drag and for the click test in OnLButtonUp, then captures the
// mouse so that the release comes here.
void ModelViewCore::OnLButtonDown(const ModelMouse&, int x, int y) {
  camera.buttonPressed = true;
  camera.pressX = camera.lastX = x;
  camera.pressY = camera.lastY = y;
  // With tool 4 in shape mode 0 and a vertex picked, the press may grab a gizmo arrow; the hover
  // mark is dropped meanwhile.
  if (g_modelTool == 4 && g_shapeEditMode == 0 && pickedVertex) {
    hoveredVertex = nullptr;
    PickGizmoAxis(x, y);
  }
  if (host_.captureMouse) host_.captureMouse();
}

void ModelViewCore::OnLButtonUp(const ModelMouse& m, int x, int y) {
  // The capture is released before any early return.
  if (host_.releaseMouse) host_.releaseMouse();
  PMdoc* doc = Doc();
  // A release without a recorded press does nothing.
  if (!doc || !doc->model || !camera.buttonPressed) return;
  camera.buttonPressed = false;
  const int dx = x - camera.pressX, dy = y - camera.pressY;
  // A move of up to 3 pixels is still a click: (2, 2) gives 8 and clicks, while (3, 1) gives 10
  // and counts as a drag.
  if (dx * dx + dy * dy > 9) return;  // a drag
  LeftClick(m, x, y);
}

// doc and its model are non-null here, since OnLButtonUp checked them.
void ModelViewCore::LeftClick(const ModelMouse& m, int x, int y) {
  PMdoc* doc = Doc();
  // Tool 5 sets a new rotation centre: a separated corner when there is a sheet, else a vertex. It
  // then hands back the tool that was active before and rebuilds the projection. A click on
  // nothing keeps the centre but still ends the tool.
  if (g_modelTool == 5) {
    if (doc->sheet) {
      if (PMhalfedge* c = PickCorner(x, y)) camera.rotationCentre = c->exploded;
    } else if (PMvertex* v = PickVertex(x, y)) {
      camera.rotationCentre = VertexPoint(v);
    }
    ClearPicks();
    g_modelTool = g_prevModelTool;
    UpdateProjection();
    Invalidate();
    return;
  }
  // Selection clicks need a sheet and pattern tool 6 or 1; only tool 6 passes notify to the
  // selection calls.
  if (!doc->sheet || (g_patternTool != 6 && g_patternTool != 1)) return;
  const bool notify = g_patternTool == 6;
  ClearFaceHighlights(doc->sheet);
  PMface* f = PickFace(x, y, false);
  if (f && f->part) {
    // Control or shift toggles the part of the clicked face; a plain click selects that part
    // alone.
    if (m.control || m.shift) {
      if (f->part->selected)
        RemoveFromSelection(doc->selection, f->part, notify);
      else
        AddToSelection(doc->selection, f->part, notify);
    } else {
      SelectOnly(doc->selection, f->part, notify);
    }
  } else if (!f) {
    // A click on no face empties the selection.
    ClearSelection(doc->selection, notify);
    ClearFaceHighlights(doc->sheet);
  }
  // viewStateOnly lives to the end of the function, so it spans the UpdateAllViews call.
  ViewStateNotice viewStateOnly;
  UpdateAllViews(kHintRedraw);
}

void ModelViewCore::OnLButtonDblClk(const ModelMouse&, int x, int y) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet || (g_patternTool != 6 && g_patternTool != 1)) return;
  ClearFaceHighlights(doc->sheet);
  PMface* f = PickFace(x, y, false);
  if (!f) return;
  // With a sheet, PickFace skips faces without a part, so f->part is set here. The double click
  // selects that part alone and also highlights the face itself.
  SelectOnly(doc->selection, f->part, g_patternTool == 6);
  HighlightFace(f);
  ViewStateNotice viewStateOnly;
  UpdateAllViews(kHintRedraw);
}
