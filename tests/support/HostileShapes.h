#pragma once
// Shapes that push the unfolding, the flap limits and the layout to their worst: one face with
// tens of thousands of corners, flat fans of thousands of thin triangles round one vertex and
// many separate triangles far larger than a page. Built like every other test mesh (see
// DocBuilder.h); shared by the tests and the benchmarks.

#include <vector>

#include "core/geometry/Geometry2D.h"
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

// One face of `corners` corners that goes round the same three vertices (a right triangle with
// legs of `side` in z = 0) again and again. Named "round".
PMobject* AddFaceRoundATriangle(PMmodel& model, int corners, double side = 100.0);

// One face of `corners` corners in z = 0 (an even number, at least 4): a strip `length` long and
// `width` wide, out along y = 0 and back along y = width with a corner every 2 length / corners.
// Named "strip".
PMobject* AddLongThinFace(PMmodel& model, int corners, double length = 1000.0, double width = 0.01);

// The outline of a C in the plane, counter-clockwise, `arcCorners` of its corners on the inner
// arc (the hole's edge, a half ellipse) and 6 more: the outer corners (0, 0), (size, 0),
// (size, size) and (0, size), and the tips' inner corners. The list starts on the inner arc, so
// every corner's ear among the first `arcCorners` lies in the hole. The arms are `arm` thick.
std::vector<Point2> CShapeOutline(int arcCorners, double size = 100.0, double arm = 20.0, double turnDegrees = 0.0);

// One C-shaped face in z = 0 with the outline of CShapeOutline. Named "C".
PMobject* AddCShapedFace(PMmodel& model, int arcCorners, double size = 100.0, double arm = 20.0);

// A strip like AddLongThinFace's with a small triangle on each side of its lower long edge,
// tilted a little out of the strip's plane: one face of `corners` corners and corners / 2 - 1
// triangles, each joined to the strip across its own side. Named "teeth".
PMobject* AddStripWithTeeth(PMmodel& model, int corners, double length = 1000.0, double width = 0.01);

// The face of AddFaceRoundATriangle (`corners` corners, legs of 100) with a flat fan of
// `triangles` thin triangles outside its side from (0, 0) to (100, 0), hinged there. Named
// "round and fan".
PMobject* AddRoundFaceWithFan(PMmodel& model, int corners, int triangles);

// `count` separate equilateral triangles of side `side` in z = 0, in rows of 50. Named
// "triangles".
PMobject* AddSeparateTriangles(PMmodel& model, int count, double side);

// An open cone of `triangles` thin triangles round one apex: the apex `height` above the centre
// of a rim of `triangles` corners on a circle of `radius` in z = 0, each triangle apex, rim i,
// rim i + 1. Shallow (height well below radius), it unfolds into one sector short of a disc.
// `centreX` moves it along x. Named "cone".
PMobject* AddShallowCone(PMmodel& model, int triangles, double radius = 100.0, double height = 10.0,
                         double centreX = 0.0);

}  // namespace tvtest
