#include "support/PatternBuilder.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"

namespace tvtest {

CornerPosition PlanarLayout(double scale, double dx, double dy) {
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
      area += a.x * (-b.y) - b.x * (-a.y);
    }
    std::vector<int> face;
    for (const Point2& p : poly) {
      auto [it, added] = index.try_emplace({p.x, p.y}, static_cast<int>(vertices.size()));
      if (added) vertices.emplace_back(p.x, -p.y, 0.0);
      face.push_back(it->second);
    }
    if (area < 0.0) std::reverse(face.begin(), face.end());
    faces.push_back(face);
  }
  return AddMeshObject(model, vertices, faces);
}

TKpart* AddPatternPart(TKsheet& sheet, const std::vector<PMface*>& faces, const CornerPosition& position) {
  if (faces.empty()) throw std::invalid_argument("a part needs faces");
  auto* part = new TKpart(&sheet, faces.front()->object);
  sheet.parts.push_back(part);
  part->faces = faces;
  for (PMface* f : faces) {
    f->part = part;
    f->unfolded = true;
    for (PMhalfedge* h : f->corners) {
      h->pos2d = position(h);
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
  if (!doc.sheet) doc.sheet = new TKsheet;
  std::map<int, std::vector<PMface*>> groups;
  for (std::size_t i = 0; i < partOfFace.size(); ++i)
    if (partOfFace[i] >= 0) groups[partOfFace[i]].push_back(object->faces[i]);
  for (auto& [number, faces] : groups) AddPatternPart(*doc.sheet, faces, position);
  doc.sheet->UpdateBounds(false);
  return doc.sheet;
}

InstalledDocument::InstalledDocument(PMdoc* doc) : previous_(g_pmdoc) { g_pmdoc = doc; }
InstalledDocument::~InstalledDocument() { g_pmdoc = previous_; }

}  // namespace tvtest
