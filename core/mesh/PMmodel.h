#pragma once
#include <string>
#include <vector>

#include "core/geometry/Matrix3.h"
#include "core/geometry/Point3.h"
#include "core/material/PMmaterial.h"

class PMobject;
class PMdoc;

// The 3D model of a document; owned by its PMdoc, owns its objects and materials.
class PMmodel {
 public:

  Matrix3 orientation;              // identity by default
  bool facesFlipped = false;
  bool uFlipped = false;
  bool vFlipped = false;
  std::vector<PMobject*> objects;   // owned, display and file order
  std::vector<PMmaterial*> materials;  // owned; faces index into it
  PMmaterial defaultMaterial;       // for faces with material -1
  PMmaterial greyMaterial;          // untextured display
  Point3 center;                    // centre of the bounding box
  int upAxis = 1;                   // 0 x, 1 y, 2 z
  Point3 bbMin, bbMax;              // bounding box over displayed objects
  double size = 0.0;                // largest extent; scale of the relative tolerances
  PMdoc* doc = nullptr;             // owner
  PMmaterial* highlightedMaterial = nullptr;

  explicit PMmodel(PMdoc* owner);
  // An undo copy: the objects, orientation, flip flags and highlighted material of `source`;
  // no materials, empty embedded materials, no owner document.
  explicit PMmodel(PMmodel* source);
  ~PMmodel();

  PMmodel(const PMmodel&) = delete;
  PMmodel& operator=(const PMmodel&) = delete;

  void UpdateEdgeGeometry();
  void ClearEdgeMarks();
  // Box, centre, size and up axis over the objects that are both visible and shown.
  void UpdateBoundingBox();
  int CountFaces(bool visibleOnly) const;
  PMmaterial* FindMaterialByName(const std::wstring& name) const;
  // Flap side angles of every corner from their limits.
  void UpdateFlapAngles();
  // The pseudo-shading of every corner; the vertex corner lists must be current.
  void ComputeCornerShades();
};

// After every object of `sourceObjects` was copied in one pass (their clone links current),
// gives each copied edge the copy of its source's mirror partner.
void RelinkCopiedMirrorEdges(const std::vector<PMobject*>& sourceObjects);
// Appends a copy of each of `sources` to `owner`'s objects, in one pass (the copies' edges and
// mirror partners linked among the copies).
void AppendObjectCopies(PMmodel* owner, const std::vector<PMobject*>& sources);
