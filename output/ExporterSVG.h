#pragma once
// The whole pattern sheet as one SVG 1.1 file in millimetres: a layer of lines and, when the
// document shows them, a layer of edge numbers and a layer of fold-angle labels, in the layer
// notation of the Inkscape editor. Faces, flap fills, texts and pictures are not exported.

#include <string>

#include "output/ExportText.h"

class PMdoc;
class PMhalfedge;
class TKpart;
class TKsheet;

class ExporterSVG {
 public:
  ExporterSVG(const std::wstring& path, PMdoc* doc);
  virtual ~ExporterSVG();
  ExporterSVG(const ExporterSVG&) = delete;
  ExporterSVG& operator=(const ExporterSVG&) = delete;

  // 0 written; 1 when the file could not be written or the document has no sheet (an older
  // file then stays as it was).
  int Write();

  void WriteLinesLayer();
  void WriteEdgeIdLayer();
  void WriteFoldAngleLayer();
  // The stroke-dasharray attribute of a dash pattern (three (dash, gap) pairs in mm).
  void WriteDashArray(const double pattern[6]);

  // The file's bytes after the last Write.
  const std::string& Contents() const { return out_.str(); }

 private:
  // One text element along the corner's edge, its id `idPrefix` + `number`; false (nothing
  // written) when the edge has no direction.
  bool WriteLabel(TKpart& part, PMhalfedge& corner, const char* idPrefix, int number,
                  const std::string& text);

  TKsheet* sheet_ = nullptr;  // not owned
  PMdoc* doc_ = nullptr;      // not owned
  std::wstring path_;
  double boxX_ = 0, boxY_ = 0;
  ExportText out_;
};

// 0 written, 1 not.
int ExportSVG(const std::wstring& path, PMdoc* doc);
