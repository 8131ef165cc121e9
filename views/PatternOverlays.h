#pragma once
// What the 2D pattern view draws over its OpenGL frame, and the marks printing adds to a page,
// on a gdi::DrawContext: text elements, edge numbers and fold-angle labels (placed by
// output/PatternLabels, like the page bitmaps, PDF and DXF), part names, page numbers, the
// boxes of selected parts, the edges that glue to the hovered part with their arrow, and the
// distances between the cutter registration marks.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/geometry/Geometry2D.h"
#include "output/PageList.h"
#include "platform/gdi/DrawContext.h"
#include "views/PatternGLBatches.h"

class PMdoc;
class PMhalfedge;
class PatternViewport;
class TKedge;
class TKpart;

class PatternOverlays {
 public:
  explicit PatternOverlays(const PatternViewport& viewport) : viewport_(viewport) {}

  // The screen passes, in the order the view runs them.
  void DrawOverlays(gdi::DrawContext& dc);
  void DrawGdiPlusOverlay(gdi::DrawContext& dc, const std::vector<PMhalfedge*>& hoverRun,
                          const PMhalfedge* hovered);
  void DrawCutAreaLabels(gdi::DrawContext& dc);
  // The hint over an empty view on the very first start: draws nothing.
  void DrawFirstLaunchHint(gdi::DrawContext& dc);

  // Text elements, edge numbers and fold-angle labels. With `screen` positions go through the
  // viewport; without it a sheet point p goes to (int((p.x + ox) s), int((p.y + oy) s)).
  void DrawTexts(gdi::DrawContext& dc, double scale, double ox, double oy, bool screen);

  void DrawPartSelectionBox(gdi::DrawContext& dc, const TKpart& part);
  // The corner's edge (to the next corner) in its own part, 3 pixels wide.
  void DrawHalfEdgeLine(gdi::DrawContext& dc, const PMhalfedge& corner);
  // A green arrow from P to Q (sheet mm) with its head past the middle, pointing at Q.
  void DrawGlueArrow(gdi::DrawContext& dc, const Point2& p, const Point2& q);

  // Drawing helpers that no pass calls. A flap is the one on `corner`'s side of its edge, in
  // `part`. The quad base start, second outer corner, first outer corner, base end, filled:
  void FillFlapGdiPlus(gdi::DrawContext& dc, const TKpart& part, const PMhalfedge& corner, gdi::Argb brush);
  // Its three outer sides:
  void OutlineFlapGdiPlus(gdi::DrawContext& dc, const TKpart& part, const PMhalfedge& corner,
                          const gdi::StrokeStyle& pen);
  // A circle of radius 5 pixels and a cross with 8-pixel arms at a sheet point, with the pen.
  void DrawCrossMarker(gdi::DrawContext& dc, const Point2& p);
  // A line 3 pixels wide between two sheet points with a filled head at each end (15 pixels long,
  // 10 wide), in the edit-element colour.
  void DrawDoubleArrow(gdi::DrawContext& dc, const Point2& p, const Point2& q);
  // A square marker at the first corner of every pattern edge of `part` (of every part when
  // null), and the first corner of `hovered` filled with the edit-element colour.
  void DrawPartCorners(gdi::DrawContext& dc, const TKpart* part, const TKedge* hovered);

  // How often the page list was rebuilt for the page numbers (tests).
  int pageListBuilds() const { return pageListBuilds_; }

  // The sheet boxes of the parts (index in the sheet's part list) as this frame's OpenGL pass
  // found them, each holding every corner of its part and the corner after each, not finite
  // when a coordinate is not. While set (and as many as the parts), the edge numbers on screen
  // pass over the parts whose box lies off the window: none of their labels would be drawn.
  // The boxes must be those of the pattern as it is drawn; null when there are none.
  void SetPartBoxes(const std::vector<PatternGLBatches::Box>* boxes) { partBoxes_ = boxes; }

 private:
  void DrawPartNames(gdi::DrawContext& dc, const PMdoc& doc);
  void DrawPageNumbers(gdi::DrawContext& dc, const PMdoc& doc);
  gdi::Point ToDevice(const Point2& p, double scale, double ox, double oy, bool screen) const;

  // Width and height of an edge label in the label font of the given height (unrotated);
  // `number` is the edge number the text shows (-1 for another text).
  gdi::Size LabelExtent(gdi::DrawContext& dc, int height, std::wstring_view text, int number);

  // True when the part's box lies wholly outside the client rectangle on screen.
  bool PartOffScreen(std::size_t part) const;

  const PatternViewport& viewport_;
  const std::vector<PatternGLBatches::Box>* partBoxes_ = nullptr;
  // Label texts repeat from frame to frame; shaping each again is most of the overlay's time.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::wstring_view t) const { return std::hash<std::wstring_view>{}(t); }
  };
  std::unordered_map<std::wstring, gdi::Size, TextHash, std::equal_to<>> labelExtents_;
  // Edge numbers' extents by number (cx -1: not measured yet), up to this number.
  static constexpr int kNumberExtents = 1 << 22;
  std::vector<gdi::Size> numberExtents_;
  int labelExtentsHeight_ = 0;
  // The page list behind the page numbers and what it was built from.
  std::vector<PrintPageCell> pages_;
  std::uint64_t pagesKey_ = 0;
  int pageListBuilds_ = 0;
};

// Where printing puts the pattern on the device: the pattern's scale and the origin of its
// printable area in mm from the paper corner.
struct PrintPlacement {
  double scale = 1.0;
  double originX = 0.0;
  double originY = 0.0;
};

// The page-number line under a printed page: "page/pages (row行 column列)" centred 2 mm below
// the printable area of `doc`'s paper, 10 points. `page` is 1-based in the page list
// (GetPrintPagePosition gives its cell), `pageCount` the list's length. The viewport origin of
// `dc` is reset to (0, 0).
void PrintPageNumberLine(gdi::DrawContext& dc, const PMdoc& doc, const PrintPlacement& placement,
                         int page, int pageCount);

// Alignment crosses at the four corners of the printable area: lines 40 mm long through each
// corner, black, 5 device pixels wide. The viewport origin of `dc` is left at (0, 0).
void PrintAlignmentCrosses(gdi::DrawContext& dc, const PMdoc& doc, const PrintPlacement& placement);
