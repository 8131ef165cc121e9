#pragma once
// What the 3D model view knows and does, without a window: the camera and its projection, the
// frame it draws (background, light, the three renderers, edges, gizmo, orientation guide, size
// box and its labels), the picks, the click rules and the reaction to update hints.
// CModelviewerView feeds it the window's events and supplies, through Host, the few things only
// a window can do; tests drive it with a GlViewFrame and a host of their own.

#include <cairo.h>

#include <functional>
#include <vector>

#include "core/GLProjector.h"
#include "core/geometry/Matrix4.h"
#include "core/geometry/Point3.h"
#include "views/ModelCamera.h"
#include "views/ModelGLBatches.h"

class PMdoc;
class PMedge;
class PMface;
class PMhalfedge;
class PMmodel;
class PMvertex;
class PMmaterial;

// Buttons and modifiers of a mouse event in the 3D view.
struct ModelMouse {
  bool left = false, middle = false, right = false;
  bool shift = false, control = false;
};

enum class ModelKey { Left, Right, Up, Down, Escape, Other };

class ModelViewCore {
 public:
  struct Host {
    std::function<void()> invalidate;
    std::function<void(int hint)> updateAllViews;
    // The view's OpenGL context made current (false: none yet) and released again.
    std::function<bool()> makeCurrent;
    std::function<void()> releaseContext;
    std::function<void(int ms)> startTurnTimer;
    std::function<void()> stopTurnTimer;
    std::function<void()> captureMouse;
    std::function<void()> releaseMouse;
    std::function<bool(int keyCode)> isKeyHeld;
    std::function<void()> focusPatternView;
  };

  ModelViewCore();
  void SetHost(Host host) { host_ = std::move(host); }
  // The document shown; null means the installed one (g_pmdoc).
  void SetDocument(PMdoc* doc) { doc_ = doc; }
  PMdoc* Doc() const;

  // --- camera (ModelViewCamera.cpp) ----------------------------------------------------------
  void SetClientSize(int width, int height);
  void ResetView();
  // Rebuilds the projection for the client size (nothing for an empty pane), stores it in the
  // projector and, when the context can be made current, in OpenGL.
  void UpdateProjection();
  // Starts the animated turn towards (targetX, targetY) degrees; dropped while one runs.
  void StartTurnAnimation(double targetX, double targetY);
  // A tick of the turn timer.
  void OnTurnTimer();
  void OnUpdate(int hint);

  void OnMouseMove(const ModelMouse& m, int x, int y);
  // `inView`: the cursor lies in this view; `inPatternView`: it lies in the 2D view instead.
  void OnMouseWheel(int delta, bool inView, bool inPatternView);
  void OnRButtonDown(const ModelMouse& m, int x, int y);
  void OnRButtonUp(const ModelMouse& m, int x, int y);
  void OnMButtonDown();
  void OnMButtonUp();
  void OnLButtonDown(const ModelMouse& m, int x, int y);
  void OnLButtonUp(const ModelMouse& m, int x, int y);
  void OnLButtonDblClk(const ModelMouse& m, int x, int y);
  void OnKeyDown(ModelKey key);
  void OnKeyUp(ModelKey key);
  // The mouse capture was taken away: a drag in progress ends.
  void OnCaptureLost();

  // --- drawing (ModelViewRender.cpp); the context is current --------------------------------
  // A value that changes whenever what Render draws would change: the document's notices, the
  // camera, the switches and colours it reads, the selection and checked faces, and the marks
  // it draws. The view's frame keeps its last picture while the key holds, so that a repaint
  // asked for a change that shows nothing (a hovered corner the frame does not mark, a drag that
  // did not move the camera) costs no frame.
  std::uint64_t FrameKey() const;
  void InitGL();
  void Render();
  void RenderScene();
  void DrawViewBackground();
  void RenderFoldAnimation();
  void RenderWithPattern();
  void RenderModel();
  void ApplyFaceMaterial(int materialIndex);
  void DrawMaterialHighlight();
  void DrawMoveGizmo(const Point3& point);
  void DrawAxisChangeGuide();
  void DrawSizeBox();
  // Draws the dimension line and returns its label point; a line or offset of zero length
  // draws nothing and gives a non-finite point (the label is then skipped).
  Point3 DrawDimensionLine(const Point3& from, const Point3& to, const Point3& offsetDirection);
  // Whether a part (or its topmost group) is selected.
  static bool PartSelected(const class TKpart* part);
  // The size labels on the finished frame (after the read-back), when shown.
  void DrawSizeLabels(cairo_t* cr);
  // Frees the arrays (the context current); the next frame makes them anew.
  void DropArrays() { batches_.Release(); }
  // How often the arrays were made (tests, benchmarks).
  const ModelGLBatches::Counts& batchCounts() const { return batches_.counts(); }
  // What the last frame sent the renderer for the model: draw calls, and the triangles of the
  // face passes and the edge lines they drew (tests, benchmarks).
  struct FrameCounts {
    int draws = 0;
    std::size_t triangles = 0, lines = 0;
  };
  const FrameCounts& frameCounts() const { return frameCounts_; }
  // Textures of every model material with a GL image but no texture, in this view's context.
  void RebuildModelTextures();
  // Hint 14: both filters of every model and picture texture from bTextureSmooth.
  void ApplyTextureFilter();

