#include "importers/LoaderDAE.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cwctype>
#include <unordered_set>

#include <tinyxml2.h>

#include "core/CMyFilePath.h"
#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "importers/MeshAppend.h"
#include "importers/ModelLoader.h"
#include "importers/StringSeparator.h"
#include "importers/TextCursor.h"
#include "importers/XmlFile.h"
#include "platform/UiServices.h"

using tinyxml2::XMLElement;

struct LoaderDAE::Node {
  std::vector<std::unique_ptr<Node>> children;
  std::string name;
  std::vector<std::string> geometries;
  std::string instance;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool hasMatrix = false;
};

namespace {

bool TextIsSpace(char c) { return TextCursor::IsSpace(c); }

// Numbers separated by white space, at most `limit` of them; no count from the file sizes
// anything in advance.
std::vector<double> Doubles(std::string_view text, std::size_t limit = SIZE_MAX) {
  std::vector<double> out;
  while (out.size() < limit) {
    while (!text.empty() && TextIsSpace(text.front())) text.remove_prefix(1);
    if (text.empty()) break;
    double v;
    std::size_t used = CParseDouble(text, v);
    if (used == 0) {
      // Not a number: count it as 0 and go on after the word.
      v = 0.0;
      while (used < text.size() && !TextIsSpace(text[used])) ++used;
    }
    out.push_back(v);
    text.remove_prefix(used);
  }
  return out;
}

std::vector<long long> Integers(std::string_view text, std::uint64_t limit) {
  std::vector<long long> out;
  while (out.size() < limit) {
    while (!text.empty() && TextIsSpace(text.front())) text.remove_prefix(1);
    if (text.empty()) break;
    std::size_t n = 0;
    while (n < text.size() && !TextIsSpace(text[n])) ++n;
    out.push_back(CAtoll(text.substr(0, n)));
    text.remove_prefix(n);
  }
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

// The child `name` of `e` whose "id" equals `reference` without its first character ("#").
const XMLElement* ChildById(const XMLElement* e, const char* name, std::string_view reference) {
  if (!e || reference.empty()) return nullptr;
  const std::string_view id = reference.substr(1);
  for (const XMLElement* c = e->FirstChildElement(name); c; c = c->NextSiblingElement(name)) {
    if (XmlAttribute(c, "id") == id) return c;
  }
  return nullptr;
}

const XMLElement* ChildByAttribute(const XMLElement* e, const char* name, const char* attribute, std::string_view value) {
  if (!e) return nullptr;
  for (const XMLElement* c = e->FirstChildElement(name); c; c = c->NextSiblingElement(name)) {
    if (c->Attribute(attribute) && XmlAttribute(c, attribute) == value) return c;
  }
  return nullptr;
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
struct TriangleHash {
  std::size_t operator()(const TriangleKey& k) const {
    std::size_t h = static_cast<std::size_t>(k.a) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::size_t>(k.b) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= static_cast<std::size_t>(k.c) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    return h;
  }
};

// The corners of one primitive element: where in each group of `stride` numbers the vertex and
// texture numbers stand.
struct Inputs {
  long long vertexOffset = 0;
  long long texOffset = -1;
  long long stride = 0;
  std::vector<std::pair<double, double>> uvs;
  bool ok = false;
};

}  // namespace

LoaderDAE::LoaderDAE(std::wstring path, PMmodel* model, std::wstring confineTo)
    : path_(std::move(path)), model_(model), confineTo_(std::move(confineTo)) {}

LoaderDAE::~LoaderDAE() {
  for (PMobject* t : geometries_) delete t;
}

int LoaderDAE::Load() {
  tinyxml2::XMLDocument doc;
  if (!LoadXmlFile(path_, doc)) return 1;
  return Run(doc);
}

int LoaderDAE::LoadBytes(const char* data, std::size_t size) {
  tinyxml2::XMLDocument doc;
  if (!ParseXml(data, size, doc)) return 1;
  return Run(doc);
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
  // The whole expansion is weighed before anything of it is built.
  for (const PMobject* t : geometries_) {
    std::uint64_t corners = 0;
    for (const PMface* f : t->faces) corners += f->corners.size();
    templateCorners_[t] = corners;
  }
  Expansion total;
  for (const auto& n : top) {
    total.Add(CountNodeObjects(*n, 0).expansion);
    if (countOverrun_ || !total.Fits()) return 1;
  }
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (const auto& n : top) BuildNodeObjects(*n, identity, 0);
  return model_->objects.empty() ? 1 : 0;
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
      const XMLElement* from = i->FirstChildElement("init_from");
      if (!from) continue;
      images[std::string(XmlAttribute(i, "id"))] = {CMyFilePath::MakeAbsolute(path_, Text(XmlText(from))), IsUrl(XmlText(from))};
    }
  }
  const XMLElement* materials = root->FirstChildElement("library_materials");
  if (!materials) return;
  std::map<std::string, PMmaterial*> byEffect;
  std::map<PMmaterial*, std::string> nameBytes;
  for (const XMLElement* m = materials->FirstChildElement("material"); m; m = m->NextSiblingElement("material")) {
    auto* material = new PMmaterial();
    material->name = Text(XmlAttribute(m, "name"));
    model_->materials.push_back(material);
    nameBytes[material] = std::string(XmlAttribute(m, "name"));
    if (const XMLElement* effect = m->FirstChildElement("instance_effect")) byEffect[std::string(XmlAttribute(effect, "url"))] = material;
  }
  const XMLElement* effects = root->FirstChildElement("library_effects");
  if (!effects) return;
  for (const XMLElement* e = effects->FirstChildElement("effect"); e; e = e->NextSiblingElement("effect")) {
    // Materials name their effect by its id; looking it up by name alone loses the colours of
    // files whose effect names differ from their ids.
    auto key = [&](const char* attribute) {
      std::string k(1, '#');
      k.append(XmlAttribute(e, attribute));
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
      for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(v[i]);
      out[3] = v.size() == 4 ? static_cast<float>(v[3]) : 1.0f;
      return true;
    };
    colour("emission", m->emission);
    colour("ambient", m->ambient);
    if (colour("diffuse", m->diffuse)) {
      for (int i = 0; i < 3; ++i) m->baseColor[i] = m->diffuse[i];
    }
    if (Path(shading, {"diffuse", "texture"})) {
      auto image = images.find(nameBytes[m] + "-image");
      if (image != images.end() && !image->second.path.empty()) {
        // A missing file leaves the material without image; a link that is refused is counted.
        const std::wstring native = CMyFilePath::ToNativePath(image->second.path);
        if (image->second.url || (!confineTo_.empty() && !PathIsInside(native, confineTo_))) {
          ++refusedImages_;
        } else {
          switch (ExamineLinkedFile(native)) {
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
      if (!v.empty()) m->shininess = static_cast<float>(v[0]);
    }
  }
}

int LoaderDAE::MaterialIndexByName(const std::wstring& name) {
  for (std::size_t i = 0; i < model_->materials.size(); ++i) {
    if (model_->materials[i]->name == name) return static_cast<int>(i);
  }
  auto* m = new PMmaterial();
  m->name = name;
  model_->materials.push_back(m);
  return static_cast<int>(model_->materials.size() - 1);
}

namespace {

// Appends the positions the VERTEX input names to the template.
void ReadPositions(PMobject* t, const XMLElement* mesh, std::string_view reference) {
  const XMLElement* vertices = ChildById(mesh, "vertices", reference);
  const XMLElement* input = ChildByAttribute(vertices, "input", "semantic", "POSITION");
  const XMLElement* source = input ? ChildById(mesh, "source", XmlAttribute(input, "source")) : nullptr;
  const XMLElement* array = source ? source->FirstChildElement("float_array") : nullptr;
  if (!array || !HasIntegerAttribute(array, "count")) return;
  const std::vector<double> v = Doubles(XmlText(array));
  for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
    auto* p = new PMvertex(static_cast<float>(v[i]), static_cast<float>(v[i + 1]), static_cast<float>(v[i + 2]));
    p->index = static_cast<int>(t->vertices.size());
    t->vertices.push_back(p);
  }
}

void ReadTexcoords(const XMLElement* mesh, std::string_view reference, std::vector<std::pair<double, double>>& list) {
  const XMLElement* source = ChildById(mesh, "source", reference);
  const XMLElement* array = source ? source->FirstChildElement("float_array") : nullptr;
  if (!array || !HasIntegerAttribute(array, "count")) return;
  const std::vector<double> v = Doubles(XmlText(array));
  for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
    list.emplace_back(static_cast<float>(v[i]), static_cast<float>(1.0 - static_cast<float>(v[i + 1])));
  }
}

Inputs ReadInputs(const XMLElement* e, PMobject* t, const XMLElement* mesh) {
  Inputs in;
  const XMLElement* vertex = ChildByAttribute(e, "input", "semantic", "VERTEX");
  if (!vertex) return in;
  ReadPositions(t, mesh, XmlAttribute(vertex, "source"));
  in.vertexOffset = CAtoll(XmlAttribute(vertex, "offset"));
  if (const XMLElement* tex = ChildByAttribute(e, "input", "semantic", "TEXCOORD")) {
    ReadTexcoords(mesh, XmlAttribute(tex, "source"), in.uvs);
    in.texOffset = CAtoll(XmlAttribute(tex, "offset"));
  }
  for (const XMLElement* i = e->FirstChildElement("input"); i; i = i->NextSiblingElement("input")) ++in.stride;
  in.ok = true;
  return in;
}

// The value at corner j's group plus `offset`, or -1 when that lies outside the list.
long long Number(const std::vector<long long>& p, long long j, long long stride, long long offset) {
  // 64-bit arithmetic on bounded operands: no product can wrap round.
  if (offset < 0 || offset > (1LL << 40) || j > (1LL << 40) || stride > (1LL << 20)) return -1;
  const long long at = j * stride + offset;
  if (at < 0 || at >= static_cast<long long>(p.size())) return -1;
  return p[static_cast<std::size_t>(at)];
}

void AddCorner(PMface* f, PMobject* t, long long vertex, long long texture, const Inputs& in) {
  if (vertex < 0 || vertex >= static_cast<long long>(t->vertices.size())) return;
  auto* c = new PMhalfedge(t->vertices[static_cast<std::size_t>(vertex)], f);
  if (in.texOffset >= 0 && texture >= 0 && texture < static_cast<long long>(in.uvs.size())) {
    c->u = in.uvs[static_cast<std::size_t>(texture)].first;
    c->v = in.uvs[static_cast<std::size_t>(texture)].second;
  }
  f->corners.push_back(c);
}

}  // namespace

void LoaderDAE::ReadGeometry(const XMLElement* geometry) {
  auto* t = new PMobject(nullptr);
  const std::string id(XmlAttribute(geometry, "id"));
  t->name = Text(id);
  geometries_.push_back(t);
  geometryById_.emplace(id, t);
  const XMLElement* mesh = geometry->FirstChildElement("mesh");
  if (!mesh) return;
  for (const XMLElement* e = mesh->FirstChildElement("triangles"); e; e = e->NextSiblingElement("triangles")) ReadTriangles(e, t, mesh);
  for (const XMLElement* e = mesh->FirstChildElement("polylist"); e; e = e->NextSiblingElement("polylist")) ReadPolylist(e, t, mesh);
}

void LoaderDAE::ReadTriangles(const XMLElement* e, PMobject* t, const XMLElement* mesh) {
  if (EqualsNoCase(XmlAttribute(e, "material"), "BackColor")) return;
  const int material = MaterialIndexByName(Text(XmlAttribute(e, "material")));
  int64_t count = 0;
  if (e->QueryInt64Attribute("count", &count) != tinyxml2::XML_SUCCESS || count < 0) return;
  const Inputs in = ReadInputs(e, t, mesh);
  if (!in.ok) return;
  const XMLElement* p = e->FirstChildElement("p");
  if (!p) return;
  // The numbers the count asks for, saturated instead of wrapping; only what the text holds is read.
  const std::uint64_t stride = static_cast<std::uint64_t>(std::max<long long>(in.stride, 1));
  const std::uint64_t wanted = static_cast<std::uint64_t>(count) > (UINT64_MAX / 3) / stride ? UINT64_MAX : static_cast<std::uint64_t>(count) * 3 * stride;
  const std::vector<long long> values = Integers(XmlText(p), wanted);
  // The faces already in the template, by their oriented vertex numbers, so that a triangle
  // repeated with the opposite orientation (a back side) is found without a search.
  std::unordered_set<TriangleKey, TriangleHash> front;
  for (const PMface* f : t->faces) {
    if (f->corners.size() < 3) continue;
    front.insert(Canonical(f->corners[0]->vertex->index, f->corners[1]->vertex->index, f->corners[2]->vertex->index));
  }
  const long long vcount = static_cast<long long>(t->vertices.size());
  for (long long i = 0; i < count; ++i) {
    long long v[3], tx[3];
    bool inList = true;
    for (int k = 0; k < 3; ++k) {
      const long long at = 3 * i + k;
      if (at * std::max<long long>(in.stride, 1) >= static_cast<long long>(values.size())) inList = false;
      v[k] = Number(values, at, in.stride, in.vertexOffset);
      tx[k] = in.texOffset >= 0 ? Number(values, at, in.stride, in.texOffset) : -1;
    }
    if (!inList) break;  // the list ends before the count
    const bool valid = v[0] >= 0 && v[0] < vcount && v[1] >= 0 && v[1] < vcount && v[2] >= 0 && v[2] < vcount;
    if (valid && front.count(Canonical(v[2], v[1], v[0]))) continue;
    auto* f = new PMface(t);
    f->material = material;
    t->faces.push_back(f);
    for (int k = 0; k < 3; ++k) AddCorner(f, t, v[k], tx[k], in);
    if (valid) front.insert(Canonical(v[0], v[1], v[2]));
  }
}

void LoaderDAE::ReadPolylist(const XMLElement* e, PMobject* t, const XMLElement* mesh) {
  const int material = MaterialIndexByName(Text(XmlAttribute(e, "material")));
  int64_t count = 0;
  if (e->QueryInt64Attribute("count", &count) != tinyxml2::XML_SUCCESS) return;
  const Inputs in = ReadInputs(e, t, mesh);
  if (!in.ok) return;
  const XMLElement* vcountElement = e->FirstChildElement("vcount");
  if (!vcountElement) return;
  const std::vector<long long> vcount = Integers(XmlText(vcountElement), count < 0 ? 0 : static_cast<std::uint64_t>(count));
  std::vector<PMface*> faces;
  for (std::size_t i = 0; i < vcount.size(); ++i) {
    auto* f = new PMface(t);
    f->material = material;
    t->faces.push_back(f);
    faces.push_back(f);
  }
  const XMLElement* p = e->FirstChildElement("p");
  if (!p) return;
  const std::vector<long long> values = Integers(XmlText(p), UINT64_MAX);
  const long long stride = std::max<long long>(in.stride, 1);
  long long j = 0;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    for (long long k = 0; k < vcount[i]; ++k, ++j) {
      if (j * stride >= static_cast<long long>(values.size())) return;  // the list ends early
      AddCorner(faces[i], t, Number(values, j, in.stride, in.vertexOffset),
                in.texOffset >= 0 ? Number(values, j, in.stride, in.texOffset) : -1, in);
    }
  }
}

