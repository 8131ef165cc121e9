#pragma once
// The 3D faces of text DXF files: 3DFACE entities and polyface meshes (VERTEX records of a
// POLYLINE). Each layer becomes an object; a face's colour number becomes a material
// "Color%03d" coloured from the 255-entry colour table. Everything else is read past.
//
// The file is read as a stream of group-code / value line pairs, so a name or text that happens
// to read "3DFACE" never starts a face. A layer name is converted and looked up once for each
// layer code, so a long one costs its length once; everything made is charged to the import
// budget before it is made. Polyface face records count their vertices within their own
// POLYLINE. Vertices closer than 1e-4 are merged within an object through a grid that finds the
// same vertex a search of the whole list would: the first match for polyface vertices, the last
// for 3DFACE corners.

#include <cstddef>
#include <string>

class PMdoc;
class PMmodel;
class ImportProgress;

class LoaderDXF {
 public:
  LoaderDXF(std::wstring path, PMmodel* model) : path_(std::move(path)), model_(model) {}
  // 0 success, 1 failure, 2 cancelled.
  int Load();
  // Reads DXF text already in memory; `progress` may be null.
  int LoadBytes(const char* data, std::size_t size, ImportProgress* progress);

 private:
  std::wstring path_;
  PMmodel* model_;
};

int ImportDXF(std::wstring path, PMdoc* doc);

// Red, green and blue (0..1) of colour number 1 to 255; false for any other number.
bool DxfColour(int number, float rgb[3]);
