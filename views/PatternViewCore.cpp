/*
 * The window-free core of the 2D pattern view. It turns mouse, key and update-hint events into
 * selection changes, tool calls and redraw requests, and it hit-tests window pixels against the
 * sheet's parts, edges, flaps, texts and pictures. Anything that needs a window goes out through
 * the Host hooks; each hook may be empty, and then the call falls back or is skipped. The
 * projector must match the viewport for the pixel hit tests, so UpdateProjection follows every
 * zoom, pan or fit. The hover run and the tool edges and picks point into the document's mesh, so
 * they are dropped whenever a hint or a selection reset says the document may have been rebuilt.
 */
#include "views/PatternViewCore.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <numbers>

#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/Settings.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "views/DisplayState.h"
#include "views/UpdateHints.h"

namespace {

// Turns a position relative to the part into sheet coordinates by adding the part's x and y; every
// face and edge hit test goes through it.
Point2 Abs(const TKpart& part, const Point2& p) { return Point2(part.x + p.x, part.y + p.y); }

bool IsFlapLine(int lineType) {
  return lineType == TKedge::kFlapMountain || lineType == TKedge::kFlapValley ||
         lineType == TKedge::kFlapNoFold;
}

bool StartsWithNoCase(const std::wstring& s, const wchar_t* prefix) {
  std::size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= s.size() || std::towlower(s[i]) != std::towlower(prefix[i])) return false;
  return true;
}

}  // namespace

bool IsWebLink(const std::wstring& text) {
  return StartsWithNoCase(text, L"http://") || StartsWithNoCase(text, L"https://");
}

bool ComputeFaceCheckTurn(const TKsheet& sheet, const Point3& centre, FaceCheckTurn& turn) {
  Point3 n, c;
  long long corners = 0;
  for (const TKpart* part : sheet.parts) {
    if (!part) continue;
    for (const PMface* f : part->faces) {
      if (!f || !f->highlighted) continue;
      n += f->normal;
      for (const PMhalfedge* h : f->corners) {
        if (!h || !h->vertex) continue;
        c += Point3(h->vertex->x, h->vertex->y, h->vertex->z) - centre;
        ++corners;
      }
    }
  }
  // No highlighted face with a usable corner means there is nothing to show, and it also keeps the
  // division below from dividing by zero.
  if (corners == 0) return false;
  // The corner offsets are averaged into one centre of the highlighted faces. The normals stay a
  // plain sum, because only their direction is used.
  c *= 1.0 / static_cast<double>(corners);
  // Adding the three components is a single test: any NaN or infinite component makes the sum
  // non-finite.
  if (!std::isfinite(n.x + n.y + n.z) || !std::isfinite(c.x + c.y + c.z)) return false;
  const double len = Length(n);
  constexpr double kToDeg = 180.0 / std::numbers::pi;
  // The len > 0 guard keeps a zero summed normal out of the division; such a normal takes the Y
  // branch. For example, n = (0, 1, 0) gives a ratio of 1, so the turn is about X; with c = (0, 1,
  // 1) that gives xDeg = 45.
  if (len > 0 && std::fabs(n.y) / len > 0.7072135785007072) {
    turn.xDeg = std::atan2(c.y, c.z) * kToDeg;
    turn.yDeg = 0.0;
  } else {
    // For example, n = (0, 0, 1) and c = (1, 0, 1) give yDeg = -atan2(1, 1) = -45.
    turn.xDeg = 0.0;
    turn.yDeg = -std::atan2(c.x, c.z) * kToDeg;
  }
  return true;
}

namespace {

// Returns the part on the other side of the halfedge's twin, or null when any link is missing. The
// run walk uses it both as the glue key and as the check that a link is usable.
TKpart* PartOfTwin(const PMhalfedge* h) {
  return h && h->twin && h->twin->face ? h->twin->face->part : nullptr;
}

}  // namespace

std::vector<PMhalfedge*> CollectGlueRun(PMhalfedge* e) {
  std::vector<PMhalfedge*> run;
  TKpart* other = PartOfTwin(e);
  if (!other || !e->face || !e->face->part) return run;
  // Both walks stop after the part's edge count plus one steps, so a broken outline loop cannot
  // make them spin.
  const std::size_t limit = e->face->part->edges.size() + 1;
  auto gluesToOther = [&](PMhalfedge* h) { return PartOfTwin(h) == other; };

  PMhalfedge* s = e;
  bool wholeOutline = false;
  for (std::size_t step = 0; step < limit; ++step) {
    PMhalfedge* p = s->PrevOutline();
    // The backward walk stops on a missing link, on a previous halfedge whose twin is the current
    // one, or on a halfedge that glues to a different part.
    if (!p || !p->twin || p->twin == s || !gluesToOther(p)) break;
    s = p;
    // Getting back to e means every outline halfedge glues to `other`. The run is then the whole
    // loop, collected from e onwards.
    if (s == e) {
      wholeOutline = true;
      break;
    }
  }
  if (wholeOutline) {
    PMhalfedge* h = e;
    for (std::size_t step = 0; step < limit && h; ++step) {
      run.push_back(h);
      h = h->NextOutline();
      if (h == e) break;
    }
    return run;
  }
  // s is now the first halfedge of the run. For example, take an outline a, b, c, d where b and c
  // glue to part P, and hover c. The backward walk reaches b and stops at a. The forward walk from
  // b takes c and stops at d, so the run is {b, c}.
  run.push_back(s);
  PMhalfedge* h = s;
  for (std::size_t step = 0; step < limit; ++step) {
    PMhalfedge* n = h->NextOutline();
    if (!n || n == s || !n->twin || n->twin == h || !gluesToOther(n)) break;
    run.push_back(n);
    h = n;
  }
  return run;
}

