// The 2D view's editing tools: flaps (2), part rotation (3), face separation (4), text (5), edge
// colour (7) and distance measurement (8), the drag of the select tool and of the guide lines.
// Every action that changes the pattern ends with one layout undo entry and a redraw.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/Settings.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/ExplodedView.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/PartSplitJoin.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "platform/UiServices.h"
#include "views/DisplayState.h"
#include "views/FlapToolLogic.h"
#include "views/PatternToolMath.h"
#include "views/PatternViewCore.h"
#include "views/SelectionRoots.h"
#include "views/UpdateHints.h"

namespace {

// Turns a part-local point into sheet coordinates by adding the part's position.
Point2 Abs(const TKpart& part, const Point2& p) { return Point2(part.x + p.x, part.y + p.y); }

// Returns null when the edge, its first halfedge, or that halfedge's face is missing.
TKpart* PartOfEdge(const TKedge* e) {
  return e && e->halfedgeA && e->halfedgeA->face ? e->halfedgeA->face->part : nullptr;
}

// These are the three line types whose halfedge carries a drawn flap outline (outer1, outer2), as
// tested at the rect collectors.
bool IsFlapLine(int lineType) {
  return lineType == TKedge::kFlapMountain || lineType == TKedge::kFlapValley ||
         lineType == TKedge::kFlapNoFold;
}

// The midpoint of a pattern edge on the sheet.
Point2 EdgeMidOnSheet(const TKedge* e) {
  const PMhalfedge* h = e->halfedgeA;
  const TKpart* part = PartOfEdge(e);
  // Without a next halfedge the end equals the start, so the midpoint is the start point.
  const Point2 a = h->pos2d, b = h->next ? h->next->pos2d : h->pos2d;
  const Point2 m((a.x + b.x) / 2, (a.y + b.y) / 2);
  // When the edge lies in no part, the local midpoint is returned unshifted.
  return part ? Abs(*part, m) : m;
}

template <class List>
bool Holds(const List& list, const TKelement* e) {
  // A linear search by address. The element is never dereferenced, so a freed pointer can be
  // looked up.
  return std::find(list.begin(), list.end(), e) != list.end();
}

// Looks in all five element lists of the sheet. RotatingElement relies on this to tell whether a
// stored element pointer still belongs to the sheet.
bool ElementOnSheet(const TKsheet& sheet, const TKelement* e) {
  return Holds(sheet.parts, e) || Holds(sheet.texts, e) || Holds(sheet.imagesAbove, e) ||
         Holds(sheet.imagesBelow, e) || Holds(sheet.groups, e);
}

float Channel(std::uint8_t v) { return static_cast<float>(v) / 255.0f; }

std::uint8_t ToByte(float v) {
  // A damaged document may hold any float; the colour stays a colour.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<std::uint8_t>(static_cast<int>(v * 255.0f));
}

void SetColour(float out[3], COLORREF c) {
  out[0] = Channel(GetRValue(c));
  out[1] = Channel(GetGValue(c));
  out[2] = Channel(GetBValue(c));
}

}  // namespace

