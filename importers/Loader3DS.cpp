#include "importers/Loader3DS.h"

#include "core/PMdoc.h"
#include "importers/HeldList.h"
#include "importers/MeshAppend.h"
#include "importers/TexturePath.h"
#include "platform/FileNames.h"

namespace {

constexpr std::uint16_t kMain = 0x4D4D;
constexpr std::uint16_t kEditor = 0x3D3D;
constexpr std::uint16_t kNamedObject = 0x4000;
constexpr std::uint16_t kMesh = 0x4100;
constexpr std::uint16_t kPoints = 0x4110;
constexpr std::uint16_t kFaces = 0x4120;
constexpr std::uint16_t kMaterialGroup = 0x4130;
constexpr std::uint16_t kTexCoords = 0x4140;
constexpr std::uint16_t kMaterial = 0xAFFF;
constexpr std::uint16_t kMaterialName = 0xA000;
constexpr std::uint16_t kMaterialColour = 0xA010;
constexpr std::uint16_t kMapFile = 0xA300;
constexpr std::size_t kMaxName = 99;
// Chunks nest a few levels in real files; a damaged file cannot nest deeper than this.
constexpr int kMaxDepth = 32;

bool IsOneOf(std::uint16_t id, std::initializer_list<std::uint16_t> ids) {
  for (std::uint16_t x : ids)
    if (x == id) return true;
  return false;
}

}  // namespace

Loader3DS::Loader3DS(std::wstring path, PMmodel* model) : path_(std::move(path)), model_(model) {}

Loader3DS::~Loader3DS() { delete material_; }

void Loader3DS::UpdateProgress() {
  if (!progress_->Update(in_.pos(), in_.size())) throw Cancelled{};
}

std::string Loader3DS::ReadName(bool& present) {
  // Read up to the terminator, whatever the length, so the walk goes on right behind it;
  // only the first 99 characters are kept.
  std::string s = in_.ZeroTerminated();
  if (s.size() > kMaxName) s.resize(kMaxName);
  present = !s.empty();
  return present ? s : std::string("Default name");
}

// A sub-chunk's header is read at the current position (its identifier already taken); its end
// is its start + length, never beyond its parent's end, so no length can move the walk
// backwards or out of its parent. A length below the header's own 6 bytes cannot move the walk
// forward, so it ends the parent's walk (returns 0).
std::uint64_t Loader3DS::SubChunkEnd(std::uint64_t parentEnd) {
  const std::uint64_t start = in_.pos() - 2;
  const std::uint32_t length = in_.U32LE();
  if (length < 6) return 0;
  const std::uint64_t end = start + length;
  return end < parentEnd ? end : parentEnd;
}

template <class F>
void Loader3DS::Walk(std::uint64_t end, Others others, F&& handle) {
  struct Depth {
    int& d;
    ~Depth() { --d; }
  } depth{++depth_};
  if (depth_ > kMaxDepth) throw import_exception{-2};
  while (in_.pos() + 2 <= end) {
    const std::uint64_t idPos = in_.pos();
    const std::uint16_t id = in_.U16LE();
    // handle(id, 0) only says whether the identifier is known; handle(id, end) reads it.
    if (!handle(id, 0) && others == Others::Scanned) {
      // An unknown identifier: only its two bytes are passed over and the next identifier is
      // looked for right behind it.
      in_.Seek(idPos + 2);
      continue;
    }
    if (in_.pos() + 4 > end) break;
    const std::uint64_t subEnd = SubChunkEnd(end);
    if (subEnd == 0) break;
    {
      ScopedLimit limit(in_, subEnd);
      try {
        handle(id, subEnd);
      } catch (const import_exception&) {
        // The chunk's data ran out before its fields: what was read stays, the walk goes on.
      }
    }
    in_.Seek(subEnd);
  }
  in_.Seek(end);
}

