#pragma once
// The drawing engine of the pattern for everything but the 2D view's screen: page bitmaps
// (printing, print preview, PDF page images, the clipboard, bitmap exports), the vector lines
// of printing and the EMF export, and the lines sent to a cutting plotter.
//
// A renderer is a local object made for one output job on the installed document (or the
// document given to its constructor): a print, a preview, a PDF file, a bitmap export. What it
// draws is prepared once for the whole job, at the first page or tile that needs it (the line
// list, the face triangles, the edge labels, each with an index of where it lies on the sheet),
// and every later tile draws only what can reach it. Clear drops all of it at the job's end and
// makes the renderer as new.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/geometry/Geometry2D.h"
#include "core/pattern/PatternLine.h"

namespace gdi {
class Bitmap;
class DrawContext;
struct RectD;
}  // namespace gdi

class PMdoc;
class TKimage;
class TKpart;
struct PatternJobCache;
struct SheetLines;
class PartCells;

// One stroke of the page bitmap: joined pattern lines of one part and one colour.
struct RenderPolyline {
  std::vector<Point2> points;  // sheet millimetres, y down
  TKpart* part = nullptr;      // not owned
  // 0 solid, 1 none, 2 dashed with the valley pattern, 3 dashed with the mountain pattern.
  int style = 0;
  bool flapOutline = false;    // copied from the first line
  unsigned char red = 0, green = 0, blue = 0;
};

// A stroke as it is drawn, wherever its points are held: the renderer's own polylines, or the
// joined outlines of a part that the strokes of a job share.
struct PolylineRef {
  const Point2* points = nullptr;
  std::size_t count = 0;
  int style = 0;  // as RenderPolyline's
  bool flapOutline = false;
  unsigned char red = 0, green = 0, blue = 0;
};

// A triangle of the face rasteriser, in bitmap pixels.
struct RenderTriangle {
  double x[3] = {0, 0, 0};
  double y[3] = {0, 0, 0};
  double u[3] = {0, 0, 0};
  double v[3] = {0, 0, 0};
  int material = -1;  // index into the model's materials; -1 the model's default material
  bool flap = false;
};

// 32-bit pixels to paint into: bytes blue, green, red and one unused byte per pixel, rows
// `stride` bytes apart, top row first.
struct PixelBuffer {
  std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

class PatternRenderer {
 public:
  // `doc` is the document drawn; null draws the installed one (g_pmdoc) as it is at each call.
  explicit PatternRenderer(PMdoc* doc = nullptr);
  ~PatternRenderer();
  // The document given to the constructor (null: the installed one).
  PMdoc* doc() const { return doc_; }
  PatternRenderer(const PatternRenderer&) = delete;
  PatternRenderer& operator=(const PatternRenderer&) = delete;

  // Fills `bitmap` with the window of the sheet whose top-left corner is the sheet point
  // (originX, originY), at `pixelsPerMm`: white paper, pictures below the pattern, faces with
  // flaps and the overlap-paint band (colour display mode only), lines when `drawLines`,
  // pictures above the pattern, and texts and edge labels when `drawTexts`.
  void RenderToBitmap(gdi::Bitmap& bitmap, double pixelsPerMm, double originX, double originY,
                      bool drawTexts, bool drawLines);

  // Consumes and deletes the records of `lines` (the list is left empty) and appends polylines:
  // one per line, or with `join` fold lines one each and cut and flap segments of one part
  // and one colour chained end to end.
  void BuildPolylines(PatternLineList& lines, bool join);
  // Strokes the polylines anti-aliased in the line darkness of the settings.
  void DrawPolylines(gdi::DrawContext& dc, double pixelsPerMm, double originX, double originY);
  // The same for a bitmap of width x height pixels: only the polylines that can reach it.
  void DrawPolylines(gdi::DrawContext& dc, double pixelsPerMm, double originX, double originY, int width,
                     int height);
  // The picture's image stretched onto its box; nothing for a picture without an image. With
  // `width` and `height` (the device's pixels), nothing either for a picture whose box lies
  // wholly off the device: its image is not even converted.
  void DrawImageElement(gdi::DrawContext& dc, double pixelsPerMm, double originX, double originY,
                        const TKimage& picture, int width = -1, int height = -1);
  // Texts and edge labels drawn on the bitmap.
  void DrawTextsOnBitmap(gdi::Bitmap& bitmap, double pixelsPerMm, double originX, double originY);
  // The text elements, fold-angle labels and edge numbers; a sheet point (x, y) goes to the
  // device point ((x + offsetX) s, (y + offsetY) s).
  void DrawTexts(gdi::DrawContext& dc, double pixelsPerMm, double offsetX, double offsetY);
  // The same for a device of width x height pixels: labels that cannot reach it are left out.
  void DrawTexts(gdi::DrawContext& dc, double pixelsPerMm, double offsetX, double offsetY, int width,
                 int height);