// Reads one pixel of a cairo image surface as a COLORREF. It returns false for non-image surfaces,
// for formats other than the two 32-bit ones, and for points outside the surface.
bool ReadSurfacePixel(cairo_surface_t* surface, int x, int y, COLORREF& colour) {
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
  // Pending drawing is flushed first so that the data pointer shows what was drawn.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data || x < 0 || y < 0 || x >= w || y >= h) return false;
  std::uint32_t p = 0;
  // Rows are stride bytes apart and pixels 4 bytes wide. Each pixel is read as one native-endian
  // 32-bit word.
  std::memcpy(&p, data + static_cast<std::size_t>(y) * cairo_image_surface_get_stride(surface) +
                      static_cast<std::size_t>(x) * 4,
              4);
  // Cairo keeps red in bits 16–23, green in 8–15 and blue in 0–7. The top byte (alpha, or unused
  // in RGB24) is dropped.
  colour = RGB(static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Routing

bool PatternViewCore::MoveTool(const MouseFlags& flags, int x, int y) {
  // A grabbed guide takes every move, whatever tool is active.
  if (grabbedGuide) {
    DragGuide(flags, x, y);
    return true;
  }
  // Returning false marks the move as not handled by a tool. The text (5) and measure (8) tools
  // have no drag handling here.
  switch (g_patternTool) {
    case 1: MoveSelectTool(flags, x, y); return true;
    case 2: MoveFlapTool(flags, x, y); return true;
    case 3: MoveRotateTool(flags, x, y); return true;
    case 4: MoveSeparateTool(flags, x, y); return true;
    case 7: MoveEdgeColorTool(flags, x, y); return true;
    default: return false;
  }
}

bool PatternViewCore::HoverTool(const MouseFlags& flags, int x, int y) {
  // Unlike MoveTool, hovering includes the measure tool and leaves out the select tool.
  switch (g_patternTool) {
    case 2: MoveFlapTool(flags, x, y); return true;
    case 3: MoveRotateTool(flags, x, y); return true;
    case 4: MoveSeparateTool(flags, x, y); return true;
    case 7: MoveEdgeColorTool(flags, x, y); return true;
    case 8: MoveMeasureTool(flags, x, y); return true;
    default: return false;
  }
}

// Drops every pointer the view holds into pattern edges, halfedges, flaps and the rotation. A join
// or split may free those records, so this runs right after one.
void PatternViewCore::ForgetPicks() {
  edgeColourTargets.clear();
  flapToolEdges.clear();
  rubberPreview.clear();
  hoverRun.clear();
  hoveredHalfedge = nullptr;
  toolEdge = toolHover = nullptr;
  addedByPress = nullptr;
  rotation.Clear();
}

void PatternViewCore::BeginRubberBand(int x, int y) {
  // The start is kept in screen pixels. The drag and move handlers pass it with the current point
  // to the rect collectors.
  rubberBand = true;
  rubberStartX = x;
  rubberStartY = y;
  Invalidate();
}

bool PatternViewCore::ProjectedSegmentTouchesRect(const Point2& a, const Point2& b, const gdi::Rect& rect) {
  Point3 pa, pb;
  projector.Project(pa, a.x, a.y, 0.0, false);
  projector.Project(pb, b.x, b.y, 0.0, false);
  // Segments whose projected length is under 1 never count. The negated form also rejects a NaN
  // length.
  if (!(std::hypot(pb.x - pa.x, pb.y - pa.y) >= 1.0)) return false;
  return SegmentIntersectsRect(Point2(pa.x, pa.y), Point2(pb.x, pb.y), Point2(rect.left, rect.top),
                               Point2(rect.right, rect.bottom));
}

bool PatternViewCore::PointInElementBox(const TKelement* element, int x, int y) {
  if (!element) return false;
  const gdi::PointD a = viewport.PatternToScreenF(Point2(element->x, element->y));
  const gdi::PointD b = viewport.PatternToScreenF(Point2(element->x + element->width, element->y + element->height));
  // The comparisons are strict, so a point exactly on the box border is outside. min/max allow for
  // the projection flipping an axis.
  return std::min(a.x, b.x) < x && x < std::max(a.x, b.x) && std::min(a.y, b.y) < y && y < std::max(a.y, b.y);
}

void PatternViewCore::ClickFacePartTool(const MouseFlags&, int x, int y) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  // Any selection is dropped before the face hit test.
  if (!doc->selection.empty()) {
    ClearSelection(doc->selection, true);
    Invalidate();
  }
  // Views are told to redraw only when a face was hit.
  if (HitTestFace(x, y)) {
    ViewStateNotice viewStateOnly;
    UpdateAllViews(kHintRedraw);
  }
}

// ---------------------------------------------------------------------------------------------
// Select tool drag and guides

void PatternViewCore::MoveSelectTool(const MouseFlags& flags, int x, int y) {
  PMdoc* doc = Doc();
  // Only drags with the left button do anything here.
  if (!flags.left || !doc || !doc->sheet) return;
  if (RotatingElement()) {
    const Point2 c = viewport.ScreenToPattern(x, y), r = rotation.reference;
    // The cursor's direction as seen from the reference point, minus the angle already applied.
    // Each move therefore turns only by the difference: a total of 0.3 and a cursor angle of 0.5
    // give a step of 0.2.
    rotation.stepAngle = -std::atan2(-(c.x - r.x), -(c.y - r.y)) - rotation.totalAngle;
    rotation.rotating->Rotate(rotation.pivot.x, rotation.pivot.y, rotation.stepAngle);
    AfterRotationStep();
    elementDrag = true;
    rotation.totalAngle += rotation.stepAngle;
  } else if (!doc->selection.empty()) {
    // The screen delta since the last stored mouse position, converted to mm by dividing by the
    // zoom.
    double dx = (x - lastX) / viewport.zoom, dy = (y - lastY) / viewport.zoom;
    TKelement* only = doc->selection.size() == 1 ? doc->selection.front() : nullptr;
    // Resizing needs a grabbed handle and exactly one selected image. Any other selection is moved
    // instead.
    if (resizeHandle && only && only->type == TKelement::kImage) {
      const PictureBox grab{grabBox[0], grabBox[1], grabBox[2], grabBox[3]};
      const PictureBox b = ResizePictureBox(resizeHandle, grab, viewport.ScreenToPattern(x, y), flags.shift);
      // A non-finite box leaves the image as it was.
      if (std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.w) && std::isfinite(b.h)) {
        only->x = b.x;
        only->y = b.y;
        only->width = b.w;
        only->height = b.h;
      }
      UpdatePageGrid(false);
    } else {
      // The X key locks movement to horizontal and the Y key to vertical. Holding both stops it.
      if (xKeyHeld) dy = 0;
      if (yKeyHeld) dx = 0;
      // Moves of 1e-4 mm or less do not start a drag.
      if (std::hypot(dx, dy) > 1e-4) {
        elementDrag = true;
        // Only the topmost selected elements move, so an element inside a selected group is not
        // moved twice.
        for (TKelement* e : SelectedWithoutSelectedAncestor(doc->selection)) e->Move(dx, dy);
        UpdatePageGrid(false);
      }
    }
  } else if (rubberBand) {
    // The preview is rebuilt from scratch on every move.
    rubberPreview.clear();
    CollectElementsInRect(x, y, rubberStartX, rubberStartY, rubberPreview);
  }
  Invalidate();
}

