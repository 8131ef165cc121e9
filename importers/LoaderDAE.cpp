#include "importers/LoaderDAE.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstring>
#include <cwctype>
#include <random>
#include <string_view>
#include <unordered_set>

#include <tinyxml2.h>

#include "core/CMyFilePath.h"
#include "core/ImportBudget.h"
#include "core/PMdoc.h"
#include "core/PostLoad.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "importers/HeldList.h"
#include "importers/MeshAppend.h"
#include "importers/ModelLoader.h"
#include "importers/StringSeparator.h"
#include "importers/TextCursor.h"
#include "importers/TexturePath.h"
#include "importers/XmlFile.h"
#include "platform/FileNames.h"
#include "platform/UiServices.h"

using tinyxml2::XMLElement;

struct LoaderDAE::Node {
  std::vector<std::unique_ptr<Node>> children;
  std::string name;
  // The templates its instance_geometry elements name, in order (those naming none left out),
  // found as the node is read: a node instanced many times is not looked up again.
  std::vector<PMobject*> templates;
  std::string instance;
  mutable const Node* instanced = nullptr;  // the library node `instance` names, once looked up
  mutable bool instanceLookedUp = false;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool hasMatrix = false;
};

namespace {

// Steps of work (about a nanosecond each) charged before the loops run them.
constexpr std::uint64_t kStepsPerChild = 20;         // passing over an element among its siblings
constexpr std::uint64_t kStepsPerRecord = 300;       // an element read into a record, a map entry or a material
constexpr std::uint64_t kStepsPerPrimitive = 500;    // a primitive element: its material and inputs found
constexpr std::uint64_t kStepsPerLinkedFile = 20000; // a texture link made absolute and looked at on disk
constexpr std::uint64_t kStepsPerCount = 100;        // a node of the scene counted
constexpr std::uint64_t kStepsPerVisit = 100;        // a node of the scene visited to build it
constexpr std::uint64_t kStepsPerCorner = 30;        // a corner copied into an instance
// A byte of a name copied into an instance: the copy, its pages, and the two hashes and the
// comparison that make it unique in the clean-up.
constexpr std::uint64_t kStepsPerNameByte = 1;
// A vertex made, in a template or an instance: its record and what the clean-up spends on it
// (1-2 us in all). Vertices no face uses come cheap from a file (each primitive element appends
// all the positions of its source again), while the allowance grows with the faces a model
// keeps: 3 M unused vertices from 234 KB cost 5.5 s and 800 MB to make and take away.
constexpr std::uint64_t kStepsPerVertex = 1000;

// A lookup of a key of `bytes` bytes in an ordered index: its comparisons pass over the key.
std::uint64_t LookupSteps(std::size_t bytes) { return kStepsPerRecord + 2 * static_cast<std::uint64_t>(bytes); }

bool TextIsSpace(char c) { return TextCursor::IsSpace(c); }

// The name with room for the suffix the naming of the clean-up may give it (kNameSuffixRoom).
std::wstring NameWithSuffixRoom(const std::wstring& name) {
  std::wstring out;
  out.reserve(name.size() + kNameSuffixRoom);
  out = name;
  return out;
}

// A number of the file as single precision. One beyond the range of a float takes the largest of
// its sign (converting it as it stands is undefined, and the builds disagreed on it): it stays a
// coordinate far too large, which the import road refuses as such.
float ToFloat(double v) {
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

// The next number of a text of numbers separated by white space, taken off its front; false at
// its end. A word that is not a number counts as 0.
bool NextNumber(std::string_view& text, double& v) {
  while (!text.empty() && TextIsSpace(text.front())) text.remove_prefix(1);
  if (text.empty()) return false;
  std::size_t used = CParseDouble(text, v);
  if (used == 0) {
    v = 0.0;
    while (used < text.size() && !TextIsSpace(text[used])) ++used;
  }
  text.remove_prefix(used);
  return true;
}

// Numbers separated by white space, at most `limit` of them; no count from the file sizes
// anything in advance.
std::vector<double> Doubles(std::string_view text, std::size_t limit = SIZE_MAX) {
  std::vector<double> out;
  for (double v; out.size() < limit && NextNumber(text, v);) out.push_back(v);
  return out;
}

std::wstring Text(std::string_view bytes) { return Utf8OrAnsiToWide(bytes); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

const XMLElement* Path(const XMLElement* e, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (!e) return nullptr;
    e = e->FirstChildElement(n);
  }
  return e;
}

bool HasIntegerAttribute(const XMLElement* e, const char* name) {
  int64_t v;
  return e && e->QueryInt64Attribute(name, &v) == tinyxml2::XML_SUCCESS;
}

// A triangle's vertex numbers in one rotation, whatever corner it starts at: the same key for
// (a, b, c), (b, c, a) and (c, a, b), another for the reversed orientation.
struct TriangleKey {
  long long a, b, c;
  bool operator==(const TriangleKey& o) const { return a == o.a && b == o.b && c == o.c; }
};
TriangleKey Canonical(long long a, long long b, long long c) {
  if (b < a && b <= c) return {b, c, a};
  if (c < a && c < b) return {c, a, b};
  return {a, b, c};
}
// The numbers come from the file: a seed drawn for each run is mixed into every one of them, so
// that no file can choose triangles that fall into one bucket.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}
struct TriangleHash {
  std::uint64_t seed = 0;
  std::size_t operator()(const TriangleKey& k) const {
    std::uint64_t h = Mix(seed ^ static_cast<std::uint64_t>(k.a));
    h = Mix(h ^ static_cast<std::uint64_t>(k.b));
    return static_cast<std::size_t>(Mix(h ^ static_cast<std::uint64_t>(k.c)));
  }
};

// The integers of a text, parsed only as far as they are asked for and never past `limit`
// numbers: a list the file makes far longer than its count needs costs nothing beyond that. The
// numbers below what the reader still needs can be forgotten (Forget), so a long list read front
// to back is held a window at a time; what is held is charged to the import's text held before it
// grows.
class IntegerList {
 public:
  IntegerList(std::string_view text, std::uint64_t limit) : text_(text), limit_(limit) {}
  IntegerList(const IntegerList&) = delete;
  IntegerList& operator=(const IntegerList&) = delete;
  // True when the list has a number at `i` (never for a number forgotten).
  bool Has(std::uint64_t i) {
    if (i < base_) return false;
    while (base_ + values_.size() <= i && ParseNext()) {
    }
    return i - base_ < values_.size();
  }
  long long operator[](std::uint64_t i) const { return values_[static_cast<std::size_t>(i - base_)]; }
  // The numbers before `below` will not be asked for again.
  void Forget(std::uint64_t below) {
    if (below <= base_) return;
    const std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(below - base_, values_.size()));
    // Only once half the window goes, so that each number is moved at most once on average.
    if (drop < 1024 || 2 * drop < values_.size()) return;
    values_.erase(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(drop));
    base_ += drop;
  }

 private:
  bool ParseNext() {
    if (base_ + values_.size() >= limit_) return false;
    while (!text_.empty() && TextIsSpace(text_.front())) text_.remove_prefix(1);
    if (text_.empty()) return false;
    std::size_t n = 0;
    while (n < text_.size() && !TextIsSpace(text_[n])) ++n;
    if (values_.size() == values_.capacity()) {
      const std::size_t more = std::max<std::size_t>(values_.size(), 1024);
      held_.Hold(more * sizeof(long long));
      values_.reserve(values_.size() + more);
    }
    values_.push_back(CAtoll(text_.substr(0, n)));
    text_.remove_prefix(n);
    return true;
  }
  std::string_view text_;
  std::uint64_t limit_;
  std::uint64_t base_ = 0;  // the index of values_[0]
  std::vector<long long> values_;
  HeldImportBytes held_;
};

// The value at corner j's group plus `offset`, or -1 when that lies outside the list.
long long Number(IntegerList& p, long long j, long long stride, long long offset) {
  // 64-bit arithmetic on bounded operands: no product can wrap round.
  if (offset < 0 || offset > (1LL << 40) || j > (1LL << 40) || stride > (1LL << 20)) return -1;
  const long long at = j * stride + offset;
  if (at < 0 || !p.Has(static_cast<std::uint64_t>(at))) return -1;
  return p[static_cast<std::uint64_t>(at)];
}

}  // namespace

