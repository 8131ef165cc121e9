#pragma once
// COLLADA documents (".dae") as the common SketchUp-style exporters write them: materials with
// their effect colours and diffuse texture, the meshes of the geometry library, and one object
// per geometry instance of the visual scene placed by the product of the node matrices (the
// axes turned so that the file's z axis is up in the model).
//
// Everything the loader makes is charged to the import budget before it is made: the geometry
// templates as they are read (each primitive appends its positions anew, as the format's
// numbering wants), and, in their place once they are read, the scene's objects. Node instancing
// is bounded: a node never instances itself through its own chain and the chain is at most
// kMaxInstanceDepth deep. Before any object is made, the whole expansion is counted (each node's
// objects, faces, corners and vertices, multiplied as instances instance others); a scene that
// would expand past the budget is refused naming the count, without building anything. Each float
// array is parsed once however many primitives read it, and index lists only as far as they are
// used.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/ImportBudget.h"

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
  // Nodes the expansion passes through, each instance counted (nodes without geometry too): the
  // walk makes nothing, so it is bounded as work rather than charged.
  static constexpr std::uint64_t kMaxNodeVisits = 1'000'000;
  // Nodes the counting may walk (instances it has counted before are not walked again).
  static constexpr std::uint64_t kMaxCountSteps = 4'000'000;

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
  struct Inputs;

 private:
  // What expanding the scene adds to the model, each count saturating at its type's maximum.
  struct Expansion {
    std::uint64_t objects = 0, faces = 0, corners = 0, vertices = 0, visits = 0;
    void Add(const Expansion& o);
    bool Fits(const Expansion& room) const;
  };
  // A subtree's expansion, how many levels below its node it reaches, and whether a cut of the
  // path or the depth limit shaped it (then it holds for this place only).
  struct Counted {
    Expansion expansion;
    int height = 0;
    bool cut = false;
  };

  int Run(tinyxml2::XMLDocument& doc);
  void CheckAuthoringTool(const tinyxml2::XMLElement* root);
  void ReadLibraries(const tinyxml2::XMLElement* root);
  struct TriangleSet;
  void ReadGeometry(const tinyxml2::XMLElement* geometry);
  void ReadTriangles(const tinyxml2::XMLElement* e, PMobject* t, const tinyxml2::XMLElement* mesh, TriangleSet& front);
  void ReadPolylist(const tinyxml2::XMLElement* e, PMobject* t, const tinyxml2::XMLElement* mesh);
  // The numbers of the "float_array" of `source` (null when there is none), parsed at the first read.
  const std::vector<float>* FloatArray(const tinyxml2::XMLElement* source);
  // Appends the positions the VERTEX input names to the template.
  void ReadPositions(PMobject* t, const tinyxml2::XMLElement* mesh, std::string_view reference);
  Inputs ReadInputs(const tinyxml2::XMLElement* e, PMobject* t, const tinyxml2::XMLElement* mesh);
  void ReadNode(const tinyxml2::XMLElement* e, Node& record);
  void BuildNodeObjects(const Node& record, const float parent[16], int depth);
  // What BuildNodeObjects (record, depth) would add; sets countOverrun_ when the counting itself
  // ran out of steps.
  Counted CountNodeObjects(const Node& record, int depth);
  const Node* InstancedLibraryNode(const Node& record) const;
  int MaterialIndexByName(const std::wstring& name);

  std::wstring path_;
  PMmodel* model_;
  std::wstring confineTo_;
  std::vector<std::unique_ptr<Node>> library_;
  std::vector<PMobject*> geometries_;  // templates, owned
  std::map<std::string, PMobject*> geometryById_;
  std::map<std::string, const Node*> libraryByName_;
  std::vector<const Node*> path_stack_;
  // Counts of subtrees that no cut shaped: the same wherever they are instanced, as long as their
  // height stays within the depth limit.
  std::unordered_map<const Node*, Counted> counted_;
  std::unordered_map<const PMobject*, std::uint64_t> templateCorners_;
  std::unordered_map<const tinyxml2::XMLElement*, std::vector<float>> floatArrays_;
  HeldImportBytes heldArrays_;
  HeldImportBytes heldNodes_;
  Expansion room_;  // what the expansion may reach
  std::uint64_t countSteps_ = 0;
  bool countOverrun_ = false;
  int refusedImages_ = 0;
};

int ImportDAE(std::wstring path, PMdoc* doc);
