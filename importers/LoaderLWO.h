#pragma once
// LightWave objects: the older LWOB form (one object, polygons with surface numbers, surface
// colours) and LWO2 (layers as objects, polygon tags, UV maps, image clips, texture blocks).
// Big-endian chunks walked with ImpObject. A point (x, y, z) becomes (10 x, 10 y, -10 z) and
// every face lists its corners in the reverse of the file's order.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "importers/ImpObject.h"
#include "importers/TexturePath.h"

class PMdoc;
class PMface;
class PMmodel;
class PMobject;

class LoaderLWO : public ImpObject {
 public:
  LoaderLWO(std::wstring path, PMmodel* model);

  // Reads the file at the path. 0 success, 1 failure (no file, "LWLO" form, bad header, a file
  // that ends inside a chunk).
  int Load();
  // The same over bytes in memory; the path still anchors texture names.
  int Load(const std::uint8_t* data, std::size_t size);

 private:
  struct UV {
    double u = 0.0, v = 0.0;
  };
  struct DiscontinuousUV {
    std::uint32_t polygon = 0;
    std::uint32_t vertex = 0;
    double u = 0.0, v = 0.0;  // v already flipped
  };

  std::uint32_t ReadChunkHeader() override;
  int ReadFormHeader();
  bool IsChunkID(const char* id) const;
  std::string ReadS0();
  std::uint32_t ReadVX();
  void Parse(bool lwo2);
  void DispatchLWO2();
  void DispatchLWOB();
  // Walks sub-chunks (ID4, U2 length) to the current limit; each is bounded by its length.
  template <class F>
  void SubChunks(F&& f);

  void ReadTags();
  void ReadLayer();
  void ReadPoints();
  void ReadUVMap();
  void ReadPolygons();
  void ReadPolygonTags();
  void ReadDiscontinuousUVMap();
  void ReadClip();
  void ReadSurface();
  void ReadTextureBlock(int material);
  void ReadPolygonsLWOB();
  void ReadPolygonLWOB(int depth);
  void ReadSurfaceLWOB();
  void FinishLayer();
  void LoadTextures();
  PMobject* CurrentObject();

  std::wstring path_;
  TextureFinderAnyCase textures_{path_};
  PMmodel* model_;
  char chunkId_[4] = {0, 0, 0, 0};
  std::int64_t formLeft_ = 0;
  std::map<std::string, std::vector<DiscontinuousUV>> discontinuousUV_;
  std::vector<std::string> tags_;
  // The position of the first tag of each name, and of each name in ASCII lower case.
  std::unordered_map<std::string, int> tagIndex_;
  std::unordered_map<std::string, int> tagIndexIgnoringCase_;
  std::map<std::string, std::unordered_map<std::uint32_t, UV>> vertexUV_;
  // Materials of one name share their surface's UV map name: per material, the first material
  // of its name, by which the UV map names are kept (so a long name is compared once, when its
  // material is made, not at every block and face).
  std::vector<int> nameGroup_;
  std::unordered_map<std::wstring, int> firstOfName_;
  std::map<int, std::string> surfaceUVMap_;
  // The texture file of each clip, as its latest CLIP chunk found it.
  std::map<std::uint32_t, std::shared_ptr<const std::wstring>> clipPaths_;
  // The texture each material loads when the walk ends: the file of the clip its last block's
  // image named, as that clip was then (a material loads one picture however many blocks it has).
  std::map<int, std::shared_ptr<const std::wstring>> textureOf_;
  PMobject* current_ = nullptr;
  // The faces of the latest polygon list, by their index in it (null for a dropped polygon):
  // polygon tags refer to them.
  std::vector<PMface*> latestPolygons_;
};

int ImportLWO(std::wstring path, PMdoc* doc);
