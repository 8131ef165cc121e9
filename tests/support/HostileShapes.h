#pragma once
// Shapes that push the unfolding, the flap limits and the layout to their worst: one face with
// tens of thousands of corners, flat fans of thousands of thin triangles round one vertex and
// many separate triangles far larger than a page. Built like every other test mesh (see
// DocBuilder.h); shared by the tests and the benchmarks.

#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"

namespace tvtest {

// One convex face of `corners` corners on a circle of `radius` about the origin in z = 0,
// counter-clockwise seen from +z. Named "polygon".
PMobject* AddConvexPolygon(PMmodel& model, int corners, double radius = 100.0);

// A flat fan of `triangles` triangles round the origin in z = 0: the centre, then rim corners
// on a circle of `radius` spread over `sweepDegrees` (a closed disc at 360, every spoke shared
// by two faces; an open sector below it). Named "fan".
PMobject* AddFlatFan(PMmodel& model, int triangles, double sweepDegrees = 360.0, double radius = 100.0);

// `count` separate equilateral triangles of side `side` in z = 0, in rows of 50. Named
// "triangles".
PMobject* AddSeparateTriangles(PMmodel& model, int count, double side);

}  // namespace tvtest
