#include "output/ExporterEPS.h"

#include <cmath>
#include <numbers>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "output/PatternLabels.h"
#include "output/PatternRenderer.h"

bool g_epsNoFaceFill = false;
bool g_epsNoFlapFill = false;

namespace {

constexpr double kMmPerPoint = 0.352777778;

// A box usable as the page: finite, not negative.
bool UsableBox(const TKsheet& s) {
  return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.width) &&
         std::isfinite(s.height) && s.width >= 0 && s.height >= 0 && s.x < 1e300 && s.y < 1e300;
}

// The whole points that hold a length: rounded up, so the box reaches past the last line.
long long CeilPoints(double mm) {
  const double v = std::ceil(mm / kMmPerPoint);
  if (!(v >= 0)) return 0;
  return v > 1e15 ? 1000000000000000LL : static_cast<long long>(v);
}

}  // namespace

ExporterEPS::ExporterEPS(const std::wstring& path, TKsheet* sheet, PMdoc* doc)
    : sheet_(sheet), doc_(doc), path_(path) {}

ExporterEPS::~ExporterEPS() = default;

double ExporterEPS::X(double x) const { return (x - boxX_) / kMmPerPoint; }
double ExporterEPS::Y(double y) const { return heightPt_ - (y - boxY_) / kMmPerPoint; }

int ExporterEPS::Write() {
  out_.Clear();
  PMdoc* doc = doc_ ? doc_ : g_pmdoc;
  if (!sheet_ || !doc) return 1;
  sheet_->UpdateBounds(true);
  // An empty sheet has no box: it gives an empty page rather than an infinite one.
  const bool empty = !UsableBox(*sheet_) || sheet_->parts.empty();
  boxX_ = empty ? 0 : sheet_->x;
  boxY_ = empty ? 0 : sheet_->y;
  const double w = empty ? 0 : sheet_->width, h = empty ? 0 : sheet_->height;
  heightPt_ = h / kMmPerPoint;

  // The standard header: with it, programs that place or convert the file honour its box.
  // The whole-point box is rounded outwards, so a program that crops to it keeps the outline
  // at the sheet's right and top edges (a box cut at the whole point below would cut it off);
  // the exact box follows for the programs that read it.
  out_ << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " << CeilPoints(w) << " " << CeilPoints(h)
       << "\n%%HiResBoundingBox: 0 0 " << w / kMmPerPoint << " " << heightPt_ << "\n";
  if (!empty) {
    PMdoc* saved = doc_;
    doc_ = doc;
    if (doc->bDrawFlap && !g_epsNoFlapFill) WriteFlapFills();
    if (!g_epsNoFaceFill) WriteFaceFills();
    WriteLines();
    if (doc->bDrawNumber) WriteEdgeIds();
    doc_ = saved;
  }
  out_ << "\n";
  return out_.WriteTo(path_) ? 0 : 1;
}

void ExporterEPS::WriteFlapFills() {
  for (TKpart* part : sheet_->parts) {
    if (!part) continue;
    for (TKedge* e : part->edges) {
      if (!e || e->lineType < TKedge::kFlapMountain || e->lineType > TKedge::kFlapNoFold) continue;
      PMhalfedge* a = e->halfedgeA;
      if (!a || !a->next) continue;
      const Point2 s = CornerSheetPosition(*part, *a);
      const Point2 t = CornerSheetPosition(*part, *a->next);
      const Point2 c2(part->x + a->flap.outer2.x, part->y + a->flap.outer2.y);
      const Point2 c1(part->x + a->flap.outer1.x, part->y + a->flap.outer1.y);
      out_ << "\nnewpath\n" << X(s.x) << " " << Y(s.y) << " moveto";
      for (const Point2& p : {c2, c1, t}) out_ << "\n" << X(p.x) << " " << Y(p.y) << " lineto";
      out_ << "\nclosepath\n1.0 1.0 1.0 setrgbcolor\nfill";
    }
  }
}

