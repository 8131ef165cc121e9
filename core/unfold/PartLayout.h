#pragma once
// Automatic layout of a sheet's parts on the page grid. Parts are grouped by the material of
// their first face; each group is packed into a block and the blocks are packed in turn, by one
// packing routine that grows the arrangement from the top-left corner and puts each rectangle,
// tallest first, where the whole arrangement stays closest to the shape of a printable page.
// Optionally no part crosses a page border; optionally the result is scaled to one page.

#include <vector>

class PMdoc;
class TKpart;
class TKsheet;

// Layout options; none of them is stored in the settings file.
extern bool g_layoutFitToPage;        // scale the pattern to one printable page (gap in % of the model)
extern bool g_layoutKeepInPages;      // keep parts from crossing page borders (without fit-to-page)
extern double g_layoutPartSpacingMM;  // gap between parts without fit-to-page
extern int g_layoutFitSpacingPercent; // gap in percent of the model's largest extent with fit-to-page

// The range the layout options accept for the gap between parts, in mm.
constexpr double kLayoutSpacingMinMM = 1.0;
constexpr double kLayoutSpacingMaxMM = 50000.0;

// One rectangle of a packing: a part's box, or a packed block of parts.
struct LayoutRect {
  double x = 0.0;  // top-left corner, mm (set by the packing)
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  TKpart* part = nullptr;  // null for a block
  int key = 0;             // a block's material index
};

class PartLayout {
 public:
  // `doc` supplies the paper, the model and the default flap width (the installed document
  // when null); it is read when a layout runs.
  explicit PartLayout(TKsheet* sheet, PMdoc* doc = nullptr);

  // Lays out every part of the sheet by material. Returns false, changing nothing, when the
  // options cannot be used (a gap outside the accepted range).
  bool ArrangeByMaterial(PMdoc* doc = nullptr);
  // Tells the layout that every flap outline was computed from the corners as they are (the
  // parts were just bounded), so that bounding them after the move only reads the outlines.
  void AssumeFlapOutlinesCurrent() { outlinesCurrent_ = true; }

  // Places every rectangle (given tallest first) and returns the block they make: x = y = 0,
  // width and height the extent of the arrangement, which includes half a gap on every side.
  LayoutRect PackRects(std::vector<LayoutRect*> rects);

  // The older direct variants: parts sorted by material, then tallest first, packed directly.
  bool ArrangeParts();
  bool ArrangePartsV2();

  // The quantities of the last preparation (for tests): printable width and height, page
  // aspect and gap.
  double printableWidth() const { return W_; }
  double printableHeight() const { return H_; }
  double gap() const { return c_; }

 private:
  enum class Variant { Blocks, Direct, DirectV2 };
  class CellSearch;
  bool Prepare(PMdoc* doc);
  LayoutRect Pack(std::vector<LayoutRect*>& rects, Variant variant);
  bool ArrangeDirect(Variant variant);
  void FitToPage(double extentWidth, double extentHeight);

  TKsheet* sheet_;
  PMdoc* doc_;
  double W_ = 0.0, H_ = 0.0, a_ = 1.0, c_ = 0.0;
  bool borderTest_ = false;  // keep-in-pages applies (and the page is usable)
  bool fit_ = false;
  bool outlinesCurrent_ = false;
};

// First-face material of a part, or `fallback` when it has no face.
int PartMaterialIndex(const TKpart* part, int fallback);