// The corners of one primitive element: where in each group of `stride` numbers the vertex and
// texture numbers stand, and the texture coordinates it reads.
struct LoaderDAE::Inputs {
  long long vertexOffset = 0;
  long long texOffset = -1;
  long long stride = 0;
  const std::vector<float>* uvs = nullptr;  // u, v pairs as the file has them
  std::size_t uvCount = 0;
  bool ok = false;
};

struct LoaderDAE::TriangleSet : std::unordered_set<TriangleKey, TriangleHash> {
  explicit TriangleSet(std::uint64_t seed) : std::unordered_set<TriangleKey, TriangleHash>(0, TriangleHash{seed}) {}
};

struct LoaderDAE::MeshIndex {
  std::map<std::string_view, const XMLElement*, std::less<>> sources, vertices;
  std::vector<const XMLElement*> triangles, polylists;
  // The position lists already in the template: every primitive element on a source (one for
  // each material of the mesh, as exporters write them) numbers the same vertices, which are
  // read into the template once.
  mutable std::unordered_set<const std::vector<float>*> appended;
  // The element of `index` whose id is `reference` without its first character (the "#").
  static const XMLElement* Find(const std::map<std::string_view, const XMLElement*, std::less<>>& index, std::string_view reference) {
    if (reference.empty()) return nullptr;
    ChargeImportWork(LookupSteps(reference.size()));
    auto it = index.find(reference.substr(1));
    return it == index.end() ? nullptr : it->second;
  }
};

struct LoaderDAE::PrimitiveChildren {
  const XMLElement* vertex = nullptr;    // the first input of semantic VERTEX
  const XMLElement* texcoord = nullptr;  // the first input of semantic TEXCOORD
  long long inputs = 0;
  const XMLElement* p = nullptr;         // the first "p"
  const XMLElement* vcount = nullptr;    // the first "vcount"
  explicit PrimitiveChildren(const XMLElement* e) {
    for (const XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
      ChargeImportWork(kStepsPerChild);
      const char* name = c->Name();
      if (std::strcmp(name, "input") == 0) {
        ++inputs;
        const char* semantic = c->Attribute("semantic");
        if (!semantic) continue;
        if (!vertex && std::strcmp(semantic, "VERTEX") == 0) vertex = c;
        if (!texcoord && std::strcmp(semantic, "TEXCOORD") == 0) texcoord = c;
      } else if (!p && std::strcmp(name, "p") == 0) {
        p = c;
      } else if (!vcount && std::strcmp(name, "vcount") == 0) {
        vcount = c;
      }
    }
  }
};

LoaderDAE::LoaderDAE(std::wstring path, PMmodel* model, std::wstring confineTo)
    : path_(std::move(path)), model_(model), confineTo_(std::move(confineTo)), triangleSeed_(std::random_device{}()) {
  triangleSeed_ = (triangleSeed_ << 32) ^ std::random_device{}();
}

