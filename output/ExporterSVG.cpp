/*
 * Builds the SVG text of the sheet in `out_` and writes it to `path_` in one call at the end.
 * Write sets the box origin first, and every point in the lines and labels is shifted by it, so
 * the drawing starts at (0, 0) with the box's width and height. The lines layer is always written
 * for a usable box; the edge-number and fold-angle layers only when the document's flags ask for
 * them. Both label layers go through WriteLabel.
 */
#include "output/ExporterSVG.h"

#include <cmath>
#include <numbers>

#include "core/PMdoc.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKsheet.h"
#include "output/PatternLabels.h"
#include "output/PatternRenderer.h"

namespace {

// A box is usable only when all four values are finite, the width and height are not negative, and
// x and y stay below 1e300.
bool UsableBox(const TKsheet& s) {
  return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.width) &&
         std::isfinite(s.height) && s.width >= 0 && s.height >= 0 && s.x < 1e300 && s.y < 1e300;
}

}  // namespace

ExporterSVG::ExporterSVG(const std::wstring& path, PMdoc* doc)
    : sheet_(doc ? doc->sheet : nullptr), doc_(doc), path_(path) {}

ExporterSVG::~ExporterSVG() = default;

int ExporterSVG::Write() {
  // Cleared first, so Contents() holds nothing from an earlier Write when this one returns early.
  out_.Clear();
  if (!doc_ || !sheet_) return 1;
  // The stored box; an empty sheet (no box) gives an empty drawing of no size.
  const bool usable = UsableBox(*sheet_);
  // These must be set before any layer is written, because both the lines and the labels subtract
  // them.
  boxX_ = usable ? sheet_->x : 0;
  boxY_ = usable ? sheet_->y : 0;
  const double w = usable ? sheet_->width : 0, h = usable ? sheet_->height : 0;

  out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
       << "<!-- Created with Tavelund Designer (https://kelvoria.example/) -->\n"
       << "<svg\n"
       << "xmlns=\"http://www.w3.org/2000/svg\"\n"
       << "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\"\n"
       << "width=\"" << w << "mm\"\n"
       << "height=\"" << h << "mm\"\n"
       << "viewBox=\"0 0 " << w << " " << h << "\"\n"
       << "version=\"1.1\"\n"
       << "id=\"svg1\"\n"
       << ">\n";
  if (usable) {
    WriteLinesLayer();
    if (doc_->bDrawNumber) WriteEdgeIdLayer();
    if (doc_->bDrawAngle) WriteFoldAngleLayer();
  }
  out_ << "</svg>\n";
  return out_.WriteTo(path_) ? 0 : 1;
}

void ExporterSVG::WriteLinesLayer() {
  out_ << "<g inkscape:groupmode=\"layer\" id=\"Lines\" inkscape:label=\"Lines\">\n";
  PatternLineList lines;
  sheet_->CollectLines(lines, true, false, doc_);
  PatternRenderer renderer(doc_);
  renderer.BuildPolylines(lines, true);
  int n = 0;
  for (const auto& poly : renderer.polylines) {
    // A copy, because a closed outline loses its last point below and the renderer's polyline must
    // stay as it is.
    std::vector<Point2> pts = poly->points;
    if (pts.empty()) continue;
    // Counted only for non-empty polylines, so the ids run path1, path2, … without gaps.
    ++n;
    out_ << "  <path\nstyle=\"stroke:rgb(" << int(poly->red) << ", " << int(poly->green) << ", "
         << int(poly->blue)
         << ");stroke-width:0.5;stroke-linecap:butt;stroke-linejoin:miter;stroke-opacity:1\"\n"
         << "fill=\"none\"\n"
         << "id=\"path" << n << "\"\n";
    if (poly->style == kLineDashValley) WriteDashArray(doc_->valleyDash);
    else if (poly->style == kLineDashMountain) WriteDashArray(doc_->mountainDash);
    bool closed = false;
    // Closed means more than two points whose ends lie within 1e-6 of each other. For example, a
    // square given as 5 points with the last equal to the first is written as M plus 3 L and then
    // z.
    if (pts.size() > 2 && std::hypot(pts.front().x - pts.back().x, pts.front().y - pts.back().y) < 1e-6) {
      pts.pop_back();
      closed = true;
    }
    out_ << "d=\"";
    for (std::size_t i = 0; i < pts.size(); ++i)
      out_ << (i == 0 ? "M " : "L ") << pts[i].x - boxX_ << " " << pts[i].y - boxY_ << " ";
    if (closed) out_ << "z";
    out_ << "\"/>\n";
  }
  out_ << "</g>\n";
  renderer.Clear();
  FreePatternLines(lines);
}

