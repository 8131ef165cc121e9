#include "importers/LoaderDXF.h"

#include <cmath>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/ImportBudget.h"
#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "importers/MeshAppend.h"
#include "importers/ModelFileBuffer.h"
#include "importers/ModelLoader.h"
#include "importers/PointCells.h"
#include "importers/StringSeparator.h"
#include "importers/TextStream.h"

namespace {

constexpr double kMergeDistance = 1e-4;
// Cells a little larger than the merge distance: two points closer than it always lie in the
// same or neighbouring cells, rounding included.
constexpr double kCell = 2e-4;

double Distance(const PMvertex* v, double x, double y, double z) {
  const double dx = v->x - x, dy = v->y - y, dz = v->z - z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The work of reading, in the steps of the import budget (about a nanosecond each), charged
// before it is done.
constexpr std::uint64_t kPairWork = 20;        // a code and value read and weighed
constexpr std::uint64_t kLookupWork = 50;      // a cell around a point looked up
constexpr std::uint64_t kDistanceWork = 5;     // a vertex of those cells weighed against the point
constexpr std::uint64_t kFaceWork = 300;       // a face and its corners made

// The cell of a coordinate along one axis (see PointCells.h): from 2^39 on, neighbouring doubles
// lie more than the merge distance apart (1/8192 at 2^39).
constexpr double kExactBelow = 1099511627776.0;  // 2^40
long long CellOf(double c) { return GridCell(c, kCell, kExactBelow); }
CellReach Reach(double c, long long cell) { return ReachOf(c, cell, kMergeDistance, kCell, kExactBelow); }

// The merge grid of one object: cell -> positions in the object's vertex list.
class VertexGrid {
 public:
  // The vertex of the object's list closest in list order (first or last) among those closer
  // than the merge distance; a new vertex at the point when there is none.
  PMvertex* FindOrAdd(PMobject* o, double x, double y, double z, bool last) {
    const bool finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
    if (finite) {
      const long long cx = CellOf(x), cy = CellOf(y), cz = CellOf(z);
      const CellReach rx = Reach(x, cx), ry = Reach(y, cy), rz = Reach(z, cz);
      ChargeImportWork(kLookupWork * static_cast<std::uint64_t>((rx.above - rx.below + 1) * (ry.above - ry.below + 1) * (rz.above - rz.below + 1)));
      long long best = -1;
      for (long long dx = rx.below; dx <= rx.above; ++dx) {
        for (long long dy = ry.below; dy <= ry.above; ++dy) {
          for (long long dz = rz.below; dz <= rz.above; ++dz) {
            auto it = cells_.find(CellKey{cx + dx, cy + dy, cz + dz});
            if (it == cells_.end()) continue;
            ChargeImportWork(kDistanceWork * it->second.size());
            for (int i : it->second) {
              if (!(Distance(o->vertices[static_cast<std::size_t>(i)], x, y, z) < kMergeDistance)) continue;
              if (best < 0 || (last ? i > best : i < best)) best = i;
            }
          }
        }
      }
      if (best >= 0) return o->vertices[static_cast<std::size_t>(best)];
    }
    const int index = static_cast<int>(o->vertices.size());
    PMvertex* v = AppendVertex(o, x, y, z);
    // A point with an infinite or undefined coordinate is never closer than anything.
    if (finite) cells_[CellKey{CellOf(x), CellOf(y), CellOf(z)}].push_back(index);
    return v;
  }

 private:
  std::unordered_map<CellKey, std::vector<int>, CellHash> cells_;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

struct PolyfaceVertex {
  PMobject* object;
  PMvertex* vertex;
};

class DxfReader {
 public:
  DxfReader(PMmodel* model, TextStream& in, ImportProgress* progress) : model_(model), in_(in), progress_(progress) {}

  int Run() {
    defaultObject_ = NewObject(L"");
    current_ = defaultObject_;
    std::string_view code, value;
    std::uint64_t pairs = 0;
    while (Next(code, value)) {
      if (progress_ && !progress_->Update(in_.pos(), in_.size())) return 2;
      if ((++pairs & 4095) == 0) ChargeImportWork(4096 * kPairWork);
      if (code != "0") continue;
      if (value == "VERTEX" || value == "vertex") {
        ReadVertex();
      } else if (value == "3DFACE" || value == "3dface") {
        Read3DFace();
      } else if (value == "POLYLINE" || value == "SEQEND") {
        polyface_.clear();  // face records number the vertices of their own POLYLINE
      }
    }
    if (progress_) progress_->Building();
    return 0;
  }

 private:
  // The next code / value pair (a pair put back by a record comes first). The value is a view of
  // the reader's line, valid until the next pair is read; the code is kept aside.
  bool Next(std::string_view& code, std::string_view& value) {
    if (pending_) {
      pending_ = false;
      code = code_;
      value = pendingValue_;
      return true;
    }
    std::string_view c, v;
    if (!Line(c)) return false;
    // Group codes are numbers of a few digits: a longer line is no code the reader knows, and is
    // not kept.
    c = Trim(c);
    code_.assign(c.size() <= kLongestCode ? c : std::string_view("?"));
    if (!Line(v)) return false;
    code = code_;
    value = v;
    while (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    // An entity's name may be padded with blanks ("3DFACE "), as its group code may be.
    if (code == "0") value = Trim(value);
    return true;
  }
  // Writers end their lines with LF, CR LF, CR or LF CR, some with a different last line end.
  bool Line(std::string_view& line) { return in_.NextLineAnyEnd(line); }
  void PutBack(std::string_view value) {
    pending_ = true;
    pendingValue_ = value;
  }

  PMobject* NewObject(std::wstring name) {
    PMobject* o = AppendObject(model_);
    o->name = std::move(name);
    byName_[o->name] = o;  // the last object of a name is the one a search from the end finds
    faceLayerObject_ = nullptr;  // the name may now find this one
    return o;
  }

  // Takes the value of a layer code as the layer name; the copy is charged as text held.
  void SetLayer(std::string_view value) {
    if (value.size() > layer_.capacity()) layerHeld_.Hold(value.size() - layer_.capacity());
    layer_.assign(value);
    faceLayerObject_ = nullptr;
  }

  void ReadVertex() {
    double x = 0, y = 0, z = 0;
    long long flags = 0;
    long long index[4] = {0, 0, 0, 0};
    int corners = 3;
    std::string_view code, value;
    while (Next(code, value)) {
      if (code == "0") {
        PutBack(value);
        break;
      }
      if (code == "10") x = FiniteOrZero(CAtof(value));
      else if (code == "20") y = FiniteOrZero(CAtof(value));
      else if (code == "30") z = FiniteOrZero(CAtof(value));
      else if (code == "70") flags = CAtoll(value);
      else if (code == "71") index[0] = CAtoll(value);
      else if (code == "72") index[1] = CAtoll(value);
      else if (code == "73") index[2] = CAtoll(value);
      else if (code == "74") {
        index[3] = CAtoll(value);
        corners = index[3] != 0 ? 4 : 3;
      } else if (code == "8") {
        SetLayer(value);
        auto it = layers_.find(layer_);
        if (it != layers_.end()) {
          current_ = it->second;
        } else {
          current_ = NewObject(Utf8OrAnsiToWide(layer_));
          layers_.emplace(layer_, current_);
        }
      }
    }
    if ((flags & 0xC0) == 0xC0) {
      polyface_.push_back({current_, Grid(current_).FindOrAdd(current_, x, y, z, false)});
    } else if (flags & 0x80) {
      // Every index must name a vertex of this POLYLINE; 0 or a number past its vertices
      // refuses the face rather than guessing.
      PMvertex* vs[4] = {};
      for (int i = 0; i < corners; ++i) {
        const unsigned long long n = static_cast<unsigned long long>(std::llabs(index[i] == LLONG_MIN ? 0 : index[i]));
        if (n == 0 || n > polyface_.size()) return;
        const PolyfaceVertex& pv = polyface_[n - 1];
        // A vertex stored on another layer is given to this face's object as its own.
        vs[i] = pv.object == current_ ? pv.vertex : Grid(current_).FindOrAdd(current_, pv.vertex->x, pv.vertex->y, pv.vertex->z, false);
      }
      ChargeImportWork(kFaceWork);
      AppendFace(current_, vs, vs + corners);
    }
  }

  void Read3DFace() {
    double c[4][3] = {};
    int count = 3;
    long long colour = -1;
    std::string_view code, value;
    while (Next(code, value)) {
      if (code == "0") {
        PutBack(value);
        break;
      }
      if (code.size() == 2 && (code[0] == '1' || code[0] == '2' || code[0] == '3') && code[1] >= '0' && code[1] <= '3') {
        const int axis = code[0] - '1';
        const int corner = code[1] - '0';
        c[corner][axis] = FiniteOrZero(CAtof(value));
        if (code == "13") count = 4;
      } else if (code == "62") {
        colour = CAtoll(value);
      } else if (code == "8") {
        SetLayer(value);
      }
    }
    Add3DFace(c, count, colour);
  }

  // The object of the 3D faces on the current layer: looked up (and its name converted) once for
  // each layer code, not for every face, so a long layer name costs its length once.
  PMobject* FaceLayerObject() {
    if (faceLayerObject_) return faceLayerObject_;
    std::wstring layer = Utf8OrAnsiToWide(layer_);
    auto it = byName_.find(layer);
    PMobject* o = it != byName_.end() ? it->second : NewObject(std::move(layer));
    faceLayerObject_ = o;
    return o;
  }

  void Add3DFace(double c[4][3], int count, long long colour) {
    auto same = [&](int a, int b) { return c[a][0] == c[b][0] && c[a][1] == c[b][1] && c[a][2] == c[b][2]; };
    if (count == 4 && (same(3, 2) || same(3, 0))) count = 3;
    PMobject* o = FaceLayerObject();
    ChargeImportWork(kFaceWork);
    PMvertex* vs[4] = {};
    for (int i = 0; i < count; ++i) vs[i] = Grid(o).FindOrAdd(o, c[i][0], c[i][1], c[i][2], true);
    PMface* f = AppendFace(o, vs, vs + count);
    if (!f) return;
    float rgb[3];
    // Colour numbers outside 1..255 (by block, by layer, a layer switched off) give no material.
    if (colour == -1 || !DxfColour(static_cast<int>(colour < -1000 || colour > 1000 ? 0 : colour), rgb)) return;
    const int n = static_cast<int>(colour);
    auto m = materialOf_.find(n);
    if (m == materialOf_.end()) {
      char name[16];
      std::snprintf(name, sizeof name, "Color%03d", n);
      const std::wstring wide(name, name + std::char_traits<char>::length(name));
      int found = -1;
      for (std::size_t i = 0; i < model_->materials.size() && found < 0; ++i) {
        if (EqualsIgnoringCase(model_->materials[i]->name, wide)) found = static_cast<int>(i);
      }
      if (found < 0) {
        PMmaterial* mat = AppendMaterial(model_);
        mat->name = wide;
        mat->SetColor(rgb[0], rgb[1], rgb[2]);
        found = static_cast<int>(model_->materials.size() - 1);
      }
      m = materialOf_.emplace(n, found).first;
    }
    f->material = m->second;
  }

  static bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return true;
  }

  VertexGrid& Grid(PMobject* o) { return grids_[o]; }

  static constexpr std::size_t kLongestCode = 16;

  PMmodel* model_;
  TextStream& in_;
  ImportProgress* progress_;
  bool pending_ = false;
  std::string code_;
  std::string_view pendingValue_;
  PMobject* defaultObject_ = nullptr;
  PMobject* current_ = nullptr;
  std::string layer_;
  HeldImportBytes layerHeld_;
  PMobject* faceLayerObject_ = nullptr;                      // of layer_, when known
  std::unordered_map<std::string, PMobject*, KeyedStringHash> layers_;  // layers named by VERTEX records
  // Every object by name (a view of the object's own name), the last one wins.
  std::unordered_map<std::wstring_view, PMobject*, KeyedStringHash> byName_;
  std::unordered_map<PMobject*, VertexGrid> grids_;
  std::vector<PolyfaceVertex> polyface_;                     // vertices of the current POLYLINE
  std::map<int, int> materialOf_;
};

}  // namespace

bool DxfColour(int number, float rgb[3]) {
  if (number < 1 || number > 255) return false;
  static const float kFixed[9][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  if (number <= 9) {
    for (int i = 0; i < 3; ++i) rgb[i] = kFixed[number - 1][i];
    return true;
  }
  if (number >= 250) {
    static const float kGrey[6] = {0.33f, 0.464f, 0.598f, 0.732f, 0.866f, 1.0f};
    rgb[0] = rgb[1] = rgb[2] = kGrey[number - 250];
    return true;
  }
  const int j = number - 10;
  const double hue = 15.0 * (j / 10);
  const int sector = static_cast<int>(hue / 60.0);
  const double f = hue / 60.0 - sector;
  double c[3];
  switch (sector) {
    case 0: c[0] = 1; c[1] = f; c[2] = 0; break;
    case 1: c[0] = 1 - f; c[1] = 1; c[2] = 0; break;
    case 2: c[0] = 0; c[1] = 1; c[2] = f; break;
    case 3: c[0] = 0; c[1] = 1 - f; c[2] = 1; break;
    case 4: c[0] = f; c[1] = 0; c[2] = 1; break;
    default: c[0] = 1; c[1] = 0; c[2] = 1 - f; break;
  }
  static const double kLevel[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
  for (int i = 0; i < 3; ++i) {
    if (j % 2 == 1) c[i] = 0.5 + 0.5 * c[i];
    c[i] *= kLevel[(j % 10) / 2];
    // Four decimals, halves up; the small bias keeps exact halves such as 0.40625 from falling
    // below by the rounding of the products.
    rgb[i] = static_cast<float>(std::floor(c[i] * 10000.0 + 0.5 + 1e-7) / 10000.0);
  }
  return true;
}

int LoaderDXF::LoadBytes(const char* data, std::size_t size, ImportProgress* progress) {
  TextStream in(data, size);
  DxfReader reader(model_, in, progress);
  return reader.Run();
}

int LoaderDXF::Load() {
  TextStream in;
  if (in.Open(path_) != ModelFileResult::Ok) return 1;
  ImportProgress progress;
  DxfReader reader(model_, in, &progress);
  return reader.Run();
}

int ImportDXF(std::wstring path, PMdoc* doc) {
  LoaderDXF loader(std::move(path), doc->model);
  return loader.Load();
}
