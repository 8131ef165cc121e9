/*
 * Checks that a binary document reads back as its source. CheckReadsBack takes the sub-version
 * from the header, loads the bytes into a scratch document with the matching layout and passes
 * both documents to ReadBackDifference. Comparison numbers the records of both documents the same
 * way. It then walks objects, vertices, faces, corners, edges and the sheet in order and returns
 * the first difference as a sentence. References between records are compared by these numbers
 * because the two documents hold distinct objects.
 */
#include "docformat/ReadBackCheck.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <utility>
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

// Stands for a missing reference (no part, corner or edge), so a null on both sides compares
// equal.
constexpr long kNone = -1;

// Numbers every record of a document the way the writers refer to them, and every corner by
// its place in the file (in its working number), so that two documents can be compared record
// by record.
void NumberRecords(PMdoc& doc) {
  // Corner numbers run on across objects: if object 0 has faces of 3 and 4 corners, they take 0 to
  // 6 and object 1 starts at 7. Twins and partners in other objects therefore compare too.
  int corner = 0;
  PMmodel* model = doc.model;
  for (std::size_t i = 0; i < model->objects.size(); ++i) {
    PMobject* o = model->objects[i];
    o->index = static_cast<int>(i);
    for (std::size_t v = 0; v < o->vertices.size(); ++v) o->vertices[v]->index = static_cast<int>(v);
    for (std::size_t f = 0; f < o->faces.size(); ++f) {
      o->faces[f]->index = static_cast<int>(f);
      for (PMhalfedge* h : o->faces[f]->corners) h->outIndex = corner++;
    }
  }
  if (doc.sheet)
    for (std::size_t p = 0; p < doc.sheet->parts.size(); ++p) doc.sheet->parts[p]->index = static_cast<int>(p);
}

// A corner numbered above, or none.
long CornerNumber(const PMhalfedge* h) { return h ? h->outIndex : kNone; }
// An edge by its two corners.
std::pair<long, long> EdgeCorners(const PMedge* e) {
  // An edge is identified by the numbers of its two halves; an edge with no second half gives (n,
  // -1).
  return e ? std::make_pair(CornerNumber(e->halfA), CornerNumber(e->halfB)) : std::make_pair(kNone, kNone);
}

// The bitwise test makes identical NaNs equal; the == test makes 0.0 and -0.0 equal.
bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || a == b; }

// Pattern positions are compared on the sheet: the reader moves each part's origin to the
// corner of its box, which shifts the part and its corners by the same amount.
bool SameOnSheet(double a, double b) { return std::fabs(a - b) <= 1e-9 * (1.0 + std::fabs(a) + std::fabs(b)); }

class Comparison {
 public:
  Comparison(PMdoc& written, PMdoc& read, bool groupsStored)
      : w_(written), r_(read), groupsStored_(groupsStored) {
    // Both documents are numbered here, so every index read in Run comes from this one numbering.
    NumberRecords(written);
    NumberRecords(read);
  }

