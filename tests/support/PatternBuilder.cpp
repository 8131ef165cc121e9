/*
 * Builds pattern sheets for tests without running the unfolder. A CornerPosition function places
 * every corner in 2D, faces are grouped into parts, and each part's edges come from pairing twin
 * corners that lie inside the same part. LayOutObject turns one part number per face into parts
 * through AddPatternPart. The pattern builders make a grid object, give it relief or texture, and
 * lay it out. InstalledDocument swaps the global document for its lifetime.
 */
#include "support/PatternBuilder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "core/PMdoc.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"

namespace tvtest {

CornerPosition PlanarLayout(double scale, double dx, double dy) {
  // y is negated, so model up becomes sheet down. With scale 5, dx 0 and dy 10, vertex (2, 3)
  // lands at (10, -5).
  return [=](const PMhalfedge* h) { return Point2(h->vertex->x * scale + dx, -h->vertex->y * scale + dy); };
}

PMobject* AddSheetPolygons(PMmodel& model, const std::vector<std::vector<Point2>>& polygons) {
  std::vector<Point3> vertices;
  std::map<std::pair<double, double>, int> index;
  std::vector<std::vector<int>> faces;
  for (const auto& poly : polygons) {
    // Signed area in model coordinates (x, -y): positive is counter-clockwise about +z.
    double area = 0.0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const Point2& a = poly[i];
      const Point2& b = poly[(i + 1) % poly.size()];
      // The shoelace sum over (x, -y). The sheet square (0, 0), (1, 0), (1, 1), (0, 1) sums to -2,
      // so it is reversed.
      area += a.x * (-b.y) - b.x * (-a.y);
    }
    std::vector<int> face;
    for (const Point2& p : poly) {
      // Points with exactly equal coordinates share one vertex, which joins neighbouring polygons
      // along common corners; the first index is kept.
      auto [it, added] = index.try_emplace({p.x, p.y}, static_cast<int>(vertices.size()));
      if (added) vertices.emplace_back(p.x, -p.y, 0.0);
      face.push_back(it->second);
    }
    // Reversal makes every face counter-clockwise about +z whichever way the polygon was given.
    if (area < 0.0) std::reverse(face.begin(), face.end());
    faces.push_back(face);
  }
  return AddMeshObject(model, vertices, faces);
}

TKpart* AddPatternPart(TKsheet& sheet, const std::vector<PMface*>& faces, const CornerPosition& position) {
  // Guards front() below.
  if (faces.empty()) throw std::invalid_argument("a part needs faces");
  // The part takes the object of its first face.
  auto* part = new TKpart(&sheet, faces.front()->object);
  sheet.parts.push_back(part);
  part->faces = faces;
  for (PMface* f : faces) {
    f->part = part;
    f->unfolded = true;
    for (PMhalfedge* h : f->corners) {
      h->pos2d = position(h);
      // Clearing the old links first means the tkedge test in the next loop sees only edges made
      // by this call.
      h->partner = nullptr;
      h->tkedge = nullptr;
    }
  }
  for (PMface* f : faces) {
    for (PMhalfedge* h : f->corners) {
      if (h->tkedge) continue;  // the other side of a fold made earlier
      auto* e = new TKedge;
      e->halfedgeA = h;
      e->edge = h->edge;
      h->tkedge = e;
      PMhalfedge* t = h->twin;
      // Twins are paired only when both faces are in this part. A twin in another part, or no twin
      // at all, leaves a one-sided edge, so each fold gets one TKedge and each cut side gets its
      // own.
      if (t && t->face && t->face->part == part) {
        e->halfedgeB = t;
        h->partner = t;
        t->partner = h;
        t->tkedge = e;
      }
      part->edges.push_back(e);
    }
  }
  part->UpdateBoundsShowingFlaps(false);
  return part;
}

TKsheet* LayOutObject(PMdoc& doc, PMobject* object, const std::vector<int>& partOfFace,
                      const CornerPosition& position) {
  if (partOfFace.size() != object->faces.size())
    throw std::invalid_argument("one part number per face is needed");
  // The sheet is created on first use and kept, so later calls add their parts to it.
  if (!doc.sheet) doc.sheet = new TKsheet;
  std::map<int, std::vector<PMface*>> groups;
  for (std::size_t i = 0; i < partOfFace.size(); ++i)
    if (partOfFace[i] >= 0) groups[partOfFace[i]].push_back(object->faces[i]);
  for (auto& [number, faces] : groups) AddPatternPart(*doc.sheet, faces, position);
  doc.sheet->UpdateBounds(false);
  return doc.sheet;
}

