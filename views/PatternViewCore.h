#pragma once
// What the 2D pattern view knows and decides, without a window: the viewport, the pick and
// hover state, the hit tests, selection by click and rubber band, the face check, text snapping
// and the reaction to update hints. CTenkaizuView feeds it the window's events and supplies the
// few things only a window can do through Host.

#include <functional>
#include <string>
#include <vector>

#include <cairo.h>

#include "core/ColorTable.h"
#include "core/GLProjector.h"
#include "core/geometry/Point3.h"
#include "views/PatternRotateTool.h"
#include "views/PatternViewport.h"

class PMdoc;
class PMface;
class PMflap;
class PMhalfedge;
class TKedge;
class TKelement;
class TKpart;
class TKsheet;
class TKstring;

// Modifier and button state of a mouse event.
struct MouseFlags {
  bool left = false, middle = false, right = false;
  bool shift = false, control = false, alt = false;
};

// The turn that shows the highlighted faces to the viewer, in degrees about X and about Y.
struct FaceCheckTurn {
  double xDeg = 0.0;
  double yDeg = 0.0;
};
// Sums the normals of every highlighted face of the sheet and the offsets of their corners from
// `centre`. Faces whose normal is mostly along y turn the model about X only (x = atan2(c.y,
// c.z)), all others about Y only (y = -atan2(c.x, c.z)). False when nothing is highlighted or
// the sums are not finite: no turn.
bool ComputeFaceCheckTurn(const TKsheet& sheet, const Point3& centre, FaceCheckTurn& turn);

// The outline corners of `hovered`'s part that glue to the same other part as `hovered`,
// in outline order. The walks stop after the part's number of pattern edges and on missing links.
std::vector<PMhalfedge*> CollectGlueRun(PMhalfedge* hovered);

// What the edge-colour tool acts on: a pattern edge or a glue flap (exactly one of the two).
struct ColourTarget {
  TKedge* edge = nullptr;
  PMflap* flap = nullptr;
  explicit operator bool() const { return edge || flap; }
  bool operator==(const ColourTarget&) const = default;
};

// The edge-colour tool's panel as the view reads it: the colour, the mode (0 paint the clicked
// lines, 1 take the colour of the clicked line, 2 hide the clicked lines) and the four kinds of
// line a click may reach.
struct EdgeColourToolSettings {
  COLORREF colour = RGB(255, 0, 0);
  int mode = 0;
  bool cutLines = true;       // "切り取り線": cut lines and flap outlines
  bool mountainFolds = true;  // "山折り線"
  bool valleyFolds = true;    // "谷折り線"
  bool hiddenLines = false;   // "非表示線": lines the user hid
  bool holdsPickedColour = false;  // the colour was picked from the window
};

// The colour of pixel (x, y) of a Cairo image surface (ARGB32 or RGB24); false outside it or for
// another kind of surface.
bool ReadSurfacePixel(cairo_surface_t* surface, int x, int y, COLORREF& colour);

// Whether `text` (the first line of a text element) is a web address the view may open:
// "http://" or "https://", any case.
bool IsWebLink(const std::wstring& text);

class PatternViewCore {
 public:
  // What only the window (or the application around it) can do. Every member may be empty.
  struct Host {
    // Redraws the view; anything it draws may have changed.
    std::function<void()> invalidate;
    // Redraws for a change of the view alone (zoom, pan, the hover marks over the pattern):
    // nothing drawn from the document changed. Empty: invalidate.
    std::function<void()> invalidateView;
    // Tells the view, without a redraw, that which parts are selected and which faces are
    // highlighted may have changed, and nothing else.
    std::function<void()> noticeMarks;
    // The selection or the face highlights changed and nothing else: every view redraws (hint
    // 0), this one knowing what changed. Empty: updateAllViews(0).
    std::function<void()> selectionChanged;
    std::function<void(int hint)> updateAllViews;
    std::function<void()> setModified;
    // Turns the 3D view by the face check's angles (degrees).
    std::function<void(double xDeg, double yDeg)> turnModelView;
    // Asks whether to open the address (Yes / No) and opens it with the default browser.
    std::function<bool(const std::wstring& url)> askOpenLink;
    std::function<void(const std::wstring& url)> openLink;
    // Makes the view's OpenGL context current; paired with releaseContext.
    std::function<bool()> makeCurrent;
    std::function<void()> releaseContext;
    // Called with the view's context current after the matrices changed.
    std::function<void()> loadMatrices;
    // Recreates the picture textures (new document).
    std::function<void()> rebuildImageTextures;
    // Element commands of the arrow and Delete keys.
    std::function<void(int dx, int dy)> moveSelection;
    std::function<void()> deleteSelectedItems;
    // The text tool's click: edit the text under the point, or make one there (null).
    std::function<void(TKstring* text, int x, int y)> editText;
    // Flap tool panel. applyFlapToEdge hands one clicked or dragged-over edge to the panel's
    // page and tells whether anything changed; when empty the placement rule runs with the
    // current choices (g_flapPlacementMode, g_unpairedFlapMode). flapShapePage: the panel shows
    // its shape page; flapShapePick: that page's pick toggle is on, so a click loads the edge's
    // flap into the page (loadFlapShapeFromEdge) instead of changing it.
    std::function<bool(TKedge* edge)> applyFlapToEdge;
    std::function<bool()> flapShapePage;
    std::function<bool()> flapShapePick;
    std::function<void(TKedge* edge)> loadFlapShapeFromEdge;
    // Edge-colour tool panel: its swatch takes a colour the tool picked.
    std::function<void(COLORREF colour)> setEdgeColourToolColour;
    // The colour of window pixel (x, y) of the last frame; false when there is none.
    std::function<bool(int x, int y, COLORREF& colour)> readPixel;
  };

