#include "importers/Loader6KS.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "core/ImportBudget.h"
#include "core/PMdoc.h"
#include "core/mesh/PMedge.h"
#include "importers/MeshAppend.h"
#include "importers/PointCells.h"
#include "platform/StringTable.h"

std::vector<std::unique_ptr<CRokinfo>> g_rokinfoList;

namespace {

// Groups nest a few levels in real scenes; a damaged file cannot nest deeper than this.
constexpr int kMaxGroupDepth = 64;

void Multiply(const double a[16], const double b[16], double out[16]) {
  double r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = s;
    }
  std::copy(r, r + 16, out);
}

double SquaredDistance(const PMvertex* v, const double p[3]) {
  const double dx = v->x - p[0], dy = v->y - p[1], dz = v->z - p[2];
  return dx * dx + dy * dy + dz * dz;
}

bool IsTriangle(const PMface* f) { return f && f->corners.size() == 3; }

// The corner `steps` places after `c` in its face's ring.
PMhalfedge* Following(PMhalfedge* c, std::size_t steps) {
  const auto& cs = c->face->corners;
  const auto it = std::find(cs.begin(), cs.end(), c);
  const std::size_t i = static_cast<std::size_t>(it - cs.begin());
  return cs[(i + steps) % cs.size()];
}

// An edge's end lies at a record's point when closer than 1e-5 (squared 1e-10): cells of twice
// that, exact below 2^36, where neighbouring doubles come to lie 1/65536 apart.
constexpr double kEndDistance = 1e-5, kEndCellSide = 2e-5, kEndExactBelow = 68719476736.0;
CellKey EndCell(const double p[3]) {
  return CellKey{GridCell(p[0], kEndCellSide, kEndExactBelow), GridCell(p[1], kEndCellSide, kEndExactBelow),
                 GridCell(p[2], kEndCellSide, kEndExactBelow)};
}

// The cell of a record's point and, along each axis, the neighbouring cells that ends closer
// than 1e-5 to it can lie in.
struct EndCells {
  CellKey cell;
  CellReach reach[3];
  // The reach as six bits, for comparing and hashing.
  unsigned Bits() const {
    unsigned b = 0;
    for (int i = 0; i < 3; ++i) b |= (reach[i].below ? 1u : 0u) << (2 * i) | (reach[i].above ? 2u : 0u) << (2 * i);
    return b;
  }
};
EndCells EndCellsOf(const double p[3]) {
  EndCells e{EndCell(p), {}};
  const long long cells[3] = {e.cell.x, e.cell.y, e.cell.z};
  for (int i = 0; i < 3; ++i) e.reach[i] = ReachOf(p[i], cells[i], kEndDistance, kEndCellSide, kEndExactBelow);
  return e;
}

// The work of reading a scene and applying its records, in the steps of the import budget (about a
// nanosecond each), charged before it is done.
constexpr std::uint64_t kObjectRecordWork = 50;   // an object record's type weighed
constexpr std::uint64_t kPointWork = 100;         // a point placed in a shape or its mirrored copy
constexpr std::uint64_t kFaceWork = 250;          // a face made in a shape or its mirrored copy
constexpr std::uint64_t kEdgeRecordWork = 150;    // an edge record kept for a shape or its copy
constexpr std::uint64_t kMaterialWork = 500;      // a material made
constexpr std::uint64_t kPixelWork = 3;           // a texture pixel copied
constexpr std::uint64_t kNameWork = 300;          // a name of the name table converted, an object named
constexpr std::uint64_t kIndexEdgeWork = 300;     // an edge entered in the index of edge ends
constexpr std::uint64_t kLookupWork = 50;         // a cell looked up in the index
constexpr std::uint64_t kCandidateWork = 40;      // an edge gathered, sorted and kept for a pair of cells
constexpr std::uint64_t kVisitWork = 20;          // a gathered edge weighed against a record
constexpr std::uint64_t kRecordWork = 200;        // a record looked at
constexpr std::uint64_t kCornerWork = 10;         // a corner entered in its vertex's list