PatternViewCore::PatternViewCore() = default;

void PatternViewCore::SetDocument(PMdoc* doc) {
  doc_ = doc;
  viewport.SetDocument(doc);
}

// A null doc_ falls back to the global document, so Doc() can still be null when neither is set;
// callers check before use.
PMdoc* PatternViewCore::Doc() const { return doc_ ? doc_ : g_pmdoc; }

void PatternViewCore::Invalidate() {
  if (host_.invalidate) host_.invalidate();
}

// With no view-only hook, the full invalidate is used.
void PatternViewCore::InvalidateView() {
  if (host_.invalidateView)
    host_.invalidateView();
  else
    Invalidate();
}

void PatternViewCore::NoticeMarks() {
  if (host_.noticeMarks) host_.noticeMarks();
}

// The host hears about the changed marks before the redraw is requested.
void PatternViewCore::InvalidateMarks() {
  NoticeMarks();
  InvalidateView();
}

// Without a host hook, only this view handles the hint.
void PatternViewCore::UpdateAllViews(int hint) {
  if (host_.updateAllViews)
    host_.updateAllViews(hint);
  else
    OnUpdate(hint);
}

void PatternViewCore::SelectionChanged() {
  // The other views keep what they made from the document: only marks changed.
  ViewStateNotice viewStateOnly;
  if (host_.selectionChanged)
    host_.selectionChanged();
  else
    UpdateAllViews(kHintRedraw);
}

// ---------------------------------------------------------------------------------------------
// Coordinates, zoom and pan

void PatternViewCore::SetClientSize(int width, int height) {
  // Only stores the size. UpdateProjection must run afterwards before the hit tests see the new
  // size.
  viewport.clientWidth = width;
  viewport.clientHeight = height;
}

void PatternViewCore::UpdateProjection() {
  // A zero or negative size leaves the projector with its previous matrices.
  if (viewport.clientWidth <= 0 || viewport.clientHeight <= 0) return;
  double mv[16], pr[16];
  int vp[4];
  viewport.ModelviewMatrix(mv);
  viewport.ProjectionMatrix(pr);
  viewport.Viewport(vp);
  projector.SetMatrices(mv, pr, vp);
}

void PatternViewCore::ZoomToFit() {
  viewport.ZoomToFit();
  // Records the fitted zoom and pan so that StillAsFitted can later tell whether the user zoomed
  // or panned away.
  fitZoom_ = viewport.zoom;
  fitPanX_ = viewport.panX;
  fitPanY_ = viewport.panY;
}

bool PatternViewCore::StillAsFitted() const {
  // The comparison is exact: any later change of zoom or pan makes it false until ZoomToFit
  // records new values. fitZoom_ starts at -1, so it is false before the first fit.
  return viewport.zoom == fitZoom_ && viewport.panX == fitPanX_ && viewport.panY == fitPanY_;
}

void PatternViewCore::UpdatePageGrid(bool updateElementBounds) {
  PMdoc* doc = Doc();
  if (!doc) return;
  const int oldColumns = doc->pageColumns, oldRows = doc->pageRows;
  doc->UpdatePageCount(updateElementBounds);
  // When the grid did not change, there is no re-anchoring, projection update or redraw.
  if (doc->pageColumns == oldColumns && doc->pageRows == oldRows) return;
  // The viewport is adjusted for the old grid size before the projector copies its matrices.
  viewport.KeepPatternInPlace(oldColumns, oldRows);
  UpdateProjection();
  Invalidate();
}

// Recounts the pages without re-bounding elements, records a layout undo step, marks overlaps when
// that option is on, and flags the document modified. toolHover is dropped so the next move finds
// it again in the edited layout.
void PatternViewCore::RefreshAfterEdit() {
  PMdoc* doc = Doc();
  UpdatePageGrid(false);
  if (doc) {
    doc->PushLayoutUndo(0);
    if (g_checkCollisionOnMove && doc->sheet) doc->sheet->MarkOverlaps(doc);
  }
  if (host_.setModified) host_.setModified();
  Invalidate();
  toolHover = nullptr;
}

