#include "importers/LoaderOBJ.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/CMyFilePath.h"
#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "importers/HeldList.h"
#include "importers/KeyedHash.h"
#include "importers/LoaderMATLIB.h"
#include "importers/MeshAppend.h"
#include "importers/ModelLoader.h"
#include "importers/StringSeparator.h"
#include "importers/TextCursor.h"
#include "importers/TexturePath.h"
#include "platform/FileNames.h"
#include "platform/codepage.h"

namespace {

// A material library as read once: its materials in file order and where each name stands first.
struct MaterialLibrary {
  std::vector<PMmaterial*> materials;
  std::unordered_map<std::wstring, int, KeyedStringHash> firstByName;

  void Index() {
    firstByName.clear();
    firstByName.reserve(materials.size());
    for (std::size_t i = 0; i < materials.size(); ++i) firstByName.emplace(materials[i]->name, static_cast<int>(i));
  }
};

// Which file a library path names: the same file reached by other names is read once. Empty
// when there is nothing at the path: such a library has no materials, and opening it would fail.
std::string LibraryKey(const std::wstring& path) {
  struct stat st;
  if (path.empty() || ::stat(WideToUtf8(path).c_str(), &st) != 0) return {};
  return '#' + std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino);
}

// The work of reading, in the steps of the import budget (about a nanosecond each), charged
// before it is done.
constexpr std::uint64_t kWordWork = 10;             // a word read and weighed
constexpr std::uint64_t kNameByteWork = 4;          // a byte of a name converted, joined or hashed
constexpr std::uint64_t kObjectWork = 1'000;        // an object made
constexpr std::uint64_t kFaceWork = 200;            // a face made
constexpr std::uint64_t kCornerWork = 100;          // a corner made, with the vertex copy it may need
constexpr std::uint64_t kLibraryLookWork = 10'000;  // a library's file looked for on the disk
constexpr std::uint64_t kLibraryHeldBytes = 256;    // a library's entry held, besides its key

// Deletes the materials of a library put away, giving their charge back.
void DeleteMaterials(std::vector<PMmaterial*>& materials) {
  for (PMmaterial* m : materials) delete m;
  ReleaseImport(ImportCount::Materials, materials.size());
  materials.clear();
}

struct ObjReader {
  ObjReader(PMmodel* m, std::wstring p) : model(m), path(std::move(p)), files(path, kSystemAnsiCodePage) {}
  PMmodel* model = nullptr;
  std::wstring path;
  // Libraries and textures are looked for as the file names them, then in any letter case and
  // with their names read as text (TextureFinderAnyCase): Windows exporters and archives write
  // names whose case or code page differs from the files'.
  TextureFinderAnyCase files;
  // The file's vertices and texture coordinates, held (and charged) until the model is built.
  struct FileVertex {
    double x, y, z;
    PMvertex* copy;  // the copy of the object being built
    int copyOwner;   // serial of the object that has a copy: counted while reading, made while building
  };
  std::vector<FileVertex> vertices;
  std::vector<std::pair<double, double>> uvs;  // u, 1 - v per "vt"
  HeldImportBytes held;
  // The model as read, built only once the whole file is read and charged: what a file makes is
  // charged as it is read, and a file past the budget is refused after its text is read, before
  // any of its objects, faces or corners is built. Groups that got a face (each the object it
  // makes: its name and first face), faces (their first corner and material) and corners (a file
  // vertex and a texture coordinate, 1-based, 0 for none), each in file order.
  struct GroupRecord {
    std::size_t nameBegin, nameLength;
    std::uint32_t firstFace;
  };
  struct FaceRecord {
    std::uint32_t firstCorner;
    std::int32_t material;
  };
  struct CornerRecord {
    std::uint32_t vertex;
    std::uint32_t uv;
    bool operator==(const CornerRecord& o) const { return vertex == o.vertex; }  // the same vertex
  };
  std::vector<GroupRecord> groups;
  std::string groupNames;
  std::vector<FaceRecord> faces;
  std::vector<CornerRecord> corners;
  std::vector<PMobject*> made;  // objects of this run, once built
  bool groupOpen = false;       // the group named last has got a face
  // The group named last (or the nameless one of faces before any group), which makes an object
  // only when a face of it is read: groups that hold only vertices (as some exporters write a
  // "g default" before every part) or faces that cannot be faces make no object the clean-up
  // would remove. Its name is held, and charged, meanwhile.
  bool groupPending = false;
  std::string pendingName;
  HeldImportBytes pendingNameHeld;
  int serial = 0;
  int material = -1;
  bool hasUv = false;
  // The corners of the face being read, until it is known to be a face.
  std::vector<CornerRecord> faceCorners;
  // Every library the file names, read once. The model's list holds the materials of the library
  // beside the file until a "mtllib" replaces them; from then on it stays empty while the file is
  // read and takes the current library's materials at the end, so that naming libraries by turns
  // costs nothing for their materials. A library named is looked for only when its materials are
  // wanted (at a "usemtl", or at the end for the last one named): names that the next "mtllib"
  // replaces cost the disk nothing. Libraries that are not there share one empty entry.
  std::map<std::string, MaterialLibrary> libraries;
  bool replaced = false;                   // a "mtllib" has put the implicit library away
  std::optional<std::wstring> pending;     // the library named last, not looked for yet
  MaterialLibrary* currentLibrary = nullptr;
  MaterialLibrary missingLibrary;
  MaterialLibrary implicitLibrary;