void PatternViewCore::DragGuide(const MouseFlags&, int x, int y) {
  const Point2 p = viewport.ScreenToPattern(x, y);
  // Guide 1 follows x, guide 2 follows y, and guide 3 (their crossing) follows both.
  if (grabbedGuide == 1 || grabbedGuide == 3) g_guidePos.x = p.x;
  if (grabbedGuide == 2 || grabbedGuide == 3) g_guidePos.y = p.y;
  Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Rotation tool (3)

TKelement* PatternViewCore::RotatingElement() {
  // The stored element is trusted only while the document's layout restore count matches the one
  // taken at the corner pick and the pointer is still found on the sheet. Otherwise the rotation
  // is forgotten.
  if (!rotation.rotating) return nullptr;
  // Undo, redo and the edits clear the rotation through ClearSelectionState; this also holds
  // when something freed the element without telling the view.
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet || doc->layoutRestores != rotation.layoutRestores ||
      !ElementOnSheet(*doc->sheet, rotation.rotating)) {
    rotation.Clear();
    return nullptr;
  }
  return rotation.rotating;
}

void PatternViewCore::AfterRotationStep() {
  PMdoc* doc = Doc();
  // Runs after every turn step, whether from dragging or from alignment.
  if (host_.setModified) host_.setModified();
  UpdatePageGrid(false);
  // Overlaps are re-marked only when the collision check on move is enabled.
  if (g_checkCollisionOnMove && doc && doc->sheet) doc->sheet->MarkOverlaps(doc);
  // The picked edge is dropped after each step.
  toolEdge = nullptr;
}

void PatternViewCore::PressRotateTool(const MouseFlags&, int x, int y) {
  PMdoc* doc = Doc();
  // With no rotation under way, a press only selects the element under the cursor.
  if (!RotatingElement()) {
    if (TKelement* e = HitTestElement(x, y, 0)) {
      SelectOnly(doc->selection, e, true);
      UpdateAllViews(kHintRedraw);
    }
    return;
  }
  TKedge* corner = HitTestPartCorner(x, y);
  // The arm's reference point snaps to a part corner under the cursor. Otherwise it is the
  // cursor's pattern point.
  PressRotation(rotation, corner ? EdgeCornerOnSheet(corner) : viewport.ScreenToPattern(x, y));
  Invalidate();
}