  // Makes now what the job's page bitmaps draw from (the face triangles, and the line list when
  // `lines`), rather than at the first bitmap.
  void Prepare(bool lines);
  // Clips the flap outlines of every part now, with one index of the whole sheet, and joins
  // every part's outlines when the settings join them, rather than those of each window's parts
  // as it comes (a job that will draw every page). False when goOn said no.
  bool PrepareFlapOutlines();
  // Draws from the lines `from` prepared (PrepareFlapOutlines) instead of making its own, for
  // the same flap display and cut-line style: the drawing threads of one job share one
  // clipping and joining. `from` must have made them, for every part this renderer's windows
  // reach, before this renderer draws; they live on with this renderer until its Clear.
  void UseFlapOutlinesOf(const PatternRenderer& from);
  // The job's next bitmaps lie in the window of the sheet from (x0, y0) to (x1, y1) mm: they
  // draw from the faces and fold lines that can reach it and the outlines of the parts that
  // can, made again when another window is set; the flap outlines of a part are clipped and its
  // outlines joined when a window first needs that part, once for the job, as a collection of
  // the whole sheet clips and joins them. The pixels inside the window are those of the whole
  // sheet's. Never set: the whole sheet.
  void LimitToWindow(double x0, double y0, double x1, double y1);
  // Deletes what was made for the current window (its face triangles, fold lines and the
  // grids, its pictures' images converted for drawing, the texture levels it made, and the
  // clipped and joined outlines of its parts unless other renderers share them), keeping what
  // each part reaches, the cells of the large parts and the labels: a job that has drawn a page
  // and may wait long for the next (an open print preview) holds no more than that, however
  // many pages it has shown. The next bitmap makes them again, the same.
  void ReleaseWindow();
  // The parts whose clipped flap outlines or joined outlines the job holds.
  std::size_t HeldPartOutlines() const;
  // Deletes the polylines and everything else prepared, and makes the renderer as new (the
  // next bitmap builds them again).
  void Clear();
  // For a job that lives while the document may change (an open print preview): drops what was
  // prepared from the pattern when the pattern changed since (positions, faces, lines, flaps,
  // labels). What depends only on a display switch is checked at every use anyway.
  void ForgetChangedContent();

  // Stroked lines of page bitmaps are at least this many pixels wide (a preview on screen asks
  // for 1, so that thin lines still show at small zooms); 0 keeps the widths of the settings.
  // A line widened to it is stroked lighter by the share of that width it has, so it lays the
  // ink its own width does: the bitmap looks as a finer one (the printed page) seen at its
  // size.
  double minLineWidth = 0;

  // Faces, flaps and band painted into the bitmap (or into raw 32-bit pixels).
  void RasterizeFaces(gdi::Bitmap& bitmap, double pixelsPerMm, double originX, double originY);
  void RasterizeFaces(const PixelBuffer& pixels, double pixelsPerMm, double originX,
                      double originY);
  // Appends the triangles of the band, the flaps and the faces, in that order.
  void BuildFaceTriangles(double pixelsPerMm, double originX, double originY,
                          std::vector<RenderTriangle>& triangles);

  // Vector lines with whole-pixel pens: flap outlines (clipped where they run inside the
  // pattern) and then cut and fold lines; a sheet point goes to (trunc(x sx), trunc(y sy)).
  // Lines that cannot reach the context's clip are left out. The pens are at least
  // `minPenWidth` device pixels wide.
  void DrawVectorLines(gdi::DrawContext& dc, double sx, double sy, int minPenWidth = 0);
  // The visible pieces of the flap outline segment A-B with the selected pen.
  void DrawFlapSegment(gdi::DrawContext& dc, const Point2& a, const Point2& b, double sx,
                       double sy);
  // Those pieces, appended as pairs of points (sheet millimetres).
  void FlapSegmentPieces(const Point2& a, const Point2& b, std::vector<Point2>& pieces);
  // Dashes along the line from `dashes` (dash, gap, dash, gap... device units); an empty
  // list or a first dash below 0.01 draws nothing.
  void DrawDashedLine(gdi::DrawContext& dc, double x0, double y0, double x1, double y1,
                      const std::vector<double>& dashes);
  // The lines a cutting plotter should cut, scaled from the device's resolution.
  void DrawCutterLines(gdi::DrawContext& dc);

  // Asked between the parts of what a job prepares from the whole sheet whether to go on (a
  // long job polls its Cancel button there); once it says no, the renderer prepares and draws
  // nothing more until Clear.
  std::function<bool()> goOn;
  bool Stopped() const { return stopped_; }
  // A page bitmap is drawn on two threads or more: its faces while its lines are prepared, and
  // many lines in bands of rows. Off where the caller already draws on several threads (a
  // PDF's page drawers).
  bool drawOnThreads = true;

