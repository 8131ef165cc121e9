#pragma once
// COLLADA documents (".dae") as the common SketchUp-style exporters write them: materials with
// their effect colours and diffuse texture, the meshes of the geometry library, and one object
// per geometry instance of the visual scene placed by the product of the node matrices (the
// axes turned so that the file's z axis is up in the model).
//
// Everything the loader makes is charged to the import budget before it is made: the geometry
// templates as they are read (each position list once, however many primitive elements, one for
// each material, number its vertices), the materials, and, in the templates' place once they are
// read, the scene's objects with the names they copy. No face is made whose corners cannot make
// one, nor ahead of its corners, and no object of a geometry without faces. Node instancing is bounded: a node never instances itself through its own chain and
// the chain is at most kMaxInstanceDepth deep. Before any object is made, the whole expansion is
// counted (each node's objects, faces, corners and vertices, multiplied as instances instance
// others); a scene that would expand past the budget is refused naming the count, without
// building anything. The work itself is charged too: every loop over the document's elements,
// the counting of the scene and the visits that build it charge their steps to the import's work
// allowance before they run. Lookups by id or name go through indexes made once (a mesh's sources
// and vertices, the materials by name, the geometries and library nodes by id, each node's
// references resolved as it is read); each float array is parsed once however many primitives
// read it, and index lists only as far as they are used. Run outside an import, the loader opens
// a budget of the import road's sizes of its own, so it is bounded whoever calls it.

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

  // `confineTo`, when not empty, is the only folder image files may be loaded from (a model
  // unpacked from an archive).
  LoaderDAE(std::wstring path, PMmodel* model, std::wstring confineTo = {});
  virtual ~LoaderDAE();
  LoaderDAE(const LoaderDAE&) = delete;
  LoaderDAE& operator=(const LoaderDAE&) = delete;

  // 0 success, 1 failure. Under an import in progress a count or the work that runs out is
  // thrown (ImportBudgetExceeded) for the import road to name; outside one it is status 1.
  int Load();
  int LoadBytes(const char* data, std::size_t size);
  // Texture links the run did not follow though they name something: a URL, a file outside
  // `confineTo`, or something other than a regular file (a missing file is not counted).
  int RefusedImages() const { return refusedImages_; }

  struct Node;
  struct Inputs;

 private:
  // What expanding the scene adds to the model, each count saturating at its type's maximum: the
  // objects with their faces, corners, vertices and the bytes of their names, the nodes visited,
  // the instances of geometries without faces (which make nothing), and the faces of the
  // instances that were not made because their corners could not make one.
  struct Expansion {
    std::uint64_t objects = 0, faces = 0, corners = 0, vertices = 0, visits = 0, names = 0, empty = 0, facesNotMade = 0;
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
  // A mesh's sources and vertices elements by id (the first of each id), and its primitive
  // elements in document order: every primitive finds what it reads without a walk of the mesh.
  struct MeshIndex;
  // Where a primitive element's inputs, index list and counts stand among its children.
  struct PrimitiveChildren;

  // Opens a budget of the road's sizes when none is in progress and runs `run` under it.
  template <class Body>
  int UnderABudget(Body run);
  int Run(tinyxml2::XMLDocument& doc);
  void CheckAuthoringTool(const tinyxml2::XMLElement* root);
  void ReadLibraries(const tinyxml2::XMLElement* root);
  struct TriangleSet;
  void ReadGeometry(const tinyxml2::XMLElement* geometry);
  void ReadTriangles(const tinyxml2::XMLElement* e, PMobject* t, const MeshIndex& mesh, TriangleSet& front);
  void ReadPolylist(const tinyxml2::XMLElement* e, PMobject* t, const MeshIndex& mesh);
  // The numbers of the first "float_array" of `source` (null when there is none or it has no
  // integer count), parsed at the first read.
  const std::vector<float>* FloatArray(const tinyxml2::XMLElement* source);
  // The positions the vertices element `reference` names, found once per vertices element.
  const std::vector<float>* Positions(const MeshIndex& mesh, std::string_view reference);
  // Appends the positions the VERTEX input names to the template.
  void ReadPositions(PMobject* t, const MeshIndex& mesh, std::string_view reference);
  Inputs ReadInputs(const PrimitiveChildren& children, PMobject* t, const MeshIndex& mesh);
  void ReadNode(const tinyxml2::XMLElement* e, Node& record);
  // Lists, in order, the placements of geometries the node and its instances make.
  void BuildNodeObjects(const Node& record, const float parent[16], int depth);
  // Makes the objects of the placements listed.
  void PlaceObjects();
  // What BuildNodeObjects (record, depth) would add; each node it counts is charged as work.
  Counted CountNodeObjects(const Node& record, int depth);
  const Node* InstancedLibraryNode(const Node& record);
  int MaterialIndexByName(const std::wstring& name);

  // Declared first so that it outlives the bytes held for it by the members below.
  std::unique_ptr<ImportBudget> ownBudget_;
  std::wstring path_;
  PMmodel* model_;
  std::wstring confineTo_;
  std::vector<std::unique_ptr<Node>> library_;
  std::vector<PMobject*> geometries_;  // templates, owned (until the last placement takes one)
  // A geometry's template and the matrix it is placed by.
  struct Placement {
    PMobject* geometry;
    float matrix[16];
  };
  std::vector<Placement> placements_;
  std::map<std::string, PMobject*, std::less<>> geometryById_;
  std::map<std::string, const Node*, std::less<>> libraryByName_;
  // The model's materials by name (the first of a name), made at the first lookup.
  std::map<std::wstring, int> materialByName_;
  bool materialsIndexed_ = false;
  std::vector<const Node*> path_stack_;
  // Counts of subtrees that no cut shaped: the same wherever they are instanced, as long as their
  // height stays within the depth limit.
  std::unordered_map<const Node*, Counted> counted_;
  std::unordered_map<const PMobject*, std::uint64_t> templateCorners_;
  std::unordered_map<const PMobject*, std::uint64_t> templateFacesNotMade_;
  std::unordered_map<const tinyxml2::XMLElement*, const std::vector<float>*> arrayOfSource_;
  std::unordered_map<const tinyxml2::XMLElement*, std::vector<float>> floatArrays_;
  std::unordered_map<const tinyxml2::XMLElement*, const std::vector<float>*> positionsOfVertices_;
  HeldImportBytes heldArrays_;
  HeldImportBytes heldNodes_;
  Expansion room_;  // what the expansion may reach
  std::uint64_t triangleSeed_;  // mixed into the back-side test's hash, so that no file can steer it
  int refusedImages_ = 0;
};

int ImportDAE(std::wstring path, PMdoc* doc);
