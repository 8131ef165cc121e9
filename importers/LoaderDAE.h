#pragma once
// COLLADA documents (".dae") as the common SketchUp-style exporters write them: materials with
// their effect colours and diffuse texture, the meshes of the geometry library, and one object
// per geometry instance of the visual scene placed by the product of the node matrices (the
// axes turned so that the file's z axis is up in the model).
//
// Node instancing is bounded: a node never instances itself through its own chain, the chain is
// at most kMaxInstanceDepth deep, and instancing stops after kMaxInstancedFaces faces or
// kMaxNodeVisits nodes.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class PMdoc;
class PMmodel;
class PMobject;

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}

class LoaderDAE {
 public:
  static constexpr int kMaxInstanceDepth = 64;
  static constexpr std::int64_t kMaxInstancedFaces = 10'000'000;
  static constexpr std::int64_t kMaxNodeVisits = 1'000'000;

  // `confineTo`, when not empty, is the only folder image files may be loaded from (a model
  // unpacked from an archive).
  LoaderDAE(std::wstring path, PMmodel* model, std::wstring confineTo = {});
  virtual ~LoaderDAE();
  LoaderDAE(const LoaderDAE&) = delete;
  LoaderDAE& operator=(const LoaderDAE&) = delete;

  // 0 success, 1 failure.
  int Load();
  int LoadBytes(const char* data, std::size_t size);
  // Texture links the run did not follow though they name something: a URL, a file outside
  // `confineTo`, or something other than a regular file (a missing file is not counted).
  int RefusedImages() const { return refusedImages_; }

  struct Node;

 private:
  int Run(tinyxml2::XMLDocument& doc);
  void CheckAuthoringTool(const tinyxml2::XMLElement* root);
  void ReadLibraries(const tinyxml2::XMLElement* root);
  void ReadGeometry(const tinyxml2::XMLElement* geometry);
  void ReadTriangles(const tinyxml2::XMLElement* e, PMobject* t, const tinyxml2::XMLElement* mesh);
  void ReadPolylist(const tinyxml2::XMLElement* e, PMobject* t, const tinyxml2::XMLElement* mesh);
  void ReadNode(const tinyxml2::XMLElement* e, Node& record);
  void BuildNodeObjects(const Node& record, const float parent[16], int depth);
  int MaterialIndexByName(const std::wstring& name);

  std::wstring path_;
  PMmodel* model_;
  std::wstring confineTo_;
  std::vector<std::unique_ptr<Node>> library_;
  std::vector<PMobject*> geometries_;  // templates, owned
  std::map<std::string, PMobject*> geometryById_;
  std::map<std::string, const Node*> libraryByName_;
  std::vector<const Node*> path_stack_;
  std::int64_t instancedFaces_ = 0;
  std::int64_t visits_ = 0;
  int refusedImages_ = 0;
};

int ImportDAE(std::wstring path, PMdoc* doc);