// The cells around a record's two points, the lesser first: the edges near a record's two points
// are those of these cells, whichever way round the record names them.
struct CellPair {
  EndCells a, b;
  bool operator==(const CellPair& o) const { return a.cell == o.a.cell && b.cell == o.b.cell && a.Bits() == o.a.Bits() && b.Bits() == o.b.Bits(); }
};
struct CellPairHash {
  std::size_t operator()(const CellPair& p) const {
    const std::uint64_t words[7] = {static_cast<std::uint64_t>(p.a.cell.x), static_cast<std::uint64_t>(p.a.cell.y),
                                    static_cast<std::uint64_t>(p.a.cell.z), static_cast<std::uint64_t>(p.b.cell.x),
                                    static_cast<std::uint64_t>(p.b.cell.y), static_cast<std::uint64_t>(p.b.cell.z),
                                    p.a.Bits() | std::uint64_t{p.b.Bits()} << 6};
    return KeyedHash(words, 7);
  }
};
bool Less(const EndCells& a, const EndCells& b) {
  const CellKey& p = a.cell;
  const CellKey& q = b.cell;
  if (!(p == q)) return p.x != q.x ? p.x < q.x : p.y != q.y ? p.y < q.y : p.z < q.z;
  return a.Bits() < b.Bits();
}
CellPair OrderedPair(const EndCells& a, const EndCells& b) { return Less(b, a) ? CellPair{b, a} : CellPair{a, b}; }

// A record's two points exactly, the lesser first: records naming the same two places meet the
// same edges.
struct Places {
  double p[6];
  bool operator==(const Places& o) const { return std::memcmp(p, o.p, sizeof p) == 0; }
};
struct PlacesHash {
  std::size_t operator()(const Places& k) const {
    std::uint64_t words[6];
    std::memcpy(words, k.p, sizeof words);
    return KeyedHash(words, 6);
  }
};
Places OrderedPlaces(const double a[3], const double b[3]) {
  const bool swap = std::lexicographical_compare(b, b + 3, a, a + 3);
  const double* first = swap ? b : a;
  const double* second = swap ? a : b;
  Places k;
  std::copy(first, first + 3, k.p);
  std::copy(second, second + 3, k.p + 3);
  return k;
}

// The edges of one object by the cells of their two ends, so that the edges whose ends lie at a
// record's two points are found among a few, not by looking along every edge for every record.
// The edges near a pair of cells are gathered once, in list order, for every record of those
// cells; and the records of the same two places go on from where the last of them stopped. A
// record takes the first edge in list order that it matches and that is still there (and, to be
// joined, still lies between two triangles); an edge once passed over for a record is never the
// answer for a later record of the same places, since edges only ever go and triangles only ever
// become quadrilaterals. So the records of one place cost their edges once, not once each.
class EdgeEnds {
 public:
  // `records`: how many records may look here, to size the tables once.
  EdgeEnds(const PMobject* o, std::size_t records) {
    ChargeImportWork(kIndexEdgeWork * o->edges.size());
    const std::size_t searches = std::min(records, o->edges.size());
    near_.reserve(searches);
    searches_.reserve(searches);
    for (std::size_t i = 0; i < o->edges.size(); ++i) {
      const PMedge* e = o->edges[i];
      if (!e->v1 || !e->v2) continue;
      const double a[3] = {e->v1->x, e->v1->y, e->v1->z}, b[3] = {e->v2->x, e->v2->y, e->v2->z};
      byFirst_[EndCell(a)][EndCell(b)].push_back(static_cast<std::uint32_t>(i));
    }
  }

  // Where the records of the two places of `r` stand: the edges near them in list order, and the
  // first of those that a record marking a cut and a record joining two triangles may still take.
  struct Search {
    const std::vector<std::uint32_t>* candidates = nullptr;
    std::size_t cut = 0;
    std::size_t join = 0;
  };
  Search& SearchFor(const CRokinfo& r) {
    auto [it, fresh] = searches_.try_emplace(OrderedPlaces(r.end1, r.end2));
    if (fresh) it->second.candidates = &Near(EndCellsOf(r.end1), EndCellsOf(r.end2));
    return it->second;
  }