LoaderDAE::~LoaderDAE() {
  for (PMobject* t : geometries_) delete t;
}

template <class Body>
int LoaderDAE::UnderABudget(Body run) {
  if (CurrentImportBudget()) return run();
  ownBudget_ = std::make_unique<ImportBudget>();
  ImportBudgetScope scope(*ownBudget_);
  try {
    return run();
  } catch (const ImportBudgetExceeded&) {
    return 1;
  }
}

int LoaderDAE::Load() {
  return UnderABudget([this] {
    tinyxml2::XMLDocument doc;
    if (!LoadXmlFile(path_, doc)) return 1;
    return Run(doc);
  });
}

int LoaderDAE::LoadBytes(const char* data, std::size_t size) {
  return UnderABudget([&] {
    tinyxml2::XMLDocument doc;
    if (!ParseXml(data, size, doc)) return 1;
    return Run(doc);
  });
}

int LoaderDAE::Run(tinyxml2::XMLDocument& doc) {
  const XMLElement* root = doc.RootElement();
  if (!root || std::strcmp(root->Name(), "COLLADA") != 0) return 1;
  CheckAuthoringTool(root);
  ReadLibraries(root);
  const XMLElement* geometries = root->FirstChildElement("library_geometries");
  if (!geometries) return 1;
  for (const XMLElement* g = geometries->FirstChildElement("geometry"); g; g = g->NextSiblingElement("geometry")) ReadGeometry(g);
  if (const XMLElement* nodes = root->FirstChildElement("library_nodes")) {
    for (const XMLElement* n = nodes->FirstChildElement("node"); n; n = n->NextSiblingElement("node")) {
      library_.push_back(std::make_unique<Node>());
      ReadNode(n, *library_.back());
      ChargeImportWork(LookupSteps(library_.back()->name.size()));
      libraryByName_.emplace(library_.back()->name, library_.back().get());  // the first of a name
    }
  }
  const XMLElement* scene = Path(root, {"library_visual_scenes", "visual_scene"});
  if (!scene || !scene->FirstChildElement("node")) return 1;
  std::vector<std::unique_ptr<Node>> top;
  for (const XMLElement* n = scene->FirstChildElement("node"); n; n = n->NextSiblingElement("node")) {
    top.push_back(std::make_unique<Node>());
    ReadNode(n, *top.back());
  }
  // The templates were charged as they were read. They are scratch: what the scene builds of
  // them is weighed, whole, before anything of it is built, and charged in their place.
  ImportBudget& budget = *CurrentImportBudget();
  for (const PMobject* t : geometries_) {
    std::uint64_t corners = 0;
    for (const PMface* f : t->faces) corners += f->corners.size();
    ChargeImportWork(kStepsPerRecord + t->faces.size());
    templateCorners_[t] = corners;
    budget.Release(ImportCount::Objects, 1);
    budget.Release(ImportCount::Faces, t->faces.size());
    budget.Release(ImportCount::Corners, corners);
    budget.Release(ImportCount::Vertices, t->vertices.size());
  }
  // The counting stops once the expansion is past a count. The corners are bounded by the faces
  // they come with, so they are weighed once the whole scene's faces are known; the visits are
  // bounded by the work they are charged below.
  // The objects, vertices and names follow the faces the scene will add, so the counting stops
  // only past what any number of faces would allow them.
  auto room = [&budget](ImportCount c) { return budget.most(c) > budget.used(c) ? budget.most(c) - budget.used(c) : 0; };
  room_ = {room(ImportCount::Objects), budget.left(ImportCount::Faces), UINT64_MAX, room(ImportCount::Vertices), UINT64_MAX,
           room(ImportCount::NameBytes), UINT64_MAX, UINT64_MAX};
  Expansion total;
  for (const auto& n : top) {
    total.Add(CountNodeObjects(*n, 0).expansion);
    if (!total.Fits(room_)) break;
  }
  // A scene past the budget is refused naming the count; the copies, and the visits and copying
  // that make them, are charged before they are made, the faces first.
  ChargeImport(ImportCount::Faces, total.faces);
  ChargeImport(ImportCount::Corners, total.corners);
  ChargeImport(ImportCount::Vertices, total.vertices);
  ChargeImportObjects(total.objects);
  ChargeImport(ImportCount::NameBytes, total.names);
  auto product = [](std::uint64_t a, std::uint64_t b) { return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b; };
  auto sum = [](std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; };
  ChargeImportWork(sum(sum(product(total.visits, kStepsPerVisit), product(total.empty, kStepsPerChild)),
                       sum(product(total.corners, kStepsPerCorner), sum(product(total.vertices, kStepsPerVertex), product(total.names, kStepsPerNameByte)))));
  // Instances of a geometry without faces would be objects the clean-up removes: none is made.
  NoteImportNotMade(total.facesNotMade, total.empty);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  heldNodes_.Hold(total.objects * sizeof(Placement));
  placements_.reserve(static_cast<std::size_t>(total.objects));
  for (const auto& n : top) BuildNodeObjects(*n, identity, 0);
  PlaceObjects();
  // An instance that found a geometry counts, whether or not its faces could be faces: the
  // clean-up then tells what it removed.
  return model_->objects.empty() && total.empty == 0 && total.facesNotMade == 0 ? 1 : 0;
}