  // --- picking (ModelViewPicking.cpp) ---------------------------------------------------------
  PMface* PickFace(int x, int y, bool quadsOnly);
  PMhalfedge* PickCorner(int x, int y);
  PMvertex* PickVertex(int x, int y);
  PMedge* PickEdge(int x, int y);
  PMedge* PickPartEdge(int x, int y);
  void PickGizmoAxis(int x, int y);
  void ClearPicks();

  // --- state ----------------------------------------------------------------------------------
  ModelCamera camera;
  GLProjector projector;
  int clientWidth = 0, clientHeight = 0;
  double projectionMatrix[16];
  bool projectionValid = false;

  int gizmoAxis = 0;
  double gizmoScreenDir[2] = {0, 0};
  double gizmoModelDir[3] = {0, 0, 0};
  PMhalfedge* hoveredCorner = nullptr;
  PMvertex* pickedVertex = nullptr;
  PMvertex* hoveredVertex = nullptr;

  // Size-label anchors (model coordinates), written by DrawSizeBox; labelsValid[i] false when
  // that dimension line was skipped.
  Point3 labelAnchor[3];
  bool labelsValid[3] = {false, false, false};
  bool sizeBoxDrawn = false;

 private:
  void Invalidate();
  void UpdateAllViews(int hint);
  bool MakeCurrent();
  void ReleaseContext();
  bool KeyHeld(int code) const;
  // Where a corner is drawn: its separated position with a pattern, else its vertex.
  Point3 CornerPosition(const PMhalfedge* c, bool separated) const;
  // Whether the model is drawn through the sheet's parts at separated positions.
  bool HasPattern() const;
  // The passes drawn from the arrays (`layout` a ModelGLBatches::Layout): the front faces in a
  // face display mode, the veil of the fold-line emphasis over them and the back sides.
  void DrawFrontFaces(int mode);
  void DrawEmphasisVeil();
  void DrawBackFaces(int layout, int mode);
  // Makes the plan of the face passes for this frame unless the one kept still holds: the
  // arrays, the layout, the switches and the materials are those it was made for.
  void PlanFacePasses(int layout, int mode, bool veil);
  // Follows the calls of the vertex-by-vertex drawing of this frame through CarriedAttributes:
  // which front faces (by front step) and whether the back sides had their colour with every
  // vertex.
  void FollowCarriedColour(int layout, int mode, bool veil, std::vector<char>& front, bool& back);
  // The arrays brought up to date for `layout` (the faces posed first when the animation's
  // arrays are made).
  void UpdateBatches(int layout, bool edges);
  void LeftClick(const ModelMouse& m, int x, int y);

  // The model as vertex arrays, kept until the document or what they are drawn with changes.
  ModelGLBatches batches_;
  // The face passes of a frame as the arrays and switches give them: where the front pass
  // applies a material and which draws give their colour with every vertex (the colours in a
  // buffer of their own), and whether the back sides do.
  struct FacePlan {
    struct Draw {
      int material;  // applied before the draw (mode 0), or -1 for none
      bool applies;
      std::size_t first, count;
      bool carried;
    };
    bool made = false;
    std::uint64_t key = 0;
    std::vector<Draw> front;
    bool carriedBack = false;
    GlArrayBuffer frontColours;  // the colour of each corner of a carried front draw
    GlArrayBuffer backGrey;      // 0.7 grey for every corner, when the back sides carry it
  };
  FacePlan plan_;
  FrameCounts frameCounts_;
  std::uint64_t notices_ = 0;  // update notices received
  const PMmaterial* lastMaterial_ = nullptr;  // applied by ApplyFaceMaterial in this pass

  Host host_;
  PMdoc* doc_ = nullptr;
};
