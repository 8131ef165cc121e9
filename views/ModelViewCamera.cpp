// The camera side of the 3D view: projection, navigation, the turn animation and the update hints.

#include <GL/gl.h>

#include <cstring>

#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/Settings.h"
#include "core/mesh/PMmodel.h"
#include "views/DisplayState.h"
#include "views/ModelViewCore.h"
#include "views/UpdateHints.h"

// The projection stays the identity until UpdateProjection first succeeds, and the camera's
// perspective starts from the saved slider setting.
ModelViewCore::ModelViewCore() {
  glmath::Identity(projectionMatrix);
  camera.perspective = PerspectiveFromSlider(iModelViewParsSlide);
}

// A view given no document of its own uses the global one; this can be null, so every caller
// checks before using the model.
PMdoc* ModelViewCore::Doc() const { return doc_ ? doc_ : g_pmdoc; }

// Each host callback is optional: a forwarder whose callback is unset does nothing, or returns
// false for MakeCurrent and KeyHeld.
void ModelViewCore::Invalidate() {
  if (host_.invalidate) host_.invalidate();
}

// Without a host to pass the notice to every view, it reaches this view alone.
void ModelViewCore::UpdateAllViews(int hint) {
  if (host_.updateAllViews)
    host_.updateAllViews(hint);
  else
    OnUpdate(hint);
}

bool ModelViewCore::MakeCurrent() { return host_.makeCurrent && host_.makeCurrent(); }

void ModelViewCore::ReleaseContext() {
  if (host_.releaseContext) host_.releaseContext();
}

bool ModelViewCore::KeyHeld(int code) const { return host_.isKeyHeld && host_.isKeyHeld(code); }

void ModelViewCore::SetClientSize(int width, int height) {
  clientWidth = width;
  clientHeight = height;
}

void ModelViewCore::ResetView() {
  const PMdoc* doc = Doc();
  camera.ResetView(doc ? doc->model : nullptr);
}