int Loader3DS::Load(const std::uint8_t* data, std::size_t size) {
  progress_ = std::make_unique<ImportProgress>();
  in_ = ByteCursor(data, size);
  try {
    if (size < 2 || in_.U16LE() != kMain) return kImportFailed;
    in_.Seek(0);
    in_.U16LE();
    const std::uint32_t length = in_.U32LE();
    // The main chunk claiming more than the file holds: the file was cut short.
    if (length < 6 || length > size) return kImportFailed;
    const std::uint64_t end = length;
    {
      ScopedLimit limit(in_, end);
      ReadMain(end);
    }
  } catch (const Cancelled&) {
    return kImportCancelled;
  } catch (const import_exception&) {
    return kImportFailed;
  }
  progress_->Building();
  for (PMobject* o : model_->objects) {
    auto it = texCoords_.find(o);
    if (it == texCoords_.end()) continue;
    const auto& uv = it->second;
    for (PMface* f : o->faces)
      for (PMhalfedge* c : f->corners) {
        const long n = static_cast<long>(c->vertex->index) - 1;
        if (n >= 0 && n < static_cast<long>(uv.size())) {
          c->u = uv[n].first;
          c->v = uv[n].second;
        }
      }
  }
  // Texture names written on systems whose file names ignore case are found in any case.
  TextureFinderAnyCase textures(path_);
  for (PMmaterial* m : model_->materials) {
    if (m->texturePath.empty()) continue;
    const std::wstring resolved = textures.Find(m->texturePath);
    if (!resolved.empty()) m->LoadTextureFile(resolved);
  }
  return kImportOk;
}

void Loader3DS::ReadMain(std::uint64_t end) {
  UpdateProgress();
  Walk(end, Others::Scanned, [&](std::uint16_t id, std::uint64_t subEnd) {
    const bool known = id == kEditor || id == 0xB000;  // the keyframer is passed over
    if (!subEnd || !known) return known;
    if (id == kEditor) ReadEditor(subEnd);
    return true;
  });
}

void Loader3DS::ReadEditor(std::uint64_t end) {
  UpdateProgress();
  Walk(end, Others::Scanned, [&](std::uint16_t id, std::uint64_t subEnd) {
    const bool known =
        IsOneOf(id, {kNamedObject, kMaterial, 0x1200, 0x2100, 0x7001, 0x1100, 0x1201, 0x1300, 0x1400, 0x1420,
                     0x1450, 0x1500, 0x2200, 0x2201, 0x2210, 0x2300, 0x2302, 0x3000});
    if (!subEnd || !known) return known;
    if (id == kNamedObject) ReadNamedObject(subEnd);
    else if (id == kMaterial) ReadMaterial(subEnd);
    else if (id == 0x1200 || id == 0x2100) ReadColourChunk(subEnd);
    return true;
  });
}

void Loader3DS::ReadColourChunk(std::uint64_t end) {
  UpdateProgress();
  // The colours of the background and ambient light are not kept.
  Walk(end, Others::Scanned, [&](std::uint16_t id, std::uint64_t) { return id == 0x0010 || id == 0x0011; });
}

void Loader3DS::ReadNamedObject(std::uint64_t end) {
  UpdateProgress();
  bool present = false;
  name_ = ReadName(present);
  Walk(end, Others::Scanned, [&](std::uint16_t id, std::uint64_t subEnd) {
    const bool known = IsOneOf(id, {kMesh, 0x4600, 0x4700, 0x4010, 0x4012});
    if (!subEnd || !known) return known;
    if (id == kMesh) ReadMesh(subEnd);
    return true;
  });
}

void Loader3DS::ReadMesh(std::uint64_t end) {
  UpdateProgress();
  current_ = AppendObject(model_);
  vertexNumber_ = 1;
  current_->name = AnsiName(name_);
  faces_.clear();
  Walk(end, Others::Scanned, [&](std::uint16_t id, std::uint64_t subEnd) {
    const bool known = IsOneOf(id, {kPoints, kFaces, kTexCoords, 0x4160, 0x4165, 0x4111});
    if (!subEnd || !known) return known;
    if (id == kPoints) ReadPoints();
    else if (id == kFaces) ReadFaces(subEnd);
    else if (id == kTexCoords) ReadTexCoords();
    return true;
  });
}

void Loader3DS::ReadPoints() {
  UpdateProgress();
  const std::uint16_t count = in_.U16LE();
  for (std::uint16_t i = 0; i < count; ++i) {
    UpdateProgress();
    const float x = in_.F32LE();
    const float y = in_.F32LE();
    const float z = in_.F32LE();
    PMvertex* v = AppendVertex(current_, x, z, -static_cast<double>(y));
    v->index = vertexNumber_++;
  }
}

