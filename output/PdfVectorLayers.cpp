// The vector layers of a PDF page, drawn over its images: the alignment crosses, the page
// number, the cut and fold lines, the cutter registration marks, the text elements, the edge
// numbers and the fold-angle labels.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <vector>

#include "core/ColorTable.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/PatternGrid.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "output/ExporterPDF.h"
#include "output/PageList.h"
#include "output/PatternLabels.h"
#include "output/PdfSheetCache.h"
#include "output/PdfText.h"
#include "output/PdfUnits.h"
#include "platform/StringTable.h"
#include "platform/codepage.h"

namespace {

constexpr unsigned kPageNumberCodePage = 932;  // the page-number font's encoding is Shift-JIS

SheetBoxGrid::Box BoxOf(const Point2& a, const Point2& b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

bool Finite(double v) { return std::isfinite(v); }

// A document dash pattern as whole points: pairs until the first with a value of 0 or less,
// each length truncated to points and held in 1..100, the range the library accepts.
std::vector<HPDF_UINT16> DashArray(const double pattern[6]) {
  std::vector<HPDF_UINT16> out;
  for (int i = 0; i < 3; ++i) {
    const double dash = pattern[2 * i], gap = pattern[2 * i + 1];
    if (!(dash > 0) || !(gap > 0)) break;
    for (double mm : {dash, gap}) {
      const double points = std::trunc(std::min(mm / kMmPerPoint, 1e6));
      out.push_back(static_cast<HPDF_UINT16>(std::clamp(points, 1.0, double(HPDF_MAX_DASH_PATTERN))));
    }
  }
  return out;
}

}  // namespace

void ExporterPDF::DrawAlignmentMarks() {
  const CPaper& paper = document->paper;
  const double W = paper.GetWidth(), H = paper.GetHeight();
  const double side = paper.marginSide, top = paper.marginTop;
  const double k = kPointsPerMm;
  if (!Ok(HPDF_Page_SetLineWidth(page, 1))) return;
  for (double x : {side, W - side}) {
    for (double y : {top, H - top}) {
      Ok(HPDF_Page_MoveTo(page, HPDF_REAL((x - 20) * k), HPDF_REAL(y * k))) &&
          Ok(HPDF_Page_LineTo(page, HPDF_REAL((x + 20) * k), HPDF_REAL(y * k))) &&
          Ok(HPDF_Page_Stroke(page)) &&
          Ok(HPDF_Page_MoveTo(page, HPDF_REAL(x * k), HPDF_REAL((y - 20) * k))) &&
          Ok(HPDF_Page_LineTo(page, HPDF_REAL(x * k), HPDF_REAL((y + 20) * k))) &&
          Ok(HPDF_Page_Stroke(page));
    }
  }
}

void ExporterPDF::DrawPageNumber(int pageNumber) {
  HPDF_Font numberFont = HPDF_GetFont(pdf, "MS-PGothic", "90ms-RKSJ-H");
  if (!numberFont) {
    failed_ = true;
    return;
  }
  const PrintPageCell cell = GetPrintPagePosition(pageNumber);
  std::wstring format = LoadResString(160);
  if (format.empty()) format = L"%d/%d (%d行 %d列)";
  wchar_t buf[128];
  const int n = std::swprintf(buf, 128, format.c_str(), pageNumber, g_printPageCount, cell.row + 1,
                              cell.column + 1);
  const std::string text = Encoded(kPageNumberCodePage, n > 0 ? std::wstring(buf, n) : L"");
  const double top = document->paper.marginTop;
  const int size = 12;
  if (!Ok(HPDF_Page_BeginText(page))) return;
  Ok(HPDF_Page_SetRGBFill(page, 0, 0, 0)) && Ok(HPDF_Page_SetFontAndSize(page, numberFont, size));
  if (!failed_) {
    const double width = ShiftJisTextWidth(text, size);
    const double capHeight = HPDF_Font_GetCapHeight(numberFont);
    const double pageWidth = HPDF_Page_GetWidth(page);
    // Centred on the paper; the baseline 1 mm below the printable rectangle, lowered by the
    // font's cap height in thousandths of a point (not scaled by the font size).
    const double x = (pageWidth - width) / 2;
    const double y = (top - 1) * kPointsPerMm - capHeight / 1000;
    ShowShiftJisText(x, y, text, size);
  }
  Ok(HPDF_Page_EndText(page));
}

void ExporterPDF::ShowShiftJisText(double x, double y, const std::string& bytes, double size) {
  ForEachShiftJisCharacter(bytes, size, [&](double dx, const std::string& character) {
    if (!failed_) Ok(HPDF_Page_TextOut(page, HPDF_REAL(x + dx), HPDF_REAL(y), character.c_str()));
  });
}

void ExporterPDF::DrawCutMarks() {
  const CPaper& paper = document->paper;
  const double W = paper.GetWidth(), H = paper.GetHeight();
  const double k = kPointsPerMm;
  const double t = CutTomboTopMM, b = CutTomboButtomMM, l = CutTomboLeftMM, rt = CutTomboRightMM;
  const double a = CutTomboSizeMM;
  auto P = [k](double v) { return HPDF_REAL(v * k); };
  Ok(HPDF_Page_SetRGBFill(page, 0, 0, 0)) && Ok(HPDF_Page_SetRGBStroke(page, 0, 0, 0)) &&
      Ok(HPDF_Page_SetLineWidth(page, 2.5f)) &&
      // Top right: an L whose corner is t below the top edge and rt left of the right edge.
      Ok(HPDF_Page_MoveTo(page, P(W - rt - a), P(H - t))) &&
      Ok(HPDF_Page_LineTo(page, P(W - rt), P(H - t))) &&
      Ok(HPDF_Page_LineTo(page, P(W - rt), P(H - t - a))) && Ok(HPDF_Page_Stroke(page)) &&
      // Top left: a filled 5 mm square.
      Ok(HPDF_Page_Rectangle(page, P(l), P(H - t - 5), P(5), P(5))) && Ok(HPDF_Page_Fill(page)) &&
      // Bottom left: an L whose corner is b above the bottom edge and l right of the left edge.
      Ok(HPDF_Page_MoveTo(page, P(l), P(b + a))) && Ok(HPDF_Page_LineTo(page, P(l), P(b))) &&
      Ok(HPDF_Page_LineTo(page, P(l + a), P(b))) && Ok(HPDF_Page_Stroke(page));
}

void ExporterPDF::DrawLines() {
  const CPaper& paper = document->paper;
  const double W = paper.GetWidth(), H = paper.GetHeight();
  const double side = paper.marginSide, top = paper.marginTop;
  const double k = kPointsPerMm;
  if (!Ok(HPDF_Page_SetLineCap(page, HPDF_ROUND_END)) ||
      !Ok(HPDF_Page_SetLineJoin(page, HPDF_ROUND_JOIN)) ||
      !Ok(HPDF_Page_SetLineWidth(page, HPDF_REAL((iLineWidthID + 1) * 0.2))))
    return;
  const std::vector<HPDF_UINT16> mountain = DashArray(document->mountainDash);
  const std::vector<HPDF_UINT16> valley = DashArray(document->valleyDash);

  PrepareLines();
  if (!cache_ || !cache_->linesBuilt) return;
  SheetCache& cache = *cache_;
  // The lines that can reach the printable rectangle, in list order; the others are clipped
  // away below anyway.
  cache.lineGrid.Query(originX - 1, originY - 1, originX + (W - 2 * side) + 1, originY + (H - 2 * top) + 1,
                       cache.near);
  const double pageHeight = HPDF_Page_GetHeight(page);
  const double xMin = side * k, xMax = (W - side) * k, yMin = top * k, yMax = (H - top) * k;
  // The dash and colour last set, so each is written only when it changes.
  int dashSet = 0;  // 0 solid, 2 valley, 3 mountain
  long colourSet = 0;  // 0x00RRGGBB; black is the page's initial colour
  auto setDash = [&](int style) {
    if (style == dashSet) return true;
    const std::vector<HPDF_UINT16>* d = style == 2 ? &valley : style == 3 ? &mountain : nullptr;
    dashSet = style;
    if (!d || d->empty()) return Ok(HPDF_Page_SetDash(page, nullptr, 0, 0));
    return Ok(HPDF_Page_SetDash(page, d->data(), HPDF_UINT(d->size()), 0));
  };
  auto setColour = [&](unsigned char r, unsigned char g, unsigned char b) {
    const long c = (long(r) << 16) | (long(g) << 8) | b;
    if (c == colourSet) return true;
    colourSet = c;
    return Ok(HPDF_Page_SetRGBStroke(page, r / 255.f, g / 255.f, b / 255.f));
  };
  for (std::uint32_t index : cache.near) {
    if (failed_) break;
    const PatternLine* line = cache.lineAt[index];
    if (!line) continue;
    const double x1 = (side + line->x1 - originX) * k, x2 = (side + line->x2 - originX) * k;
    const double y1 = pageHeight - (top + line->y1 - originY) * k;
    const double y2 = pageHeight - (top + line->y2 - originY) * k;
    if (!Finite(x1) || !Finite(y1) || !Finite(x2) || !Finite(y2)) continue;
    if (std::hypot(x2 - x1, y2 - y1) < 0.001) continue;
    Point2 a, b;
    if (!ClipSegmentToRect(x1, y1, x2, y2, xMin, xMax, yMin, yMax, a, b)) continue;
    const int style = line->lineStyle;
    if (document->bDrawWhiteBkLine && style != kLineSolid) {
      setColour(255, 255, 255) && setDash(kLineSolid) &&
          Ok(HPDF_Page_MoveTo(page, HPDF_REAL(a.x), HPDF_REAL(a.y))) &&
          Ok(HPDF_Page_LineTo(page, HPDF_REAL(b.x), HPDF_REAL(b.y))) && Ok(HPDF_Page_Stroke(page));
    }
    const int dash = (style == kLineDashValley || style == kLineDashMountain) ? style : kLineSolid;
    setColour(line->red, line->green, line->blue) && setDash(dash) &&
        Ok(HPDF_Page_MoveTo(page, HPDF_REAL(a.x), HPDF_REAL(a.y))) &&
        Ok(HPDF_Page_LineTo(page, HPDF_REAL(b.x), HPDF_REAL(b.y))) && Ok(HPDF_Page_Stroke(page));
  }
  if (failed_) return;
  // Later steps of the page draw in black without dashes.
  Ok(HPDF_Page_SetRGBStroke(page, 0, 0, 0)) && Ok(HPDF_Page_SetDash(page, nullptr, 0, 0));
}

void ExporterPDF::PrepareLines() {
  if (!cache_) cache_ = std::make_unique<SheetCache>();
  SheetCache& cache = *cache_;
  if (cache.linesBuilt) return;
  // The flap outlines clipped part by part, the Cancel button heard between parts.
  ClippedFlapLines flapLines;
  if (!sheet->CollectClippedFlapLines(flapLines, document, [this] { return Poll(); })) return;
  sheet->CollectLines(cache.lines.lines, flapLines, false, document);
  std::vector<SheetBoxGrid::Box> boxes;
  boxes.reserve(cache.lines.lines.size());
  for (const PatternLine* line : cache.lines.lines) {
    cache.lineAt.push_back(line);
    boxes.push_back(line ? BoxOf(Point2(line->x1, line->y1), Point2(line->x2, line->y2)) : SheetBoxGrid::Box{1, 1, 0, 0});
  }
  cache.lineGrid.Build(boxes);
  cache.linesBuilt = true;
}

void ExporterPDF::DrawTexts() {
  const CPaper& paper = document->paper;
  const double W = paper.GetWidth(), H = paper.GetHeight();
  const double side = paper.marginSide, top = paper.marginTop;
  const double k = kPointsPerMm;
  if (!Ok(HPDF_Page_GSave(page))) return;
  Ok(HPDF_Page_Rectangle(page, HPDF_REAL(side * k), HPDF_REAL(top * k),
                         HPDF_REAL((W - 2 * side) * k), HPDF_REAL((H - 2 * top) * k))) &&
      Ok(HPDF_Page_Clip(page)) && Ok(HPDF_Page_EndPath(page)) && Ok(HPDF_Page_BeginText(page));
  for (const TKstring* t : sheet->texts) {
    if (failed_) break;
    if (!t || t->lines.empty()) continue;
    HPDF_Font f = font;
    unsigned codePage = fontCodePage_;
    if (const char* standard = StandardFontFor(t->font)) {
      f = HPDF_GetFont(pdf, standard, EncodingOfStandardFont(standard));
      codePage = 1252;
    }
    if (!f || failed_) break;
    if (t->size <= 0) continue;  // a size the library refuses; nothing to see anyway
    const double size = std::min(t->size, HPDF_MAX_FONTSIZE);
    const COLORREF c = static_cast<COLORREF>(t->color);
    if (!Ok(HPDF_Page_SetRGBFill(page, GetRValue(c) / 255.f, GetGValue(c) / 255.f,
                                 GetBValue(c) / 255.f)) ||
        !Ok(HPDF_Page_SetFontAndSize(page, f, HPDF_REAL(size))))
      break;
    const double n = double(t->lines.size());
    const double h = (t->height - t->lineGap * (n - 1)) / n;
    for (std::size_t j = 0; j < t->lines.size() && !failed_; ++j) {
      const double x = (t->x - originX + side) * k;
      const double y = (H - top - (t->y - originY + h + double(j) * (h + t->lineGap))) * k;
      if (!Finite(x) || !Finite(y)) continue;
      const std::string bytes = Encoded(codePage, t->lines[j]);
      if (bytes.empty() || bytes[0] == '\0') continue;
      if (f == font && fontCodePage_ == 932)
        ShowShiftJisText(x, y, bytes, size);
      else
        Ok(HPDF_Page_TextOut(page, HPDF_REAL(x), HPDF_REAL(y), bytes.c_str()));
    }
  }
  if (failed_) return;
  Ok(HPDF_Page_EndText(page)) && Ok(HPDF_Page_GRestore(page));
}

void ExporterPDF::DrawEdgeLabel(double ax, double ay, double bx, double by, const std::string& text,
                                double width, HPDF_Font labelFont, double size, double top, double baseline) {
  double theta = 0;
  if (!EdgeLabelAngle(Point2(ax, ay), Point2(bx, by), theta)) return;
  const CPaper& paper = document->paper;
  const double W = paper.GetWidth(), H = paper.GetHeight();
  const double side = paper.marginSide, topMargin = paper.marginTop;
  const double k = kPointsPerMm;
  const double px = ((ax + bx) / 2 - originX + side) * k;
  const double py = (H - topMargin - ((ay + by) / 2 - originY)) * k;
  if (!Finite(px) || !Finite(py)) return;
  // Labels that cannot reach the printable rectangle are left out rather than clipped away.
  const double reach = std::hypot(std::max(20.0, width / 2), std::max(top, 5.0)) + 1;
  if (px < side * k - reach || px > (W - side) * k + reach || py < topMargin * k - reach ||
      py > (H - topMargin) * k + reach)
    return;
  const double c = std::cos(theta), s = std::sin(theta);
  // Measured and centred, so a label wider than any box is drawn whole.
  Ok(HPDF_Page_GSave(page)) &&
      Ok(HPDF_Page_Concat(page, HPDF_REAL(c), HPDF_REAL(s), HPDF_REAL(-s), HPDF_REAL(c),
                          HPDF_REAL(px), HPDF_REAL(py))) &&
      Ok(HPDF_Page_BeginText(page)) && Ok(HPDF_Page_SetFontAndSize(page, labelFont, HPDF_REAL(size))) &&
      Ok(HPDF_Page_TextOut(page, HPDF_REAL(-width / 2), HPDF_REAL(baseline), text.c_str())) &&
      Ok(HPDF_Page_EndText(page)) && Ok(HPDF_Page_GRestore(page));
}

void ExporterPDF::DrawLabels(bool edgeNumbers) {
  const int S = document->iEdgeNumberFontSize;
  if (S <= 0) return;  // a size the library refuses
  const CPaper& paper = document->paper;
  const double W = paper.GetWidth(), H = paper.GetHeight();
  const double side = paper.marginSide, topMargin = paper.marginTop;
  const double k = kPointsPerMm;
  HPDF_Font courier = HPDF_GetFont(pdf, "Courier", "WinAnsiEncoding");
  if (!courier) {
    failed_ = true;
    return;
  }
  const double size = std::min(S, HPDF_MAX_FONTSIZE);
  // The label sits where the top line of a box from -5 to T points above the edge puts it.
  const double T = S * kMmPerPoint * k + 2;
  const HPDF_Box bbox = HPDF_Font_GetBBox(courier);
  const double baseline = T - bbox.top * size / 1000;
  const COLORREF colour = g_colorTable[kColorEdgeNumber];

  // The labels of the whole sheet, once for every page: their ends, texts and widths.
  if (!cache_) cache_ = std::make_unique<SheetCache>();
  SheetCache& cache = *cache_;
  const int kind = edgeNumbers ? 1 : 0;
  std::vector<PdfEdgeLabel>& labels = cache.labels[kind];
  if (!cache.labelsBuilt[kind]) {
    auto add = [&](TKpart& part, PMhalfedge& corner) {
      if (failed_) return;
      PdfEdgeLabel label;
      if (!EdgeLabelEnds(part, corner, sheet->flipped, document->bEdgeIdReverse, label.a, label.b)) return;
      label.text = WideToUtf8(edgeNumbers ? EdgeNumberLabelText(*corner.edge) : FoldAngleLabelText(*corner.edge));
      const HPDF_TextWidth tw = HPDF_Font_TextWidth(courier, reinterpret_cast<const HPDF_BYTE*>(label.text.data()),
                                                    HPDF_UINT(label.text.size()));
      label.width = tw.width * size / 1000;
      cache.labelReach[kind] =
          std::max(cache.labelReach[kind], std::hypot(std::max(20.0, label.width / 2), std::max(T, 5.0)) + 1);
      labels.push_back(std::move(label));
    };
    if (edgeNumbers)
      ForEachEdgeNumberLabel(*sheet, add);
    else
      ForEachFoldAngleLabel(*sheet, *document, add);
    if (failed_) return;
    std::vector<SheetBoxGrid::Box> boxes;
    boxes.reserve(labels.size());
    for (const PdfEdgeLabel& l : labels) boxes.push_back(BoxOf(l.a, l.b));
    cache.labelGrid[kind].Build(boxes);
    cache.labelsBuilt[kind] = true;
  }
  if (!Ok(HPDF_Page_GSave(page))) return;
  Ok(HPDF_Page_Rectangle(page, HPDF_REAL(side * k), HPDF_REAL(topMargin * k),
                         HPDF_REAL((W - 2 * side) * k), HPDF_REAL((H - 2 * topMargin) * k))) &&
      Ok(HPDF_Page_Clip(page)) && Ok(HPDF_Page_EndPath(page)) &&
      Ok(HPDF_Page_SetRGBFill(page, GetRValue(colour) / 255.f, GetGValue(colour) / 255.f,
                              GetBValue(colour) / 255.f));
  // The labels whose midpoint lies within their reach of the printable rectangle, in sheet order.
  const double reach = cache.labelReach[kind] / k + 1;
  cache.labelGrid[kind].Query(originX - reach, originY - reach, originX + (W - 2 * side) + reach,
                              originY + (H - 2 * topMargin) + reach, cache.near);
  for (std::uint32_t i : cache.near) {
    if (failed_) break;
    const PdfEdgeLabel& l = labels[i];
    DrawEdgeLabel(l.a.x, l.a.y, l.b.x, l.b.y, l.text, l.width, courier, size, T, baseline);
  }
  if (!failed_) Ok(HPDF_Page_GRestore(page));
}

void ExporterPDF::DrawEdgeIds() { DrawLabels(true); }

void ExporterPDF::DrawFoldAngles() { DrawLabels(false); }
