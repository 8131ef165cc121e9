#include "importers/LoaderLWO.h"

#include <cstring>

#include "core/PMdoc.h"
#include "importers/MeshAppend.h"
#include "importers/ModelLoader.h"
#include "importers/TexturePath.h"
#include "platform/FileNames.h"

namespace {

// Detail polygons of LWOB files may, in damaged files, claim details of their own.
constexpr int kMaxDetailDepth = 8;

// Steps of work (see ImportWorkAllowance) charged to the import for each element read: a chunk
// or sub-chunk walked, a number list entry kept in a table, a corner made or given its texture
// coordinates, a texture file looked for on disk or loaded.
constexpr std::uint64_t kChunkWork = 50;
constexpr std::uint64_t kEntryWork = 60;
constexpr std::uint64_t kCornerWork = 20;
constexpr std::uint64_t kFileLookupWork = 10'000;

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

LoaderLWO::LoaderLWO(std::wstring path, PMmodel* model) : path_(std::move(path)), model_(model) {
  littleEndian_ = false;
}

std::uint32_t LoaderLWO::ReadChunkHeader() {
  Read(chunkId_, 4);
  return ReadU32();
}

bool LoaderLWO::IsChunkID(const char* id) const { return std::memcmp(chunkId_, id, 4) == 0; }

std::string LoaderLWO::ReadS0() {
  const std::uint64_t start = Tell();
  std::string s = in_.ZeroTerminated();
  if ((Tell() - start) % 2 == 1) in_.SkipClamped(1);
  return s;
}

std::uint32_t LoaderLWO::ReadVX() {
  const std::uint16_t first = ReadU16();
  if (first < 0xFF00) return first;
  const std::uint16_t second = ReadU16();
  return ((static_cast<std::uint32_t>(first) << 16) | second) & 0xFFFFFFu;
}

int LoaderLWO::ReadFormHeader() {
  char id[4];
  Read(id, 4);
  if (std::memcmp(id, "FORM", 4) != 0) throw import_exception{1};
  const std::uint32_t size = ReadU32();
  Read(id, 4);
  formLeft_ = static_cast<std::int64_t>(size) - 4;
  if (std::memcmp(id, "LWOB", 4) == 0) return 1;
  if (std::memcmp(id, "LWLO", 4) == 0) return 2;
  if (std::memcmp(id, "LWO2", 4) == 0) return 3;
  throw import_exception{1};
}

int LoaderLWO::Load() {
  if (!Open(path_)) return kImportFailed;
  int status = kImportFailed;
  try {
    const int form = ReadFormHeader();
    if (form == 1 || form == 3) {
      Parse(form == 3);
      status = kImportOk;
    }
  } catch (const import_exception&) {
    status = kImportFailed;
  }
  Close();
  return status;
}

int LoaderLWO::Load(const std::uint8_t* data, std::size_t size) {
  if (!Attach(data, size)) return kImportFailed;
  int status = kImportFailed;
  try {
    const int form = ReadFormHeader();
    if (form == 1 || form == 3) {
      Parse(form == 3);
      status = kImportOk;
    }
  } catch (const import_exception&) {
    status = kImportFailed;
  }
  Close();
  return status;
}

template <class F>
void LoaderLWO::SubChunks(F&& f) {
  while (in_.left() >= 6) {
    ChargeImportWork(kChunkWork);
    char id[4];
    Read(id, 4);
    const std::uint16_t length = ReadU16();
    const std::uint64_t end = Tell() + length;
    {
      ScopedLimit limit(in_, end);
      try {
        f(id);
      } catch (const import_exception&) {
        // A field that runs past its sub-chunk ends that sub-chunk only.
      }
    }
    Seek(end);  // never beyond the enclosing limit
  }
}

void LoaderLWO::Parse(bool lwo2) {
  current_ = nullptr;
  if (!lwo2) current_ = AppendObject(model_);
  // Sizes are unsigned 32-bit and the count of bytes left 64-bit: a size near 2^32 cannot wrap
  // the count round, and each chunk moves the walk forward by at least its 8 header bytes.
  while (formLeft_ > 0) {
    ChargeImportWork(kChunkWork);
    if (!NextChunk()) break;
    const std::uint64_t outer = LimitToChunk();
    try {
      if (lwo2)
        DispatchLWO2();
      else
        DispatchLWOB();
    } catch (const import_exception&) {
      // The chunk's data ran out before its own fields did: the rest of it is passed over.
    }
    RestoreLimit(outer);
    // A chunk that claims more bytes than the file holds: the file was cut short.
    if (ChunkEnd() > GetFileSize()) throw import_exception{-2};
    formLeft_ -= static_cast<std::int64_t>(ChunkSize()) + 8;
    SkipChunk();
  }
  if (lwo2) {
    if (current_) FinishLayer();
    LoadTextures();
  } else {
    // Surface numbers are only known to be valid once every surface name has been read.
    const int count = static_cast<int>(model_->materials.size());
    for (PMface* f : current_->faces)
      if (f->material >= count) f->material = -1;
  }
}

void LoaderLWO::DispatchLWO2() {
  if (IsChunkID("TAGS")) ReadTags();
  else if (IsChunkID("LAYR")) ReadLayer();
  else if (IsChunkID("PNTS")) ReadPoints();
  else if (IsChunkID("VMAP")) ReadUVMap();
  else if (IsChunkID("POLS")) ReadPolygons();
  else if (IsChunkID("PTAG")) ReadPolygonTags();
  else if (IsChunkID("VMAD")) ReadDiscontinuousUVMap();
  else if (IsChunkID("CLIP")) ReadClip();
  else if (IsChunkID("SURF")) ReadSurface();
}

void LoaderLWO::DispatchLWOB() {
  if (IsChunkID("PNTS")) ReadPoints();
  else if (IsChunkID("POLS") || IsChunkID("PCHS")) ReadPolygonsLWOB();
  else if (IsChunkID("SRFS")) ReadTags();
  else if (IsChunkID("SURF")) ReadSurfaceLWOB();
}

PMobject* LoaderLWO::CurrentObject() {
  if (!current_) current_ = AppendObject(model_);
  return current_;
}

void LoaderLWO::ReadTags() {
  while (!in_.AtLimit()) {
    std::string tag = ReadS0();
    ChargeImportWork(kEntryWork + 4 * tag.size());
    PMmaterial* m = AppendMaterial(model_);
    m->name = AnsiName(tag);
    const int materialIndex = static_cast<int>(model_->materials.size()) - 1;
    nameGroup_.resize(model_->materials.size(), -1);
    nameGroup_[static_cast<std::size_t>(materialIndex)] = firstOfName_.try_emplace(m->name, materialIndex).first->second;
    const int index = static_cast<int>(tags_.size());
    // The first tag of a name is the one a search of the list finds.
    tagIndex_.emplace(tag, index);
    tagIndexIgnoringCase_.emplace(LowerAscii(tag), index);
    tags_.push_back(std::move(tag));
  }
}

void LoaderLWO::ReadLayer() {
  if (current_) FinishLayer();
  current_ = nullptr;
  ReadU16();
  ReadU16();
  for (int i = 0; i < 3; ++i) ReadF32();
  const std::string name = ReadS0();
  current_ = AppendObject(model_);
  current_->name = AnsiName(name);
  latestPolygons_.clear();
}

void LoaderLWO::ReadPoints() {
  PMobject* object = CurrentObject();
  const std::uint64_t count = ChunkSize() / 12;
  ChargeImportWork(count * kEntryWork);
  for (std::uint64_t i = 0; i < count; ++i) {
    const float x = ReadF32();
    const float y = ReadF32();
    const float z = ReadF32();
    AppendVertex(object, 10.0 * x, 10.0 * y, -10.0 * z);
  }
}

void LoaderLWO::ReadUVMap() {
  if (!current_) return;
  char type[4];
  Read(type, 4);
  const std::uint16_t dimension = ReadU16();
  const std::string name = ReadS0();
  auto& map = vertexUV_[name];
  map.clear();
  if (std::memcmp(type, "TXUV", 4) != 0) return;
  const std::uint64_t vertexCount = current_->vertices.size();
  while (!in_.AtLimit()) {
    ChargeImportWork(kEntryWork);
    const std::uint32_t vertex = ReadVX();
    UV uv{0.0, 1.0};
    if (dimension >= 1) uv.u = ReadF32();
    if (dimension >= 2) uv.v = ReadF32();
    if (dimension > 2) in_.Skip(4ull * (dimension - 2));
    if (vertex < vertexCount) map[vertex] = uv;
  }
}

void LoaderLWO::ReadPolygons() {
  latestPolygons_.clear();
  if (!current_) return;
  char type[4];
  Read(type, 4);
  if (std::memcmp(type, "FACE", 4) != 0 && std::memcmp(type, "PTCH", 4) != 0) return;
  const std::uint64_t vertexCount = current_->vertices.size();
  std::vector<PMvertex*> corners;
  while (!in_.AtLimit()) {
    const int count = ReadU16() & 0x3FF;
    ChargeImportWork(kEntryWork + kCornerWork * static_cast<std::uint64_t>(count));
    corners.clear();
    bool valid = true;
    for (int i = 0; i < count; ++i) {
      const std::uint32_t index = ReadVX();
      if (index < vertexCount)
        corners.push_back(current_->vertices[index]);
      else
        valid = false;
    }
    if (!valid) {
      latestPolygons_.push_back(nullptr);  // keeps the numbering of the tags that follow
      continue;
    }
    latestPolygons_.push_back(AppendFace(current_, corners.rbegin(), corners.rend()));
  }
}

void LoaderLWO::ReadPolygonTags() {
  char type[4];
  Read(type, 4);
  if (std::memcmp(type, "SURF", 4) != 0) return;
  const std::uint64_t materialCount = model_->materials.size();
  while (!in_.AtLimit()) {
    ChargeImportWork(kCornerWork);
    const std::uint32_t polygon = ReadVX();
    const std::uint16_t tag = ReadU16();
    if (polygon < latestPolygons_.size() && latestPolygons_[polygon] && tag < materialCount)
      latestPolygons_[polygon]->material = tag;
  }
}

void LoaderLWO::ReadDiscontinuousUVMap() {
  if (!current_) return;
  char type[4];
  Read(type, 4);
  const std::uint16_t dimension = ReadU16();
  const std::string name = ReadS0();
  auto& list = discontinuousUV_[name];
  list.clear();
  if (std::memcmp(type, "TXUV", 4) != 0) return;
  while (!in_.AtLimit()) {
    ChargeImportWork(kEntryWork);
    DiscontinuousUV e;
    e.vertex = ReadVX();
    e.polygon = ReadVX();
    double u = 0.0, v = 1.0;
    if (dimension >= 1) u = ReadF32();
    if (dimension >= 2) v = ReadF32();
    if (dimension > 2) in_.Skip(4ull * (dimension - 2));
    e.u = u;
    e.v = 1.0 - v;
    list.push_back(e);
  }
}

void LoaderLWO::ReadClip() {
  const std::uint32_t index = ReadU32();
  SubChunks([&](const char* id) {
    if (std::memcmp(id, "STIL", 4) != 0) return;
    const std::string name = ReadS0();
    ChargeImportWork(kFileLookupWork + 4 * name.size());
    // Every clip is kept, whatever the number of surfaces: blocks refer to clips by their own
    // index, which has nothing to do with how many surfaces the file has.
    std::wstring resolved = textures_.Find(FileNameToWide(name));
    if (!resolved.empty()) clipPaths_[index] = std::make_shared<const std::wstring>(std::move(resolved));
  });
}

void LoaderLWO::ReadSurface() {
  const std::string name = ReadS0();
  ReadS0();
  ChargeImportWork(kEntryWork + 2 * name.size());
  const auto found = tagIndex_.find(name);
  const int material = found == tagIndex_.end() ? -1 : found->second;
  if (material < 0 || material >= static_cast<int>(model_->materials.size())) return;
  PMmaterial* m = model_->materials[material];
  SubChunks([&](const char* id) {
    if (std::memcmp(id, "COLR", 4) == 0) {
      m->baseColor[0] = ReadF32();
      m->baseColor[1] = ReadF32();
      m->baseColor[2] = ReadF32();
      ReadVX();
    } else if (std::memcmp(id, "DIFF", 4) == 0) {
      const float level = ReadF32();
      m->diffuse[3] = level;
      for (int i = 0; i < 3; ++i) m->diffuse[i] = level * m->baseColor[i];
      ReadVX();
    } else if (std::memcmp(id, "BLOK", 4) == 0) {
      ReadTextureBlock(material);
    }
  });
}

void LoaderLWO::ReadTextureBlock(int material) {
  SubChunks([&](const char* id) {
    if (std::memcmp(id, "VMAP", 4) == 0) {
      surfaceUVMap_[nameGroup_[static_cast<std::size_t>(material)]] = ReadS0();
    } else if (std::memcmp(id, "IMAG", 4) == 0) {
      const std::uint32_t clip = ReadVX();
      auto it = clipPaths_.find(clip);
      if (it != clipPaths_.end()) textureOf_[material] = it->second;
    }
  });
}

void LoaderLWO::LoadTextures() {
  for (const auto& [material, file] : textureOf_) {
    ChargeImportWork(kFileLookupWork);
    model_->materials[static_cast<std::size_t>(material)]->LoadTextureFile(*file);
  }
  textureOf_.clear();
}

void LoaderLWO::FinishLayer() {
  PMobject* object = current_;
  ChargeImportWork(object->vertices.size() + object->faces.size() * kCornerWork);
  for (std::size_t i = 0; i < object->vertices.size(); ++i) object->vertices[i]->index = static_cast<int>(i);
  const int materialCount = static_cast<int>(model_->materials.size());
  // Discontinuous entries by polygon, so each face looks at its own entries only. Only polygons
  // that have entries take room: a file of many maps costs its entries, not maps times faces.
  using EntriesByPolygon = std::unordered_map<std::uint32_t, std::vector<const DiscontinuousUV*>>;
  std::map<std::string, EntriesByPolygon> byPolygon;
  for (const auto& [name, list] : discontinuousUV_) {
    ChargeImportWork(kEntryWork * (list.size() + 1) + name.size());
    auto& polygons = byPolygon[name];
    for (const DiscontinuousUV& e : list)
      if (e.polygon < object->faces.size()) polygons[e.polygon].push_back(&e);
  }
  // The maps of each material name, looked up once for the layer (a UV map's name may be long).
  struct Maps {
    const std::unordered_map<std::uint32_t, UV>* uv = nullptr;
    const EntriesByPolygon* discontinuous = nullptr;
  };
  std::unordered_map<int, Maps> mapsOfGroup;
  std::unordered_map<std::uint32_t, const DiscontinuousUV*> lastOfVertex;
  for (std::size_t fi = 0; fi < object->faces.size(); ++fi) {
    PMface* f = object->faces[fi];
    f->index = static_cast<int>(fi);
    if (f->material < 0 || f->material >= materialCount) continue;
    const auto [at, added] = mapsOfGroup.try_emplace(nameGroup_[static_cast<std::size_t>(f->material)]);
    if (added) {
      auto mapName = surfaceUVMap_.find(at->first);
      if (mapName != surfaceUVMap_.end()) {
        ChargeImportWork(kEntryWork + 4 * mapName->second.size());
        auto uvMap = vertexUV_.find(mapName->second);
        if (uvMap != vertexUV_.end()) {
          at->second.uv = &uvMap->second;
          auto d = byPolygon.find(mapName->second);
          if (d != byPolygon.end()) at->second.discontinuous = &d->second;
        }
      }
    }
    const Maps& maps = at->second;
    if (!maps.uv) continue;
    ChargeImportWork(kCornerWork * f->corners.size());
    for (PMhalfedge* c : f->corners) {
      auto e = maps.uv->find(static_cast<std::uint32_t>(c->vertex->index));
      if (e == maps.uv->end()) continue;
      c->u = e->second.u;
      c->v = 1.0 - e->second.v;
    }
    if (!maps.discontinuous) continue;
    auto entries = maps.discontinuous->find(static_cast<std::uint32_t>(fi));
    if (entries == maps.discontinuous->end()) continue;
    // Every corner on an entry's vertex takes the entry's coordinates, so a corner ends with the
    // last entry of its vertex: a face of many corners and entries looks that entry up by vertex.
    const std::vector<const DiscontinuousUV*>& list = entries->second;
    ChargeImportWork(kCornerWork * (list.size() + f->corners.size()));
    if (list.size() * f->corners.size() <= 64) {
      for (const DiscontinuousUV* e : list)
        for (PMhalfedge* c : f->corners)
          if (static_cast<std::uint32_t>(c->vertex->index) == e->vertex) {
            c->u = e->u;
            c->v = e->v;
          }
      continue;
    }
    lastOfVertex.clear();
    for (const DiscontinuousUV* e : list) lastOfVertex[e->vertex] = e;
    for (PMhalfedge* c : f->corners) {
      auto e = lastOfVertex.find(static_cast<std::uint32_t>(c->vertex->index));
      if (e == lastOfVertex.end()) continue;
      c->u = e->second->u;
      c->v = e->second->v;
    }
  }
  vertexUV_.clear();
  discontinuousUV_.clear();
}

void LoaderLWO::ReadPolygonsLWOB() {
  while (!in_.AtLimit()) ReadPolygonLWOB(0);
}

void LoaderLWO::ReadPolygonLWOB(int depth) {
  const std::uint16_t count = ReadU16();
  ChargeImportWork(kEntryWork + kCornerWork * count);
  std::vector<std::uint16_t> indices(count);
  for (std::uint16_t& i : indices) i = ReadU16();
  int surface = static_cast<std::int16_t>(ReadU16());
  const std::size_t vertexCount = current_->vertices.size();
  bool valid = count > 0;
  for (std::uint16_t i : indices)
    if (i >= vertexCount) valid = false;
  int detailCount = 0;
  if (surface < 0) {
    // A negative surface number announces detail polygons that follow this one; they are
    // polygons of the object like any other.
    surface = -surface;
    detailCount = ReadU16();
  }
  const int material = surface - 1;
  if (valid) {
    auto V = [&](int k) { return current_->vertices[indices[k]]; };
    if (count <= 4) {
      std::vector<PMvertex*> corners;
      for (std::uint16_t i : indices) corners.push_back(current_->vertices[i]);
      AppendFace(current_, corners.rbegin(), corners.rend(), material);
    } else {
      for (int k = 0; k + 2 < count; ++k) AppendFace(current_, {V(0), V(k + 2), V(k + 1)}, material);
    }
  }
  if (detailCount > 0 && depth >= kMaxDetailDepth) throw import_exception{-2};
  for (int i = 0; i < detailCount && !in_.AtLimit(); ++i) ReadPolygonLWOB(depth + 1);
}

void LoaderLWO::ReadSurfaceLWOB() {
  const std::string name = ReadS0();
  ChargeImportWork(kEntryWork + 4 * name.size());
  const auto found = tagIndexIgnoringCase_.find(LowerAscii(name));
  const int material = found == tagIndexIgnoringCase_.end() ? -1 : found->second;
  if (material < 0 || material >= static_cast<int>(model_->materials.size())) return;
  float r = 0.f, g = 0.f, b = 0.f;
  SubChunks([&](const char* id) {
    if (std::memcmp(id, "COLR", 4) == 0) {
      std::uint8_t c[4];
      Read(c, 4);
      r = c[0] / 255.0f;
      g = c[1] / 255.0f;
      b = c[2] / 255.0f;
    }
  });
  model_->materials[material]->SetColors(r, g, b, 1, r, g, b, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0);
}

int ImportLWO(std::wstring path, PMdoc* doc) {
  LoaderLWO loader(std::move(path), doc->model);
  return loader.Load();
}
