#pragma once
// The pattern as a text DXF file of the R11/R12 generation ("AC1009") for a cutting plotter's
// software: cut lines and flap outlines, mountain and valley folds on layers of their own, the
// edge numbers and fold-angle labels as texts, and the plotter's registration marks.
// Coordinates are millimetres on the sheet of paper, origin at the paper's top-left corner and
// y pointing up, so a page lies at negative y.
//
// The cutter command writes one such file per page of the page list, each clipped to that
// page's printable rectangle (ExportCutterDXF); ExportDXF writes one file for the whole grid.

#include <string>

#include "core/geometry/Geometry2D.h"
#include "core/pattern/PatternLine.h"

class PMdoc;
class TKsheet;

class ExporterDXF {
 public:
  ExporterDXF(const std::wstring& path, PMdoc* doc);
  virtual ~ExporterDXF();
  ExporterDXF(const ExporterDXF&) = delete;
  ExporterDXF& operator=(const ExporterDXF&) = delete;

  // Sheet millimetres: lines are clipped to the window, points are mapped by its minimum
  // corner and labels whose edge midpoint lies outside it are left out.
  void SetPageWindow(double xMin, double xMax, double yMin, double yMax);

  // Asks whether lines whose style is "none" go into the file (only when a style is "none"),
  // then writes. 0 written; 1 when the file could not be written, whatever the step (nothing
  // is left at the path then, and an older file there stays as it was).
  int Write();
  // The same with the answer given, for callers that ask once for many files.
  int Write(bool includeHiddenLines);

  // True when one of the document's cut, mountain and valley styles is "none" and the user
  // answers Yes to including those lines; false without asking otherwise.
  bool AskIncludeHiddenLines();
  static bool AskIncludeHiddenLines(const PMdoc& doc);

  // A pattern segment (sheet mm) on `layer` in colour `colour`, clipped and mapped.
  void WriteLine(const Point2& p1, const Point2& p2, const char* layer, int colour);
  // The plotter's marks, by cutTomboType and the mark distances, in output coordinates.
  void WriteRegistrationMarks();
  // One mark line, in output coordinates (neither clipped nor mapped).
  void WriteMarkLine(double x1, double y1, double x2, double y2);

  // Lines collected once for several files (not owned; null collects again in each Write).
  // They must have been collected with the same hidden-lines choice Write is given.
  void UseCollectedLines(const PatternLineList* lines) { sharedLines_ = lines; }

  // What Write produced last (the file's bytes), for callers that look at it.
  const std::string& Contents() const { return out_; }

 private:
  void WriteHead();
  void WriteLabels(bool edgeNumbers);
  void Text(const char* code, const std::string& value);
  void Number(const char* code, double value);
  Point2 Map(const Point2& p) const;

  TKsheet* sheet_ = nullptr;  // not owned
  PMdoc* doc_ = nullptr;      // not owned
  std::wstring path_;
  const PatternLineList* sharedLines_ = nullptr;
  bool hasWindow_ = false;
  double xMin_ = 0, xMax_ = 0, yMin_ = 0, yMax_ = 0;
  std::string out_;
};

// Writes the whole sheet into one file (the window is the document's whole page grid).
// 0 written, 1 not.
int ExportDXF(const std::wstring& path, PMdoc* doc);

// `path` with "_%03d" of `page` put before its extension: "cut.dxf", 1 -> "cut_001.dxf".
std::wstring CutterPageFileName(const std::wstring& path, int page);

// The cutter files: rebuilds the page list and writes one file per page, named by
// CutterPageFileName, each clipped to its page's printable rectangle. The hidden-lines question
// is asked once for all pages. Stops at the first page that cannot be written and returns 1
// (files of earlier pages stay; `failedPage`, when given, receives its number); 0 when every
// page was written. The caller tells the user about a failure.
int ExportCutterDXF(const std::wstring& path, PMdoc* doc, int* failedPage = nullptr);
