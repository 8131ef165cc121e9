#pragma once
// A document whose one face has very many corners, for the tests and the benchmark of reading
// and writing such faces. Header only: the benchmarks build it without the docformat tests.

#include <cmath>
#include <memory>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMobject.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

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

}  // namespace tvdtest