void PatternViewCore::OnUpdate(int hint) {
  PMdoc* doc = Doc();
  // Anything but a plain redraw or a projection change may have deleted or rebuilt parts,
  // faces or corners: no pointer into the old ones may survive to the next paint or move.
  if (hint != kHintRedraw && hint != kHintProjection) {
    hoverRun.clear();
    hoveredHalfedge = nullptr;
    toolEdge = toolHover = nullptr;
    addedByPress = nullptr;
    edgeColourTargets.clear();
    flapToolEdges.clear();
    rubberPreview.clear();
  }
  // The fitting hints call ZoomToFit before UpdateProjection, so the hit tests use the new fit.
  switch (hint) {
    case kHintFitPattern:
      ZoomToFit();
      UpdateProjection();
      break;
    case kHintPatternResized:
      if (doc) {
        // Elements are bounded and pages recounted before the fit, so the fit works from the new
        // counts.
        doc->UpdatePageCount(true);
        if (g_checkCollisionOnMove && doc->sheet) doc->sheet->MarkOverlaps(doc);
      }
      ZoomToFit();
      UpdateProjection();
      break;
    case kHintUnfolded:
      if (doc) doc->UpdatePageCount(true);
      ClearSelectionState(true);
      ZoomToFit();
      UpdateProjection();
      break;
    case kHintClearSelection:
      ClearSelectionState(true);
      break;
    case kHintUndoRedo:
      // An undo keeps the document's own selection list and drops only the view's picks; the grid
      // is then recounted with fresh element bounds.
      ClearSelectionState(false);
      UpdatePageGrid(true);
      break;
    case kHintPageGrid:
    case kHintFlapsShown:
      UpdatePageGrid(true);
      break;
    case kHintTextureFilter:
      return;  // the window sets the filter in its context; nothing to redraw
    case kHintObjectsChanged:
      // The selection list may name parts of the deleted objects.
      ClearSelectionState(true);
      break;
    case kHintNewDocument:
      // Besides rebuilding the picture textures, it clears buttonPressed so that a press left over
      // from the previous document does not turn the next move into a pan.
      if (host_.rebuildImageTextures) host_.rebuildImageTextures();
      buttonPressed = false;
      ClearSelectionState(true);
      if (doc) doc->UpdatePageCount(true);
      ZoomToFit();
      UpdateProjection();
      break;
    default:
      break;
  }
  Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Mouse

void PatternViewCore::OnMouseMove(const MouseFlags& flags, int x, int y, bool rightAndShiftHeld) {
  if (rightAndShiftHeld) {
    // The shift-and-right-button drag zooms by the move since the last event; the view redraws
    // only when DragZoom reports a change.
    if (viewport.DragZoom(x, y, lastX, lastY)) {
      UpdateProjection();
      InvalidateView();
    }
  } else if (flags.left || flags.right || flags.middle) {
    // A move with a button held but no press recorded by this view neither pans nor reaches a
    // tool.
    if (!buttonPressed) return;
    // With the moves routed, a left drag belongs to the tool when it has one; every other
    // drag pans. The viewer pans on every drag.
    if (!(routeMovesToTools && flags.left && !flags.right && !flags.middle && MoveTool(flags, x, y))) {
      viewport.Pan(x, y, lastX, lastY);
      UpdateProjection();
      InvalidateView();
    }
  } else if (!(routeMovesToTools && HoverTool(flags, x, y))) {
    HoverEdge(flags, x, y);
  }
  // Updated on every move, so pan and zoom always work on the delta since the previous event.
  lastX = x;
  lastY = y;
}

bool PatternViewCore::OnMouseWheel(int delta) {
  // The wheel delta and the inversion setting go to the viewport. When the zoom did not change,
  // there is no projection update or redraw.
  if (!viewport.WheelZoom(delta, bZoomWheelInvert)) return false;
  UpdateProjection();
  InvalidateView();
  return true;
}

// Records no point: lastX/lastY already hold the last move's position, which the pan then starts
// from.
void PatternViewCore::OnMButtonDown() { buttonPressed = true; }

void PatternViewCore::OnRButtonDown(int x, int y) {
  buttonPressed = true;
  lastX = pressX = x;
  lastY = pressY = y;
}

void PatternViewCore::OnLButtonDown(const MouseFlags& flags, int x, int y) {
  buttonPressed = true;
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  // Every left press clears the face highlights and tells the host the marks changed, before any
  // tool sees the press.
  ClearFaceHighlights(doc->sheet);
  NoticeMarks();
  pressX = lastX = x;
  pressY = lastY = y;
  // With guides shown, grabbing a guide takes precedence over every tool, and the press ends
  // there.
  if (g_showGuides) {
    grabbedGuide = HitTestGuide(x, y);
    if (grabbedGuide) return;
  }
  // Only the press is routed here; OnLButtonUp decides between click and drag for the same tool
  // number.
  switch (g_patternTool) {
    case 1:
    case 6:
      SelectPress(flags, x, y);
      break;
    case 2:
    case 7:
      BeginRubberBand(x, y);
      break;
    case 3:
      PressRotateTool(flags, x, y);
      break;
    case 4:
      PressSeparateTool(flags, x, y);
      break;
    case 5:
      PressTextTool(flags, x, y);
      break;
    default:
      break;
  }
}

// Doc() is not checked again: this is reached only from OnLButtonDown after its document and sheet
// check.
void PatternViewCore::SelectPress(const MouseFlags& flags, int x, int y) {
  PMdoc* doc = Doc();
  if (g_patternTool == 6) ClearFaceHighlights(doc->sheet);
  addedByPress = nullptr;
  // When exactly one picture is selected, a press on one of its eight handles starts a resize.
  // grabBox keeps its box as it was at the press.
  if (doc->selection.size() == 1) {
    TKelement* only = doc->selection.front();
    if (only && only->type == TKelement::kImage) {
      const int handle = HitTestResizeHandle(only, x, y);
      if (handle) {
        resizeHandle = handle;
        elementDrag = true;
        grabBox[0] = only->x;
        grabBox[1] = only->y;
        grabBox[2] = only->width;
        grabBox[3] = only->height;
        return;
      }
    }
  }
  // Kind 0 tests texts, pictures above, parts and pictures below, in that order, and returns the
  // root element.
  TKelement* t = HitTestElement(x, y, 0);
  const bool extend = flags.control || flags.shift;
  if (t) {
    // Pressing an already selected element leaves the selection unchanged. With Ctrl or Shift, the
    // release may then remove it.
    if (t->selected) return;
    if (!extend) {
      SelectOnly(doc->selection, t, true);
    } else {
      AddToSelection(doc->selection, t, true);
      // Remembered so that the release of this same press does not toggle the element straight
      // back out.
      addedByPress = t;
    }
  } else {
    // A Ctrl or Shift press on empty space keeps the selection untouched.
    if (extend) return;
    ClearSelectionState(true);
    if (g_patternTool != 6) {
      rubberBand = true;
      rubberStartX = x;
      rubberStartY = y;
    }
  }
  SelectionChanged();
}

void PatternViewCore::SelectRelease(const MouseFlags& flags, int x, int y) {
  PMdoc* doc = Doc();
  TKelement* t = HitTestElement(x, y, 0);
  // For example, a Ctrl-click on an unselected part adds it on press, and the release keeps it
  // because it is addedByPress. A second Ctrl-click returns early on press and removes the part on
  // release.
  if (t && t->selected && (flags.control || flags.shift) && t != addedByPress) {
    RemoveFromSelection(doc->selection, t, true);
    SelectionChanged();
  }
}

TKstring* PatternViewCore::LinkTextAt(int x, int y) {
  TKelement* e = HitTestElement(x, y, 2);
  auto* text = e && e->type == TKelement::kText ? static_cast<TKstring*>(e) : nullptr;
  // Kind 2 searches texts only. A text with no lines, or one whose first line is not a web
  // address, is not a link.
  if (!text || text->lines.empty() || !IsWebLink(text->lines.front())) return nullptr;
  return text;
}

void PatternViewCore::OnLButtonUp(const MouseFlags& flags, int x, int y) {
  // The guide is released on every left release, even when there is no document.
  grabbedGuide = 0;
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  if (elementDrag) {
    // After a single moved text, it snaps to the guides or the grid unless the drag was a resize
    // or a rotation. Alt turns the snap off inside SnapText.
    if ((x != pressX || y != pressY) && (bSnapToGrid || g_showGuides) && doc->selection.size() == 1 &&
        !resizeHandle && !RotatingElement()) {
      TKelement* only = doc->selection.front();
      if (only && only->type == TKelement::kText) SnapText(static_cast<TKstring*>(only), flags.alt);
      Invalidate();
    }
    elementDrag = false;
    if (g_checkCollisionOnMove) doc->sheet->MarkOverlaps(doc);
    Invalidate();
    // Every drag end records a layout undo step and flags the document modified, even when the
    // mouse did not move.
    doc->PushLayoutUndo(0);
    if (host_.setModified) host_.setModified();
    resizeHandle = 0;
  }
  if (g_patternTool == 1 && rotation.Active()) {
    rotation.Clear();
    Invalidate();
  }
  // The widening to long long keeps the squares from overflowing. A move of more than 3 pixels is
  // a drag: dx = 2, dy = 2 gives 8, a click; dx = 3, dy = 1 gives 10, a drag.
  const long long dx = static_cast<long long>(x) - pressX, dy = static_cast<long long>(y) - pressY;
  if (dx * dx + dy * dy > 9) {
    switch (g_patternTool) {
      case 1:
        if (rubberBand) {
          SelectInRectangle(flags, x, y);
          rubberBand = false;
          SelectionChanged();
        }
        break;
      case 2:
        rubberBand = false;
        DragFlapTool(flags, x, y);
        Invalidate();
        break;
      case 7:
        rubberBand = false;
        DragEdgeColorTool(flags, x, y);
        Invalidate();
        break;
      case 3:
        if (RotatingElement()) {
          ReleaseRotateTool(flags, x, y);
        } else {
          ClearSelection(doc->selection, true);
          SelectionChanged();
        }
        break;
      case 4:
      case 5:
        if (!doc->selection.empty()) {
          ClearSelection(doc->selection, true);
          SelectionChanged();
        }
        break;
      case 6:
        ClearSelection(doc->selection, true);
        InvalidateMarks();
        break;
      default:
        break;
    }
    return;
  }
  rubberBand = false;
  // Under tool 5 link texts are never followed, so a click there reaches ClickTextTool. Under the
  // other tools, a confirmed link opens, the selection is cleared and the tool's click is skipped.
  // Declining falls through to the tool.
  if (g_patternTool != 5) {
    if (TKstring* link = LinkTextAt(x, y)) {
      // The address is copied before the host calls.
      const std::wstring url = link->lines.front();
      if (host_.askOpenLink && host_.askOpenLink(url)) {
        if (host_.openLink) host_.openLink(url);
        ClearSelectionState(true);
        return;
      }
    }
  }
  switch (g_patternTool) {
    case 1:
    case 6:
      SelectRelease(flags, x, y);
      break;
    case 2:
      ClickFlapTool(flags, x, y);
      break;
    case 3:
      ReleaseRotateTool(flags, x, y);
      break;
    case 4:
      ClickSeparateTool(flags, x, y);
      break;
    case 5:
      ClickTextTool(flags, x, y);
      break;
    case 7:
      ClickEdgeColorTool(flags, x, y);
      break;
    case 8:
      ClickMeasureTool(flags, x, y);
      break;
    default:
      break;
  }
}

void PatternViewCore::ClickTextTool(const MouseFlags&, int x, int y) {
  PMdoc* doc = Doc();
  // The selection is dropped first; then the host gets the text under the point, or null to make a
  // new one there.
  if (!doc->selection.empty()) {
    ClearSelection(doc->selection, true);
    SelectionChanged();
  }
  TKelement* under = HitTestElement(x, y, 0);
  if (host_.editText)
    host_.editText(under && under->type == TKelement::kText ? static_cast<TKstring*>(under) : nullptr, x, y);
}

void PatternViewCore::OnLButtonDblClk(const MouseFlags& flags, int x, int y) {
  switch (g_patternTool) {
    case 1:
    case 6:
      CheckFaceIn3D(flags, x, y);
      break;
    case 3:
      AlignPartToEdge(flags, x, y);
      break;
    case 5:
      // Kind 2 returns only entries of the sheet's text list, which is what the cast to TKstring
      // relies on.
      if (TKelement* text = HitTestElement(x, y, 2)) {
        if (host_.editText) host_.editText(static_cast<TKstring*>(text), x, y);
        ClearSelectionState(true);
      }
      break;
    default:
      break;
  }
}

void PatternViewCore::OnKeyDown(Key key) {
  int dx = 0, dy = 0;
  switch (key) {
    // X and Y only record that they are held and do not move anything. Each arrow key-down moves
    // the selection one step through the host.
    case Key::X: xKeyHeld = true; return;
    case Key::Y: yKeyHeld = true; return;
    case Key::Left: dx = -1; break;
    case Key::Up: dy = -1; break;
    case Key::Right: dx = 1; break;
    case Key::Down: dy = 1; break;
    default: return;
  }
  if (host_.moveSelection) host_.moveSelection(dx, dy);
}

void PatternViewCore::OnKeyUp(Key key) {
  if (key == Key::X) xKeyHeld = false;
  if (key == Key::Y) yKeyHeld = false;
  // Delete acts on key release, and only under tool 1.
  if (key == Key::Delete && g_patternTool == 1 && host_.deleteSelectedItems) host_.deleteSelectedItems();
}

// ---------------------------------------------------------------------------------------------
// Hit tests

TKelement* PatternViewCore::HitTestElement(int x, int y, int kind) {
  // The pixel is converted to pattern coordinates once, and the boxes and triangles are tested
  // there.
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return nullptr;
  TKsheet& sheet = *doc->sheet;
  const Point2 p = viewport.ScreenToPattern(x, y);
  auto inBox = [&](const TKelement* e) {
    // The inequalities are strict, so a point exactly on an element's box edge misses.
    return e && e->x < p.x && p.x < e->x + e->width && e->y < p.y && p.y < e->y + e->height;
  };
  // The part's box rejects quickly. Each face is then fanned from corner 0: corners a, b, c, d
  // give the triangles abc and acd.
  auto partHit = [&](const TKpart* part) {
    if (!inBox(part)) return false;
    for (const PMface* f : part->faces) {
      if (!f || f->corners.size() < 3 || !f->corners[0]) continue;
      const Point2 a = Abs(*part, f->corners[0]->pos2d);
      for (std::size_t i = 1; i + 1 < f->corners.size(); ++i) {
        if (!f->corners[i] || !f->corners[i + 1]) continue;
        if (PointInTriangle(p, a, Abs(*part, f->corners[i]->pos2d), Abs(*part, f->corners[i + 1]->pos2d)))
          return true;
      }
    }
    return false;
  };
  // Each list is scanned from its end, so of two overlapping entries the later one wins.
  auto texts = [&]() -> TKelement* {
    for (auto it = sheet.texts.rbegin(); it != sheet.texts.rend(); ++it)
      if (inBox(*it)) return *it;
    return nullptr;
  };
  auto images = [&](const std::vector<TKimage*>& list) -> TKelement* {
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if (inBox(*it)) return *it;
    return nullptr;
  };
  auto parts = [&]() -> TKelement* {
    for (auto it = sheet.parts.rbegin(); it != sheet.parts.rend(); ++it)
      if (partHit(*it)) return *it;
    return nullptr;
  };
  // Kind 0 searches everything and lifts the hit to its root; kind 1 does the same for parts only.
  // Kind 2 returns texts, and kind 3 returns pictures above, then below, without lifting to the
  // root.
  switch (kind) {
    case 0: {
      TKelement* hit = texts();
      if (!hit) hit = images(sheet.imagesAbove);
      if (!hit) hit = parts();
      if (!hit) hit = images(sheet.imagesBelow);
      return hit ? GetRootElement(hit) : nullptr;
    }
    case 1: {
      TKelement* hit = parts();
      return hit ? GetRootElement(hit) : nullptr;
    }
    case 2:
      return texts();
    case 3: {
      TKelement* hit = images(sheet.imagesAbove);
      return hit ? hit : images(sheet.imagesBelow);
    }
    default:
      return nullptr;
  }
}

bool PatternViewCore::InGrownPartBox(const TKpart& part, double marginMm, int x, int y) {
  // The part's box is grown by the margin on every side in pattern units, and the projector tests
  // the pixel against it.
  return projector.HitSegmentBox(x, y, part.x - marginMm, part.y - marginMm, part.x + part.width + marginMm,
                                 part.y + part.height + marginMm, false);
}

double PatternViewCore::ProjectedSegmentDistance(const Point2& a, const Point2& b, int x, int y) {
  Point3 pa, pb;
  projector.Project(pa, a.x, a.y, 0.0, false);
  projector.Project(pb, b.x, b.y, 0.0, false);
  // Written as !(>= 1) so that a NaN length is rejected too. A segment shorter than one pixel
  // gives -1, which callers skip with their d >= 0 test.
  if (!(std::hypot(pb.x - pa.x, pb.y - pa.y) >= 1.0)) return -1.0;
  return DistancePointToSegment(pa.x, pa.y, pb.x, pb.y, x, y, nullptr);
}

PMface* PatternViewCore::HitTestFace(int x, int y) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return nullptr;
  // Parts are scanned forwards and the first face hit is returned, unlike the reverse scan of
  // HitTestElement.
  for (TKpart* part : doc->sheet->parts) {
    if (!part || !InGrownPartBox(*part, 0.0, x, y)) continue;
    for (PMface* f : part->faces) {
      if (!f || f->corners.size() < 3 || !f->corners[0]) continue;
      const Point2 a = Abs(*part, f->corners[0]->pos2d);
      for (std::size_t i = 1; i + 1 < f->corners.size(); ++i) {
        if (!f->corners[i] || !f->corners[i + 1]) continue;
        if (projector.HitTriangle2D(x, y, a, Abs(*part, f->corners[i]->pos2d),
                                    Abs(*part, f->corners[i + 1]->pos2d), false))
          return f;
      }
    }
  }
  return nullptr;
}