void ModelViewCore::UpdateProjection() {
  const PMdoc* doc = Doc();
  double m[16];
  // A hidden pane (the splitter gives it no width) keeps its last projection.
  if (!camera.BuildProjection(clientWidth, clientHeight, doc ? doc->model : nullptr, m)) return;
  // The projection and the projector are updated even when no context can be made current below,
  // so picking goes on using the same projection and viewport the frames use.
  std::memcpy(projectionMatrix, m, sizeof m);
  projectionValid = true;
  double identity[16];
  glmath::Identity(identity);
  const int viewport[4] = {0, 0, clientWidth, clientHeight};
  projector.SetMatrices(identity, projectionMatrix, viewport);
  // GL state is set only with the context current, and the context is released again afterwards.
  if (MakeCurrent()) {
    glViewport(0, 0, clientWidth, clientHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(projectionMatrix);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    ReleaseContext();
  }
}

void ModelViewCore::StartTurnAnimation(double targetX, double targetY) {
  // A result of zero or less starts no timer.
  const int ms = camera.StartTurnAnimation(targetX, targetY, iFaceCheckAnimationSpeedIndex);
  if (ms > 0 && host_.startTurnTimer) host_.startTurnTimer(ms);
}

void ModelViewCore::OnTurnTimer() {
  // A tick that comes after the turn has ended only stops the timer.
  if (!camera.TurnRunning()) {
    if (host_.stopTurnTimer) host_.stopTurnTimer();
    return;
  }
  const bool done = camera.TurnTick();
  UpdateProjection();
  Invalidate();
  // The last tick still moves the camera and redraws before the timer stops.
  if (done && host_.stopTurnTimer) host_.stopTurnTimer();
}

void ModelViewCore::OnUpdate(int hint) {
  // A notice says the document may have changed: what the arrays hold is made again at the next
  // frame, unless all that changed is what the arrays follow by themselves: the selection, the
  // checked faces and the display switches. Resetting the camera and fitting the 2D view change
  // nothing drawn; a new projection may come with a mirrored model.
  // A notice of the view state alone (a click in the 2D view, a display switch) changes the
  // picture only where the frame's key sees a change: a click that selects nothing new draws
  // nothing new.
  const bool viewStateOnly = hint == kHintRedraw && ViewStateNotice::Active();
  // Only real document notices are counted; view-state redraws are not.
  if (!viewStateOnly) ++notices_;
  const bool cameraOnly = hint == kHintResetView || hint == kHintFitPattern;
  // For example, kHintResetView keeps the arrays, kHintRedraw during a view-state notice keeps
  // them, and a plain kHintRedraw makes them again.
  if (!cameraOnly && !viewStateOnly) batches_.Invalidate();
  switch (hint) {
    case kHintProjection:
      UpdateProjection();
      break;
    case kHintResetView:
    case kHintAxisChanged:
      ResetView();
      UpdateProjection();
      break;
    case kHintUnfolded:
    case kHintUndoRedo:
    case kHintObjectsChanged:
      ClearPicks();
      UpdateProjection();
      break;
    case kHintAxisChangedTilt:
      ResetView();
      // The tilt variant resets the view and then turns it 30 degrees about X.
      camera.angleX = -30;
      UpdateProjection();
      break;
    case kHintToolChanged:
      ClearPicks();
      break;
    case kHintTextureFilter:
      ApplyTextureFilter();
      // The early return skips the final Invalidate: the redraw notice sent here asks for the
      // frame instead.
      UpdateAllViews(kHintRedraw);
      return;
    case kHintNewDocument:
      RebuildModelTextures();
      ResetView();
      UpdateProjection();
      ClearPicks();
      // Clears the press so a drag begun before the new document cannot keep rotating.
      camera.buttonPressed = false;
      break;
    default:
      break;
  }
  Invalidate();
}

void ModelViewCore::OnMouseMove(const ModelMouse& m, int x, int y) {
  PMdoc* doc = Doc();
  if (!doc || !doc->model) return;
  // Chords are tested in order: middle, right with Control, or right with left pans; right with
  // Shift dollies; any other right or left drag rotates only after a press has been recorded.
  if (m.middle || (m.right && m.control) || (m.right && m.left)) {
    camera.PanTo(x, y);
  } else if (m.right && m.shift) {
    camera.DollyTo(x, y);
  } else if (m.right || m.left) {
    if (!camera.buttonPressed) return;
    const bool xHeld = KeyHeld('X');
    // X held limits the turn to X; Y counts only when X is not held.
    camera.RotateTo(x, y, xHeld, !xHeld && KeyHeld('Y'), clientWidth, clientHeight);
  } else {
    // Hovering redraws only when the hovered item changes, and never touches the projection. A
    // sheet picks corners; otherwise only tool 5 picks vertices.
    bool changed = false;
    if (doc->sheet) {
      PMhalfedge* c = PickCorner(x, y);
      changed = c != hoveredCorner;
      hoveredCorner = c;
    } else if (g_modelTool == 5) {
      PMvertex* v = PickVertex(x, y);
      changed = v != hoveredVertex;
      hoveredVertex = v;
    }
    if (changed) Invalidate();
    return;
  }
  UpdateProjection();
  Invalidate();
}

void ModelViewCore::OnMouseWheel(int delta, bool inView, bool inPatternView) {
  if (inView) {
    camera.Wheel(delta, bZoomWheelInvert);
    UpdateProjection();
    Invalidate();
  } else if (inPatternView) {
    if (host_.focusPatternView) host_.focusPatternView();
  }
}

void ModelViewCore::OnRButtonDown(const ModelMouse& m, int x, int y) {
  camera.buttonPressed = true;
  camera.pressX = camera.rightPressX = x;
  camera.pressY = camera.rightPressY = y;
  camera.lastX = x;
  camera.lastY = y;
  if (m.shift) {
    camera.dollyAnchorX = x;
    camera.dollyAnchorY = y;
  } else if (m.control) {
    camera.panAnchorX = x;
    camera.panAnchorY = y;
  } else {
    camera.trackAnchorX = x;
    camera.trackAnchorY = y;
    camera.trackball->MapToSphere(x, y, clientWidth / 2.0, clientHeight / 2.0, camera.trackball->start);
  }
  if (host_.captureMouse) host_.captureMouse();
}

void ModelViewCore::OnRButtonUp(const ModelMouse&, int x, int y) {
  const int dx = x - camera.rightPressX, dy = y - camera.rightPressY;
  // A click moved less than 3 pixels: dx=2, dy=2 gives 8 and counts, while dx=3, dy=0 gives 9 and
  // does not. A release at exactly the previous release point is not a click.
  const bool click = dx * dx + dy * dy < 9 && !(x == camera.lastRightReleaseX && y == camera.lastRightReleaseY);
  camera.lastRightReleaseX = x;
  camera.lastRightReleaseY = y;
  if (host_.releaseMouse) host_.releaseMouse();
  const PMdoc* doc = Doc();
  // A click on a model returns before Commit unless it only dropped the picked vertex. Drags, and
  // clicks without a model, commit the trackball.
  if (click && g_edgePickMode == 1 && pickedVertex) {
    pickedVertex = nullptr;
    Invalidate();
  } else if (click && doc && doc->model) {
    return;
  }
  camera.trackball->Commit();
}

void ModelViewCore::OnMButtonDown() {
  if (host_.captureMouse) host_.captureMouse();
}

void ModelViewCore::OnMButtonUp() {
  if (host_.releaseMouse) host_.releaseMouse();
}

void ModelViewCore::OnKeyDown(ModelKey key) {
  int which = -1;
  switch (key) {
    // Arrow keys become indices 0 to 3 for the camera; any other key returns with no redraw.
    case ModelKey::Left: which = 0; break;
    case ModelKey::Right: which = 1; break;
    case ModelKey::Up: which = 2; break;
    case ModelKey::Down: which = 3; break;
    default: return;
  }
  camera.ArrowKey(which);
  UpdateProjection();
  Invalidate();
}

void ModelViewCore::OnKeyUp(ModelKey key) {
  if (key != ModelKey::Escape) return;
  pickedVertex = nullptr;
  Invalidate();
}

// Losing capture ends the drag, so later moves stop rotating (see the buttonPressed check in
// OnMouseMove).
void ModelViewCore::OnCaptureLost() { camera.buttonPressed = false; }