  PatternViewCore();
  void SetHost(Host host) { host_ = std::move(host); }
  // The hooks as set, for the windows around the view that fill in their own (the tool panels).
  Host& host() { return host_; }
  // The document shown; null means the installed one (g_pmdoc).
  void SetDocument(PMdoc* doc);
  PMdoc* Doc() const;

  PatternViewport viewport;
  GLProjector projector;  // kept equal to the viewport's matrices

  // --- coordinates, zoom and pan -------------------------------------------------------------
  void SetClientSize(int width, int height);
  // Copies the viewport's matrices into the projector and, with the context current, into GL.
  void UpdateProjection();
  void ZoomToFit();
  // True while zoom and pan are as the last fit left them (the user has not zoomed or panned).
  bool StillAsFitted() const;
  // Recounts the page grid (with `updateElementBounds` every element is bounded first) and keeps
  // the pattern in place on the screen; nothing more when the grid did not change.
  void UpdatePageGrid(bool updateElementBounds);
  // The common ending of an edit made in the view.
  void RefreshAfterEdit();
  void OnUpdate(int hint);

  // --- mouse ---------------------------------------------------------------------------------
  // `rightAndShiftHeld` is the keyboard state, asked when the message arrives.
  void OnMouseMove(const MouseFlags& flags, int x, int y, bool rightAndShiftHeld);
  // True when the zoom changed.
  bool OnMouseWheel(int delta);
  void OnMButtonDown();
  void OnRButtonDown(int x, int y);
  void OnLButtonDown(const MouseFlags& flags, int x, int y);
  void OnLButtonUp(const MouseFlags& flags, int x, int y);
  void OnLButtonDblClk(const MouseFlags& flags, int x, int y);
  // Arrow keys move the selection; Delete in the select tool deletes it.
  // X and Y held restrict a drag of the selection to one axis.
  enum class Key { Left, Up, Right, Down, Delete, X, Y, Other };
  void OnKeyDown(Key key);
  void OnKeyUp(Key key);

  // --- hit tests (window pixels in; nothing found gives null or 0) ----------------------------
  TKelement* HitTestElement(int x, int y, int kind);
  PMface* HitTestFace(int x, int y);
  TKpart* HitTestFacePart(int x, int y);
  TKedge* HitTestPartEdge(int x, int y);
  PMhalfedge* HitTestOutlineEdge(int x, int y);
  TKedge* HitTestPartCorner(int x, int y);
  PMflap* HitTestFlap(int x, int y);
  int HitTestResizeHandle(const TKelement* element, int x, int y);
  int HitTestGuide(int x, int y);
  void CollectElementsInRect(int x1, int y1, int x2, int y2, std::vector<TKelement*>& out);
  bool ElementBoxTouchesRect(const gdi::Rect& rect, const TKelement* element);

  // --- operations ----------------------------------------------------------------------------
  void ClearSelectionState(bool clearDocumentSelection);
  void HoverEdge(const MouseFlags& flags, int x, int y);
  void SelectInRectangle(const MouseFlags& flags, int x, int y);
  void CheckFaceIn3D(const MouseFlags& flags, int x, int y);
  void SnapText(TKstring* text, bool altHeld);
  // The text element under the point whose first line is a web address, or null.
  TKstring* LinkTextAt(int x, int y);

