#pragma once
// The clean-up steps of a freshly read model written the plain way, one edge or corner at a time
// with ordered maps and full scans: the reference that the indexed steps of the core must equal
// exactly (same records kept, same order, same links), and a description of a whole model that
// two runs can be compared by.
//
// They are slow on large models (the mirror and weld scans grow with the square of crowded
// windows) and meant for the small fixtures of the tests.

#include <string>

class PMdoc;
class PMmodel;
class PMobject;

namespace tvtest {

// Edges by pairing corners through an ordered map of start vertex -> ordered multimap of end
// vertex -> corner, in face and corner order; a corner pairs with the first corner entered on the
// same two vertices the other way unless that one is taken; unpaired corners get boundary edges
// after every paired one, in the order their corners were entered. A pairing that finds further
// corners the other way on its two vertices writes the warning line to the standard output.
void ReferenceBuildEdges(PMobject* object);

// Coincident corners dropped, small faces, unused vertices and empty objects removed, corner lists
// and edges built again (through ReferenceBuildEdges), the report shown.
void ReferenceCleanUpModel(PMdoc& doc, bool warnManyFaces);

// Every edge's mirror partner by a plain scan of its key window, backwards and then forwards.
void ReferencePairMirrorEdges(PMmodel* model);

// Open edges welded by a scan of the edges after each one; merged vertices replaced in every face
// of the model that has a corner on them; then the corner lists, the mirror pairs (through
// ReferencePairMirrorEdges), the pattern edges and the count message. Returns the count.
int ReferenceJoinIsolatedEdges(PMmodel* model, bool alwaysReport);

// Everything the clean-up sets, in list order, numbers written exactly: objects with their names
// and flags, vertices with their positions and corner lists, faces with their material, normal,
// plane constant, centroid and corners (vertex, texture coordinates, ring, twin, edge, shade),
// edges with their half-edges, ends, length, fold and mirror partner, the materials' names and
// the model's box. Records are named by their places in the lists, so two copies of a model
// describe alike.
std::string DescribeModel(const PMmodel& model);

// The first line where two descriptions differ, with its number; empty when they are equal.
std::string FirstDifference(const std::string& expected, const std::string& actual);

}  // namespace tvtest