void PatternViewCore::MoveRotateTool(const MouseFlags& flags, int x, int y) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  if (flags.left) {
    if (!RotatingElement()) {
      // A left drag with no rotation under way behaves like the select tool's drag.
      MoveSelectTool(flags, x, y);
      return;
    }
    // The rotation line shows from the press on; a drag without that press does not turn.
    if (!rotation.lineShown) return;
    // Overlap checking is not requested here.
    DragRotation(rotation, *doc, viewport.ScreenToPattern(x, y), flags.control, flags.alt, false);
    AfterRotationStep();
    Invalidate();
    return;
  }
  // Corners win over edges. cornerHover records which kind was found, and AlignPartToEdge reads
  // it.
  TKedge* hover = HitTestPartCorner(x, y);
  const bool corner = hover != nullptr;
  if (!corner) hover = HitTestPartEdge(x, y);
  if (hover != toolHover || corner != cornerHover) {
    toolHover = hover;
    cornerHover = corner;
    Invalidate();
  }
}

void PatternViewCore::ReleaseRotateTool(const MouseFlags&, int x, int y) {
  PMdoc* doc = Doc();
  // Set by the rotation steps after an alignment double click, so the release that follows neither
  // ends a turn nor picks a corner.
  if (rotation.swallowRelease) {
    rotation.swallowRelease = false;
    return;
  }
  if (!doc->selection.empty()) {
    ClearSelection(doc->selection, true);
    UpdateAllViews(kHintRedraw);
  }
  if (RotatingElement()) {
    // Taken before EndRotation, so a pick followed by a release with no turn does not mark the
    // document modified.
    const double turned = rotation.totalAngle;
    EndRotation(rotation, *doc);
    UpdatePageGrid(false);
    if (turned != 0.0 && host_.setModified) host_.setModified();
    Invalidate();
    return;
  }
  // A release on a corner, with no rotation under way, starts one there.
  if (TKedge* corner = HitTestPartCorner(x, y)) {
    BeginRotationAtCorner(rotation, corner);
    // Snapshots the document's restore count, which RotatingElement later compares to catch an
    // undo or redo.
    rotation.layoutRestores = doc->layoutRestores;
    Invalidate();
    return;
  }
  Invalidate();
}

void PatternViewCore::AlignPartToEdge(const MouseFlags&, int x, int y) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  // A double click while a corner is hovered aligns nothing.
  if (!cornerHover) {
    toolEdge = HitTestPartEdge(x, y);
    if (toolEdge && ::AlignPartToEdge(rotation, *doc, toolEdge, false)) {
      AfterRotationStep();
      Invalidate();
    }
    toolEdge = nullptr;
  }
  // Stays set until the next hover move recomputes it, so further double clicks do nothing until
  // then.
  cornerHover = true;
}

// ---------------------------------------------------------------------------------------------
// Face separation tool (4)

void PatternViewCore::PressSeparateTool(const MouseFlags& flags, int x, int y) {
  PMdoc* doc = Doc();
  TKelement* e = HitTestElement(x, y, 0);
  // A press over a part edge selects only with Shift, leaving plain edge clicks to
  // ClickSeparateTool.
  if (e && (!HitTestPartEdge(x, y) || flags.shift)) {
    SelectOnly(doc->selection, e, true);
    UpdateAllViews(kHintRedraw);
  }
}