 private:
  // The edges whose one end lies in a cell that ends close to `ca`'s point can lie in and whose
  // other end lies in one of `cb`'s, in list order.
  const std::vector<std::uint32_t>& Near(const EndCells& ca, const EndCells& cb) {
    auto [it, fresh] = near_.try_emplace(OrderedPair(ca, cb), nullptr);
    if (!fresh) return *it->second;
    std::vector<const std::vector<std::uint32_t>*> lists;
    for (const auto& [from, to] : {std::pair{ca, cb}, std::pair{cb, ca}}) {
      const CellReach* f = from.reach;
      const CellReach* t = to.reach;
      ChargeImportWork(Cells(f) * kLookupWork);
      for (long long dx = f[0].below; dx <= f[0].above; ++dx)
        for (long long dy = f[1].below; dy <= f[1].above; ++dy)
          for (long long dz = f[2].below; dz <= f[2].above; ++dz) {
            const auto first = byFirst_.find(CellKey{from.cell.x + dx, from.cell.y + dy, from.cell.z + dz});
            if (first == byFirst_.end()) continue;
            ChargeImportWork(Cells(t) * kLookupWork);
            for (long long ex = t[0].below; ex <= t[0].above; ++ex)
              for (long long ey = t[1].below; ey <= t[1].above; ++ey)
                for (long long ez = t[2].below; ez <= t[2].above; ++ez) {
                  const auto second = first->second.find(CellKey{to.cell.x + ex, to.cell.y + ey, to.cell.z + ez});
                  if (second != first->second.end()) lists.push_back(&second->second);
                }
          }
    }
    std::uint64_t gathered = 0;
    for (const auto* l : lists) gathered += l->size();
    ChargeImportWork(kCandidateWork * gathered);
    if (lists.size() == 1) return *(it->second = lists.front());  // one cell pair's edges, already in list order
    if (lists.empty()) return *(it->second = &kNoEdges);
    std::vector<std::uint32_t>& out = merged_.emplace_back();
    it->second = &out;
    out.reserve(gathered);
    for (const auto* l : lists) out.insert(out.end(), l->begin(), l->end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    out.shrink_to_fit();
    return out;
  }

  // How many cells a point's reach crosses.
  static std::uint64_t Cells(const CellReach* r) {
    std::uint64_t n = 1;
    for (int i = 0; i < 3; ++i) n *= static_cast<std::uint64_t>(r[i].above - r[i].below + 1);
    return n;
  }

  std::unordered_map<CellKey, std::unordered_map<CellKey, std::vector<std::uint32_t>, CellHash>, CellHash> byFirst_;
  // The edges near each pair of cells: one cell pair's list where a single one holds them all,
  // else their union, kept in merged_.
  std::unordered_map<CellPair, const std::vector<std::uint32_t>*, CellPairHash> near_;
  std::deque<std::vector<std::uint32_t>> merged_;
  static inline const std::vector<std::uint32_t> kNoEdges;
  std::unordered_map<Places, Search, PlacesHash> searches_;
};

// What the joins of one object take away: its lists lose them once all records are applied, so
// that a join costs its own faces, not a pass over the object's lists.
struct Joins {
  std::vector<char> edgeGone;
  std::vector<PMface*> facesGone;
};

// Joins the two triangles on either side of `e` into one quadrilateral, appended to the object's
// faces; the two triangles and `e` are left for the caller to take away.
void JoinFacesAt(PMobject* o, PMedge* e, Joins& gone) {
  PMhalfedge* a = e->halfA;
  PMhalfedge* b = e->halfB;
  PMface* fa = a->face;
  PMface* fb = b->face;
  auto* f = new PMface(o);
  f->material = fa->material;
  PMhalfedge* sources[4] = {Following(b, 1), Following(b, 2), Following(a, 1), Following(a, 2)};
  Point3 sum;
  for (PMhalfedge* s : sources) {
    auto* c = new PMhalfedge(s->vertex, f);
    c->u = s->u;
    c->v = s->v;
    c->twin = s->twin;
    c->edge = s->edge;
    if (s->twin && s->twin->twin == s) s->twin->twin = c;
    if (s->edge) {
      if (s->edge->halfA == s) s->edge->halfA = c;
      if (s->edge->halfB == s) s->edge->halfB = c;
    }
    f->corners.push_back(c);
    sum.x += s->vertex->x;
    sum.y += s->vertex->y;
    sum.z += s->vertex->z;
  }
  f->LinkCorners();
  f->ComputeNormal();
  f->centroid = Point3(sum.x / 4, sum.y / 4, sum.z / 4);
  o->faces.push_back(f);
  gone.facesGone.push_back(fa);
  gone.facesGone.push_back(fb);
}

void TakeAwayJoined(PMobject* o, Joins& gone) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < o->edges.size(); ++i) {
    if (gone.edgeGone[i]) {
      delete o->edges[i];
    } else {
      o->edges[kept++] = o->edges[i];
    }
  }
  o->edges.resize(kept);
  const std::unordered_set<PMface*> faces(gone.facesGone.begin(), gone.facesGone.end());
  o->faces.erase(std::remove_if(o->faces.begin(), o->faces.end(), [&](PMface* f) { return faces.count(f) != 0; }), o->faces.end());
  for (PMface* f : faces) delete f;
}

}  // namespace

