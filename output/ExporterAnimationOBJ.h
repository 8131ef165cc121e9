#pragma once
// The model as it looks at one position of the fold animation, as a Wavefront OBJ file with a
// material library whose textured materials refer to PNG images written next to it. The
// library and the images are named after the OBJ file ("NAME.mtl", "NAME_mat0.png", ...), so
// exporting into a folder never overwrites the files of another export there.

#include <string>

#include "output/ExportText.h"

class PMdoc;

class ExporterAnimationOBJ {
 public:
  // `position`: 0 the flat pattern, 1 the assembled model.
  ExporterAnimationOBJ(const std::wstring& path, PMdoc* doc, double position);
  virtual ~ExporterAnimationOBJ();
  ExporterAnimationOBJ(const ExporterAnimationOBJ&) = delete;
  ExporterAnimationOBJ& operator=(const ExporterAnimationOBJ&) = delete;

  // Poses the document's faces at the position and writes the OBJ file, which names the
  // library MtlFileName(path). Faces outside every part keep the model's own position.
  // 0 written; 1 when the file could not be written or there is no model.
  int WriteOBJ();
  // The material library at `mtlPath`, with the texture images beside it named after it.
  // 0 written; 1 when the library could not be written.
  int WriteMTL(const std::wstring& mtlPath, PMdoc* doc);

  const std::string& Contents() const { return out_.str(); }

 private:
  PMdoc* doc_ = nullptr;  // not owned
  std::wstring path_;
  double position_ = 0;
  ExportText out_;
};

// The library of an OBJ path: its folder and name with ".mtl" ("a/b.obj" -> "a/b.mtl").
std::wstring MtlFileName(const std::wstring& objPath);
// The texture image of material `index` for a library path ("a/b.mtl", 2 -> "a/b_mat2.png").
std::wstring MaterialImageFileName(const std::wstring& mtlPath, int index);
// The name "usemtl" and "newmtl" give the faces without a material.
inline constexpr const char* kDefaultMtlName = "default";

// Writes the OBJ file, then its library and images. 0 when all of it was written; 1 when the
// OBJ file or the library could not be (texture images that fail are not reported).
int ExportAnimationOBJ(const std::wstring& path, PMdoc* doc, double position);