void LoaderDAE::PlaceObjects() {
  // The last placement of each geometry takes its template itself: a geometry placed once (most
  // are) is not copied, and its template does not stand beside its copy.
  std::unordered_map<const PMobject*, std::size_t> last;
  for (std::size_t i = 0; i < placements_.size(); ++i) last[placements_[i].geometry] = i;
  model_->objects.reserve(model_->objects.size() + placements_.size());
  for (std::size_t i = 0; i < placements_.size(); ++i) {
    const Placement& p = placements_[i];
    PMobject* o = nullptr;
    if (last[p.geometry] == i) {
      o = p.geometry;
      geometries_[static_cast<std::size_t>(o->index)] = nullptr;
      o->index = 0;
      o->model = model_;
      for (PMvertex* v : o->vertices) v->clone = nullptr;
    } else {
      // The copy takes the name with room for the suffix that makes it unique (see NameBytesOf):
      // the template's name is set aside meanwhile, so that it is copied once.
      std::wstring name = NameWithSuffixRoom(p.geometry->name);
      std::wstring kept;
      kept.swap(p.geometry->name);
      try {
        o = new PMobject(model_, p.geometry);
      } catch (...) {
        p.geometry->name.swap(kept);
        throw;
      }
      p.geometry->name.swap(kept);
      o->name.swap(name);
    }
    if (o->name.capacity() < o->name.size() + kNameSuffixRoom) NameWithSuffixRoom(o->name).swap(o->name);
    model_->objects.push_back(o);
    const float* m = p.matrix;
    for (PMvertex* v : o->vertices) {
      double out[3];
      for (int r = 0; r < 3; ++r) out[r] = m[4 * r] * v->x + m[4 * r + 1] * v->y + m[4 * r + 2] * v->z + m[4 * r + 3];
      v->x = FiniteOrZero(out[1]);
      v->y = FiniteOrZero(out[2]);
      v->z = FiniteOrZero(out[0]);
      v->index = 0;
    }
  }
  placements_.clear();
}

void LoaderDAE::CheckAuthoringTool(const XMLElement* root) {
  const XMLElement* tool = Path(root, {"asset", "contributor", "authoring_tool"});
  if (!tool) return;
  const std::wstring text = Text(XmlText(tool));
  const std::wstring want = L"google sketchup 7.1";
  std::wstring head = text.substr(0, want.size());
  for (wchar_t& c : head) c = static_cast<wchar_t>(std::towlower(c));
  if (head != want) return;
  ShowMessage(L"This file is generated by Google SketchUp 7.1.\n"
              L"We are sorry current version of Tavelund Designer cannot import this file correctly\n"
              L"Please consider about downgrading Google SketchUp to 7.0 or 6.\n"
              L"You can get older version from :\n"
              L"https://www.sketchup.com/download/all",
              MB_OK);
}

void LoaderDAE::ReadLibraries(const XMLElement* root) {
  struct Image {
    std::wstring path;
    bool url = false;
  };
  std::map<std::string, Image> images;
  if (const XMLElement* lib = root->FirstChildElement("library_images")) {
    for (const XMLElement* i = lib->FirstChildElement("image"); i; i = i->NextSiblingElement("image")) {
      ChargeImportWork(kStepsPerRecord);
      const XMLElement* from = i->FirstChildElement("init_from");
      if (!from) continue;
      ChargeImportWork(LookupSteps(XmlAttribute(i, "id").size()) + 4 * (XmlText(from).size() + path_.size()));
      // The picture's name as the bytes the document holds: the file bears those bytes.
      images[std::string(XmlAttribute(i, "id"))] = {FileNameToWide(XmlText(from)), IsUrl(XmlText(from))};
    }
  }
  const XMLElement* materials = root->FirstChildElement("library_materials");
  if (!materials) return;
  std::map<std::string, PMmaterial*> byEffect;
  std::map<PMmaterial*, std::string> nameBytes;
  // Every material of the library is made: all of them are charged before any is.
  std::uint64_t count = 0;
  for (const XMLElement* m = materials->FirstChildElement("material"); m; m = m->NextSiblingElement("material")) {
    ChargeImportWork(kStepsPerChild);
    ++count;
  }
  ChargeImport(ImportCount::Materials, count);
  model_->materials.reserve(model_->materials.size() + static_cast<std::size_t>(count));
  for (const XMLElement* m = materials->FirstChildElement("material"); m; m = m->NextSiblingElement("material")) {
    const std::string_view name = XmlAttribute(m, "name");
    ChargeImportWork(LookupSteps(name.size()));
    auto* material = new PMmaterial();
    model_->materials.push_back(material);
    material->name = Text(name);
    nameBytes[material] = std::string(name);
    if (const XMLElement* effect = m->FirstChildElement("instance_effect")) {
      const std::string_view url = XmlAttribute(effect, "url");
      ChargeImportWork(LookupSteps(url.size()));
      byEffect[std::string(url)] = material;
    }
  }
  const XMLElement* effects = root->FirstChildElement("library_effects");
  if (!effects) return;
  TextureFinderAnyCase files(path_);
  for (const XMLElement* e = effects->FirstChildElement("effect"); e; e = e->NextSiblingElement("effect")) {
    ChargeImportWork(kStepsPerRecord);
    // Materials name their effect by its id; looking it up by name alone loses the colours of
    // files whose effect names differ from their ids.
    auto key = [&](const char* attribute) {
      std::string k(1, '#');
      k.append(XmlAttribute(e, attribute));
      ChargeImportWork(LookupSteps(k.size()));
      return k;
    };
    auto it = e->Attribute("id") ? byEffect.find(key("id")) : byEffect.end();
    if (it == byEffect.end()) it = byEffect.find(key("name"));
    if (it == byEffect.end()) continue;
    PMmaterial* m = it->second;
    const XMLElement* technique = Path(e, {"profile_COMMON", "technique"});
    if (!technique) continue;
    const XMLElement* shading = technique->FirstChildElement("phong");
    if (!shading) shading = technique->FirstChildElement("lambert");
    if (!shading) continue;
    auto colour = [&](const char* name, float out[4]) {
      const XMLElement* c = Path(shading, {name, "color"});
      if (!c) return false;
      const std::vector<double> v = Doubles(XmlText(c), 4);
      if (v.size() < 3) return false;  // not a colour; an absent alpha is opaque
      for (int i = 0; i < 3; ++i) out[i] = ToFloat(v[i]);
      out[3] = v.size() == 4 ? ToFloat(v[3]) : 1.0f;
      return true;
    };
    colour("emission", m->emission);
    colour("ambient", m->ambient);
    if (colour("diffuse", m->diffuse)) {
      for (int i = 0; i < 3; ++i) m->baseColor[i] = m->diffuse[i];
    }
    if (Path(shading, {"diffuse", "texture"})) {
      const std::string& name = nameBytes[m];
      ChargeImportWork(2 * LookupSteps(name.size() + 6));
      auto image = images.find(name + "-image");
      if (image != images.end() && !image->second.path.empty()) {
        ChargeImportWork(kStepsPerLinkedFile + 4 * image->second.path.size());
        // A missing file leaves the material without image; a link that is refused is counted.
        // A file not found as the link names it is looked for in any letter case and with its
        // names read as text, as archives from other systems name them.
        const std::wstring& named = image->second.path;
        std::wstring native = CMyFilePath::ToNativePath(CMyFilePath::MakeAbsolute(path_, named));
        LinkedFile linked = image->second.url ? LinkedFile::Other : ExamineLinkedFile(native);
        if (linked == LinkedFile::Missing) {
          if (std::wstring found = files.FindAt(named); !found.empty()) {
            native = std::move(found);
            linked = LinkedFile::Regular;
          }
        }
        if (image->second.url || (!confineTo_.empty() && !PathIsInside(native, confineTo_))) {
          ++refusedImages_;
        } else {
          switch (linked) {
            case LinkedFile::Regular:
              m->LoadTextureFile(native);
              break;
            case LinkedFile::Other:
              ++refusedImages_;
              break;
            case LinkedFile::Missing:
              break;
          }
        }
      }
    }
    if (const XMLElement* s = Path(shading, {"shininess", "float"})) {
      const std::vector<double> v = Doubles(XmlText(s), 1);
      if (!v.empty()) m->shininess = ToFloat(v[0]);
    }
  }
}