void ClearRokinfoList() { g_rokinfoList.clear(); }

void ApplyRokinfoList(PMmodel* model) {
  if (g_rokinfoList.empty() || !model) return;
  // The first object of each serial, as a search of the list finds it.
  std::unordered_map<int, PMobject*> bySerial;
  for (PMobject* o : model->objects) bySerial.emplace(o->index, o);
  std::unordered_map<const PMobject*, EdgeEnds> ends;
  std::unordered_map<PMobject*, Joins> joins;
  ChargeImportWork(kRecordWork * g_rokinfoList.size());
  for (const auto& r : g_rokinfoList) {
    if (!(r->count > 1 || r->split) || r->objectSerial <= 0) continue;
    const auto found = bySerial.find(r->objectSerial);
    if (found == bySerial.end()) continue;
    PMobject* o = found->second;
    EdgeEnds& edgeEnds = ends.try_emplace(o, o, g_rokinfoList.size()).first->second;
    Joins& gone = joins[o];
    if (gone.edgeGone.empty()) gone.edgeGone.assign(o->edges.size(), 0);
    EdgeEnds::Search& search = edgeEnds.SearchFor(*r);
    const std::vector<std::uint32_t>& candidates = *search.candidates;
    // The first edge near the record's points, in list order, that matches it: the one a search
    // along the list finds.
    auto matches = [&](std::size_t i) {
      const PMedge* e = o->edges[i];
      const bool same = SquaredDistance(e->v1, r->end1) < 1e-10 && SquaredDistance(e->v2, r->end2) < 1e-10;
      const bool swapped = SquaredDistance(e->v1, r->end2) < 1e-10 && SquaredDistance(e->v2, r->end1) < 1e-10;
      return same || swapped;
    };
    std::size_t& at = r->split ? search.join : search.cut;
    std::uint64_t visited = 0;
    for (; at < candidates.size(); ++at) {
      if ((++visited & 1023) == 0) ChargeImportWork(1024 * kVisitWork);  // long walks pay as they go
      const std::size_t i = candidates[at];
      if (gone.edgeGone[i] || !matches(i)) continue;
      PMedge* e = o->edges[i];
      if (r->split) {
        // Only two different triangles make a quadrilateral; an edge with one side, or between
        // faces already joined, is passed over.
        if (!e->halfB || e->halfA->face == e->halfB->face || !IsTriangle(e->halfA->face) || !IsTriangle(e->halfB->face))
          continue;
        JoinFacesAt(o, e, gone);
        gone.edgeGone[i] = 1;
        break;
      }
      e->designation = 1;
      break;
    }
    ChargeImportWork((visited & 1023) * kVisitWork);
  }
  for (auto& [o, gone] : joins)
    if (!gone.facesGone.empty()) TakeAwayJoined(o, gone);
  for (PMobject* o : model->objects) {
    std::size_t corners = 0;
    for (const PMface* f : o->faces) corners += f->corners.size();
    ChargeImportWork(kCornerWork * corners);
    for (PMvertex* v : o->vertices) v->corners.clear();
    for (PMface* f : o->faces)
      for (PMhalfedge* c : f->corners) c->vertex->corners.push_back(c);
  }
}

int TextureSquareSide6KS(int width, int height, int maxTextureSize) {
  static const int kSizes[10] = {64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768};
  int j = 0, k = 0;
  bool wExact = false, hExact = false;
  for (int s : kSizes) {
    if (!j && s > width) j = s;
    if (!k && s > height) k = s;
    wExact = wExact || s == width;
    hExact = hExact || s == height;
  }
  // Sides of 32768 or more fit no size: they are reduced to the largest texture allowed.
  const int t = (j && k) ? std::max(j, k) : maxTextureSize + 1;
  if (t > maxTextureSize) return maxTextureSize;
  if (!wExact && !hExact) return t;
  return 0;
}

