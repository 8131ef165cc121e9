#pragma once
// Invariants of a built half-edge mesh, for tests: corner rings, twins, edges and their
// half-edges, the vertices' corner lists and finite numbers. Returns the first violation found.

#include <gtest/gtest.h>

class PMmodel;
class PMobject;

namespace tvtest {

struct MeshCheckOptions {
  bool edgesBuilt = true;   // every corner has an edge and the edges are checked
  bool vertexLists = true;  // every vertex's corner list holds exactly the corners starting there
};

::testing::AssertionResult CheckMesh(const PMobject& object, const MeshCheckOptions& options = {});
::testing::AssertionResult CheckModel(const PMmodel& model, const MeshCheckOptions& options = {});

}  // namespace tvtest
