#include "docformat/ReadBackCheck.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CLoaderWorkInfoV4.h"
#include "docformat/TvdLayout.h"

namespace tvd {

namespace {

constexpr long kNone = -1;

// Numbers every record of a document the way the writers refer to them, and every corner, edge
// and pattern edge by its place in the file, so that two documents can be compared record by
// record.
struct Numbering {
  std::unordered_map<const PMhalfedge*, long> corners;  // running number over the whole model
  std::unordered_map<const PMedge*, long> edges;        // position in its object's edge list
  std::unordered_map<const TKedge*, long> patternEdgeParts;  // position of the record's part

  explicit Numbering(PMdoc& doc) {
    long corner = 0;
    PMmodel* model = doc.model;
    for (std::size_t i = 0; i < model->objects.size(); ++i) {
      PMobject* o = model->objects[i];
      o->index = static_cast<int>(i);
      for (std::size_t v = 0; v < o->vertices.size(); ++v) o->vertices[v]->index = static_cast<int>(v);
      for (std::size_t f = 0; f < o->faces.size(); ++f) {
        o->faces[f]->index = static_cast<int>(f);
        for (const PMhalfedge* h : o->faces[f]->corners) corners.emplace(h, corner++);
      }
      for (std::size_t e = 0; e < o->edges.size(); ++e) edges.emplace(o->edges[e], static_cast<long>(e));
    }
    if (!doc.sheet) return;
    for (std::size_t p = 0; p < doc.sheet->parts.size(); ++p) {
      TKpart* part = doc.sheet->parts[p];
      part->index = static_cast<int>(p);
      for (const TKedge* e : part->edges) patternEdgeParts.emplace(e, static_cast<long>(p));
    }
  }

  long Corner(const PMhalfedge* h) const {
    if (!h) return kNone;
    auto found = corners.find(h);
    return found == corners.end() ? -2 : found->second;
  }
  long Edge(const PMedge* e) const {
    if (!e) return kNone;
    auto found = edges.find(e);
    return found == edges.end() ? -2 : found->second;
  }
  long PatternEdgePart(const TKedge* e) const {
    if (!e) return kNone;
    auto found = patternEdgeParts.find(e);
    return found == patternEdgeParts.end() ? -2 : found->second;
  }
};

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || a == b; }

// Pattern positions are compared on the sheet: the reader moves each part's origin to the
// corner of its box, which shifts the part and its corners by the same amount.
bool SameOnSheet(double a, double b) { return std::fabs(a - b) <= 1e-9 * (1.0 + std::fabs(a) + std::fabs(b)); }

class Comparison {
 public:
  Comparison(PMdoc& written, PMdoc& read, bool groupsStored)
      : w_(written), r_(read), nw_(written), nr_(read), groupsStored_(groupsStored) {}

  std::string Run() {
    const PMmodel& mw = *w_.model;
    const PMmodel& mr = *r_.model;
    if (mw.objects.size() != mr.objects.size()) return Say("the number of objects", mw.objects.size(), mr.objects.size());
    if (mw.materials.size() != mr.materials.size())
      return Say("the number of materials", mw.materials.size(), mr.materials.size());
    for (std::size_t i = 0; i < mw.objects.size(); ++i) {
      std::string d = Object(*mw.objects[i], *mr.objects[i]);
      if (!d.empty()) return "object " + std::to_string(i) + ": " + d;
    }
    if (!w_.sheet != !r_.sheet) return "the pattern is not read back";
    if (w_.sheet) return Sheet(*w_.sheet, *r_.sheet);
    return {};
  }

 private:
  template <typename T>
  static std::string Say(const char* what, T written, T read) {
    std::ostringstream s;
    s.precision(17);
    s << what << " is " << written << " but reads back as " << read;
    return s.str();
  }

  std::string Object(const PMobject& w, const PMobject& r) {
    if (w.visible != r.visible) return "the visible flag differs";
    if (w.vertices.size() != r.vertices.size()) return Say("the number of vertices", w.vertices.size(), r.vertices.size());
    for (std::size_t v = 0; v < w.vertices.size(); ++v) {
      const PMvertex& a = *w.vertices[v];
      const PMvertex& b = *r.vertices[v];
      if (!Same(a.x, b.x) || !Same(a.y, b.y) || !Same(a.z, b.z)) return "vertex " + std::to_string(v) + " moves";
    }
    if (w.faces.size() != r.faces.size()) return Say("the number of faces", w.faces.size(), r.faces.size());
    const long materials = static_cast<long>(w_.model->materials.size());
    for (std::size_t f = 0; f < w.faces.size(); ++f) {
      const PMface& a = *w.faces[f];
      const PMface& b = *r.faces[f];
      const std::string where = "face " + std::to_string(f) + ": ";
      const long material = (a.material >= 0 && a.material < materials) ? a.material : -1;
      if (material != b.material) return where + Say("the material", material, static_cast<long>(b.material));
      if (!Same(a.normal.x, b.normal.x) || !Same(a.normal.y, b.normal.y) || !Same(a.normal.z, b.normal.z) ||
          !Same(a.planeD, b.planeD))
        return where + "the plane differs";
      // Faces of a hidden object join no part when read.
      const long partW = (a.part && w.visible) ? a.part->index : kNone;
      const long partR = b.part ? b.part->index : kNone;
      if (partW != partR) return where + Say("the part", partW, partR);
      if (a.corners.size() != b.corners.size()) return where + Say("the number of corners", a.corners.size(), b.corners.size());
      for (std::size_t c = 0; c < a.corners.size(); ++c) {
        std::string d = Corner(*a.corners[c], *b.corners[c], a.part && w.visible);
        if (!d.empty()) return where + "corner " + std::to_string(c) + ": " + d;
      }
    }
    if (w.edges.size() != r.edges.size()) return Say("the number of edges", w.edges.size(), r.edges.size());
    for (std::size_t e = 0; e < w.edges.size(); ++e) {
      const PMedge& a = *w.edges[e];
      const PMedge& b = *r.edges[e];
      if (nw_.Corner(a.halfA) != nr_.Corner(b.halfA) || nw_.Corner(a.halfB) != nr_.Corner(b.halfB))
        return "edge " + std::to_string(e) + " reads back on other corners";
      if (!a.v1 || !a.v2 || a.v1->index != b.v1->index || a.v2->index != b.v2->index)
        return "edge " + std::to_string(e) + " reads back between other vertices";
      if (a.designation != b.designation || a.subdivMark != b.subdivMark)
        return "edge " + std::to_string(e) + " loses its marks";
    }
    return {};
  }