Loader6KS::Loader6KS(std::wstring path, PMmodel* model) : path_(std::move(path)), model_(model) {
  std::fill(transform_, transform_ + 16, 0.0);
}

Loader6KS::~Loader6KS() = default;

void Loader6KS::UpdateProgress() {
  if (!progress_->Update(in_.pos(), in_.size())) throw Cancelled{};
}

// Lengths and counts from the file are signed; a negative one would move the reader backwards
// and read records again, so it is malformed.
void Loader6KS::SkipBytes(std::int64_t n) {
  if (n < 0) throw import_exception{-2};
  in_.Skip(static_cast<std::uint64_t>(n));
}

void Loader6KS::SkipExtension() {
  if (formatCode_ < -4) SkipBytes(I32());
}

void Loader6KS::ReadMatrix(double m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = in_.F64BE();
}

void Loader6KS::ReadTransform() {
  UpdateProgress();
  const std::int32_t code = I32();
  nameIndex_ = code % 65536 - 2;
  if (nameIndex_ < 0) nameIndex_ = 0;
  ReadMatrix(transform_);
  transform_[15] = 1.0;
  SkipExtension();
}

int Loader6KS::Serial(PMobject* o) {
  auto it = serials_.find(o);
  return it == serials_.end() ? 0 : it->second;
}

int Loader6KS::Load() {
  std::vector<std::uint8_t> bytes;
  ClearRokinfoList();
  if (ReadModelFileBytes(path_, bytes) != ModelFileResult::Ok) return kImportFailed;
  return Load(bytes.data(), bytes.size());
}

int Loader6KS::Load(const std::uint8_t* data, std::size_t size) {
  ClearRokinfoList();
  in_ = ByteCursor(data, size);
  const int status = Parse();
  // Material numbers are known to be valid only once every shape's materials are read; on any
  // outcome no face is left pointing past the list.
  const int materialCount = static_cast<int>(model_->materials.size());
  for (PMobject* o : model_->objects) {
    for (PMface* f : o->faces)
      if (f->material >= materialCount) f->material = -1;
    o->index = Serial(o);
  }
  if (status == kImportOk) progress_->Building();
  return status;
}

int Loader6KS::Parse() {
  try {
    formatCode_ = I32();
    if (formatCode_ >= 0) {
      in_.Seek(0);
      formatCode_ = 0;
    } else if (formatCode_ <= -100) {
      ShowMessage(295);
      return kImportReported;
    }
    progress_ = std::make_unique<ImportProgress>();
    materialBase_ = 0;
    ReadScene();
    if (formatCode_ < -1) {
      ReadTrailer();
      NameParts();
    }
  } catch (const Cancelled&) {
    return kImportCancelled;
  } catch (const import_exception&) {
    return kImportFailed;
  }
  return kImportOk;
}

void Loader6KS::ReadScene() {
  UpdateProgress();
  SkipBytes(4);
  ReadGroup();
  SkipBytes(64);
  const std::int32_t mirrorMode = I32();
  if (mirrorMode == 1) MakeMirroredCopies();
  if (formatCode_ < -1) {
    I32();
    const std::int32_t flags = I32();
    if (flags % 2 == 1) nameTableFlag_ = -1;
  }
  SkipExtension();
}