void PatternViewCore::ClickSeparateTool(const MouseFlags&, int x, int y) {
  PMdoc* doc = Doc();
  TKsheet* sheet = doc->sheet;
  toolHover = nullptr;
  if (!doc->selection.empty()) {
    ClearSelection(doc->selection, true);
    Invalidate();
  }
  // Runs after a join or a split. It refreshes the parts list, the exploded view, the page grid
  // (with bounds only for a join) and the edge classes, then records one layout undo entry before
  // marking overlaps and the document modified.
  auto finish = [&](bool boundsToo) {
    // Parts were made or freed: the parts list is refilled before it reads any of them.
    RefreshPartsList(doc);
    if (doc->model) UpdateExplodedView(doc->model);
    UpdatePageGrid(boundsToo);
    ClassifyPatternEdges(sheet, doc);
    doc->PushLayoutUndo(0);
    if (g_checkCollisionOnMove) sheet->MarkOverlaps(doc);
    if (host_.setModified) host_.setModified();
    UpdateAllViews(kHintRedraw);
  };
  // A picked edge means this click is the second click of a join.
  if (toolEdge) {
    // Join: onto the side whose edge midpoint is nearer the click (a tie goes to the twin).
    TKedge* chosen = toolEdge;
    PMhalfedge* twin = toolEdge->halfedgeA ? toolEdge->halfedgeA->twin : nullptr;
    TKedge* twinEdge = twin ? twin->tkedge : nullptr;
    // The twin edge is used only if its record starts with the twin halfedge itself.
    if (twinEdge && twinEdge->halfedgeA == twin &&
        JoinOntoTwinSide(viewport.ScreenToPattern(x, y), EdgeMidOnSheet(toolEdge), EdgeMidOnSheet(twinEdge)))
      chosen = twinEdge;
    // The side joined onto keeps its part; the other part (and the picked edge record with it)
    // may be freed by the join, so the flaps are merged on the part that remains.
    PMhalfedge* kept = chosen->halfedgeA;
    JoinPartsAtEdge(sheet, chosen, doc);
    ForgetPicks();
    // After the join, the kept side's partner is set only if the join took place.
    if (kept && kept->partner) {
      if (kept->face && kept->face->part) UpdatePartFlapMerging(kept->face->part);
      finish(true);
    } else {
      Invalidate();  // nothing could be joined there (the other side lies in no part)
    }
  } else if (TKedge* e = HitTestPartEdge(x, y)) {
    PMhalfedge* a = e->halfedgeA;
    PMhalfedge* b = e->halfedgeB;
    if (b && a) {
      // A fold inside a part: cut it, the two pieces moving apart by 2.5 % of the visible height.
      const double offset = viewport.clientHeight / viewport.zoom * 0.025;
      // A zero zoom can make the offset non-finite. A non-finite or negative offset becomes 0.
      SplitPartAtEdge(sheet, e, std::isfinite(offset) && offset >= 0 ? offset : 0.0, doc);
      if (a->partner == b) {
        Ui().Refresh(UiRefresh::StatusText);
        return;  // not a fold the sheet could cut: nothing changed, nothing to record
      }
      ForgetPicks();
      TKpart* pa = a->face ? a->face->part : nullptr;
      TKpart* pb = b->face ? b->face->part : nullptr;
      // Both pieces get their flap merging redone. The second is skipped when both halfedges ended
      // in the same part.
      if (pa) UpdatePartFlapMerging(pa);
      if (pb && pb != pa) UpdatePartFlapMerging(pb);
      finish(false);
    } else if (a && a->twin) {
      toolEdge = e;  // the first click of a join
      Invalidate();
    }
  }
  Ui().Refresh(UiRefresh::StatusText);
}

void PatternViewCore::MoveSeparateTool(const MouseFlags& flags, int x, int y) {
  if (flags.left) {
    MoveSelectTool(flags, x, y);
    return;
  }
  // While a join's first edge is picked, every move redraws and the hover is left unchanged.
  if (toolEdge) {
    Invalidate();
    return;
  }
  TKedge* hover = HitTestPartEdge(x, y);
  if (hover != toolHover) {
    toolHover = hover;
    Invalidate();
  }
}

// ---------------------------------------------------------------------------------------------
// Text tool (5)

void PatternViewCore::PressTextTool(const MouseFlags&, int x, int y) {
  PMdoc* doc = Doc();
  // Only selects. Text editing is not done on press here.
  if (TKelement* e = HitTestElement(x, y, 0)) {
    SelectOnly(doc->selection, e, true);
    Invalidate();
  }
}

// ---------------------------------------------------------------------------------------------
// Flap tool (2)

bool PatternViewCore::FlapShapePage() const { return host_.flapShapePage && host_.flapShapePage(); }

