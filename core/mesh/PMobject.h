#pragma once
#include <string>
#include <vector>

class CornerMap;
class PMface;
class PMedge;
class PMvertex;
class PMhalfedge;
class PMmodel;
class HalfedgePairingMap;

// A named mesh object; owned by its PMmodel, owns its faces, edges and vertices.
class PMobject {
 public:
  PMmodel* model = nullptr;        // owner
  std::wstring name;
  std::vector<PMface*> faces;      // owned
  std::vector<PMedge*> edges;      // owned
  std::vector<PMvertex*> vertices; // owned
  bool visible = true;             // switched by the object list while there is no pattern; stored
  bool shown = true;               // switched by the object list while there is a pattern
  bool severalParts = false;       // working flag of part naming
  int index = 0;                   // working number

  explicit PMobject(PMmodel* owner);
  // Copies vertices, faces and edges of `source` in that order into a new object owned by
  // `newOwner`, re-linking through the clone links and the corners' copies; mirror partners are
  // re-linked through their clone links too. Corners are paired with their copies in `copies`
  // when given (objects copied together, whose edges may find each other's corners), else in a
  // map of this copy's own.
  PMobject(PMmodel* newOwner, PMobject* source, CornerMap* copies = nullptr);
  ~PMobject();

  PMobject(const PMobject&) = delete;
  PMobject& operator=(const PMobject&) = delete;

  bool IsDisplayed() const { return visible && shown; }

  // Creates the edges by pairing corners that run opposite ways between the same two vertices;
  // unpaired corners get boundary edges after all paired ones. The edge list must be empty.
  void BuildEdges();
  // One step of BuildEdges for one corner.
  void PairHalfedges(PMhalfedge* corner, HalfedgePairingMap& map);
};