  // The polylines the page bitmaps draw: the window's, when the renderer prepared them from the
  // sheet, else those of `polylines`.
  std::size_t DrawnPolylineCount() const { return DrawnCount(); }
  // A copy of the i-th (its part is not known).
  RenderPolyline DrawnPolyline(std::size_t i) const;

  bool prepared = false;  // the polylines have been built from the sheet
  std::vector<std::unique_ptr<RenderPolyline>> polylines;

 private:
  struct ImageCache;
  PMdoc* Doc() const;
  PatternJobCache& Job();
  // The parts the job prepares from: those that reach its window, or every part of the sheet.
  const std::vector<TKpart*>& JobParts(PMdoc& doc);
  // `key` with the job's window and parts added, so that what was made for another window is
  // made again.
  std::vector<double> WindowedKey(std::vector<double> key) const;
  // The line list built when missing or made for other switches; the polylines' index with it.
  void PreparePolylines(PMdoc& doc);
  // The job's lines of the pattern, made anew when missing or made for another flap display or
  // cut-line style.
  SheetLines& Lines(const PMdoc& doc);
  // The cells of each of `parts` (null where a part has none) for a windowed job; empty for a
  // job without a window.
  std::vector<const PartCells*> WindowCells(PMdoc& doc, const std::vector<TKpart*>& parts);
  // Clips the flap outlines of `parts` that `lines` lacks and, with `join`, joins their
  // outlines; false when goOn said no. With `lines`' mutex held.
  bool PrepareOutlines(SheetLines& lines, PMdoc& doc, const std::vector<TKpart*>& parts, bool join);
  // The polylines drawn: those of `drawn_` when it is set, else the renderer's own list.
  std::size_t DrawnCount() const { return drawnSet_ ? drawn_.size() : polylines.size(); }
  PolylineRef Drawn(std::size_t i) const;
  // The edge labels of the sheet, made when missing or made for other switches.
  void PrepareLabels(PMdoc& doc);
  // The triangles of one layer, made when missing or made for other switches. With the cells of
  // the window's parts given (WindowCells), goOn is not asked and the lines' lock not taken: the
  // layers may be made beside the preparation of the lines.
  // A windowed job given `drawnAt` (pixels a millimetre) makes its flaps only as that scale
  // draws them.
  void PrepareTriangleLayers(PMdoc& doc, const std::vector<const PartCells*>* windowCells = nullptr,
                             double drawnAt = 0);
  void DrawTextsIn(gdi::DrawContext& dc, double s, double offsetX, double offsetY, const gdi::RectD* visible);
  // `scratch` takes the numbers of the polylines near the visible window, or holds them when
  // `listed`.
  void DrawPolylinesIn(gdi::DrawContext& dc, double s, double originX, double originY, const gdi::RectD* visible,
                       std::vector<std::uint32_t>& scratch, bool listed = false);
  // The width of a stroke at `s` pixels a millimetre as the settings give it, and as it is drawn:
  // widened to minLineWidth where it is below.
  struct StrokeWidths {
    float own = 0, drawn = 0;
    bool widened = false;
  };
  StrokeWidths StrokeWidthsAt(double s) const;
  // The numbers of the polylines whose boxes, widened by the pen and a pixel, meet `visible`
  // (device pixels), ascending; false when the job has no index of them. One caller at a time.
  bool NearPolylines(double s, double originX, double originY, const gdi::RectD& visible,
                     std::vector<std::uint32_t>& out) const;
  // The faces painted from the triangle layers made already, the grids' answers in `scratch`;
  // goOn is not asked.
  void PaintFaces(const PixelBuffer& pixels, double s, double originX, double originY,
                  std::vector<std::uint32_t>& scratch);
  // The polylines stroked into a page bitmap; a page of many in bands of rows on several
  // threads (drawOnThreads).
  void DrawPolylinesOnBitmap(gdi::Bitmap& bitmap, double s, double originX, double originY);
  // False (for good) once goOn has said no.
  bool GoOn();
  PMdoc* doc_ = nullptr;
  bool stopped_ = false;
  std::unique_ptr<PatternJobCache> job_;
  // The job's clipped and joined lines, shared with the renderers that use them
  // (UseFlapOutlinesOf).
  std::shared_ptr<SheetLines> lines_;
  // The polylines of the current window, in drawing order: the renderer's own fold lines and
  // the joined outlines of its parts held by `lines_`.
  std::vector<PolylineRef> drawn_;
  bool drawnSet_ = false;
  // Pictures converted for drawing, kept for the later tiles of the job.
  std::unique_ptr<ImageCache> images_;
};

// True when the sheet point lies on a face of a part of the installed document's sheet, or
// inside a flap whose pattern edge carries the emitted mark.
bool IsPointInsidePattern(const Point2& p);

// The dash array of a document dash pattern (three (dash, gap) pairs in mm, a pair counting
// only when both values are above 0), each length multiplied by `scale`.
std::vector<double> DashLengths(const double pattern[6], double scale);