int LoaderDAE::MaterialIndexByName(const std::wstring& name) {
  if (!materialsIndexed_) {
    // The materials of the library, made before any primitive names one.
    for (std::size_t i = 0; i < model_->materials.size(); ++i) {
      ChargeImportWork(LookupSteps(4 * model_->materials[i]->name.size()));
      materialByName_.emplace(model_->materials[i]->name, static_cast<int>(i));  // the first of a name
    }
    materialsIndexed_ = true;
  }
  ChargeImportWork(LookupSteps(4 * name.size()));
  if (auto it = materialByName_.find(name); it != materialByName_.end()) return it->second;
  PMmaterial* m = AppendMaterial(model_);
  m->name = name;
  const int index = static_cast<int>(model_->materials.size() - 1);
  materialByName_.emplace(name, index);
  return index;
}

const std::vector<float>* LoaderDAE::FloatArray(const XMLElement* source) {
  if (!source) return nullptr;
  // Each source is looked into once, and each array parsed once, however many primitives read
  // them; what an array keeps is charged to the text held before it grows.
  auto [known, first] = arrayOfSource_.try_emplace(source, nullptr);
  if (!first) return known->second;
  const XMLElement* array = nullptr;
  for (const XMLElement* c = source->FirstChildElement(); c && !array; c = c->NextSiblingElement()) {
    ChargeImportWork(kStepsPerChild);
    if (std::strcmp(c->Name(), "float_array") == 0) array = c;
  }
  if (!array || !HasIntegerAttribute(array, "count")) return nullptr;
  auto [it, made] = floatArrays_.try_emplace(array);
  known->second = &it->second;
  if (!made) return &it->second;
  std::vector<float>& out = it->second;
  std::string_view text = XmlText(array);
  for (double v; NextNumber(text, v);) {
    if (out.size() == out.capacity()) {
      const std::size_t more = std::max<std::size_t>(out.size(), 1024);
      heldArrays_.Hold(more * sizeof(float));
      out.reserve(out.size() + more);
    }
    out.push_back(ToFloat(v));
  }
  return &out;
}

const std::vector<float>* LoaderDAE::Positions(const MeshIndex& mesh, std::string_view reference) {
  const XMLElement* vertices = MeshIndex::Find(mesh.vertices, reference);
  if (!vertices) return nullptr;
  auto [known, first] = positionsOfVertices_.try_emplace(vertices, nullptr);
  if (!first) return known->second;
  const XMLElement* input = nullptr;
  for (const XMLElement* c = vertices->FirstChildElement("input"); c && !input; c = c->NextSiblingElement("input")) {
    ChargeImportWork(kStepsPerChild);
    if (c->Attribute("semantic") && XmlAttribute(c, "semantic") == "POSITION") input = c;
  }
  if (!input) return nullptr;
  return known->second = FloatArray(MeshIndex::Find(mesh.sources, XmlAttribute(input, "source")));
}