bool PatternViewCore::ApplyFlapToEdge(TKedge* edge) {
  // A host handler, when present, replaces the default flap placement.
  if (host_.applyFlapToEdge) return host_.applyFlapToEdge(edge);
  PMdoc* doc = Doc();
  // The default placement uses the global placement and unpaired-flap modes. With no document it
  // receives a null sheet.
  return ApplyFlapPlacement(edge, doc ? doc->sheet : nullptr, g_flapPlacementMode, g_unpairedFlapMode);
}

void PatternViewCore::RefreshFlaps() {
  PMdoc* doc = Doc();
  if (doc && doc->sheet) {
    doc->sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc->sheet, doc);
  }
  RefreshAfterEdit();
}

void PatternViewCore::ClickFlapTool(const MouseFlags&, int x, int y) {
  toolEdge = HitTestPartEdge(x, y);
  if (!toolEdge) return;
  const bool shapePage = FlapShapePage();
  // On the shape page in pick mode, the click loads the flap shape from the edge instead of
  // changing it.
  if (shapePage && host_.flapShapePick && host_.flapShapePick()) {
    if (host_.loadFlapShapeFromEdge) host_.loadFlapShapeFromEdge(toolEdge);
  } else if (ApplyFlapToEdge(toolEdge)) {
    // On the shape page the refresh skips the bounds update and the reclassification that
    // RefreshFlaps does.
    if (shapePage)
      RefreshAfterEdit();
    else
      RefreshFlaps();
  }
  toolEdge = toolHover = nullptr;
  Invalidate();
}

void PatternViewCore::CollectEdgesInRect(int x1, int y1, int x2, int y2, std::vector<TKedge*>& out) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  // The rectangle is normalised so the corners may come in either order.
  const gdi::Rect rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  const bool shapePage = FlapShapePage();
  for (TKpart* part : doc->sheet->parts) {
    // A part whose box misses the rectangle is skipped before its edges are tested.
    if (!part || !ElementBoxTouchesRect(rect, part)) continue;
    for (TKedge* e : part->edges) {
      const PMhalfedge* h = e ? e->halfedgeA : nullptr;
      if (!h || !h->next) continue;
      const Point2 s = Abs(*part, h->pos2d), t = Abs(*part, h->next->pos2d);
      bool touches = false;
      if (shapePage) {
        // Only drawn flaps have outer corners worth testing.
        if (!IsFlapLine(e->lineType)) continue;
        const Point2 o2 = Abs(*part, h->flap.outer2), o1 = Abs(*part, h->flap.outer1);
        // A flap is tested along its outline: edge start, outer2, outer1, edge end.
        touches = ProjectedSegmentTouchesRect(s, o2, rect) || ProjectedSegmentTouchesRect(o2, o1, rect) ||
                  ProjectedSegmentTouchesRect(o1, t, rect);
      } else {
        // Off the shape page, only edges with no second halfedge are candidates.
        touches = !e->halfedgeB && ProjectedSegmentTouchesRect(s, t, rect);
      }
      if (touches) out.push_back(e);
    }
  }
}

void PatternViewCore::DragFlapTool(const MouseFlags&, int x, int y) {
  flapToolEdges.clear();
  std::vector<TKedge*> edges;
  CollectEdgesInRect(x, y, rubberStartX, rubberStartY, edges);
  bool changed = false;
  // The call sits left of ||, so every edge gets a flap even after an earlier one changed.
  for (TKedge* e : edges) changed = ApplyFlapToEdge(e) || changed;
  if (changed) RefreshFlaps();
}

void PatternViewCore::MoveFlapTool(const MouseFlags& flags, int x, int y) {
  if (flags.left) {
    // A left drag without a rubber band changes nothing.
    if (!rubberBand) return;
    std::vector<TKedge*> edges;
    CollectEdgesInRect(x, y, rubberStartX, rubberStartY, edges);
    // The preview is replaced, and the view redrawn, only when the set of edges differs.
    if (edges != flapToolEdges) {
      flapToolEdges = std::move(edges);
      Invalidate();
    }
    return;
  }
  TKedge* hover = HitTestPartEdge(x, y);
  if (hover != toolHover) {
    toolHover = hover;
    Invalidate();
  }
}

// ---------------------------------------------------------------------------------------------
// Edge-colour tool (7)

