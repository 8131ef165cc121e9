/*
 * Writes a DXF file for a cutting plotter by building its text in out_, then writing it through an
 * AtomicFileWriter. Write collects the sheet's lines, or uses lines shared through
 * UseCollectedLines, and keeps only cut, flap-outline, mountain and valley lines. Each line is
 * clipped to the page window and mapped with Map. Edge-number and fold-angle texts, the
 * registration marks and the closing ENDSEC and EOF follow. ExportCutterDXF runs one exporter per
 * page of the print page list, each windowed to its printable rectangle and all sharing one
 * collected list.
 */
#include "output/ExporterDXF.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "output/PageList.h"
#include "output/PatternLabels.h"
#include "platform/AtomicFile.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"

namespace {

// Lines shorter than this (mm) are not written, not even as a point.
constexpr double kShortestLine = 0.001;

// Group codes and values, one per line: a header section holding only the version, an empty blocks
// section, and the opening of the entities section, which Write fills and closes.
const char* const kHead[] = {"  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1",
                             "AC1009", "  0", "ENDSEC", "  0", "SECTION", "  2", "BLOCKS",
                             "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES"};

// "%f" in the C locale: fixed point, six decimals, whatever the user's locale.
void AppendFixed(std::string& out, double value) {
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  // On a to_chars failure zero takes the number's place, so every group code still has its value
  // line.
  if (ec == std::errc()) out.append(buf, end);
  else out += "0.000000";
}

void AppendLine(std::string& out, const char* text) {
  out += text;
  out += "\r\n";
}

bool Finite(const Point2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

struct LayerOf {
  const char* name;
  int colour;
};

// The layer and colour of a collected line; null name for the kinds the file leaves out.
LayerOf LayerOfLine(const PatternLine& line) {
  // The checks run in order, so a flap outline goes to the cut layer whatever its line type.
  if (line.flapOutline || line.lineType == TKedge::kCut) return {"CutLine", 8};
  if (line.lineType == TKedge::kMountain || line.lineType == TKedge::kFlapMountain)
    return {"MountainLine", 5};
  if (line.lineType == TKedge::kValley || line.lineType == TKedge::kFlapValley)
    return {"ValleyLine", 1};
  // Any other type, such as a flap no-fold line that is not an outline, is skipped by Write.
  return {nullptr, 0};
}

}  // namespace

ExporterDXF::ExporterDXF(const std::wstring& path, PMdoc* doc)
    : sheet_(doc ? doc->sheet : nullptr), doc_(doc), path_(path) {}

ExporterDXF::~ExporterDXF() = default;

void ExporterDXF::SetPageWindow(double xMin, double xMax, double yMin, double yMax) {
  xMin_ = xMin;
  xMax_ = xMax;
  yMin_ = yMin;
  yMax_ = yMax;
  // Once set, the window is kept: Write no longer replaces it with the whole page grid.
  hasWindow_ = true;
}

// Static, so ExportCutterDXF can ask once before making one exporter per page. The dialog appears
// only when at least one of the three styles is kLineNone; otherwise false is returned at once.
bool ExporterDXF::AskIncludeHiddenLines(const PMdoc& doc) {
  if (doc.iCutLineType != kLineNone && doc.iYamaLineType != kLineNone &&
      doc.iTaniLineType != kLineNone)
    return false;
  return Ui().MessageBox(
             L"スタイルが「なし」に設定されている線があります。それらも出力に含めますか？",
             MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool ExporterDXF::AskIncludeHiddenLines() { return doc_ && AskIncludeHiddenLines(*doc_); }

int ExporterDXF::Write() {
  // Checked before asking, so a document without a sheet never shows the dialog.
  if (!doc_ || !sheet_) return 1;
  return Write(AskIncludeHiddenLines());
}

void ExporterDXF::Text(const char* code, const std::string& value) {
  AppendLine(out_, code);
  out_ += value;
  out_ += "\r\n";
}

void ExporterDXF::Number(const char* code, double value) {
  AppendLine(out_, code);
  AppendFixed(out_, value);
  out_ += "\r\n";
}

void ExporterDXF::WriteHead() {
  for (const char* line : kHead) AppendLine(out_, line);
}

Point2 ExporterDXF::Map(const Point2& p) const {
  const double side = doc_->paper.marginSide, top = doc_->paper.marginTop;
  // Moves the window's minimum corner onto the paper margins and negates y. With window origin
  // (0,0) and margins 10 and 15, the sheet point (5,20) becomes (15,-35).
  return Point2(side + p.x - xMin_, -(top + p.y - yMin_));
}

int ExporterDXF::Write(bool includeHiddenLines) {
  // Cleared first, so Contents never shows an earlier file's bytes, even when the checks below
  // fail.
  out_.clear();
  if (!doc_ || !sheet_) return 1;
  if (!hasWindow_) {
    // Without a page window the file covers the whole page grid.
    const double pw = doc_->paper.GetWidth() - 2.0 * doc_->paper.marginSide;
    const double ph = doc_->paper.GetHeight() - 2.0 * doc_->paper.marginTop;
    xMin_ = 0;
    yMin_ = 0;
    // A4 portrait (210 x 297) with margins 10 and 15, two columns and one row gives x 0..380 and y
    // 0..267. A page count below 1 counts as one.
    xMax_ = pw * std::max(1, doc_->pageColumns);
    yMax_ = ph * std::max(1, doc_->pageRows);
  }

  // Opened before the text is built, so a target that cannot take a file returns 1 before any of
  // the work.
  AtomicFileWriter file{std::filesystem::path(WideToUtf8(path_))};
  if (!file.ok()) return 1;

  WriteHead();
  PatternLineList collected;
  // Lines are collected only when none are shared. FreePatternLines below frees only this local
  // list, never the shared one.
  if (!sharedLines_) sheet_->CollectLines(collected, true, includeHiddenLines, doc_);
  for (const PatternLine* line : sharedLines_ ? *sharedLines_ : collected) {
    if (!line) continue;
    const LayerOf layer = LayerOfLine(*line);
    if (!layer.name) continue;
    WriteLine(Point2(line->x1, line->y1), Point2(line->x2, line->y2), layer.name, layer.colour);
  }
  FreePatternLines(collected);
  if (doc_->bDrawNumber) WriteLabels(true);
  if (doc_->bDrawAngle) WriteLabels(false);
  WriteRegistrationMarks();
  AppendLine(out_, "  0");
  AppendLine(out_, "ENDSEC");
  AppendLine(out_, "  0");
  AppendLine(out_, "EOF");

  // The whole text goes out in one fwrite. A short write abandons the temporary file; only Commit
  // puts it at the path.
  std::FILE* f = file.File();
  if (!f || std::fwrite(out_.data(), 1, out_.size(), f) != out_.size()) {
    file.Abandon();
    return 1;
  }
  return file.Commit() ? 0 : 1;
}

void ExporterDXF::WriteLine(const Point2& p1, const Point2& p2, const char* layer, int colour) {
  // Ends that are not finite, segments shorter than kShortestLine and segments wholly outside the
  // window write nothing. The length test uses the unclipped ends.
  if (!doc_ || !Finite(p1) || !Finite(p2)) return;
  if (std::hypot(p1.x - p2.x, p1.y - p2.y) < kShortestLine) return;
  Point2 a, b;
  if (!ClipSegmentToRect(p1.x, p1.y, p2.x, p2.y, xMin_, xMax_, yMin_, yMax_, a, b)) return;
  const Point2 m1 = Map(a), m2 = Map(b);
  AppendLine(out_, "  0");
  AppendLine(out_, "LINE");
  Text("  8", layer);
  AppendLine(out_, "  6");
  AppendLine(out_, "CONTINUOUS");
  Text(" 62", std::to_string(colour));
  Number(" 10", m1.x);
  Number(" 20", m1.y);
  Number(" 11", m2.x);
  Number(" 21", m2.y);
}

void ExporterDXF::WriteLabels(bool edgeNumbers) {
  // Text heights come from the edge-number font size; fold-angle texts are 0.05 of the edge-number
  // height.
  const double numberHeight = doc_->iEdgeNumberFontSize * 0.24;
  const char* layer = edgeNumbers ? "Edge ID" : "Fold Angle";
  const double height = edgeNumbers ? numberHeight : numberHeight * 0.05;
  auto write = [&](TKpart& part, PMhalfedge& c) {
    Point2 a, b;
    // A label is left out when its edge has no usable ends or direction, or when its midpoint lies
    // outside the window. It is never clipped, only kept or dropped whole.
    if (!EdgeLabelEnds(part, c, sheet_->flipped, doc_->bEdgeIdReverse, a, b)) return;
    double radians = 0;
    if (!EdgeLabelAngle(a, b, radians)) return;
    const Point2 mid((a.x + b.x) / 2, (a.y + b.y) / 2);
    if (!(xMin_ <= mid.x && mid.x <= xMax_ && yMin_ <= mid.y && mid.y <= yMax_)) return;
    const Point2 at = Map(mid);
    const std::wstring value = edgeNumbers ? EdgeNumberLabelText(*c.edge) : FoldAngleLabelText(*c.edge);
    // The insertion point (10/20) and the alignment point (11/21) are both the mapped midpoint,
    // with group 72 set to 1.
    Text(" 0", "TEXT");
    Text("100", "AcDbText");
    Text(" 8", layer);
    Text("100", "AcDbText");
    Number("10", at.x);
    Number("20", at.y);
    Text("30", "0.0");
    Number("40", height);
    Text("72", "1");
    Number("11", at.x);
    Number("21", at.y);
    Text("31", "0.0");
    Text("1", WideToUtf8(value));  // digits and "m"/"v": ASCII whatever the code page
    // Group 50 takes degrees, converted from the radians EdgeLabelAngle gave.
    Number("50", radians * 180 / std::numbers::pi);
  };
  if (edgeNumbers) ForEachEdgeNumberLabel(*sheet_, write);
  else ForEachFoldAngleLabel(*sheet_, *doc_, write);
}

// Mark lines are in output coordinates: neither clipped to the window nor passed through Map.
void ExporterDXF::WriteMarkLine(double x1, double y1, double x2, double y2) {
  AppendLine(out_, "  0");
  AppendLine(out_, "LINE");
  Text("  8", "RegistrationMark");
  AppendLine(out_, "  6");
  AppendLine(out_, "CONTINUOUS");
  Text(" 62", "92");
  Number(" 10", x1);
  Number(" 20", y1);
  Number(" 11", x2);
  Number(" 21", y2);
}

void ExporterDXF::WriteRegistrationMarks() {
  if (!doc_) return;
  // Mark distances come from the global settings. Their y values are negated, so the marks lie at
  // negative y like the mapped lines.
  const double L = CutTomboLeftMM, R = CutTomboRightMM, T = CutTomboTopMM, B = CutTomboButtomMM;
  const double S = CutTomboSizeMM;
  const double W = doc_->paper.GetWidth(), H = doc_->paper.GetHeight();
  // Type 1 draws a closed 5 mm square at the top left and type 2 an L of size S there. Any other
  // type draws nothing at that corner.
  if (cutTomboType == 1) {
    // The outline of a 5 mm square at the top left.
    WriteMarkLine(L, -T, L, -(T + 5));
    WriteMarkLine(L, -(T + 5), L + 5, -(T + 5));
    WriteMarkLine(L + 5, -(T + 5), L + 5, -T);
    WriteMarkLine(L + 5, -T, L, -T);
  } else if (cutTomboType == 2) {
    WriteMarkLine(L + S, -T, L, -T);
    WriteMarkLine(L, -T, L, -(T + S));
  }
  // The top-right and bottom-left L marks, whatever the type.
  WriteMarkLine(W - R - S, -T, W - R, -T);
  WriteMarkLine(W - R, -T, W - R, -(T + S));
  WriteMarkLine(L, -(H - B - S), L, -(H - B));
  WriteMarkLine(L, -(H - B), L + S, -(H - B));
}

int ExportDXF(const std::wstring& path, PMdoc* doc) {
  ExporterDXF exporter(path, doc);
  return exporter.Write();
}

std::wstring CutterPageFileName(const std::wstring& path, int page) {
  char number[32];
  // "%03d" only sets a minimum width: page 7 gives "_007", and page 1234 gives "_1234".
  std::snprintf(number, sizeof number, "_%03d", page);
  const std::wstring suffix = Utf8ToWide(number);
  const std::size_t slash = path.find_last_of(L'/');
  const std::size_t dot = path.find_last_of(L'.');
  // A dot in a folder name or at the start of the file name is no extension.
  const std::size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
  // "a.b/cut" has its last dot in the folder, so it becomes "a.b/cut_001". A name that starts with
  // its only dot, such as ".dxf", becomes ".dxf_001".
  if (dot == std::wstring::npos || dot <= nameStart) return path + suffix;
  return path.substr(0, dot) + suffix + path.substr(dot);
}

int ExportCutterDXF(const std::wstring& path, PMdoc* doc, int* failedPage) {
  // Zero unless a failure sets it. A missing document or sheet reports page 1.
  if (failedPage) *failedPage = 0;
  if (!doc || !doc->sheet) {
    if (failedPage) *failedPage = 1;
    return 1;
  }
  // Rebuilt before g_printPageCount and GetPrintPagePosition are read, so they describe the
  // current document.
  BuildPrintPageList(doc);
  const bool include = ExporterDXF::AskIncludeHiddenLines(*doc);
  // Every page file holds its piece of the same lines: they are collected once.
  struct Lines {
    PatternLineList list;
    // Freed by the destructor, so the early return on a failed page also frees the list.
    ~Lines() { FreePatternLines(list); }
  } lines;
  doc->sheet->CollectLines(lines.list, true, include, doc);
  const int count = g_printPageCount;
  for (int n = 1; n <= count; ++n) {
    const PrintPageCell cell = GetPrintPagePosition(n);
    const PageRect r = PrintablePageRect(*doc, cell.column, cell.row);
    ExporterDXF exporter(CutterPageFileName(path, n), doc);
    // Each page gets its own exporter and file. The window is set before Write, so Write keeps it
    // rather than using the whole grid, and Write(include) does not ask again.
    exporter.SetPageWindow(r.x0, r.x1, r.y0, r.y1);
    exporter.UseCollectedLines(&lines.list);
    // Stops at the first page that fails; files already written for earlier pages stay in place.
    if (exporter.Write(include) != 0) {
      if (failedPage) *failedPage = n;
      return 1;
    }
  }
  return 0;
}