void LoaderDAE::ReadNode(const XMLElement* e, Node& record) {
  record.name = std::string(XmlAttribute(e, "id"));
  for (const XMLElement* g = e->FirstChildElement("instance_geometry"); g; g = g->NextSiblingElement("instance_geometry")) {
    const std::string_view url = XmlAttribute(g, "url");
    record.geometries.emplace_back(url.empty() ? std::string_view() : url.substr(1));
  }
  if (const XMLElement* m = e->FirstChildElement("matrix")) {
    const std::vector<double> v = Doubles(XmlText(m), 16);
    if (v.size() == 16) {  // a matrix of fewer numbers is not one: the node keeps the identity
      for (int i = 0; i < 16; ++i) record.matrix[i] = static_cast<float>(v[static_cast<std::size_t>(i)]);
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
}

bool LoaderDAE::Expansion::Fits() const {
  return objects <= kMaxInstancedObjects && faces <= kMaxInstancedFaces && corners <= kMaxInstancedCorners &&
         vertices <= kMaxInstancedVertices && visits <= kMaxNodeVisits;
}

// The library node a node without children instances, or null.
const LoaderDAE::Node* LoaderDAE::InstancedLibraryNode(const Node& record) const {
  if (!record.children.empty() || record.instance.size() < 2 || record.instance[0] != '#') return nullptr;
  auto lib = libraryByName_.find(record.instance.substr(1));
  return lib == libraryByName_.end() ? nullptr : lib->second;
}

LoaderDAE::Counted LoaderDAE::CountNodeObjects(const Node& record, int depth) {
  Counted c;
  if (depth > kMaxInstanceDepth) {
    c.cut = true;
    return c;
  }
  if (auto it = counted_.find(&record); it != counted_.end() && depth + it->second.height <= kMaxInstanceDepth) return it->second;
  if (++countSteps_ > kMaxCountSteps) {
    countOverrun_ = true;
    c.cut = true;
    return c;
  }
  c.expansion.visits = 1;
  for (const std::string& g : record.geometries) {
    auto it = geometryById_.find(g);
    if (it == geometryById_.end()) continue;
    const PMobject* t = it->second;
    c.expansion.Add({1, t->faces.size(), templateCorners_[t], t->vertices.size(), 0});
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
      if (countOverrun_ || !c.expansion.Fits()) break;  // the answer is known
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
  if (!c.cut && !countOverrun_ && c.expansion.Fits()) counted_[&record] = c;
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
  for (const std::string& g : record.geometries) {
    auto it = geometryById_.find(g);
    if (it == geometryById_.end()) continue;
    auto* copy = new PMobject(model_, it->second);
    model_->objects.push_back(copy);
    for (PMvertex* v : copy->vertices) {
      double out[3];
      for (int r = 0; r < 3; ++r) out[r] = m[4 * r] * v->x + m[4 * r + 1] * v->y + m[4 * r + 2] * v->z + m[4 * r + 3];
      v->x = FiniteOrZero(out[1]);
      v->y = FiniteOrZero(out[2]);
      v->z = FiniteOrZero(out[0]);
      v->index = 0;
    }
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