TKpart* PatternViewCore::HitTestFacePart(int x, int y) {
  PMface* f = HitTestFace(x, y);
  return f ? f->part : nullptr;
}

TKedge* PatternViewCore::HitTestPartEdge(int x, int y) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return nullptr;
  TKedge* best = nullptr;
  // Finds the nearest edge within 5 window pixels, measured along the segment from halfedgeA's
  // point to its next point. Parts are first filtered by a box grown by 5 units.
  double bestDistance = 5.0;
  for (TKpart* part : doc->sheet->parts) {
    if (!part || !InGrownPartBox(*part, 5.0, x, y)) continue;
    for (TKedge* e : part->edges) {
      if (!e || !e->halfedgeA || !e->halfedgeA->next) continue;
      const double d = ProjectedSegmentDistance(Abs(*part, e->halfedgeA->pos2d),
                                                Abs(*part, e->halfedgeA->next->pos2d), x, y);
      if (d >= 0 && d < bestDistance) {
        bestDistance = d;
        best = e;
      }
    }
  }
  return best;
}

PMhalfedge* PatternViewCore::HitTestOutlineEdge(int x, int y) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return nullptr;
  PMhalfedge* best = nullptr;
  double bestDistance = 5.0;
  for (TKpart* part : doc->sheet->parts) {
    if (!part || !InGrownPartBox(*part, 5.0, x, y)) continue;
    for (TKedge* e : part->edges) {
      PMhalfedge* h = e ? e->halfedgeA : nullptr;
      // Skips halfedges that have a partner or lack a twin or a next halfedge.
      if (!h || h->partner || !h->twin || !h->next) continue;
      const double d = ProjectedSegmentDistance(Abs(*part, h->pos2d), Abs(*part, h->next->pos2d), x, y);
      if (d >= 0 && d < bestDistance) {
        bestDistance = d;
        best = h;
      }
    }
  }
  return best;
}

