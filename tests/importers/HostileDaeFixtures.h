#pragma once
// COLLADA documents that stay inside every count of the import budget and still cost the loader
// far more than their size when a lookup walks a list or a loop charges nothing: shared by the
// importer tests (small sizes) and bench/import_hostile.cpp (the sizes that took seconds).

#include <string>

#include "HostileFixtures.h"

namespace tvtest {

// A COLLADA document of the geometry "g" whose mesh holds `positions` and then `primitives`,
// one node instancing it, and the materials `materials` (library_materials' inner text).
inline std::string DaeMeshOf(const std::string& positions, const std::string& primitives, const std::string& materials = "") {
  return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n" +
         (materials.empty() ? std::string() : "<library_materials>" + materials + "</library_materials>\n") +
         "<library_geometries><geometry id=\"g\"><mesh>" + positions + primitives +
         "</mesh></geometry></library_geometries>\n"
         "<library_visual_scenes><visual_scene id=\"s\"><node><instance_geometry url=\"#g\"/></node></visual_scene>"
         "</library_visual_scenes>\n</COLLADA>\n";
}

// The positions of one triangle, as source "p" and vertices "v".
inline std::string DaeTrianglePositions() {
  return "<source id=\"p\"><float_array id=\"pa\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array></source>"
         "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>";
}

// `elements` triangles elements each naming a source that is not there, after one that makes the
// triangle: every element looks its positions up among all the mesh's children.
inline std::string DaeTrianglesNamingAMissingSource(int elements) {
  return DaeMeshOf(DaeTrianglePositions(), DaeTriangles(1, "0 1 2") +
                                               Repeated("<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#missing\" offset=\"0\"/>"
                                                        "<p>0 1 2</p></triangles>",
                                                        elements));
}

// `elements` triangles elements of materials "m0", "m1", ... (each a new material found by name
// among all made before it), after one that makes the triangle.
inline std::string DaeTrianglesOfManyMaterials(int elements) {
  std::string many;
  many.reserve(static_cast<std::size_t>(elements) * 32);
  for (int i = 0; i < elements; ++i) many += "<triangles material=\"m" + std::to_string(i) + "\"/>";
  return DaeMeshOf(DaeTrianglePositions(), DaeTriangles(1, "0 1 2") + many);
}

// `count` empty materials in the library, and the triangle.
inline std::string DaeManyMaterials(int count) {
  return DaeMeshOf(DaeTrianglePositions(), DaeTriangles(1, "0 1 2"), Repeated("<material/>", count));
}

// `elements` primitive elements that make no face (no count, so nothing is read), and the triangle.
inline std::string DaeEmptyPrimitives(int elements) {
  return DaeMeshOf(DaeTrianglePositions(), DaeTriangles(1, "0 1 2") + Repeated("<triangles/><polylist/>", elements / 2));
}

// `elements` triangles elements reading the positions of one vertices element that lists
// `inputs` inputs before its POSITION one, from a source holding `inputs` other children before
// its float array: every element passes all of them again.
inline std::string DaeCrowdedVerticesAndSource(int elements, int inputs) {
  const std::string positions = "<source id=\"p\">" + Repeated("<technique_common/>", inputs) +
                                "<float_array id=\"pa\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array></source>"
                                "<vertices id=\"v\">" +
                                Repeated("<input semantic=\"NORMAL\" source=\"#p\"/>", inputs) +
                                "<input semantic=\"POSITION\" source=\"#p\"/></vertices>";
  return DaeMeshOf(positions, Repeated(DaeTriangles(1, "0 1 2"), elements));
}

// Library nodes in `levels` levels, each node of a level instancing the next level's node
// through two child nodes, and the last level's node instancing the first one again: a graph
// with a cycle, no part of which can be counted once and reused (2^levels paths).
inline std::string DaeCyclicFanOut(int levels) {
  std::string library;
  for (int l = 0; l < levels; ++l) {
    const std::string next = "#L" + std::to_string(l + 1 < levels ? l + 1 : 0);
    library += "<node id=\"L" + std::to_string(l) + "\"><instance_geometry url=\"#none\"/><node><instance_node url=\"" + next +
               "\"/></node><node><instance_node url=\"" + next + "\"/></node></node>";
  }
  return DaeWith(kDaeTriangle, DaeTriangles(1, "0 1 2"), "<node><instance_geometry url=\"#g\"/></node><node><instance_node url=\"#L0\"/></node>",
                 library);
}

// Library nodes instancing each other `ways` ways per level, `levels` deep, with no geometry at
// all: nothing is made however many times they are visited.
inline std::string DaeEmptyFanOut(int levels, int ways) {
  std::string library;
  for (int l = 0; l < levels; ++l) {
    library += "<node id=\"L" + std::to_string(l) + "\">";
    for (int w = 0; w < ways; ++w) library += "<node><instance_node url=\"#L" + std::to_string(l + 1) + "\"/></node>";
    library += "</node>";
  }
  library += "<node id=\"L" + std::to_string(levels) + "\"/>";
  return DaeWith(kDaeTriangle, DaeTriangles(1, "0 1 2"), "<node><instance_geometry url=\"#g\"/></node><node><instance_node url=\"#L0\"/></node>",
                 library);
}

// A library node holding `references` instance_geometry elements of a long url that names no
// geometry, though an empty geometry's id differs from it in its last byte only, instanced
// `instances` times.
inline std::string DaeLongUnknownReferencesInstanced(int references, int urlBytes, int instances) {
  const std::string name(static_cast<std::size_t>(urlBytes), 'g');
  const std::string library = "<node id=\"refs\">" + Repeated("<instance_geometry url=\"#" + name + "\"/>", references) + "</node>";
  return DaeWith(kDaeTriangle, DaeTriangles(1, "0 1 2"),
                 "<node><instance_geometry url=\"#g\"/></node>" + Repeated("<node><instance_node url=\"#refs\"/></node>", instances), library,
                 "<geometry id=\"" + name.substr(1) + "h\"/>");
}

}  // namespace tvtest
