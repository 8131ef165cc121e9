#pragma once
// Wavefront material libraries: one material per "newmtl" with its ambient, diffuse and
// specular colours, shininess and diffuse texture file. Images are not loaded here; the OBJ
// loader resolves and loads them once the whole model is read. The file is read as a stream;
// every material is charged to the import budget before it is made.

#include <cstddef>
#include <string>

class PMmodel;
class TextStream;

class LoaderMATLIB {
 public:
  LoaderMATLIB(std::wstring path, PMmodel* model) : path_(std::move(path)), model_(model) {}
  virtual ~LoaderMATLIB() = default;
  // 0 at the end of the file; 1 when the file cannot be read or ends right after "Ns".
  int Load();
  // The same on bytes already in memory (relative texture names against the folder of `path`).
  int LoadBytes(const char* data, std::size_t size);

 private:
  int Read(TextStream& in);

  std::wstring path_;
  PMmodel* model_;
};

int ImportMTL(const std::wstring& path, PMmodel* model);

// The file name of a "map_Kd" statement's text: leading options such as "-s 1 1 1" or
// "-clamp on" are passed over; the rest of the text is the name.
std::string TextureNameAfterOptions(std::string_view text);
