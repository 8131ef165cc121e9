#pragma once
// Patterns made in code for tests and benchmarks: the faces of a planar or hand-unfolded mesh
// laid out as parts with their pattern edges, without the unfolding engine. Faces of one part
// that share a mesh edge are joined by a fold (pattern partners and one TKedge); every other
// corner of a part is an outline corner with its own TKedge.

#include <functional>
#include <vector>

#include "core/geometry/Geometry2D.h"

class PMdoc;
class PMmodel;
class PMface;
class PMhalfedge;
class PMobject;
class TKpart;
class TKsheet;

namespace tvtest {

// The sheet position of a corner.
using CornerPosition = std::function<Point2(const PMhalfedge*)>;

// A mesh lying in the plane z = 0 seen from +z: (x, -y) scaled by `scale` and moved by
// (dx, dy). Counter-clockwise faces come out with their flaps pointing away from the face.
CornerPosition PlanarLayout(double scale = 1.0, double dx = 0.0, double dy = 0.0);

// An object in the plane z = 0 whose faces, laid out with PlanarLayout(), sit at the given sheet
// positions. Corners at equal positions share a vertex (so faces meeting along a side are
// glued there); every face is turned counter-clockwise about +z.
PMobject* AddSheetPolygons(PMmodel& model, const std::vector<std::vector<Point2>>& polygons);

// Adds a part of `faces` to the sheet with the corners at `position` (absolute sheet
// positions), links the folds between them and bounds the part with flaps hidden, so the
// corners keep their absolute positions. The part takes the first face's object.
TKpart* AddPatternPart(TKsheet& sheet, const std::vector<PMface*>& faces,
                       const CornerPosition& position);

// Lays the faces of `object` out as parts: faces with the same number in `partOfFace` (one
// entry per face in object order) form one part, in increasing order of the number; -1 leaves a
// face out. Creates the document's sheet when it has none. Returns the sheet.
TKsheet* LayOutObject(PMdoc& doc, PMobject* object, const std::vector<int>& partOfFace,
                      const CornerPosition& position = PlanarLayout());

// A pattern of about `faces` triangles for the reading and writing benchmarks: a grid of
// n x n cells (n = ceil(sqrt(faces / 2)), two triangles each) in a gentle wave so that the folds
// are not all flat, a material with a 512 x 512 noise image (the faces keep no material), the
// bounding box and shades, and one part per row of cells at 5 mm a cell: a few hundred parts
// with folds and cut edges. Returns the grid.
PMobject* AddWavyGridPattern(PMdoc& doc, int faces);

// One textured part on each page of a block of `columns` x `rows` pages: a planar grid of
// `cells` x `cells` cells (two triangles each) with the texture stretched across it once, laid
// out at `cellMM` a cell with its top left corner at (left, top) from the corner of the page's
// printable area. The texture is the model's next material.
void AddTexturedPageGrid(PMdoc& doc, int columns, int rows, int cells, double cellMM, double left,
                         double top);

// A grid of `cells` x `cells` squares (two triangles each, 2 cells^2 faces) with a texture
// stretched across it, cut into parts of `cellsPerPart` cells along each row (the last part of
// a row may be shorter) and laid out at `cellMM` a cell with `gapMM` between neighbouring parts.
// Every cut edge between parts carries an edge number and a flap of `flapMM` on one of its
// sides; flaps and edge numbers are shown, flat folds not hidden, line types classified and the
// page grid counted. Returns the grid.
PMobject* AddPartRowsPattern(PMdoc& doc, int cells, int cellsPerPart, double cellMM, double gapMM,
                             double flapMM = 3.0);

// Makes g_pmdoc point at a document for the lifetime of the guard and restores it afterwards.
class InstalledDocument {
 public:
  explicit InstalledDocument(PMdoc* doc);
  ~InstalledDocument();
  InstalledDocument(const InstalledDocument&) = delete;
  InstalledDocument& operator=(const InstalledDocument&) = delete;

 private:
  PMdoc* previous_;
};

}  // namespace tvtest