  std::string Run() {
    const PMmodel& mw = *w_.model;
    const PMmodel& mr = *r_.model;
    // Counts are compared before the per-record loops, so indexing the read document by the
    // written one's positions stays in range.
    if (mw.objects.size() != mr.objects.size()) return Say("the number of objects", mw.objects.size(), mr.objects.size());
    if (mw.materials.size() != mr.materials.size())
      return Say("the number of materials", mw.materials.size(), mr.materials.size());
    for (std::size_t i = 0; i < mw.objects.size(); ++i) {
      std::string d = Object(*mw.objects[i], *mr.objects[i]);
      if (!d.empty()) return "object " + std::to_string(i) + ": " + d;
    }
    // Only whether each document has a sheet is compared here; the sheets themselves are compared
    // by Sheet.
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
      // A material index outside the list is expected back as -1: with 3 materials, both 5 and -2
      // compare as -1.
      const long material = (a.material >= 0 && a.material < materials) ? a.material : -1;
      if (material != b.material) return where + Say("the material", material, static_cast<long>(b.material));
      if (!Same(a.normal.x, b.normal.x) || !Same(a.normal.y, b.normal.y) || !Same(a.normal.z, b.normal.z) ||
          !Same(a.planeD, b.planeD))
        return where + "the plane differs";
      // Faces of a hidden object join no part when read.
      const long partW = (a.part && w.visible) ? a.part->index : kNone;
      const long partR = b.part ? b.part->index : kNone;
      // partW is none for a face of a hidden object even when that face has a part, matching the
      // reader.
      if (partW != partR) return where + Say("the part", partW, partR);
      if (a.corners.size() != b.corners.size()) return where + Say("the number of corners", a.corners.size(), b.corners.size());
      for (std::size_t c = 0; c < a.corners.size(); ++c) {
        // The pattern position is checked only under the same condition that gives the face a
        // part.
        std::string d = Corner(*a.corners[c], *b.corners[c], a.part && w.visible);
        if (!d.empty()) return where + "corner " + std::to_string(c) + ": " + d;
      }
    }
    if (w.edges.size() != r.edges.size()) return Say("the number of edges", w.edges.size(), r.edges.size());
    for (std::size_t e = 0; e < w.edges.size(); ++e) {
      const PMedge& a = *w.edges[e];
      const PMedge& b = *r.edges[e];
      if (EdgeCorners(&a) != EdgeCorners(&b))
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
      // Positions are compared as the part origin plus the corner offset. A written origin of 10
      // with offset 2 and a read origin of 8 with offset 4 both give 12.
      const double ax = a.face->part->x + a.pos2d.x, ay = a.face->part->y + a.pos2d.y;
      const double bx = b.face->part->x + b.pos2d.x, by = b.face->part->y + b.pos2d.y;
      if (!SameOnSheet(ax, bx) || !SameOnSheet(ay, by)) return "its pattern position differs";
    }
    if (a.flap.present != b.flap.present || !Same(a.flap.width, b.flap.width) || !Same(a.flap.angleA, b.flap.angleA) ||
        !Same(a.flap.angleB, b.flap.angleB))
      return "its flap differs";
    if (EdgeCorners(a.edge) != EdgeCorners(b.edge)) return "it lies on another edge";
    if (CornerNumber(a.twin) != CornerNumber(b.twin)) return "it has another twin";
    if (CornerNumber(a.partner) != CornerNumber(b.partner)) return "it has another pattern partner";
    const TKedge* ew = a.tkedge;
    const TKedge* er = b.tkedge;
    // Presence is compared first, so both pattern edges are set in the block below.
    if (!ew != !er) return "its pattern edge is not read back";
    // The part of a record follows from its corners: the reader keeps a record only in the
    // part of the faces it covers.
    if (ew) {
      // A pattern edge is identified by the numbers of its two corners.
      if (CornerNumber(ew->halfedgeA) != CornerNumber(er->halfedgeA) ||
          CornerNumber(ew->halfedgeB) != CornerNumber(er->halfedgeB))
        return "its pattern edge reads back on other corners";
      if (ew->foldHidden != er->foldHidden || ew->boundaryFlapMode != er->boundaryFlapMode)
        return "its pattern edge reads back with other flags";
    }
    return {};
  }

  std::string Sheet(const TKsheet& w, const TKsheet& r) {
    // Parts are compared in sheet order, with the source object of each compared by number.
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
    // Groups are counted only when the sub-version stores them.
    if (groupsStored_ && r.groups.size() != w.groups.size())
      return Say("the number of groups", w.groups.size(), r.groups.size());
    return {};
  }

  PMdoc& w_;
  PMdoc& r_;
  bool groupsStored_;
};

}  // namespace

std::string ReadBackDifference(PMdoc& written, PMdoc& read, bool groupsStored) {
  // This check comes first because Comparison dereferences both models.
  if (!written.model || !read.model) return "a document has no model";
  return Comparison(written, read, groupsStored).Run();
}

std::string CheckReadsBack(const std::string& bytes, PMdoc& written) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::int32_t subVersion = 0;
  try {
    // A separate reader takes the header; a document too short for the first line or the
    // sub-version throws FormatError.
    ByteReader header(data, bytes.size());
    header.FirstLine();
    subVersion = header.Int();
  } catch (const FormatError&) {
    return "the document is cut short";
  }
  // Any sub-version other than 6 is read with the layout of sub-versions 4 and 5.
  const bool six = subVersion == 6;
  PMdoc scratch;
  scratch.model = new PMmodel(&scratch);
  // Reading with append set drops the settings and leaves the process-wide options as they are.
  CLoaderWorkInfoV4 reader(L"", &scratch, true,
                           six ? CLoaderWorkInfoV4::Layout::kSubVersion6 : CLoaderWorkInfoV4::Layout::kSubVersions4And5);
  if (reader.LoadFromMemory(data, bytes.size()) != CLoaderWorkInfoV4::kRead)
    return "the reader refuses it: " + (reader.failure().empty() ? std::string("its header") : reader.failure());
  return ReadBackDifference(written, scratch, six);
}

}  // namespace tvd