TKedge* PatternViewCore::HitTestPartCorner(int x, int y) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return nullptr;
  TKedge* best = nullptr;
  // Corners use a wider 15-pixel radius. Each pattern edge is measured at the projected start of
  // its halfedgeA.
  double bestDistance = 15.0;
  for (TKpart* part : doc->sheet->parts) {
    if (!part || !InGrownPartBox(*part, 15.0, x, y)) continue;
    for (TKedge* e : part->edges) {
      if (!e || !e->halfedgeA) continue;
      const Point2 c = Abs(*part, e->halfedgeA->pos2d);
      Point3 s;
      projector.Project(s, c.x, c.y, 0.0, false);
      const double d = std::hypot(s.x - x, s.y - y);
      if (d < bestDistance) {
        bestDistance = d;
        best = e;
      }
    }
  }
  return best;
}

PMflap* PatternViewCore::HitTestFlap(int x, int y) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return nullptr;
  PMflap* best = nullptr;
  double bestDistance = 5.0;
  for (TKpart* part : doc->sheet->parts) {
    if (!part || !InGrownPartBox(*part, 5.0, x, y)) continue;
    for (TKedge* e : part->edges) {
      // Only edges with a flap line type count. Three flap sides are tested: start to outer2,
      // outer2 to outer1, and outer1 to the end; the edge itself is not tested.
      if (!e || !IsFlapLine(e->lineType)) continue;
      PMhalfedge* h = e->halfedgeA;
      if (!h || !h->next) continue;
      const Point2 s = Abs(*part, h->pos2d), t = Abs(*part, h->next->pos2d);
      const Point2 o2 = Abs(*part, h->flap.outer2), o1 = Abs(*part, h->flap.outer1);
      const Point2 sides[3][2] = {{s, o2}, {o2, o1}, {o1, t}};
      for (const auto& side : sides) {
        const double d = ProjectedSegmentDistance(side[0], side[1], x, y);
        if (d >= 0 && d < bestDistance) {
          bestDistance = d;
          best = &h->flap;
        }
      }
    }
  }
  return best;
}

