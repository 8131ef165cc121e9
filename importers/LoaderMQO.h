#pragma once
// Metasequoia documents (".mqo", text versions 1.0 to 1.2): materials with one colour and one
// texture, objects with text or binary vertices and polygon faces with a material and texture
// coordinates. Every other chunk is read past. Polygons of five or more corners are split into
// triangles by the GLU tessellator (long ones that turn back often along its sweep, where its
// time would grow with the square of the corners, by our own sweep: see OutlineTriangulation.h);
// each split keeps its own state in the tessellator's per-polygon data, so nothing is shared
// between loaders.
//
// The file is read as a stream, line by line; what is made (and a split polygon's triangles) is
// charged to the import budget before it is made, and so is the work of reading the lines and of
// splitting each polygon (the tessellator's by the corners and turns back it will sweep).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <array>
#include <vector>

class PMdoc;
class PMmodel;
class PMobject;
class PMface;
class AsciiFileString;
class ImportProgress;
struct GLUtesselator;

class LoaderMQO {
 public:
  // Reads from `stream` (owned: closed by the destructor); `path` is the file's name, against
  // which texture names are resolved. `progress` may be null.
  LoaderMQO(std::FILE* stream, PMmodel* model, std::wstring path, ImportProgress* progress);
  virtual ~LoaderMQO();
  LoaderMQO(const LoaderMQO&) = delete;
  LoaderMQO& operator=(const LoaderMQO&) = delete;

  // 0 success, 1 failure, 2 cancelled.
  int Load();

 private:
  int Line();  // the next line's token count; throws -2 at the end of the file
  void ReadHeader();
  void ReadChunks();
  void ReadMaterialChunk();
  void ReadObjectChunk();
  void ReadVertexChunk();
  void ReadBVertexChunk();
  void ReadFaceChunk();
  void ReadFaceLine(int n);
  void Tessellate(PMface* face);
  // The GLU tessellator's triangles of the face, added to the object; false (nothing added) when
  // it gives none or not only triangles.
  bool SplitByTessellator(PMface* face, std::vector<std::array<double, 3>>& outline);
  void SkipChunk(int n);
  void SkipBytes(long long count);
  void UpdateProgress();
  std::wstring Name(std::string_view token) const;

  std::FILE* stream_;
  std::unique_ptr<AsciiFileString> tokens_;
  int codePage_ = 0;
  PMmodel* model_;
  PMobject* object_ = nullptr;
  ImportProgress* progress_;
  std::int64_t fileSize_ = 0;
  std::wstring path_;
  GLUtesselator* tess_ = nullptr;
};

int ImportMQO(std::wstring path, PMdoc* doc);
// The same on bytes already in memory, named `path` for texture look-ups; no progress window.
int ImportMQOBytes(const std::uint8_t* data, std::size_t size, const std::wstring& path, PMdoc* doc);