void Loader6KS::MakeMirroredCopies() {
  // The copies are owned here until every one is made, so that a refusal leaves nothing behind.
  std::unordered_map<const PMobject*, std::unique_ptr<PMobject>> twinOf;
  std::unordered_map<int, const PMobject*> twinOfSerial;  // by the shape's serial
  for (const Shape& shape : shapes_) {
    PMobject* o = shape.o;
    NoteImportNotMade(shape.facesNotMade, o->faces.empty() ? 1 : 0);
    if (o->faces.empty()) continue;  // a copy without faces the clean-up would remove
    ChargeImportObjects(1);
    auto owned = std::make_unique<PMobject>(model_);
    PMobject* t = owned.get();
    twinOf[o] = std::move(owned);
    twinOfSerial[Serial(shape.o)] = t;
    t->index = o->index;
    serials_[t] = shape.twinSerial;
    ChargeImportWork(kPointWork * o->vertices.size() + kFaceWork * o->faces.size());
    // The copy's vertices are the shape's mirrored in x, in the same order.
    for (const PMvertex* v : o->vertices) AppendVertex(t, -v->x, v->y, v->z);
    for (std::size_t i = 0; i < o->vertices.size(); ++i) o->vertices[i]->index = static_cast<int>(i);
    // Its faces run the other way round, each corner keeping its texture coordinates.
    std::vector<PMvertex*> corners;
    for (const PMface* f : o->faces) {
      corners.clear();
      for (auto c = f->corners.rbegin(); c != f->corners.rend(); ++c) corners.push_back(t->vertices[static_cast<std::size_t>((*c)->vertex->index)]);
      PMface* ft = AppendFace(t, corners.begin(), corners.end(), f->material);
      if (!ft) continue;
      for (std::size_t k = 0; k < corners.size(); ++k) {
        const PMhalfedge* c = f->corners[corners.size() - 1 - k];
        ft->corners[k]->u = c->u;
        ft->corners[k]->v = c->v;
      }
    }
    for (PMvertex* v : o->vertices) v->index = 0;
  }
  // Each copy stands right after its shape, as the scene lists them; its records right after the
  // shape's.
  ChargeImportWork(kEdgeRecordWork * g_rokinfoList.size());
  std::vector<std::unique_ptr<CRokinfo>> records;
  records.reserve(2 * g_rokinfoList.size());
  for (auto& r : g_rokinfoList) {
    std::unique_ptr<CRokinfo> copy;
    if (const auto twin = twinOfSerial.find(r->objectSerial); twin != twinOfSerial.end()) {
      const PMobject* t = twin->second;
      copy = std::make_unique<CRokinfo>(*r);
      copy->objectSerial = Serial(const_cast<PMobject*>(t));
      const PMvertex* va = t->vertices[static_cast<std::size_t>(copy->first)];
      const PMvertex* vb = t->vertices[static_cast<std::size_t>(copy->second)];
      copy->end1[0] = va->x, copy->end1[1] = va->y, copy->end1[2] = va->z;
      copy->end2[0] = vb->x, copy->end2[1] = vb->y, copy->end2[2] = vb->z;
    }
    records.push_back(std::move(r));
    if (copy) records.push_back(std::move(copy));
  }
  std::vector<PMobject*> ordered;
  ordered.reserve(model_->objects.size() + twinOf.size());
  for (PMobject* o : model_->objects) {
    ordered.push_back(o);
    if (auto it = twinOf.find(o); it != twinOf.end()) ordered.push_back(it->second.release());
  }
  model_->objects.swap(ordered);
  g_rokinfoList.swap(records);
}

void Loader6KS::ReadGroup() {
  // A failed read ends the whole load, so the depth needs no unwinding.
  if (++depth_ > kMaxGroupDepth) throw import_exception{-2};
  ReadTransform();
  Group g;
  g.childCount = I32();
  if (groups_.empty())
    std::copy(transform_, transform_ + 16, g.combined);
  else
    Multiply(transform_, groups_.back().combined, g.combined);
  groups_.push_back(g);
  const std::size_t level = groups_.size();
  for (std::int64_t i = 0; i < g.childCount; ++i) ReadObjectRecord();
  // The group's entry leaves the stack once its children are read, even when it has none.
  groups_.resize(level - 1);
  SkipExtension();
  --depth_;
}

void Loader6KS::ReadObjectRecord() {
  UpdateProgress();
  ChargeImportWork(kObjectRecordWork);
  if (!groups_.empty()) ++groups_.back().childrenRead;
  const std::int32_t type = I32();
  switch (type) {
    case 1:
    case 3: ReadTransform(); break;
    case 2: ReadGroup(); break;
    case 4: ReadShape(false); break;
    case 6: ReadShape(true); break;
    default: break;
  }
}