int PatternViewCore::HitTestResizeHandle(const TKelement* element, int x, int y) {
  if (!element) return 0;
  // i steps along x and j along y, each across 0, half and the full size; the centre is skipped.
  // For example, i = 2, j = 1 is the middle of the x + width side and returns kCodes[2][1] = 7,
  // which CursorAt shows as a west-east size cursor. The radius is 10 pixels.
  static constexpr int kCodes[3][3] = {{3, 2, 1}, {5, 0, 4}, {8, 7, 6}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      if (i == 1 && j == 1) continue;
      const gdi::PointD s = viewport.PatternToScreenF(
          Point2(element->x + i * element->width / 2, element->y + j * element->height / 2));
      if (std::hypot(s.x - x, s.y - y) < 10.0) return kCodes[i][j];
    }
  return 0;
}

int PatternViewCore::HitTestGuide(int x, int y) {
  const gdi::Point g = viewport.PatternToScreen(g_guidePos);
  // Within 2 pixels of the guide point: 1 means the vertical line, 2 the horizontal line and 3
  // both, where they cross.
  const bool vertical = std::abs(static_cast<long long>(x) - g.x) <= 2;
  const bool horizontal = std::abs(static_cast<long long>(y) - g.y) <= 2;
  return vertical && horizontal ? 3 : vertical ? 1 : horizontal ? 2 : 0;
}