  void NewGroup(std::string_view name) {
    ChargeImportWork(kObjectWork + kNameByteWork * name.size());
    EndGroup();
    if (name.size() > pendingName.capacity()) pendingNameHeld.Hold(name.size() - pendingName.capacity());
    pendingName.assign(name);
    groupPending = true;
    groupOpen = false;
  }

  // A group named that never got a face: the object it would have made is one the clean-up
  // removes.
  void EndGroup() {
    if (groupPending) NoteImportNotMade(0, 1);
    groupPending = false;
  }

  // The group the next face goes to: the one named last, which makes an object (charged now) at
  // its first face.
  void OpenGroup() {
    if (groupOpen) return;
    ChargeImportObjects(1);
    MakeRoomForOne(groups, held);
    MakeRoomFor(groupNames, pendingName.size(), held);
    groups.push_back({groupNames.size(), pendingName.size(), static_cast<std::uint32_t>(faces.size())});
    groupNames += pendingName;
    groupOpen = true;
    groupPending = false;
    ++serial;
  }

  // One corner word "v", "v/vt", "v/vt/vn" or "v//vn" taken into the face being read; false for
  // a vertex number outside the vertices read so far.
  bool AddCorner(std::string_view word) {
    const std::size_t s1 = word.find('/');
    std::string_view vText = word.substr(0, s1);
    std::string_view tText;
    bool hasT = false;
    if (s1 != std::string_view::npos) {
      const std::size_t s2 = word.find('/', s1 + 1);
      if (s2 == std::string_view::npos) {
        tText = word.substr(s1 + 1);
        hasT = true;
      } else if (s2 > s1 + 1) {
        tText = word.substr(s1 + 1, s2 - s1 - 1);
        hasT = true;
      }
    }
    const long long count = static_cast<long long>(vertices.size());
    long long vn = CAtoll(vText);
    // Relative numbers count back from the last vertex; 64-bit, so no value wraps round.
    if (vn < 0) vn = count + 1 + vn;
    if (vn < 1 || vn > count) return false;
    // Charged as it is read, so a line of more corners than the faces allow is refused as it
    // reaches them; given back if the face turns out to be none.
    ChargeImport(ImportCount::Corners, 1);
    ChargeImportWork(kCornerWork);
    long long uv = 0;
    if (hasT) {
      const long long tcount = static_cast<long long>(uvs.size());
      long long tn = CAtoll(tText);
      if (tn < 0) tn = tcount + 1 + tn;
      if (tn >= 1 && tn <= tcount) uv = tn;
    }
    MakeRoomForOne(faceCorners, held);
    // (Both numbers fit: the vertices and texture coordinates held are bounded by the budget.)
    faceCorners.push_back({static_cast<std::uint32_t>(vn - 1), static_cast<std::uint32_t>(uv)});
    return true;
  }

  // False when the face had a bad corner: nothing of it is kept and reading stops. The corners
  // are read one word at a time, so a face line of any length is never held whole as text; the
  // face is kept once its corners are known to make one.
  bool ReadFace(TextCursor& in) {
    // A face before any group goes to a nameless object, made with its first face as a group's.
    if (!groupOpen && !groupPending) {
      pendingName.clear();
      groupPending = true;
    }
    ChargeImport(ImportCount::Faces, 1);
    ChargeImportWork(kFaceWork);
    faceCorners.clear();
    std::string_view word;
    bool any = in.NextWordOnLine(word);
    if (any && word == "\\") {
      // "f \": the corners stand on the next line.
      in.SkipLine();
      any = in.NextWordOnLine(word);
    }
    bool bad = false;
    for (; any; any = in.NextWordOnLine(word)) {
      if (word[0] == '#') {  // a comment after the corners
        in.SkipLine();
        break;
      }
      if (!AddCorner(word)) {
        bad = true;
        break;
      }
    }
    if (bad || !CornersCanMakeAFace(faceCorners.begin(), faceCorners.end())) {
      ReleaseImport(ImportCount::Faces, 1);
      ReleaseImport(ImportCount::Corners, faceCorners.size());
      // A bad face ends the reading: it was never a face of the model.
      if (bad) return false;
      NoteImportNotMade(1, 0);
      return true;
    }
    OpenGroup();
    // The copies of file vertices the object will need, charged as they are met.
    for (const CornerRecord& c : faceCorners) {
      FileVertex& f = vertices[c.vertex];
      if (f.copyOwner == serial) continue;
      ChargeImport(ImportCount::Vertices, 1);
      f.copyOwner = serial;
    }
    MakeRoomForOne(faces, held);
    faces.push_back({static_cast<std::uint32_t>(corners.size()), material});
    MakeRoomFor(corners, faceCorners.size(), held);
    corners.insert(corners.end(), faceCorners.begin(), faceCorners.end());
    return true;
  }