bool PatternViewCore::ColourTargetEligible(const TKedge* e) const {
  const PMdoc* doc = Doc();
  const int type = e->lineType;
  const PMedge* me = e->halfedgeA ? e->halfedgeA->edge : nullptr;
  // With culling on, an edge whose model angle exceeds iAngleEps is excluded, unless it is a cut
  // or a mountain or valley flap fold.
  if (doc && doc->bCullEdge && me && me->angle > doc->iAngleEps && type != TKedge::kCut &&
      type != TKedge::kFlapMountain && type != TKedge::kFlapValley)
    return false;
  // Hidden folds are eligible only when the tool includes hidden lines, whatever their type.
  if (e->foldHidden) return edgeColourTool.hiddenLines;
  switch (type) {
    case TKedge::kMountain:
    case TKedge::kFlapMountain:
      return edgeColourTool.mountainFolds;
    case TKedge::kValley:
    case TKedge::kFlapValley:
      return edgeColourTool.valleyFolds;
    case TKedge::kCut:
      return edgeColourTool.cutLines;
    // Every other line type, the no-fold flap line among them, is always eligible.
    default:
      return true;
  }
}

ColourTarget PatternViewCore::HitTestColorTarget(int x, int y) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return {};
  // Flaps are hit-tested before edges, and only when cut lines are included and the mode is not 2.
  // Mode 2 hides folds, which only applies to edges. Flaps skip the eligibility test.
  if (edgeColourTool.cutLines && edgeColourTool.mode != 2)
    if (PMflap* flap = HitTestFlap(x, y)) return ColourTarget{nullptr, flap};
  TKedge* e = HitTestPartEdge(x, y);
  if (!e || !ColourTargetEligible(e)) return {};
  return ColourTarget{e, nullptr};
}

void PatternViewCore::CollectColorTargetsInRect(int x1, int y1, int x2, int y2, std::vector<ColourTarget>& out) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  const gdi::Rect rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  const bool flaps = edgeColourTool.cutLines && edgeColourTool.mode != 2;
  for (TKpart* part : doc->sheet->parts) {
    if (!part || !ElementBoxTouchesRect(rect, part)) continue;
    for (TKedge* e : part->edges) {
      PMhalfedge* h = e ? e->halfedgeA : nullptr;
      if (!h || !h->next) continue;
      const Point2 s = Abs(*part, h->pos2d), t = Abs(*part, h->next->pos2d);
      // A flap and its own edge can both be added as separate targets.
      if (flaps && IsFlapLine(e->lineType)) {
        const Point2 o2 = Abs(*part, h->flap.outer2), o1 = Abs(*part, h->flap.outer1);
        if (ProjectedSegmentTouchesRect(s, o2, rect) || ProjectedSegmentTouchesRect(o2, o1, rect) ||
            ProjectedSegmentTouchesRect(o1, t, rect))
          out.push_back(ColourTarget{nullptr, &h->flap});
      }
      if (ProjectedSegmentTouchesRect(s, t, rect) && ColourTargetEligible(e)) out.push_back(ColourTarget{e, nullptr});
    }
  }
}

void PatternViewCore::ApplyEdgeColor(const ColourTarget& t) {
  switch (edgeColourTool.mode) {
    // Mode 0 paints. It also unhides the fold and colours both halfedges so that both sides agree.
    case 0:
      if (t.edge) {
        t.edge->foldHidden = false;
        if (t.edge->halfedgeA) SetColour(t.edge->halfedgeA->edgeColor, edgeColourTool.colour);
        if (t.edge->halfedgeB) SetColour(t.edge->halfedgeB->edgeColor, edgeColourTool.colour);
      } else if (t.flap) {
        SetColour(t.flap->color, edgeColourTool.colour);
      }
      break;
    case 2:
      if (t.edge) t.edge->foldHidden = true;
      break;
    case 1: {
      // Mode 1 takes the colour from the edge's first halfedge, or from the flap.
      const float* c = t.edge ? (t.edge->halfedgeA ? t.edge->halfedgeA->edgeColor : nullptr)
                              : (t.flap ? t.flap->color : nullptr);
      if (!c) break;
      const COLORREF taken = RGB(ToByte(c[0]), ToByte(c[1]), ToByte(c[2]));
      edgeColourTool.colour = taken;
      if (host_.setEdgeColourToolColour) host_.setEdgeColourToolColour(taken);
      // The ring of recent colours: the second eight custom colours.
      if (iCustomColorIndex < 0 || iCustomColorIndex >= 8) iCustomColorIndex = 0;
      iCustomColors[8 + iCustomColorIndex] = taken;
      iCustomColorIndex = (iCustomColorIndex + 1) % 8;
      break;
    }
    default:
      break;
  }
}