void LoaderDAE::ReadPositions(PMobject* t, const MeshIndex& mesh, std::string_view reference) {
  const std::vector<float>* v = Positions(mesh, reference);
  if (!v || !mesh.appended.insert(v).second) return;
  // Charged before they are made.
  const std::size_t n = v->size() / 3;
  ChargeImport(ImportCount::Vertices, n);
  ChargeImportWork(n * kStepsPerVertex);
  for (std::size_t i = 0; i < n; ++i) {
    auto* p = new PMvertex((*v)[3 * i], (*v)[3 * i + 1], (*v)[3 * i + 2]);
    p->index = static_cast<int>(t->vertices.size());
    t->vertices.push_back(p);
  }
}

LoaderDAE::Inputs LoaderDAE::ReadInputs(const PrimitiveChildren& children, PMobject* t, const MeshIndex& mesh) {
  Inputs in;
  if (!children.vertex) return in;
  ReadPositions(t, mesh, XmlAttribute(children.vertex, "source"));
  in.vertexOffset = CAtoll(XmlAttribute(children.vertex, "offset"));
  if (const XMLElement* tex = children.texcoord) {
    // Every texture coordinate is taken as two numbers; the source's accessor is not read.
    in.uvs = FloatArray(MeshIndex::Find(mesh.sources, XmlAttribute(tex, "source")));
    in.uvCount = in.uvs ? in.uvs->size() / 2 : 0;
    in.texOffset = CAtoll(XmlAttribute(tex, "offset"));
  }
  in.stride = children.inputs;
  in.ok = true;
  return in;
}

namespace {

// The corner of `f` on the template's vertex `vertex` (a number the caller checked).
PMhalfedge* NewCorner(PMface* f, PMobject* t, long long vertex, long long texture, const LoaderDAE::Inputs& in) {
  auto* c = new PMhalfedge(t->vertices[static_cast<std::size_t>(vertex)], f);
  if (in.texOffset >= 0 && texture >= 0 && static_cast<std::uint64_t>(texture) < in.uvCount) {
    const std::size_t at = 2 * static_cast<std::size_t>(texture);
    c->u = (*in.uvs)[at];
    c->v = static_cast<float>(1.0 - (*in.uvs)[at + 1]);
  }
  return c;
}

void AddCorner(PMface* f, PMobject* t, long long vertex, long long texture, const LoaderDAE::Inputs& in) {
  if (vertex < 0 || vertex >= static_cast<long long>(t->vertices.size())) return;
  ChargeImport(ImportCount::Corners, 1);
  f->corners.push_back(NewCorner(f, t, vertex, texture, in));
}

PMface* AddFace(PMobject* t, int material) {
  ChargeImport(ImportCount::Faces, 1);
  auto* f = new PMface(t);
  f->material = material;
  t->faces.push_back(f);
  return f;
}

// The bytes an object named like the template holds for its name: its characters with the room
// for a suffix and the end, and the heap's own share of the block.
std::uint64_t NameBytesOf(const PMobject& t) { return (t.name.size() + kNameSuffixRoom + 1) * sizeof(wchar_t) + 16; }

}  // namespace

void LoaderDAE::ReadGeometry(const XMLElement* geometry) {
  ChargeImport(ImportCount::Objects, 1);
  const std::string id(XmlAttribute(geometry, "id"));
  ChargeImportWork(LookupSteps(id.size()));
  auto* t = new PMobject(nullptr);
  t->name = Text(id);
  t->index = static_cast<int>(geometries_.size());  // where it is listed, until it is placed
  geometries_.push_back(t);
  geometryById_.emplace(id, t);
  const XMLElement* mesh = geometry->FirstChildElement("mesh");
  if (!mesh) return;
  // The mesh's children, passed over once.
  MeshIndex index;
  for (const XMLElement* c = mesh->FirstChildElement(); c; c = c->NextSiblingElement()) {
    ChargeImportWork(kStepsPerChild);
    const char* name = c->Name();
    if (std::strcmp(name, "source") == 0 || std::strcmp(name, "vertices") == 0) {
      const std::string_view cid = XmlAttribute(c, "id");
      ChargeImportWork(LookupSteps(cid.size()));
      (name[0] == 's' ? index.sources : index.vertices).emplace(cid, c);  // the first of an id
    } else if (std::strcmp(name, "triangles") == 0) {
      index.triangles.push_back(c);
    } else if (std::strcmp(name, "polylist") == 0) {
      index.polylists.push_back(c);
    }
  }
  // The triangles already in the template, by their oriented vertex numbers, so that a triangle
  // repeated with the opposite orientation (a back side) is found without a search.
  TriangleSet front(triangleSeed_);
  for (const XMLElement* e : index.triangles) ReadTriangles(e, t, index, front);
  for (const XMLElement* e : index.polylists) ReadPolylist(e, t, index);
}