void ExporterSVG::WriteDashArray(const double pattern[6]) {
  out_ << "stroke-dasharray=\"";
  // At most three (dash, gap) pairs, stopping at the first pair with a value that is not positive
  // or is NaN. For example, {3, 1, 0, …} gives "3 1 ". A first pair of zeros leaves the attribute
  // empty.
  for (int i = 0; i < 3; ++i) {
    const double d = pattern[2 * i], g = pattern[2 * i + 1];
    if (!(d > 0) || !(g > 0)) break;
    out_ << d << " " << g << " ";
  }
  out_ << "\"\n";
}

bool ExporterSVG::WriteLabel(TKpart& part, PMhalfedge& corner, const char* idPrefix, int number,
                             const std::string& text) {
  Point2 a, b;
  if (!EdgeLabelEnds(part, corner, sheet_->flipped, doc_->bEdgeIdReverse, a, b)) return false;
  double unused = 0;
  // Edges of no length (or not finite) have no direction: no label, and no NaN in the file.
  if (!EdgeLabelAngle(a, b, unused)) return false;
  a.x -= boxX_;
  a.y -= boxY_;
  b.x -= boxX_;
  b.y -= boxY_;
  const double length = std::hypot(a.x - b.x, a.y - b.y);
  // The clamp keeps rounding just outside [-1, 1] from making asin NaN. The mirror for a left of b
  // covers the whole circle. For example, a=(0,0), b=(10,0) gives theta 180 and a rotation of 360,
  // while a=(10,0), b=(0,0) gives theta 0 and a rotation of 180.
  double theta = std::asin(std::fmax(-1.0, std::fmin(1.0, (a.y - b.y) / length))) * 180 / std::numbers::pi;
  if (a.x - b.x < 0) theta = 180 - theta;
  const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
  // Before rotation the text's baseline lies 1 mm above the edge's midpoint, and the rotation is
  // about that midpoint.
  out_ << "<text style=\"stroke:none; fill:#000000;\" text-anchor=\"middle\"\n"
       << "x=\"" << mx << "\" y=\"" << my - 1 << "\"\n"
       << "transform=\"rotate(" << theta + 180 << ", " << mx << ", " << my << ")\"\n"
       << "id=\"" << idPrefix << number << "\"\n"
       << ">" << text << "</text>\n";
  return true;
}

void ExporterSVG::WriteEdgeIdLayer() {
  out_ << "<g inkscape:groupmode=\"layer\" id=\"EdgeID\" inkscape:label=\"EdgeID\" font-size=\""
       << doc_->iEdgeNumberFontSize * 0.24 << "\">\n";
  // Labels are numbered as they are written, so a label left out leaves no gap.
  int k = 0;
  ForEachEdgeNumberLabel(*sheet_, [&](TKpart& part, PMhalfedge& c) {
    // k only grows when a label is written, so the next id follows on directly.
    if (WriteLabel(part, c, "text", k + 1, std::to_string(c.edge->number))) ++k;
  });
  out_ << "</g>\n";
}

void ExporterSVG::WriteFoldAngleLayer() {
  out_ << "<g inkscape:groupmode=\"layer\" id=\"FoldAngle\" inkscape:label=\"FoldAngle\" font-size=\""
       << doc_->iEdgeNumberFontSize * 0.24 << "\">\n";
  int k = 0;
  // Ids of their own: an id is unique in the whole file, across layers.
  ForEachFoldAngleLabel(*sheet_, *doc_, [&](TKpart& part, PMhalfedge& c) {
    const std::wstring text = FoldAngleLabelText(*c.edge);
    // Each wide character is narrowed to a char as it stands.
    if (WriteLabel(part, c, "angle", k + 1, std::string(text.begin(), text.end()))) ++k;
  });
  out_ << "</g>\n";
}

int ExportSVG(const std::wstring& path, PMdoc* doc) {
  ExporterSVG exporter(path, doc);
  return exporter.Write();
}
