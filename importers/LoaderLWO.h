#pragma once
// LightWave objects: the older LWOB form (one object, polygons with surface numbers, surface
// colours) and LWO2 (layers as objects, polygon tags, UV maps, image clips, texture blocks).
// Big-endian chunks walked with ImpObject. A point (x, y, z) becomes (10 x, 10 y, -10 z) and
// every face lists its corners in the reverse of the file's order.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "importers/ImpObject.h"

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
  PMobject* CurrentObject();

  std::wstring path_;
  PMmodel* model_;
  char chunkId_[4] = {0, 0, 0, 0};
  std::int64_t formLeft_ = 0;
  std::map<std::string, std::vector<DiscontinuousUV>> discontinuousUV_;
  std::vector<std::string> tags_;
  // The position of the first tag of each name, and of each name in ASCII lower case.
  std::unordered_map<std::string, int> tagIndex_;
  std::unordered_map<std::string, int> tagIndexIgnoringCase_;
  std::map<std::string, std::unordered_map<std::uint32_t, UV>> vertexUV_;
  std::map<std::wstring, std::string> surfaceUVMap_;
  std::map<std::uint32_t, std::wstring> clipPaths_;
  PMobject* current_ = nullptr;
  // The faces of the latest polygon list, by their index in it (null for a dropped polygon):
  // polygon tags refer to them.
  std::vector<PMface*> latestPolygons_;
};

int ImportLWO(std::wstring path, PMdoc* doc);
