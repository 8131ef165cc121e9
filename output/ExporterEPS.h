#pragma once
// The whole pattern sheet as an Encapsulated PostScript file: white flap shapes, faces filled
// with their material colour, every cut and fold line in black as joined paths with their dash
// patterns, and the edge numbers. The page is the sheet's bounding box in points, y up.

#include <string>

#include "output/ExportText.h"

class TKsheet;
class PMdoc;

// The options of the EPS export: faces and flaps left unfilled. Set by the export command
// from its dialog and kept until the program ends; never saved.
extern bool g_epsNoFaceFill;
extern bool g_epsNoFlapFill;

class ExporterEPS {
 public:
  // `sheet` is exported with the styles and options of the document that owns it (the
  // installed document when `doc` is null).
  ExporterEPS(const std::wstring& path, TKsheet* sheet, PMdoc* doc = nullptr);
  virtual ~ExporterEPS();
  ExporterEPS(const ExporterEPS&) = delete;
  ExporterEPS& operator=(const ExporterEPS&) = delete;

  // 0 written; 1 when the file could not be written (an older file then stays as it was).
  int Write();

  // The sections of the file.
  void WriteFlapFills();
  void WriteFaceFills();
  void WriteLines();
  void WriteEdgeIds();
  // "[d g ...] 0 setdash" of a dash pattern (three (dash, gap) pairs in mm).
  void WriteDash(const double pattern[6]);

  // The file's bytes after the last Write.
  const std::string& Contents() const { return out_.str(); }

 private:
  // A sheet point in points from the box's lower-left corner, y up.
  double X(double x) const;
  double Y(double y) const;

  TKsheet* sheet_ = nullptr;  // not owned
  PMdoc* doc_ = nullptr;      // not owned
  std::wstring path_;
  double boxX_ = 0, boxY_ = 0;
  double heightPt_ = 0;       // sheet height in points
  ExportText out_;
};

// Writes `sheet` to `path` with the installed document's options. 0 written, 1 not.
int ExportEPS(const std::wstring& path, TKsheet* sheet);
