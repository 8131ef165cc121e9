#pragma once
// Turning a whole model: by a 3 x 3 matrix about a point (the import of model files) or by a
// quarter or half turn about one axis through the model's centre (the orientation wizard).
// Both recompute the face normals; box, edges and pattern are the caller's business.

class PMmodel;
struct Point3;

// Every vertex v of every object becomes M (v - centre) + centre, M row-major; then every
// face's normal is recomputed.
void RotateModelVertices(PMmodel* model, const double matrix[9], const Point3& centre);

// Axis 1 x, 2 y, 3 z (any other code changes nothing): every vertex turns about that axis
// through the model's centre by the angle whose cosine and sine are given; then every face's
// normal is recomputed.
void RotateModelAboutAxis(PMmodel* model, int axis, double cosine, double sine);
