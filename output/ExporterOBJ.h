#pragma once
// The 3D model as a Wavefront OBJ file whose texture coordinates are the positions of the face
// corners on the unfolded pattern, so that a texture painted over the printed pattern (or an
// image of the pattern sheet) maps onto the model.

#include <memory>
#include <string>
#include <vector>

#include "core/geometry/Geometry2D.h"
#include "output/ExportText.h"

class PMdoc;

class ExporterOBJ {
 public:
  ExporterOBJ(const std::wstring& path, PMdoc* doc);
  virtual ~ExporterOBJ();
  ExporterOBJ(const ExporterOBJ&) = delete;
  ExporterOBJ& operator=(const ExporterOBJ&) = delete;

  // 0 written; 1 when the file could not be written or the document has no model (an older
  // file then stays as it was). Faces that lie in no part of the sheet are left out.
  int Write();

  // The 1-based number of the first stored coordinate closer than 1e-5 to `p`; otherwise `p`
  // is appended and its new number returned. A coordinate that is not finite is refused: 0,
  // and nothing is stored.
  int AddTexCoord(const Point2& p);
  const std::vector<Point2>& TexCoords() const { return texCoords_; }

  const std::string& Contents() const { return out_.str(); }

 private:
  struct Grid;
  PMdoc* doc_ = nullptr;  // not owned
  std::wstring path_;
  std::vector<Point2> texCoords_;
  std::unique_ptr<Grid> grid_;
  ExportText out_;
};

// 0 written, 1 not.
int ExportOBJ(const std::wstring& path, PMdoc* doc);