void Loader6KS::ReadShape(bool discarded) {
  UpdateProgress();
  ReadTransform();
  SkipBytes(4);
  I32();
  // A shape read only to be passed over is not built: its points are counted, so that its faces
  // and records are read as the others.
  Shape shape;
  if (!discarded) {
    shape.o = AppendObject(model_);
    serials_[shape.o] = ++lastSerial_;
    shape.twinSerial = ++lastSerial_;
    shape.o->index = nameIndex_;
  }
  SkipBytes(8);
  double m[16];
  if (groups_.empty())
    std::copy(transform_, transform_ + 16, m);
  else
    Multiply(transform_, groups_.back().combined, m);

  const std::int32_t pointCount = I32();
  for (std::int32_t i = 0; i < pointCount; ++i) {
    UpdateProgress();
    ChargeImportWork(kPointWork);
    I32();
    const double p[4] = {in_.F64BE(), in_.F64BE(), in_.F64BE(), 1.0};
    SkipBytes(52);
    SkipExtension();
    ++shape.points;
    if (!shape.o) continue;
    double c[3];
    for (int j = 0; j < 3; ++j) c[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + p[3] * m[12 + j];
    AppendVertex(shape.o, -c[0], c[1], -c[2]);
  }

  const std::int32_t edgeCount = I32();
  for (std::int32_t i = 0; i < edgeCount; ++i) ReadEdgeRecord(shape);

  const std::int32_t faceCount = I32();
  for (std::int32_t i = 0; i < faceCount; ++i) {
    UpdateProgress();
    ChargeImportWork(kFaceWork);
    I32();
    const std::int32_t idx[3] = {I32(), I32(), I32()};
    SkipBytes(12);
    const std::int64_t material = materialBase_ + I32();
    double uv[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    const bool hasUV = I32() != 0;
    if (hasUV)
      for (auto& p : uv) {
        p[0] = in_.F64BE();
        p[1] = 1.0 - in_.F64BE();
      }
    I32();
    SkipExtension();
    if (!shape.o) continue;
    bool valid = true;
    for (std::int32_t k : idx)
      if (k < 0 || k >= shape.points) valid = false;
    if (!valid) continue;  // a face on points the shape does not have is dropped
    const int mat = material >= 0 && material <= 0x7FFFFFFF ? static_cast<int>(material) : -1;
    PMface* fo = AppendFace(shape.o, {shape.o->vertices[idx[0]], shape.o->vertices[idx[1]], shape.o->vertices[idx[2]]}, mat);
    if (!fo) {
      ++shape.facesNotMade;  // nor will its mirrored copy be, should the scene keep one
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      fo->corners[k]->u = FiniteOrZero(uv[k][0]);
      fo->corners[k]->v = FiniteOrZero(uv[k][1]);
    }
  }
  if (shape.o) shapes_.push_back(shape);

  ReadMaterials();

  const std::int32_t n = I32();
  for (std::int32_t i = 0; i < n; ++i) {
    SkipBytes(8);
    SkipExtension();
  }
  SkipBytes(4ll * I32());
  SkipBytes(4ll * I32());
  SkipBytes(4);
  SkipExtension();

  if (discarded) {
    SkipBytes(4);
    SkipBytes(4);
    const std::int32_t a = I32();
    for (std::int32_t i = 0; i < a; ++i) {
      SkipBytes(20ll * I32());
      SkipBytes(4);
    }
    SkipBytes(24ll * I32());
    const std::int32_t c = I32();
    for (std::int32_t i = 0; i < c; ++i) SkipBytes(80 + 128 + 4);
    SkipExtension();
  }
}

void Loader6KS::ReadEdgeRecord(const Shape& shape) {
  UpdateProgress();
  ChargeImportWork(kEdgeRecordWork);
  SkipBytes(4);
  const std::int32_t a = I32();
  const std::int32_t b = I32();
  SkipBytes(24);
  I32();
  const std::int32_t f = I32();
  SkipBytes(4);
  I32();
  if (formatCode_ < 0) SkipBytes(4);
  SkipExtension();
  // A record on points the shape does not have cannot name an edge; one of a shape passed over
  // names no object.
  if (a < 0 || b < 0 || a >= shape.points || b >= shape.points || !shape.o) return;
  auto r = std::make_unique<CRokinfo>();
  r->first = a;
  r->second = b;
  r->count = (f >> 16) & 0xFF;
  r->split = (f & 0x20) != 0;
  r->objectSerial = Serial(shape.o);
  const PMvertex* va = shape.o->vertices[static_cast<std::size_t>(a)];
  const PMvertex* vb = shape.o->vertices[static_cast<std::size_t>(b)];
  r->end1[0] = va->x, r->end1[1] = va->y, r->end1[2] = va->z;
  r->end2[0] = vb->x, r->end2[1] = vb->y, r->end2[2] = vb->z;
  g_rokinfoList.push_back(std::move(r));
}

void Loader6KS::ReadMaterials() {
  const std::int32_t count = I32();
  if (count < 0) throw import_exception{-2};
  materialBase_ += count;
  for (std::int32_t i = 0; i < count; ++i) {
    UpdateProgress();
    ChargeImportWork(kMaterialWork);
    I32();
    double d[10];
    for (double& x : d) x = in_.F64BE();
    SkipBytes(8);
    PMmaterial* m = AppendMaterial(model_);
    const auto F = [](double x) { return static_cast<float>(FiniteOrZero(x)); };
    m->SetColors(F(d[0]), F(d[1]), F(d[2]), 1, F(d[3]), F(d[4]), F(d[5]), 1, 0, 0, 0, 1, 0, 0, 0, 1, 0);
    if (I32() != 0) {
      I32();
      SkipBytes(4);
      const std::int32_t w = I32();
      const std::int32_t h = I32();
      // The image is sized by the file: both sides must be positive and its pixels must be
      // there before anything is allocated.
      if (w <= 0 || h <= 0 || static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 4u > in_.left())
        throw import_exception{-2};
      const int side = TextureSquareSide6KS(w, h, g_maxTextureSize);
      // The picture, and the square it is resampled to, are charged before they are made.
      ChargeImport(ImportCount::TexturePixels, static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h));
      if (side > 0) ChargeImport(ImportCount::TexturePixels, static_cast<std::uint64_t>(side) * static_cast<std::uint64_t>(side));
      auto image = std::make_unique<RGBImage>();
      if (!image->Allocate(w, h)) throw import_exception{-2};
      unsigned char* out = image->pixels.data();
      for (std::int32_t y = 0; y < h; ++y) {
        UpdateProgress();
        ChargeImportWork(kPixelWork * static_cast<std::uint64_t>(w));
        for (std::int32_t x = 0; x < w; ++x) {
          in_.U8();
          *out++ = in_.U8();
          *out++ = in_.U8();
          *out++ = in_.U8();
        }
      }
      if (side > 0) {
        auto square = std::make_unique<RGBImage>();
        PMmaterial::ResampleImage(*image, *square, side);
        image = std::move(square);
      }
      m->SetImage(image.release());
    }
    SkipExtension();
  }
}

void Loader6KS::ReadTrailer() {
  const std::int32_t n = I32();
  for (std::int32_t i = 0; i < n; ++i) {
    SkipBytes(20 + 164);
    SkipExtension();
  }
}

void Loader6KS::NameParts() {
  if (nameTableFlag_ != -1) return;
  I32();
  const std::int32_t s = I32();
  const std::int32_t n = I32();
  const std::int32_t l = I32();
  if (s != 0) {
    SkipBytes(l);
    return;
  }
  if (n < 0 || static_cast<std::uint64_t>(n) * 256u > in_.left()) throw import_exception{-2};
  ChargeImportWork(kNameWork * (static_cast<std::uint64_t>(n) + model_->objects.size()));
  std::vector<std::wstring> names(static_cast<std::size_t>(n));
  for (std::wstring& name : names) {
    unsigned char record[256];
    in_.Read(record, 256);
    // The length byte can claim at most the 255 bytes that follow it in its record.
    const std::size_t length = record[0];
    name = AnsiName(std::string(reinterpret_cast<const char*>(record + 1), length));
  }
  std::vector<int> total(names.size(), 0);
  for (PMobject* o : model_->objects)
    if (o->index >= 0 && o->index < n) ++total[o->index];
  std::vector<int> seen(names.size(), 0);
  for (PMobject* o : model_->objects) {
    if (o->index < 0 || o->index >= n) continue;
    const std::wstring& base = names[o->index];
    if (total[o->index] == 1) {
      o->name = base;
    } else {
      wchar_t suffix[64];
      std::swprintf(suffix, 64, L" (%d/%d)", ++seen[o->index], total[o->index]);
      o->name = base + suffix;
    }
  }
}

int Import6KS(std::wstring path, PMdoc* doc) {
  Loader6KS loader(std::move(path), doc->model);
  return loader.Load();
}
