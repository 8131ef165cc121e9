#pragma once
// One printed sheet of the pattern, drawn on any gdi::DrawContext: the page's pattern as
// bitmap tiles, the alignment crosses and page-number line, the texts and vector lines, and
// the cutter registration marks. The print job (PatternPrintout) and the tests both call it;
// it needs no printer.

#include <vector>

#include "platform/gdi/DrawContext.h"

class PMdoc;
class PatternOverlays;
class PatternRenderer;

// Magnification of the printed pattern; 1 when a print starts.
extern double g_printScale;
// Offset of the printable area from the paper corner in mm (the paper's margins during a job).
extern double g_printOriginX;
extern double g_printOriginY;

// How the page bitmap is cut and stretched onto the device.
struct PrintTilePlan {
  double kx = 0, ky = 0;  // device pixels per mm
  int fullWidth = 0;      // page bitmap width at device resolution
  int width = 0, height = 0;  // page bitmap after the resolution setting (0 when blank)
  double ratio = 1;       // device pixels per bitmap pixel
  double pixelsPerMm = 0; // bitmap pixels per mm
  int tileWidth = 0, tileHeight = 0;  // the one reused tile bitmap
  struct Tile {
    int x = 0, y = 0;     // bitmap pixel of the tile's corner
    gdi::RectD dest;      // where it goes on the device (printable-area corner at 0, 0)
  };
  std::vector<Tile> tiles;
  gdi::Rect clip;         // device pixels from the printable-area corner
};

// Largest tile side, and the most pixels one page bitmap may have (a print surface keeps
// every tile of a page until the page ends).
constexpr int kPrintMaxTileSide = 8000;
constexpr double kPrintMaxPagePixels = 150e6;

// The plan for a printable area of pw x ph mm on `printer`. In preview the bitmap is at the
// resolution the preview shows the page at: `previewScale` preview pixels per printer dot when
// it is given, else the screen's resolution (`screen`); in print it is divided by 2, 4 or 8 for
// resolution setting 1, 2 or 3. Then it is halved while it has more than kPrintMaxPagePixels
// pixels. A bitmap under two pixels on a side has no tiles.
PrintTilePlan PlanPrintPage(double pw, double ph, double scale, const gdi::DeviceCaps& printer, bool preview,
                            const gdi::DeviceCaps& screen, int resolutionId, double previewScale = 0);

struct PrintPageRequest {
  int page = 1;          // 1-based in g_printPageList
  bool preview = false;
  gdi::DeviceCaps screen;  // the screen's resolution, used in preview
  // Preview pixels per printer dot, the preview's zoom included (0: the screen's resolution).
  // The page bitmap is made at that resolution, and lines are drawn at least one preview pixel
  // wide, so that the preview shows every line the printed page has; a line of the page bitmap
  // widened so is as light as the printed page's finer line looks at the preview's size.
  double previewScale = 0;
};

// Paints page `request.page` of `doc` on `dc`, whose device coordinates start at the paper's
// physical corner minus the device's physical offset, at dc.Caps() dots per inch. Reads the
// print settings and g_printScale / g_printOriginX / g_printOriginY / g_printPageCount.
// `overlays` draws the texts, page-number line and crosses; `renderer` the pattern. The renderer
// is the job's: what it prepares at the first page serves the later ones, and its owner clears
// it when the job ends.
void PaintPrintPage(gdi::DrawContext& dc, PMdoc& doc, const PrintPageRequest& request, PatternRenderer& renderer,
                    PatternOverlays& overlays);

// The cutter registration marks of the settings, placed from the paper edges.
void PaintCutterMarks(gdi::DrawContext& dc, const PMdoc& doc);