bool PatternViewCore::ElementBoxTouchesRect(const gdi::Rect& rect, const TKelement* element) {
  if (!element) return false;
  const gdi::PointD a = viewport.PatternToScreenF(Point2(element->x, element->y));
  const gdi::PointD b = viewport.PatternToScreenF(Point2(element->x + element->width, element->y + element->height));
  double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  // A box thinner than one pixel is widened to one, so zero-size elements can still be caught.
  if (x1 - x0 < 1) x1 = x0 + 1;
  if (y1 - y0 < 1) y1 = y0 + 1;
  // The overlap test is inclusive, so a box touching the rectangle's edge counts.
  return x0 <= rect.right && rect.left <= x1 && y0 <= rect.bottom && rect.top <= y1;
}

void PatternViewCore::CollectElementsInRect(int x1, int y1, int x2, int y2, std::vector<TKelement*>& out) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  const gdi::Rect rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  TKsheet& sheet = *doc->sheet;
  auto consider = [&](TKelement* e) {
    if (!e || !ElementBoxTouchesRect(rect, e)) return;
    TKelement* root = GetRootElement(e);
    // Roots are deduplicated, so several elements under one root add it only once.
    if (root && std::find(out.begin(), out.end(), root) == out.end()) out.push_back(root);
  };
  for (auto it = sheet.imagesBelow.rbegin(); it != sheet.imagesBelow.rend(); ++it) consider(*it);
  for (auto it = sheet.imagesAbove.rbegin(); it != sheet.imagesAbove.rend(); ++it) consider(*it);
  for (auto it = sheet.texts.rbegin(); it != sheet.texts.rend(); ++it) consider(*it);
  for (auto it = sheet.parts.rbegin(); it != sheet.parts.rend(); ++it) consider(*it);
}

// ---------------------------------------------------------------------------------------------
// Operations

void PatternViewCore::ClearSelectionState(bool clearDocumentSelection) {
  PMdoc* doc = Doc();
  if (clearDocumentSelection && doc) ClearSelection(doc->selection, true);
  edgeColourTargets.clear();
  flapToolEdges.clear();
  rubberPreview.clear();
  hoverRun.clear();
  toolEdge = toolHover = nullptr;
  // An undo between the corner pick and the next press would otherwise leave the tool turning
  // a freed element.
  rotation.Clear();
  hoveredHalfedge = nullptr;
  addedByPress = nullptr;
  resizeHandle = 0;
  if (doc && doc->sheet) ClearFaceHighlights(doc->sheet);
  NoticeMarks();
  // Set back to true on every reset.
  cornerHover = true;
}