void PatternViewCore::ClickEdgeColorTool(const MouseFlags&, int x, int y) {
  PMdoc* doc = Doc();
  if (const ColourTarget t = HitTestColorTarget(x, y)) {
    ApplyEdgeColor(t);
    edgeColourTargets.clear();
    // Taking a colour changes nothing in the document: no undo step, nothing to save.
    if (edgeColourTool.mode != 1) {
      ClassifyPatternEdges(doc->sheet, doc);
      doc->PushLayoutUndo(0);
      if (host_.setModified) host_.setModified();
    }
    UpdateAllViews(kHintRedraw);
  } else if (edgeColourTool.mode == 1) {
    COLORREF c = 0;
    if (host_.readPixel && host_.readPixel(x, y, c)) {
      edgeColourTool.colour = c;
      edgeColourTool.holdsPickedColour = true;
      if (host_.setEdgeColourToolColour) host_.setEdgeColourToolColour(c);
    }
  }
}

void PatternViewCore::DragEdgeColorTool(const MouseFlags&, int x, int y) {
  PMdoc* doc = Doc();
  std::vector<ColourTarget> targets;
  CollectColorTargetsInRect(x, y, rubberStartX, rubberStartY, targets);
  // Targets are applied in order. In mode 1 each one overwrites the taken colour, so the last
  // target's colour wins.
  for (const ColourTarget& t : targets) ApplyEdgeColor(t);
  edgeColourTargets.clear();
  // An empty rectangle leaves the document alone and records no undo entry.
  if (targets.empty()) return;
  if (edgeColourTool.mode != 1) {
    ClassifyPatternEdges(doc->sheet, doc);
    doc->PushLayoutUndo(0);
    if (host_.setModified) host_.setModified();
  }
  UpdateAllViews(kHintRedraw);
}

void PatternViewCore::MoveEdgeColorTool(const MouseFlags& flags, int x, int y) {
  // Only the first target before and after the update is compared to decide on a redraw.
  const ColourTarget before = edgeColourTargets.empty() ? ColourTarget{} : edgeColourTargets.front();
  if (flags.left) {
    if (!rubberBand) return;
    edgeColourTargets.clear();
    CollectColorTargetsInRect(x, y, rubberStartX, rubberStartY, edgeColourTargets);
  } else {
    edgeColourTargets.clear();
    if (const ColourTarget t = HitTestColorTarget(x, y)) edgeColourTargets.push_back(t);
  }
  const ColourTarget after = edgeColourTargets.empty() ? ColourTarget{} : edgeColourTargets.front();
  if (!(before == after)) Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Distance measurement tool (8)

void PatternViewCore::ClickMeasureTool(const MouseFlags&, int x, int y) {
  // toolEdge holds the first corner between the two clicks. A first click on no corner leaves it
  // empty, so the tool stays in its first state.
  if (!toolEdge) {
    toolEdge = HitTestPartCorner(x, y);
    toolHover = nullptr;
  } else if (TKedge* second = HitTestPartCorner(x, y)) {
    // Clicking the same corner twice shows nothing. Either way the picks are reset.
    if (second != toolEdge) {
      const Point2 p1 = EdgeCornerOnSheet(toolEdge), p2 = EdgeCornerOnSheet(second);
      // Length unit 1 selects the inch form of the message.
      ShowMessage(MeasurementText(p1, p2, iLengthUnitID == 1), MB_OK | MB_ICONINFORMATION);
    }
    toolEdge = toolHover = nullptr;
  }
  Invalidate();
}

void PatternViewCore::MoveMeasureTool(const MouseFlags& flags, int x, int y) {
  // Hover highlighting stops while any mouse button is held.
  if (flags.left || flags.right || flags.middle) return;
  TKedge* hover = HitTestPartCorner(x, y);
  if (hover != toolHover) {
    toolHover = hover;
    Invalidate();
  }
}