  // Builds the objects, faces and corners read (charged already), each object receiving a copy
  // of every file vertex its faces use.
  void Build() {
    for (FileVertex& f : vertices) f.copyOwner = 0;
    model->objects.reserve(model->objects.size() + groups.size());
    made.reserve(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const GroupRecord& group = groups[g];
      auto* o = new PMobject(model);
      model->objects.push_back(o);
      made.push_back(o);
      o->name = Utf8OrAnsiToWide(std::string_view(groupNames).substr(group.nameBegin, group.nameLength));
      const int owner = static_cast<int>(g) + 1;
      const std::size_t lastFace = g + 1 < groups.size() ? groups[g + 1].firstFace : faces.size();
      o->faces.reserve(lastFace - group.firstFace);
      for (std::size_t i = group.firstFace; i < lastFace; ++i) {
        auto* face = new PMface(o);
        face->material = faces[i].material;
        o->faces.push_back(face);
        const std::size_t lastCorner = i + 1 < faces.size() ? faces[i + 1].firstCorner : corners.size();
        face->corners.reserve(lastCorner - faces[i].firstCorner);
        for (std::size_t k = faces[i].firstCorner; k < lastCorner; ++k) {
          const CornerRecord& c = corners[k];
          FileVertex& f = vertices[c.vertex];
          if (f.copyOwner != owner) {
            f.copy = new PMvertex(f.x, f.y, f.z);
            f.copy->index = static_cast<int>(c.vertex);  // file order, for the final sort
            o->vertices.push_back(f.copy);
            f.copyOwner = owner;
          }
          auto* corner = new PMhalfedge(f.copy, face);
          face->corners.push_back(corner);
          if (c.uv > 0) {
            corner->u = uvs[c.uv - 1].first;
            corner->v = uvs[c.uv - 1].second;
          }
        }
      }
    }
  }

  void ReplaceLibrary(std::string_view name) {
    ChargeImportWork(kNameByteWork * (name.size() + path.size()));
    if (!replaced) DeleteMaterials(model->materials);
    replaced = true;
    material = -1;
    // Faces read so far keep their material numbers: files joined from several exports name the
    // same library again before each part. Numbers past the library kept at the end are taken
    // away then (KeepFaceMaterialsWithin).
    currentLibrary = nullptr;
    // The name's bytes as the file holds them.
    pending = FileNameToWide(name);
  }

  // Reads the library named last, unless it was read before (by whatever name) or is not there.
  void LookForPendingLibrary() {
    if (!pending) return;
    const std::wstring named = std::move(*pending);
    pending.reset();
    ChargeImportWork(kLibraryLookWork + kNameByteWork * named.size());
    const std::wstring lib = files.Find(named);
    std::string key = LibraryKey(lib);
    if (key.empty()) {
      currentLibrary = &missingLibrary;
      return;
    }
    const auto found = libraries.find(key);
    if (found != libraries.end()) {
      currentLibrary = &found->second;
      return;
    }
    held.Hold(key.size() + kLibraryHeldBytes);
    currentLibrary = &libraries[std::move(key)];
    ImportMTL(lib, model);
    currentLibrary->materials.swap(model->materials);
    currentLibrary->Index();
  }

  void UseMaterial(std::string_view name) {
    ChargeImportWork(kNameByteWork * name.size());
    LookForPendingLibrary();
    const MaterialLibrary& lib = replaced ? *currentLibrary : implicitLibrary;
    auto it = lib.firstByName.find(Utf8OrAnsiToWide(name));
    material = it == lib.firstByName.end() ? -1 : it->second;
  }

  // The model keeps the current library's materials; every other library read is deleted. (The
  // model's list is empty here, or holds what a library stopped while it was read had made.)
  // Unless `finished`, the library named last is not looked for: the model is not kept.
  void KeepCurrentLibrary(bool finished) {
    if (finished) LookForPendingLibrary();
    if (currentLibrary) {
      model->materials.insert(model->materials.end(), currentLibrary->materials.begin(), currentLibrary->materials.end());
      currentLibrary->materials.clear();
    }
    for (auto& [key, lib] : libraries) {
      if (&lib == currentLibrary) continue;
      DeleteMaterials(lib.materials);
    }
    libraries.clear();
    currentLibrary = nullptr;
  }

