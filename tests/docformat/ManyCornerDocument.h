#pragma once
// Documents whose one face has very many corners, for the tests and the benchmarks of reading
// and writing such faces: built in memory, and as the bytes of a file. Header only: the
// benchmarks build them without the docformat tests.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMobject.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/TvdByteBuilder.h"
#include "support/TvdTextBuilder.h"

namespace tvdtest {

// One face of `n` corners round the unit circle, laid out flat as one part.
inline std::unique_ptr<PMdoc> FaceOfManyCornersDocument(int n) {
  std::vector<Point3> points;
  std::vector<int> ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    points.push_back({std::cos(a), std::sin(a), 0});
    ring.push_back(i);
  }
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  PMobject* object = tvtest::AddMeshObject(*doc->model, points, {ring});
  tvtest::FinishModel(*doc->model);
  tvtest::LayOutObject(*doc, object, {0}, tvtest::PlanarLayout(10.0));
  return doc;
}

// One face of `n` corners that goes round the same three vertices again and again (every
// pattern edge of the part shares its corners' face and vertex with a third of the others),
// laid out flat as one part.
inline std::unique_ptr<PMdoc> FaceRoundATriangleDocument(int n) {
  std::vector<int> ring;
  for (int i = 0; i < n; ++i) ring.push_back(i % 3);
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  PMobject* object = tvtest::AddMeshObject(*doc->model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {ring});
  tvtest::FinishModel(*doc->model);
  tvtest::LayOutObject(*doc, object, {0}, tvtest::PlanarLayout(10.0));
  return doc;
}

// One object whose one face, in part 0, visits `ring` (vertex indices) in order, as a binary
// document of `subVersion`. Every corner has an edge of its own on the boundary unless `twins`
// pairs each corner with the next (a face running back and forth between two vertices, folded
// onto itself).
inline TvdFile OneFaceFile(int subVersion, const std::vector<int>& ring, int vertexCount, bool twins) {
  TvdFile f = MakeTetraFile();
  f.subVersion = subVersion;
  f.minorVersion = 2;
  f.materials.clear();
  TvdObject object;
  for (int v = 0; v < vertexCount; ++v) {
    const double a = 2 * M_PI * v / vertexCount;
    object.vertices.push_back({std::cos(a), std::sin(a), 0});
  }
  TvdFace face;
  face.part = 0;
  TvdSheet sheet;
  TvdPart part;
  const int n = static_cast<int>(ring.size());
  for (int c = 0; c < n; ++c) {
    TvdCorner corner;
    corner.vertex = ring[static_cast<std::size_t>(c)];
    corner.x = object.vertices[static_cast<std::size_t>(corner.vertex)][0] * 10;
    corner.y = object.vertices[static_cast<std::size_t>(corner.vertex)][1] * 10;
    face.corners.push_back(corner);
  }
  for (int c = 0; c < n; c += twins ? 2 : 1) {
    TvdEdge e;
    e.faceA = 0;
    e.vertex1 = ring[static_cast<std::size_t>(c)];
    e.vertex2 = ring[static_cast<std::size_t>((c + 1) % n)];
    TvdPatternEdge p;
    p.faceA = 0;
    p.vertexA = e.vertex1;
    if (twins) {
      e.faceB = 0;
      e.joined = true;
      p.hasB = true;
      p.faceB = 0;
      p.vertexB = e.vertex2;
    }
    object.edges.push_back(e);
    part.edges.push_back(p);
  }
  object.faces.push_back(face);
  f.objects = {object};
  sheet.parts.push_back(part);
  f.sheet = sheet;
  return f;
}

// The same face in the text generation (no pattern edges: the reader makes them).
inline TextFile OneFaceTextFile(const std::vector<int>& ring, int vertexCount) {
  TextFile f = MakeTextSquareFile();
  TextObject& object = f.objects[0];
  object.vertices.clear();
  object.faces.clear();
  for (int v = 0; v < vertexCount; ++v) {
    const double a = 2 * M_PI * v / vertexCount;
    object.vertices.push_back({std::cos(a), std::sin(a), 0});
  }
  TextFace face;
  face.part = 0;
  for (int v : ring) {
    TextCorner corner;
    corner.vertex = v;
    face.corners.push_back(corner);
  }
  object.faces.push_back(face);
  object.edges.clear();
  const int n = static_cast<int>(ring.size());
  for (int c = 0; c < n; ++c) {
    TextEdge e;
    e.faceA = 0;
    e.vertex1 = ring[static_cast<std::size_t>(c)];
    e.vertex2 = ring[static_cast<std::size_t>((c + 1) % n)];
    object.edges.push_back(e);
  }
  f.parts.resize(1);
  return f;
}

// 0, 1, ..., n - 1: once round n vertices.
inline std::vector<int> Circle(int n) {
  std::vector<int> ring(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) ring[static_cast<std::size_t>(i)] = i;
  return ring;
}

// 0, 1, 0, 1, ...: n corners between the same two vertices.
inline std::vector<int> BackAndForth(int n) {
  std::vector<int> ring(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) ring[static_cast<std::size_t>(i)] = i % 2;
  return ring;
}

// A document file of one face of many corners, and what reading it gives.
struct HostileDocument {
  std::string name;
  std::string bytes;
  int result;        // what opening it gives
  int edges;         // of the model, when read (-1: not counted)
  int patternEdges;  // of the sheet, when read
};

// The files of one face of `n` corners (n even) that each generation of the format may hold.
inline std::vector<HostileDocument> HostileManyCornerDocuments(int n) {
  const std::string corners = std::to_string(n);
  return {
      {"one face of " + corners + " corners", EncodeTvd(OneFaceFile(6, Circle(n), n, false)), 0, n, n},
      {"the same, sub-version 5", EncodeTvd(OneFaceFile(5, Circle(n), n, false)), 0, n, n},
      {"a face running between two vertices " + corners + " times", EncodeTvd(OneFaceFile(6, BackAndForth(n), 2, true)),
       0, n / 2, n / 2},
      {"one face of " + corners + " corners, text generation", EncodeTextTvd(OneFaceTextFile(Circle(n), n)), 0, -1,
       -1},
      // The text generation takes the first corner on a vertex: the second run of the same two
      // vertices names a corner that already has its edge.
      {"a face running between two vertices, text generation", EncodeTextTvd(OneFaceTextFile(BackAndForth(n), 2)), 1,
       0, 0},
  };
}

}  // namespace tvdtest
