#pragma once
// Wavefront OBJ models: named objects ("g", "o"), vertices, polygon faces with texture
// coordinates, and the materials of the file's material library.
//
// OBJ numbers vertices across the whole file while every object of the model owns its own
// vertices: an object receives a copy of a file vertex the first time one of its faces uses
// it, and ends up holding exactly the copies its faces use, in file order.
//
// The file is read as a stream, a face's corners one at a time; what the reader keeps (the
// file's vertices and texture coordinates, the materials of every library it names) and what it
// builds is charged to the import budget before it is made.

#include <cstddef>
#include <string>

class PMdoc;
class PMmodel;
class ImportProgress;
class TextStream;

class LoaderOBJ {
 public:
  LoaderOBJ(std::wstring path, PMmodel* model) : path_(std::move(path)), model_(model) {}
  virtual ~LoaderOBJ() = default;
  // 0 success (also when reading stopped at a face with a bad vertex number), 1 failure,
  // 2 cancelled.
  int Load();
  // Reads OBJ text already in memory; material libraries and textures are looked for beside
  // the path given at construction. `progress` may be null.
  int LoadBytes(const char* data, std::size_t size, ImportProgress* progress);

 private:
  // With `implicitLibrary`, the library of the file's own name is read first.
  int Read(TextStream& in, ImportProgress* progress, bool implicitLibrary);

  std::wstring path_;
  PMmodel* model_;
};

int ImportOBJ(std::wstring path, PMdoc* doc);