void Loader3DS::ReadFaces(std::uint64_t end) {
  UpdateProgress();
  faces_.clear();
  const std::uint16_t count = in_.U16LE();
  const std::size_t vertexCount = current_->vertices.size();
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint16_t a = in_.U16LE();
    const std::uint16_t b = in_.U16LE();
    const std::uint16_t c = in_.U16LE();
    in_.U16LE();
    if (a < vertexCount && b < vertexCount && c < vertexCount)
      faces_.push_back(
          AppendFace(current_, {current_->vertices[a], current_->vertices[b], current_->vertices[c]}));
    else
      faces_.push_back(nullptr);  // dropped; material groups still count it
  }
  Walk(end, Others::Scanned, [&](std::uint16_t id, std::uint64_t subEnd) {
    const bool known = id == kMaterialGroup || id == 0x4150;  // 0x4150: smoothing groups
    if (!subEnd || !known) return known;
    if (id == kMaterialGroup) ReadMaterialGroup();
    return true;
  });
}

void Loader3DS::ReadMaterialGroup() {
  UpdateProgress();
  bool present = false;
  const std::string name = ReadName(present);
  if (!present) return;
  // The first material of the name, as a search of the list from its start finds it.
  const auto found = materialByName_.find(AnsiName(name));
  if (found == materialByName_.end()) return;
  const int material = found->second;
  const std::uint16_t count = in_.U16LE();
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint16_t face = in_.U16LE();
    if (face < faces_.size() && faces_[face]) faces_[face]->material = material;
  }
}

void Loader3DS::ReadTexCoords() {
  UpdateProgress();
  auto& list = texCoords_[current_];
  const std::uint16_t count = in_.U16LE();
  for (std::uint16_t i = 0; i < count; ++i) {
    UpdateProgress();
    const float u = in_.F32LE();
    const float v = in_.F32LE();
    MakeRoomForOne(list, texCoordsHeld_);
    list.emplace_back(FiniteOrZero(u), FiniteOrZero(1.0 - static_cast<double>(v)));
  }
}

void Loader3DS::ReadMaterial(std::uint64_t end) {
  UpdateProgress();
  delete material_;
  material_ = nullptr;
  ChargeImport(ImportCount::Materials, 1);
  material_ = new PMmaterial;
  Walk(end, Others::Skipped, [&](std::uint16_t id, std::uint64_t subEnd) {
    const bool known = id == kMaterialName || id == kMaterialColour || (id >= 0xA200 && id <= 0xA34C);
    if (!subEnd || !known) return known;
    if (id == kMaterialName) {
      bool present = false;
      const std::string name = ReadName(present);
      // An empty name leaves the material as it is (it gets a default name later).
      if (present) material_->name = AnsiName(name);
    } else if (id == kMaterialColour) {
      ReadMaterialColour(subEnd);
    } else {
      ReadMap(subEnd);
    }
    return true;
  });
  materialByName_.emplace(material_->name, static_cast<int>(model_->materials.size()));
  model_->materials.push_back(material_);
  material_ = nullptr;
}

void Loader3DS::ReadMaterialColour(std::uint64_t end) {
  UpdateProgress();
  Walk(end, Others::Skipped, [&](std::uint16_t id, std::uint64_t subEnd) {
    const bool known = id == 0x0010 || id == 0x0011;
    if (!subEnd || !known) return known;
    float r, g, b;
    if (id == 0x0010) {
      r = in_.F32LE();
      g = in_.F32LE();
      b = in_.F32LE();
    } else {
      r = in_.U8() / 255.0f;
      g = in_.U8() / 255.0f;
      b = in_.U8() / 255.0f;
    }
    material_->SetColors(r, g, b, 1, r, g, b, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0);
    return true;
  });
}

void Loader3DS::ReadMap(std::uint64_t end) {
  UpdateProgress();
  Walk(end, Others::Skipped, [&](std::uint16_t id, std::uint64_t subEnd) {
    const bool known = id == kMapFile;
    if (!subEnd || !known) return known;
    bool present = false;
    const std::string name = ReadName(present);
    // An empty file name leaves the texture path (and the material) as they are.
    // The picture's name as the bytes the file holds: the file bears those bytes.
    if (present) material_->texturePath = FileNameToWide(name);
    return true;
  });
}

int Import3DS(std::wstring path, PMdoc* doc) {
  std::vector<std::uint8_t> bytes;
  if (ReadModelFileBytes(path, bytes) != ModelFileResult::Ok) return kImportFailed;
  Loader3DS loader(path, doc->model);
  return loader.Load(bytes.data(), bytes.size());
}