void ExporterEPS::WriteFaceFills() {
  PMmodel* model = doc_->model;
  for (TKpart* part : sheet_->parts) {
    if (!part) continue;
    for (PMface* face : part->faces) {
      if (!face || face->corners.empty()) continue;
      out_ << "\nnewpath";
      bool first = true;
      for (PMhalfedge* c : face->corners) {
        if (!c) continue;
        const Point2 p = CornerSheetPosition(*part, *c);
        out_ << "\n " << X(p.x) << " " << Y(p.y) << (first ? " moveto" : " lineto");
        first = false;
      }
      out_ << "\nclosepath";
      const PMmaterial* m = nullptr;
      if (model) {
        const int i = face->material;
        m = (i >= 0 && i < static_cast<int>(model->materials.size())) ? model->materials[i]
                                                                      : &model->defaultMaterial;
      }
      if (g_faceDisplayMode != 0 || !m || m->HasSourceImage() || m->HasGLImage()) {
        out_ << "\n1.0 1.0 1.0 setrgbcolor";
      } else {
        auto unit = [](float v) { return std::isfinite(v) ? std::fmin(std::fmax(v, 0.0f), 1.0f) : 0.0f; };
        out_ << "\n" << double(unit(m->baseColor[0])) << " " << double(unit(m->baseColor[1])) << " "
             << double(unit(m->baseColor[2])) << " setrgbcolor";
      }
      out_ << "\nfill";
    }
  }
}

void ExporterEPS::WriteDash(const double pattern[6]) {
  out_ << "\n[";
  for (int i = 0; i < 3; ++i) {
    const double d = pattern[2 * i], g = pattern[2 * i + 1];
    if (!(d > 0) || !(g > 0)) break;
    out_ << d / kMmPerPoint << " " << g / kMmPerPoint << " ";
  }
  out_ << "] 0 setdash";
}

void ExporterEPS::WriteLines() {
  out_ << "\n0.0 0.0 0.0 setrgbcolor";
  PatternLineList lines;
  sheet_->CollectLines(lines, true, false, doc_);
  PatternRenderer renderer(doc_);
  renderer.BuildPolylines(lines, true);
  for (const auto& poly : renderer.polylines) {
    std::vector<Point2> pts = poly->points;
    if (pts.empty()) continue;
    if (poly->style == kLineSolid) out_ << "\n[] 0 setdash";
    else if (poly->style == kLineDashValley) WriteDash(doc_->valleyDash);
    else if (poly->style == kLineDashMountain) WriteDash(doc_->mountainDash);
    bool closed = false;
    if (pts.size() > 2 && std::hypot(pts.front().x - pts.back().x, pts.front().y - pts.back().y) < 1e-6) {
      pts.pop_back();
      out_ << "\nnewpath";
      closed = true;
    }
    out_ << "\n" << X(pts[0].x) << " " << Y(pts[0].y) << " moveto";
    for (std::size_t i = 1; i < pts.size(); ++i) out_ << "\n" << X(pts[i].x) << " " << Y(pts[i].y) << " lineto";
    if (closed) out_ << "\nclosepath";
    out_ << "\nstroke";
  }
  renderer.Clear();
  FreePatternLines(lines);
}

void ExporterEPS::WriteEdgeIds() {
  const int size = doc_->iEdgeNumberFontSize;
  out_ << "\n[]0 setdash\n0.0 0.0 0.0 setrgbcolor\n/Arial findfont\n" << size << " scalefont setfont";
  ForEachEdgeNumberLabel(*sheet_, [&](TKpart& part, PMhalfedge& c) {
    Point2 a, b;
    if (!EdgeLabelEnds(part, c, sheet_->flipped, doc_->bEdgeIdReverse, a, b)) return;
    double angle = 0;
    // Edges of no length (or not finite) have no direction to write along.
    if (!EdgeLabelAngle(a, b, angle)) return;
    const std::string text = std::to_string(c.edge->number);
    // Shift back by half the estimated width (0.7 of the size per character) and down by a
    // fifth of the character height, so the number sits centred just above its edge.
    const double half = static_cast<double>(text.size()) * 0.7 * size / 2;
    const double rise = 0.7 * size * 0.2;
    const double mx = X((a.x + b.x) / 2), my = Y((a.y + b.y) / 2);
    const double x0 = mx - half * std::cos(angle) - rise * std::sin(angle);
    const double y0 = my - half * std::sin(angle) + rise * std::cos(angle);
    // Drawn in the current coordinate system, so a document that places and scales this
    // file keeps every number on its edge.
    out_ << "\ngsave\n" << x0 << " " << y0 << " translate\n" << angle * 180 / std::numbers::pi
         << " rotate\n0 0 moveto\n(" << text << ")show\ngrestore";
  });
}

int ExportEPS(const std::wstring& path, TKsheet* sheet) {
  ExporterEPS exporter(path, sheet);
  return exporter.Write();
}