  // 0 read, 1 a "v" or "vt" ran into the end of the file, 2 cancelled.
  int Read(TextCursor& in, ImportProgress* progress) {
    std::string_view word;
    std::uint64_t words = 0;
    while (in.NextWord(word)) {
      if (progress && !progress->Update(in.pos(), in.size())) return 2;
      if ((++words & 4095) == 0) ChargeImportWork(4096 * kWordWork);
      if (word[0] == '#') {
        in.SkipLine();
      } else if (word == "v") {
        double xyz[3];
        for (double& c : xyz) {
          std::string_view n;
          if (!in.NextWord(n)) return 1;
          c = FiniteOrZero(CAtof(n));
        }
        MakeRoomForOne(vertices, held);
        vertices.push_back({xyz[0], xyz[1], xyz[2], nullptr, 0});
      } else if (word == "vt") {
        hasUv = true;
        double uv[2];
        for (double& c : uv) {
          std::string_view n;
          if (!in.NextWord(n)) return 1;
          c = FiniteOrZero(CAtof(n));  // as for positions: what is not a finite number reads as 0
        }
        MakeRoomForOne(uvs, held);
        uvs.emplace_back(uv[0], 1.0 - uv[1]);
      } else if (word == "g" || word == "o") {
        NewGroup(NameFromRest(in.RestOfLine()));
      } else if (word == "usemtl") {
        UseMaterial(NameFromRest(in.RestOfLine()));
      } else if (word == "mtllib") {
        ReplaceLibrary(NameFromRest(in.RestOfLine()));
      } else if (word == "f" || word == "fo") {
        if (!ReadFace(in)) break;
      } else {
        in.SkipLine();
      }
    }
    return 0;
  }

  // A face's material number names a material of the library kept; one past it (a number of an
  // earlier library that had more) names none.
  void KeepFaceMaterialsWithin() {
    const int count = static_cast<int>(model->materials.size());
    ChargeImportWork(faces.size());
    for (FaceRecord& f : faces)
      if (f.material >= count) f.material = -1;
  }

  void Finish(ImportProgress* progress) {
    KeepFaceMaterialsWithin();
    if (hasUv && model->materials.empty()) {
      bool anyWithout = false;
      for (const FaceRecord& f : faces) anyWithout = anyWithout || f.material < 0;
      if (anyWithout) {
        AppendMaterial(model);
        for (FaceRecord& f : faces)
          if (f.material < 0) f.material = 0;
      }
    }
    for (PMmaterial* m : model->materials) {
      if (m->texturePath.empty()) continue;
      const std::wstring found = files.Find(m->texturePath);
      if (!found.empty()) m->LoadTextureFile(found);
    }
    if (progress) progress->Building();
    Build();
    for (PMobject* o : made) {
      std::sort(o->vertices.begin(), o->vertices.end(), [](const PMvertex* a, const PMvertex* b) { return a->index < b->index; });
      for (PMvertex* v : o->vertices) {
        v->index = 0;
        v->visited = true;
      }
    }
  }
};

}  // namespace

int LoaderOBJ::LoadBytes(const char* data, std::size_t size, ImportProgress* progress) {
  TextCursor in(data, size);
  return Read(in, progress, false);
}

int LoaderOBJ::Read(TextCursor& in, ImportProgress* progress, bool implicitLibrary) {
  ObjReader reader(model_, path_);
  if (implicitLibrary) {
    // The library of the file's own name beside it, in whatever letter case.
    const std::wstring library = reader.files.FindAt(CMyFilePath::GetNameWithoutExtension(path_) + L".mtl");
    if (!library.empty()) ImportMTL(library, model_);
  }
  reader.implicitLibrary.materials = model_->materials;
  reader.implicitLibrary.Index();
  int status = 0;
  try {
    status = reader.Read(in, progress);
    reader.EndGroup();
    reader.KeepCurrentLibrary(status == 0);
  } catch (...) {
    reader.KeepCurrentLibrary(false);
    throw;
  }
  // (A file that could not be read builds nothing; the import road discards the document.)
  if (status != 0) return status;
  reader.Finish(progress);
  return 0;
}

int LoaderOBJ::Load() {
  TextCursor in;
  if (in.Open(path_) != ModelFileResult::Ok || in.size() == 0) return 1;
  ImportProgress progress;
  return Read(in, &progress, true);
}

int ImportOBJ(std::wstring path, PMdoc* doc) {
  LoaderOBJ loader(std::move(path), doc->model);
  return loader.Load();
}