  std::string Corner(const PMhalfedge& a, const PMhalfedge& b, bool inPattern) {
    if (!a.vertex || a.vertex->index != b.vertex->index) return "it stands on another vertex";
    if (!Same(a.u, b.u) || !Same(a.v, b.v)) return "the texture coordinates differ";
    if (inPattern) {
      const double ax = a.face->part->x + a.pos2d.x, ay = a.face->part->y + a.pos2d.y;
      const double bx = b.face->part->x + b.pos2d.x, by = b.face->part->y + b.pos2d.y;
      if (!SameOnSheet(ax, bx) || !SameOnSheet(ay, by)) return "its pattern position differs";
    }
    if (a.flap.present != b.flap.present || !Same(a.flap.width, b.flap.width) || !Same(a.flap.angleA, b.flap.angleA) ||
        !Same(a.flap.angleB, b.flap.angleB))
      return "its flap differs";
    if (nw_.Edge(a.edge) != nr_.Edge(b.edge)) return "it lies on another edge";
    if (nw_.Corner(a.twin) != nr_.Corner(b.twin)) return "it has another twin";
    if (nw_.Corner(a.partner) != nr_.Corner(b.partner)) return "it has another pattern partner";
    const TKedge* ew = a.tkedge;
    const TKedge* er = b.tkedge;
    if (!ew != !er) return "its pattern edge is not read back";
    if (ew) {
      if (nw_.PatternEdgePart(ew) != nr_.PatternEdgePart(er)) return "its pattern edge lies in another part";
      if (nw_.Corner(ew->halfedgeA) != nr_.Corner(er->halfedgeA) || nw_.Corner(ew->halfedgeB) != nr_.Corner(er->halfedgeB))
        return "its pattern edge reads back on other corners";
      if (ew->foldHidden != er->foldHidden || ew->boundaryFlapMode != er->boundaryFlapMode)
        return "its pattern edge reads back with other flags";
    }
    return {};
  }

  std::string Sheet(const TKsheet& w, const TKsheet& r) {
    if (w.parts.size() != r.parts.size()) return Say("the number of parts", w.parts.size(), r.parts.size());
    for (std::size_t p = 0; p < w.parts.size(); ++p) {
      const TKpart& a = *w.parts[p];
      const TKpart& b = *r.parts[p];
      const long objectW = a.sourceObject ? a.sourceObject->index : kNone;
      if (objectW != b.sourceObject->index) return "part " + std::to_string(p) + " shows another object";
      if (a.edges.size() != b.edges.size())
        return "part " + std::to_string(p) + ": " + Say("the number of pattern edges", a.edges.size(), b.edges.size());
      if (a.faces.size() != b.faces.size())
        return "part " + std::to_string(p) + ": " + Say("the number of faces", a.faces.size(), b.faces.size());
    }
    if (w.texts.size() != r.texts.size()) return Say("the number of texts", w.texts.size(), r.texts.size());
    if (w.imagesAbove.size() != r.imagesAbove.size() || w.imagesBelow.size() != r.imagesBelow.size())
      return "the number of pictures differs";
    if (groupsStored_ && r.groups.size() != w.groups.size())
      return Say("the number of groups", w.groups.size(), r.groups.size());
    return {};
  }

  PMdoc& w_;
  PMdoc& r_;
  Numbering nw_;
  Numbering nr_;
  bool groupsStored_;
};

}  // namespace

std::string ReadBackDifference(PMdoc& written, PMdoc& read, bool groupsStored) {
  if (!written.model || !read.model) return "a document has no model";
  return Comparison(written, read, groupsStored).Run();
}

std::string CheckReadsBack(const std::string& bytes, PMdoc& written) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::int32_t subVersion = 0;
  try {
    ByteReader header(data, bytes.size());
    header.FirstLine();
    subVersion = header.Int();
  } catch (const FormatError&) {
    return "the document is cut short";
  }
  const bool six = subVersion == 6;
  PMdoc scratch;
  scratch.model = new PMmodel(&scratch);
  CLoaderWorkInfoV4 reader(L"", &scratch, true,
                           six ? CLoaderWorkInfoV4::Layout::kSubVersion6 : CLoaderWorkInfoV4::Layout::kSubVersions4And5);
  if (reader.LoadFromMemory(data, bytes.size()) != CLoaderWorkInfoV4::kRead)
    return "the reader refuses it: " + (reader.failure().empty() ? std::string("its header") : reader.failure());
  return ReadBackDifference(written, scratch, six);
}

}  // namespace tvd