void LoaderDAE::ReadTriangles(const XMLElement* e, PMobject* t, const MeshIndex& mesh, TriangleSet& front) {
  ChargeImportWork(kStepsPerPrimitive);
  if (EqualsNoCase(XmlAttribute(e, "material"), "BackColor")) return;
  const int material = MaterialIndexByName(Text(XmlAttribute(e, "material")));
  int64_t count = 0;
  if (e->QueryInt64Attribute("count", &count) != tinyxml2::XML_SUCCESS || count < 0) return;
  const PrimitiveChildren children(e);
  const Inputs in = ReadInputs(children, t, mesh);
  if (!in.ok) return;
  const XMLElement* p = children.p;
  if (!p) return;
  // The numbers the count asks for, saturated instead of wrapping; only what the text holds is read.
  const std::uint64_t stride = static_cast<std::uint64_t>(std::max<long long>(in.stride, 1));
  const std::uint64_t wanted = static_cast<std::uint64_t>(count) > (UINT64_MAX / 3) / stride ? UINT64_MAX : static_cast<std::uint64_t>(count) * 3 * stride;
  IntegerList values(XmlText(p), wanted);
  const long long vcount = static_cast<long long>(t->vertices.size());
  for (long long i = 0; i < count; ++i) {
    values.Forget(static_cast<std::uint64_t>(3 * i) * stride);
    long long v[3], tx[3];
    bool inList = true;
    for (int k = 0; k < 3; ++k) {
      const long long at = 3 * i + k;
      if (!values.Has(static_cast<std::uint64_t>(at) * stride)) inList = false;
      v[k] = Number(values, at, in.stride, in.vertexOffset);
      tx[k] = in.texOffset >= 0 ? Number(values, at, in.stride, in.texOffset) : -1;
    }
    if (!inList) break;  // the list ends before the count
    const bool valid = v[0] >= 0 && v[0] < vcount && v[1] >= 0 && v[1] < vcount && v[2] >= 0 && v[2] < vcount;
    if (valid && front.count(Canonical(v[2], v[1], v[0]))) continue;
    if (valid) front.insert(Canonical(v[0], v[1], v[2]));
    // Only the corners on vertices of the template are made.
    long long kept[3];
    int corners = 0;
    for (long long k : v)
      if (k >= 0 && k < vcount) kept[corners++] = k;
    if (!CornersCanMakeAFace(kept, kept + corners)) {
      ++templateFacesNotMade_[t];
      continue;
    }
    PMface* f = AddFace(t, material);
    for (int k = 0; k < 3; ++k) AddCorner(f, t, v[k], tx[k], in);
  }
}

void LoaderDAE::ReadPolylist(const XMLElement* e, PMobject* t, const MeshIndex& mesh) {
  ChargeImportWork(kStepsPerPrimitive);
  const int material = MaterialIndexByName(Text(XmlAttribute(e, "material")));
  int64_t count = 0;
  if (e->QueryInt64Attribute("count", &count) != tinyxml2::XML_SUCCESS) return;
  const PrimitiveChildren children(e);
  const Inputs in = ReadInputs(children, t, mesh);
  if (!in.ok) return;
  const XMLElement* vcountElement = children.vcount;
  if (!vcountElement) return;
  const std::uint64_t most = count < 0 ? 0 : static_cast<std::uint64_t>(count);
  IntegerList vcount(XmlText(vcountElement), most);
  // The corners are numbered on through all faces, corner j at number j x stride. A face is made
  // once its corners are read and make one: a list that counts faces past the end of the index
  // list (or one without an index list) makes no face without corners, which the clean-up would
  // remove; they are noted as such.
  const XMLElement* p = children.p;
  IntegerList values(p ? XmlText(p) : std::string_view(), UINT64_MAX);
  const long long stride = std::max<long long>(in.stride, 1);
  const long long vertices = static_cast<long long>(t->vertices.size());
  bool ended = p == nullptr;
  long long j = 0;
  struct Corner {
    long long vertex, texture;
    bool operator==(const Corner& o) const { return vertex == o.vertex; }
  };
  std::vector<Corner> corners;
  HeldImportBytes held;
  std::uint64_t notMade = 0;
  for (std::uint64_t i = 0; vcount.Has(i); ++i) {
    ChargeImportWork(kStepsPerChild);
    const long long n = vcount[i];
    vcount.Forget(i);
    if (ended) {
      ++notMade;
      continue;
    }
    // The face and its corners are charged as they are read, the face first: a face of more
    // corners than the faces allow is refused as it reaches them. Given back when it is none.
    ChargeImport(ImportCount::Faces, 1);
    corners.clear();
    for (long long k = 0; k < n; ++k, ++j) {
      if (!values.Has(static_cast<std::uint64_t>(j * stride))) {  // the list ends early
        ended = true;
        break;
      }
      const long long v = Number(values, j, in.stride, in.vertexOffset);
      const long long tex = in.texOffset >= 0 ? Number(values, j, in.stride, in.texOffset) : -1;
      values.Forget(static_cast<std::uint64_t>(j + 1) * static_cast<std::uint64_t>(stride));
      // A vertex number outside the template's vertices gives no corner.
      if (v < 0 || v >= vertices) continue;
      ChargeImport(ImportCount::Corners, 1);
      MakeRoomForOne(corners, held);
      corners.push_back({v, tex});
    }
    if (!CornersCanMakeAFace(corners.begin(), corners.end())) {
      ReleaseImport(ImportCount::Faces, 1);
      ReleaseImport(ImportCount::Corners, corners.size());
      ++notMade;
      continue;
    }
    auto* f = new PMface(t);
    f->material = material;
    t->faces.push_back(f);
    f->corners.reserve(corners.size());
    for (const Corner& c : corners) f->corners.push_back(NewCorner(f, t, c.vertex, c.texture, in));
  }
  if (notMade) templateFacesNotMade_[t] += notMade;
}