  // --- the editing tools (flags and window pixels in) -----------------------------------------
  void BeginRubberBand(int x, int y);
  void PressRotateTool(const MouseFlags& flags, int x, int y);
  void PressSeparateTool(const MouseFlags& flags, int x, int y);
  void PressTextTool(const MouseFlags& flags, int x, int y);
  void ClickFlapTool(const MouseFlags& flags, int x, int y);
  void ReleaseRotateTool(const MouseFlags& flags, int x, int y);
  void ClickSeparateTool(const MouseFlags& flags, int x, int y);
  void ClickTextTool(const MouseFlags& flags, int x, int y);
  void ClickEdgeColorTool(const MouseFlags& flags, int x, int y);
  void ClickMeasureTool(const MouseFlags& flags, int x, int y);
  void ClickFacePartTool(const MouseFlags& flags, int x, int y);
  void DragFlapTool(const MouseFlags& flags, int x, int y);
  void DragEdgeColorTool(const MouseFlags& flags, int x, int y);
  // Double click of the rotation tool: the part turns so the edge under the point lies on the
  // nearest axis.
  void AlignPartToEdge(const MouseFlags& flags, int x, int y);
  void MoveSelectTool(const MouseFlags& flags, int x, int y);
  void MoveRotateTool(const MouseFlags& flags, int x, int y);
  void MoveSeparateTool(const MouseFlags& flags, int x, int y);
  void MoveFlapTool(const MouseFlags& flags, int x, int y);
  void MoveEdgeColorTool(const MouseFlags& flags, int x, int y);
  void MoveMeasureTool(const MouseFlags& flags, int x, int y);
  void DragGuide(const MouseFlags& flags, int x, int y);

  // Tool helpers.
  void RefreshFlaps();
  ColourTarget HitTestColorTarget(int x, int y);
  void CollectColorTargetsInRect(int x1, int y1, int x2, int y2, std::vector<ColourTarget>& out);
  void CollectEdgesInRect(int x1, int y1, int x2, int y2, std::vector<TKedge*>& out);
  void ApplyEdgeColor(const ColourTarget& target);
  bool PointInElementBox(const TKelement* element, int x, int y);
  // The rotation tool's element when it still belongs to the sheet; otherwise the rotation is
  // forgotten and null returned.
  TKelement* RotatingElement();

  // What the cursor should be over a point.
  enum class Cursor { Default, Text, SizeNESW, SizeWE, SizeNWSE, SizeNS, SizeAll, Hand, EdgeColour0, EdgeColour1, EdgeColour2 };
  Cursor CursorAt(int x, int y, int edgeColourMode);

  // --- state ---------------------------------------------------------------------------------
  int lastX = 0, lastY = 0;
  int pressX = 0, pressY = 0;
  bool buttonPressed = false;
  std::vector<PMhalfedge*> hoverRun;
  PMhalfedge* hoveredHalfedge = nullptr;
  int grabbedGuide = 0;
  bool rubberBand = false;
  int rubberStartX = 0, rubberStartY = 0;
  bool elementDrag = false;
  int resizeHandle = 0;
  double grabBox[4] = {0, 0, 0, 0};
  TKelement* addedByPress = nullptr;
  TKedge* toolEdge = nullptr;
  TKedge* toolHover = nullptr;
  bool cornerHover = true;
  std::vector<ColourTarget> edgeColourTargets;
  std::vector<TKedge*> flapToolEdges;
  std::vector<TKelement*> rubberPreview;
  RotationState rotation;  // the part rotation tool
  // Whether mouse moves reach the tools' move and hover handlers and the guide drag (the
  // editing program). The viewer leaves it off: every drag with any button pans, and a move
  // without a button only shows the glue hover.
  bool routeMovesToTools = false;
  EdgeColourToolSettings edgeColourTool;
  bool xKeyHeld = false, yKeyHeld = false;

 private:
  double fitZoom_ = -1, fitPanX_ = 0, fitPanY_ = 0;  // what the last fit set
  void Invalidate();
  void InvalidateView();
  void NoticeMarks();
  // Redraws after a change of the selection or the face highlights alone.
  void InvalidateMarks();
  void UpdateAllViews(int hint);
  void SelectionChanged();
  void SelectPress(const MouseFlags& flags, int x, int y);
  void SelectRelease(const MouseFlags& flags, int x, int y);
  // Whether (x, y) lies in the projected box of the part grown by `marginMm`.
  bool InGrownPartBox(const TKpart& part, double marginMm, int x, int y);
  // Window distance from (x, y) to the projected segment; negative when it projects shorter
  // than one pixel.
  double ProjectedSegmentDistance(const Point2& a, const Point2& b, int x, int y);
  // Whether the projected segment is at least one pixel long and touches the window rectangle.
  bool ProjectedSegmentTouchesRect(const Point2& a, const Point2& b, const gdi::Rect& rect);
  // Routes a move with the left button to the tool; false when the tool has no drag (the view
  // pans instead).
  bool MoveTool(const MouseFlags& flags, int x, int y);
  // The hover of the tools that show their own; false for the others.
  bool HoverTool(const MouseFlags& flags, int x, int y);
  bool ColourTargetEligible(const TKedge* edge) const;
  bool ApplyFlapToEdge(TKedge* edge);
  bool FlapShapePage() const;
  // A pattern edit that may have freed parts and pattern edges: no pick may survive it.
  void ForgetPicks();
  void AfterRotationStep();

  Host host_;
  PMdoc* doc_ = nullptr;
};
