#pragma once
// 3D Studio files: mesh objects (points, triangles, texture coordinates, material groups) and
// materials (name, one colour, one texture file). Lights, cameras, viewports and animation are
// passed over. Little-endian chunks: u16 identifier, u32 length counting the 6 header bytes.
// A point (x, y, z) becomes (x, z, -y), a texture coordinate (u, v) becomes (u, 1 - v).

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ImportBudget.h"
#include "importers/ModelFileBuffer.h"
#include "importers/ModelLoader.h"

class PMdoc;
class PMface;
class PMmaterial;
class PMmodel;
class PMobject;

class Loader3DS {
 public:
  // `path` anchors relative texture names.
  Loader3DS(std::wstring path, PMmodel* model);
  ~Loader3DS();
  Loader3DS(const Loader3DS&) = delete;
  Loader3DS& operator=(const Loader3DS&) = delete;

  // 0 success, 1 not a 3DS file (or one that ends inside a chunk), 2 cancelled.
  int Load(const std::uint8_t* data, std::size_t size);

 private:
  struct Cancelled {};
  enum class Others { Scanned, Skipped };

  void UpdateProgress();
  // Walks the sub-chunks of the chunk that ends at `end`, calling `handle` with each
  // identifier; `handle` returns false for identifiers it does not know.
  template <class F>
  void Walk(std::uint64_t end, Others others, F&& handle);
  // Runs `read` over a sub-chunk that starts at the current position (header not yet read).
  std::uint64_t SubChunkEnd(std::uint64_t parentEnd);
  std::string ReadName(bool& present);

  void ReadMain(std::uint64_t end);
  void ReadEditor(std::uint64_t end);
  void ReadColourChunk(std::uint64_t end);
  void ReadNamedObject(std::uint64_t end);
  void ReadMesh(std::uint64_t end);
  void ReadPoints();
  void ReadFaces(std::uint64_t end);
  void ReadMaterialGroup();
  void ReadTexCoords();
  void ReadMaterial(std::uint64_t end);
  void ReadMaterialColour(std::uint64_t end);
  void ReadMap(std::uint64_t end);

  std::wstring path_;
  PMmodel* model_;
  ByteCursor in_;
  PMobject* current_ = nullptr;
  int vertexNumber_ = 1;
  std::string name_;
  std::unique_ptr<ImportProgress> progress_;
  PMmaterial* material_ = nullptr;  // owned until appended to the model
  // Faces of the latest face list by file index (null for a dropped face).
  std::vector<PMface*> faces_;
  std::map<PMobject*, std::vector<std::pair<double, double>>> texCoords_;
  HeldImportBytes texCoordsHeld_;
  // The position of the first material of each name in the model's list.
  std::unordered_map<std::wstring, int> materialByName_;
  int depth_ = 0;
};

int Import3DS(std::wstring path, PMdoc* doc);