void LoaderDAE::ReadNode(const XMLElement* e, Node& record) {
  // The records are what the scene's XML becomes: held like it.
  heldNodes_.Hold(sizeof(Node));
  ChargeImportWork(kStepsPerRecord);
  record.name = std::string(XmlAttribute(e, "id"));
  for (const XMLElement* g = e->FirstChildElement("instance_geometry"); g; g = g->NextSiblingElement("instance_geometry")) {
    const std::string_view url = XmlAttribute(g, "url");
    ChargeImportWork(LookupSteps(url.size()));
    auto it = geometryById_.find(url.empty() ? std::string_view() : url.substr(1));
    if (it == geometryById_.end()) continue;
    heldNodes_.Hold(sizeof(PMobject*));
    record.templates.push_back(it->second);
  }
  if (const XMLElement* m = e->FirstChildElement("matrix")) {
    const std::vector<double> v = Doubles(XmlText(m), 16);
    if (v.size() == 16) {  // a matrix of fewer numbers is not one: the node keeps the identity
      for (int i = 0; i < 16; ++i) record.matrix[i] = ToFloat(v[static_cast<std::size_t>(i)]);
    }
    record.hasMatrix = true;
  }
  if (const XMLElement* i = e->FirstChildElement("instance_node")) record.instance = std::string(XmlAttribute(i, "url"));
  for (const XMLElement* c = e->FirstChildElement("node"); c; c = c->NextSiblingElement("node")) {
    record.children.push_back(std::make_unique<Node>());
    ReadNode(c, *record.children.back());
  }
}

void LoaderDAE::Expansion::Add(const Expansion& o) {
  auto add = [](std::uint64_t& a, std::uint64_t b) { a = b > UINT64_MAX - a ? UINT64_MAX : a + b; };
  add(objects, o.objects);
  add(faces, o.faces);
  add(corners, o.corners);
  add(vertices, o.vertices);
  add(visits, o.visits);
  add(names, o.names);
  add(empty, o.empty);
  add(facesNotMade, o.facesNotMade);
}

bool LoaderDAE::Expansion::Fits(const Expansion& room) const {
  return objects <= room.objects && faces <= room.faces && corners <= room.corners && vertices <= room.vertices &&
         visits <= room.visits && names <= room.names && empty <= room.empty;
}

// The library node a node without children instances, or null; looked up at the first visit.
const LoaderDAE::Node* LoaderDAE::InstancedLibraryNode(const Node& record) {
  if (!record.children.empty() || record.instance.size() < 2 || record.instance[0] != '#') return nullptr;
  if (!record.instanceLookedUp) {
    ChargeImportWork(LookupSteps(record.instance.size()));
    auto lib = libraryByName_.find(std::string_view(record.instance).substr(1));
    record.instanced = lib == libraryByName_.end() ? nullptr : lib->second;
    record.instanceLookedUp = true;
  }
  return record.instanced;
}

LoaderDAE::Counted LoaderDAE::CountNodeObjects(const Node& record, int depth) {
  Counted c;
  if (depth > kMaxInstanceDepth) {
    c.cut = true;
    return c;
  }
  ChargeImportWork(kStepsPerChild);
  if (auto it = counted_.find(&record); it != counted_.end() && depth + it->second.height <= kMaxInstanceDepth) return it->second;
  // A node counted anew: a graph whose cuts keep its parts from being counted once and reused
  // is refused by the work as it runs out.
  ChargeImportWork(kStepsPerCount + kStepsPerChild * record.templates.size());
  c.expansion.visits = 1;
  for (const PMobject* t : record.templates) {
    // Faces whose corners could not make one, which every instance would have had.
    const auto notMade = templateFacesNotMade_.find(t);
    if (notMade != templateFacesNotMade_.end()) c.expansion.Add({0, 0, 0, 0, 0, 0, 0, notMade->second});
    if (t->faces.empty()) {
      ++c.expansion.empty;
      continue;
    }
    c.expansion.Add({1, t->faces.size(), templateCorners_[t], t->vertices.size(), 0, NameBytesOf(*t), 0, 0});
  }
  auto below = [&](const Node& n) {
    const Counted k = CountNodeObjects(n, depth + 1);
    c.expansion.Add(k.expansion);
    c.height = std::max(c.height, k.height + 1);
    c.cut = c.cut || k.cut;
  };
  if (!record.children.empty()) {
    for (const auto& child : record.children) {
      below(*child);
      if (!c.expansion.Fits(room_)) break;  // the answer is known
    }
  } else if (const Node* lib = InstancedLibraryNode(record)) {
    if (std::find(path_stack_.begin(), path_stack_.end(), lib) != path_stack_.end()) {
      c.cut = true;
    } else {
      path_stack_.push_back(lib);
      below(*lib);
      path_stack_.pop_back();
    }
  }
  // A count that a cut shaped holds for this place only; an unfinished one is never reused.
  if (!c.cut && c.expansion.Fits(room_)) counted_[&record] = c;
  return c;
}

void LoaderDAE::BuildNodeObjects(const Node& record, const float parent[16], int depth) {
  if (depth > kMaxInstanceDepth) return;
  float m[16];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += parent[4 * r + k] * record.matrix[4 * k + c];
      m[4 * r + c] = s;
    }
  }
  for (PMobject* t : record.templates) {
    if (t->faces.empty()) continue;
    MakeRoomForOne(placements_, heldNodes_);
    Placement& p = placements_.emplace_back();
    p.geometry = t;
    std::copy(m, m + 16, p.matrix);
  }
  if (!record.children.empty()) {
    for (const auto& c : record.children) BuildNodeObjects(*c, m, depth + 1);
    return;
  }
  const Node* lib = InstancedLibraryNode(record);
  // A node that instances itself, directly or through others, is not followed again.
  if (!lib || std::find(path_stack_.begin(), path_stack_.end(), lib) != path_stack_.end()) return;
  path_stack_.push_back(lib);
  BuildNodeObjects(*lib, m, depth + 1);
  path_stack_.pop_back();
}

int ImportDAE(std::wstring path, PMdoc* doc) {
  LoaderDAE loader(std::move(path), doc->model);
  return loader.Load();
}