void PatternViewCore::HoverEdge(const MouseFlags& flags, int x, int y) {
  // No glue hover while the left button is held.
  if (flags.left) return;
  PMhalfedge* e = HitTestOutlineEdge(x, y);
  // When the hover is on the same halfedge as before, the run is not recomputed and nothing is
  // redrawn.
  if (e == hoveredHalfedge) return;
  hoverRun.clear();
  if (e) hoverRun = CollectGlueRun(e);
  hoveredHalfedge = e;
  // The run is drawn over the pattern, which stays as it was.
  InvalidateView();
}

void PatternViewCore::SelectInRectangle(const MouseFlags&, int x, int y) {
  PMdoc* doc = Doc();
  if (!doc) return;
  std::vector<TKelement*> collected;
  CollectElementsInRect(x, y, rubberStartX, rubberStartY, collected);
  // Toggles each collected element: selected ones leave the selection and the others join it.
  // Flags are not marked per element; InvalidateMarks covers them all at the end.
  for (TKelement* e : collected) {
    if (e->selected) {
      RemoveFromSelection(doc->selection, e, false);
    } else {
      AddToSelection(doc->selection, e, false);
    }
  }
  // Tool 6 also refreshes the parts list's selection.
  if (g_patternTool == 6) Ui().Refresh(UiRefresh::PartsListSelection);
  rubberPreview.clear();
  InvalidateMarks();
}

void PatternViewCore::CheckFaceIn3D(const MouseFlags&, int x, int y) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  // Highlights are cleared first, so only the face hit now is highlighted. Without a hit, the turn
  // still uses whatever highlights remain.
  ClearFaceHighlights(doc->sheet);
  PMface* f = HitTestFace(x, y);
  if (f) {
    if (f->part) SelectOnly(doc->selection, f->part, true);
    HighlightFace(f);
  }
  if (bUseAnimationForFaceCheck && doc->model) {
    FaceCheckTurn turn;
    if (ComputeFaceCheckTurn(*doc->sheet, doc->model->center, turn) && host_.turnModelView)
      host_.turnModelView(turn.xDeg, turn.yDeg);
  }
  SelectionChanged();
}

void PatternViewCore::SnapText(TKstring* text, bool altHeld) {
  if (!text || altHeld) return;
  // The snap distances are pattern units multiplied by the zoom, compared with 5.
  const double z = viewport.zoom;
  if (g_showGuides) {
    const double gx = g_guidePos.x, gy = g_guidePos.y;
    double dx = 0, dy = 0;
    bool snapped = false;
    // The far edge is tried before the near one, on each axis. Only one axis may snap.
    if (std::fabs(text->x + text->width - gx) * z < 5) {
      dx = gx - text->width - text->x;
      snapped = true;
    } else if (std::fabs(text->x - gx) * z < 5) {
      dx = gx - text->x;
      snapped = true;
    }
    if (std::fabs(text->y + text->height - gy) * z < 5) {
      dy = gy - text->height - text->y;
      snapped = true;
    } else if (std::fabs(text->y - gy) * z < 5) {
      dy = gy - text->y;
      snapped = true;
    }
    // When nothing snapped this moves by (0, 0). A guide snap replaces the grid snap; otherwise
    // the grid is tried.
    text->Move(dx, dy);
    if (snapped) return;
  }
  const double g = dGridSizeMM;
  if (bSnapToGrid && std::isfinite(g) && g > 0) {
    // Rounds down to the grid: with g = 5, x = 12.7 goes to 10 and x = -2 goes to -5.
    const double nx = std::floor(text->x / g) * g, ny = std::floor(text->y / g) * g;
    if (std::isfinite(nx) && std::isfinite(ny)) text->Move(nx - text->x, ny - text->y);
  }
}

PatternViewCore::Cursor PatternViewCore::CursorAt(int x, int y, int edgeColourMode) {
  // The checks run in order: text tool, edge-colour mode, picture handles under tool 1, guides,
  // and link texts.
  if (g_patternTool == 5) return Cursor::Text;
  if (g_patternTool == 7) {
    if (edgeColourMode == 0) return Cursor::EdgeColour0;
    if (edgeColourMode == 1) return Cursor::EdgeColour1;
    // A mode other than 0, 1 or 2 falls through to the checks below.
    if (edgeColourMode == 2) return Cursor::EdgeColour2;
  }
  PMdoc* doc = Doc();
  if (g_patternTool == 1 && doc && doc->selection.size() == 1) {
    const TKelement* only = doc->selection.front();
    if (only && only->type == TKelement::kImage) {
      switch (HitTestResizeHandle(only, x, y)) {
        case 1: case 8: return Cursor::SizeNESW;
        case 2: case 7: return Cursor::SizeWE;
        case 3: case 6: return Cursor::SizeNWSE;
        case 4: case 5: return Cursor::SizeNS;
        default: break;
      }
    }
  }
  if (g_showGuides) {
    const int g = HitTestGuide(x, y);
    if (g == 3) return Cursor::SizeAll;
    if (g == 1) return Cursor::SizeWE;
    if (g == 2) return Cursor::SizeNS;
  }
  if (LinkTextAt(x, y)) return Cursor::Hand;
  return Cursor::Default;
}