PMobject* AddWavyGridPattern(PMdoc& doc, int faces) {
  // For faces = 200, n = ceil(√100) = 10.
  const int n = static_cast<int>(std::ceil(std::sqrt(faces / 2.0)));
  PMobject* grid = AddTriangleGrid(*doc.model, n, 1.0);
  for (PMvertex* v : grid->vertices) v->z = 0.3 * std::sin(v->x * 0.37) * std::cos(v->y * 0.23);
  const int m = AddMaterial(*doc.model, L"texture");
  auto* image = new RGBImage(512, 512);
  // A fixed pattern computed from the byte index, so every run gets the same texture.
  for (std::size_t i = 0; i < image->pixels.size(); ++i) image->pixels[i] = static_cast<unsigned char>((i * 7) ^ (i >> 9));
  doc.model->materials[m]->SetImage(image);
  FinishModel(*doc.model);
  std::vector<int> partOfFace(grid->faces.size());
  // Each part takes 2n consecutive faces: with n = 10, faces 0 to 19 form part 0.
  for (std::size_t i = 0; i < partOfFace.size(); ++i) partOfFace[i] = static_cast<int>(i / (2 * n));
  LayOutObject(doc, grid, partOfFace, PlanarLayout(5.0));
  return grid;
}

void AddTexturedPageGrid(PMdoc& doc, int columns, int rows, int cells, double cellMM, double left,
                         double top) {
  PMmodel& model = *doc.model;
  const int m = AddTexturedMaterial(model, L"texture");
  const double pw = doc.paper.GetWidth() - 2 * doc.paper.marginSide;
  // The printable width and height, with the margin taken off both sides.
  const double ph = doc.paper.GetHeight() - 2 * doc.paper.marginTop;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      PMobject* grid = AddTriangleGrid(model, cells, 1.0);
      for (PMface* f : grid->faces) {
        f->material = m;
        for (PMhalfedge* h : f->corners) {
          h->u = h->vertex->x / cells;
          h->v = h->vertex->y / cells;
        }
      }
      // Grid (c, r) is placed a whole printable page right and down from the first, offset by left
      // and top.
      const double x0 = c * pw + left, y0 = r * ph + top;
      LayOutObject(doc, grid, std::vector<int>(grid->faces.size(), 0),
                   PlanarLayout(cellMM, x0, y0 + cells * cellMM));
    }
}

PMobject* AddPartRowsPattern(PMdoc& doc, int cells, int cellsPerPart, double cellMM, double gapMM,
                             double flapMM) {
  PMmodel& model = *doc.model;
  const int m = AddTexturedMaterial(model, L"texture");
  PMobject* grid = AddTriangleGrid(model, cells, 1.0);
  // Ceiling division: 10 cells in parts of 4 gives 3 parts per row.
  const int partsPerRow = (cells + cellsPerPart - 1) / cellsPerPart;
  std::vector<int> partOfFace;
  partOfFace.reserve(grid->faces.size());
  for (PMface* f : grid->faces) {
    f->material = m;
    for (PMhalfedge* h : f->corners) {
      h->u = h->vertex->x / cells;
      h->v = h->vertex->y / cells;
    }
    const int cx = int(f->centroid.x) / cellsPerPart, cy = int(f->centroid.y);
    // A centroid at (5.3, 2.6) with 4 cells per part gives block 1, row 2 and part 2 * 3 + 1 = 7.
    partOfFace.push_back(cy * partsPerRow + cx);
  }
  LayOutObject(doc, grid, partOfFace, [=](const PMhalfedge* h) {
    const int bx = int(h->face->centroid.x) / cellsPerPart, by = int(h->face->centroid.y);
    // Each part is moved gapMM further per block, with rows flipped so row 0 ends lowest; the
    // position uses the same block and row as the part number.
    return Point2(h->vertex->x * cellMM + bx * gapMM, (cells - h->vertex->y) * cellMM + (cells - 1 - by) * gapMM);
  });
  int number = 1;
  for (TKpart* part : doc.sheet->parts)
    for (TKedge* e : part->edges) {
      PMhalfedge* h = e->halfedgeA;
      // Only cut edges are handled: folds (with half-edge B) and border edges (no twin) are
      // skipped.
      if (e->halfedgeB || !h->twin) continue;
      // Both sides of a cut share one PMedge, so each cut is numbered once, counting from 1 in
      // sheet order; -1 marks an edge not yet numbered.
      if (h->edge->number == -1) h->edge->number = number++;
      // Only one side of each cut gets a flap: the side reached first.
      if (h->twin->flap.present) continue;
      h->flap.present = true;
      h->flap.width = flapMM;
      h->flap.ComputeOutline();
    }
  doc.bDrawFlap = true;
  doc.bDrawNumber = true;
  doc.bCullEdge = false;
  doc.sheet->UpdateBounds(true);
  ClassifyPatternEdges(doc.sheet, &doc);
  doc.UpdatePageCount(true);
  return grid;
}

// The previous global document is restored on destruction, so nested guards unwind in reverse
// order.
InstalledDocument::InstalledDocument(PMdoc* doc) : previous_(g_pmdoc) { g_pmdoc = doc; }
InstalledDocument::~InstalledDocument() { g_pmdoc = previous_; }

}  // namespace tvtest
