#include "importers/LoaderMQO.h"

#include <GL/glu.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "importers/ModelFileBuffer.h"
#include "importers/MeshAppend.h"
#include "importers/ModelLoader.h"
#include "importers/OutlineCrossing.h"
#include "importers/OutlineTriangulation.h"
#include "importers/StringSeparator.h"
#include "importers/TexturePath.h"
#include "platform/FileNames.h"
#include "platform/codepage.h"

namespace {

enum : int { kMalformed = -1, kEndOfFile = -2, kBadFirstLine = -3, kBadSecondLine = -4, kCancelled = 2 };

float Le32Float(const unsigned char* b) {
  const std::uint32_t u = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                          (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Single precision as the modeler stores it; what is not a finite number becomes 0.
double Single(double v) { return FiniteOrZero(static_cast<double>(static_cast<float>(v))); }

// What one polygon's split collects; handed to the tessellator as its polygon data.
struct TessPolygon {
  PMobject* object = nullptr;
  PMface* source = nullptr;
  PMface* triangle = nullptr;
  std::vector<PMface*> made;
  bool failed = false;
  bool outOfMemory = false;
  bool refused = false;  // the import budget had no room for a triangle
};

void MqoTessEdgeFlag(GLboolean, void*) {}  // registered so that only triangles come out

void MqoTessVertex(void* vertexData, void* polygonData) {
  auto* poly = static_cast<TessPolygon*>(polygonData);
  auto* corner = static_cast<PMhalfedge*>(vertexData);
  // Called from the tessellator's C code: nothing may be thrown through it.
  if (poly->refused) return;
  try {
    if (!poly->triangle || poly->triangle->corners.size() >= 3) {
      // Each triangle is charged before it is made; a refusal ends the split.
      if (!TryChargeImport(ImportCount::Faces, 1) || !TryChargeImport(ImportCount::Corners, 3)) {
        poly->failed = true;
        poly->refused = true;
        return;
      }
      auto face = std::make_unique<PMface>(poly->object);
      face->material = poly->source->material;
      poly->made.push_back(face.get());
      poly->triangle = face.release();
    }
    auto c = std::make_unique<PMhalfedge>(corner->vertex, poly->triangle);
    c->u = corner->u;
    c->v = corner->v;
    poly->triangle->corners.push_back(c.get());
    c.release();
  } catch (const std::bad_alloc&) {
    poly->failed = true;
    poly->outOfMemory = true;
  }
}

void MqoTessError(GLenum, void* polygonData) { static_cast<TessPolygon*>(polygonData)->failed = true; }

// A triangle the budget refused inside the tessellator's callback: the refusal the budget
// remembered goes on as the exception a charge throws.
[[noreturn]] void ThrowBudgetRefusal() {
  const ImportBudget* budget = CurrentImportBudget();
  const ImportCount count = budget && budget->exhausted() ? *budget->exhausted() : ImportCount::Faces;
  throw ImportBudgetExceeded{count, budget ? budget->size(count) : 0};
}

// What the GLU tessellator still splits. Its sweep cuts its mesh into pieces by walking the whole
// remaining outline at every cut, and it cuts where the outline turns back along the sweep into
// the polygon: its time grows with the corners times the turns back. On concave outlines that
// turn back all along (combs, zigzags, random stars) that is the square of the corners: about
// 5 ms at 1,000 corners, seconds at 20,000. A polygon of up to 1,024 corners is split by it as
// it always was (its time charged to the import by its turns back, below); so is a longer one
// that turns back at most 32 times, where its time stays linear (a convex polygon turns back
// twice, also with its corners rounded to single precision: 40,000 corners in some 50 ms), up to
// 65,536 corners. Other long polygons are cut by our own sweep, in O(n log n).
constexpr std::size_t kMostTessellatorCorners = 1024;
constexpr std::size_t kMostTessellatorTurnBacks = 32;
// The tessellator holds some 500 bytes for each corner while it splits (200 MB for 400,000): a
// polygon longer than this goes to our own sweep whatever its shape, so a split never holds more
// than some 30 MB. (A convex polygon that long does not survive the clean-up anyway: its corners
// lie closer together than the clean-up's least distance.)
constexpr std::size_t kMostTessellatorCornersEver = 65'536;

// Steps of work (see ImportWorkAllowance) charged to the import before each piece of work on the
// input: a line read, a corner of a face line checked and made, a binary block passed over (a
// seek), a texture file looked for on disk and loaded. A polygon to split costs steps for each
// corner to look at its outline (its plane, crossings and turns back) and, when our own sweep
// cuts it, to sweep it. The tessellator takes some 400 ns for each corner, and up to 15 ns more
// for each corner times each turn back along its sweep (see SweepTurnBacks): 1.4 ms for a comb of
// 1,024 corners, 7.5 ms for the same comb the other way round, 4.5 ms for 1,024 corners going
// round one triangle.
constexpr std::uint64_t kLineWork = 20;
constexpr std::uint64_t kCornerWork = 10;
constexpr std::uint64_t kSeekWork = 1'000;
constexpr std::uint64_t kTextureFileWork = 10'000;
constexpr std::uint64_t kOutlineCornerWork = 1'000;
constexpr std::uint64_t kSweepCornerWork = 2'000;
constexpr std::uint64_t kTessellatorCornerWork = 400;
constexpr std::uint64_t kTessellatorTurnBackWork = 15;

// Most lines are looked at only by their first and last few tokens (keywords, names, counts,
// braces and brackets): those are all the tokenizer keeps, so a line of any length passed over
// costs nothing for its tokens. Material and face lines are read by position throughout; while
// one of these lives, every token of a line is kept.
constexpr int kEndTokens = StringSeparator::kMaxEndTokens;

class EveryToken {
 public:
  explicit EveryToken(StringSeparator& t) : t_(t) { t_.KeepOnlyEndTokens(0, 0); }
  ~EveryToken() { t_.KeepOnlyEndTokens(kEndTokens, kEndTokens); }
  EveryToken(const EveryToken&) = delete;
  EveryToken& operator=(const EveryToken&) = delete;

 private:
  StringSeparator& t_;
};

}  // namespace

LoaderMQO::LoaderMQO(std::FILE* stream, PMmodel* model, std::wstring path, ImportProgress* progress)
    : stream_(stream), tokens_(std::make_unique<AsciiFileString>(stream)), model_(model), progress_(progress),
      path_(std::move(path)) {
  tokens_->KeepOnlyEndTokens(kEndTokens, kEndTokens);
}

LoaderMQO::~LoaderMQO() {
  if (tess_) gluDeleteTess(tess_);
  tokens_.reset();
  if (stream_) std::fclose(stream_);
}

std::wstring LoaderMQO::Name(std::string_view token) const {
  const std::string bytes(token);
  if (codePage_ == 0) return AnsiToWide(bytes.c_str());
  if (codePage_ == 65001) return Utf8ToWide(bytes);
  return CodePageToWide(bytes.c_str(), static_cast<unsigned>(codePage_));
}

int LoaderMQO::Line() {
  ChargeImportWork(kLineWork);
  const int n = tokens_->ReadLine();
  if (n < 0) throw static_cast<int>(tokens_->LineTooLong() ? kMalformed : kEndOfFile);
  return n;
}

void LoaderMQO::UpdateProgress() {
  if (!progress_) return;
  const long long pos = ftello(stream_);
  if (!progress_->Update(pos < 0 ? 0 : static_cast<std::uint64_t>(pos), static_cast<std::uint64_t>(fileSize_))) {
    throw static_cast<int>(kCancelled);
  }
}

int LoaderMQO::Load() {
  if (!stream_) return 1;
  if (fseeko(stream_, 0, SEEK_END) == 0) fileSize_ = ftello(stream_);
  if (fileSize_ < 0) fileSize_ = 0;
  fseeko(stream_, 0, SEEK_SET);
  try {
    ReadHeader();
    ReadChunks();
  } catch (int code) {
    return code == kCancelled ? 2 : 1;
  }
  if (progress_) progress_->Building();
  // Texture names written on systems whose file names ignore case are found in any case, and
  // names in the file's code page also where an unpacker wrote them as UTF-8.
  const unsigned namesCodePage = codePage_ == 0 || codePage_ == 65001 ? kSystemAnsiCodePage : static_cast<unsigned>(codePage_);
  TextureFinderAnyCase textures(path_, namesCodePage);
  for (PMmaterial* m : model_->materials) {
    if (m->texturePath.empty()) continue;
    ChargeImportWork(kTextureFileWork + m->texturePath.size());
    const std::wstring found = textures.Find(m->texturePath);
    if (!found.empty()) m->LoadTextureFile(found);
  }
  return 0;
}

void LoaderMQO::ReadHeader() {
  AsciiFileString& t = *tokens_;
  if (t.ReadLine() < 2 || !t.TokenIs(0, "Metasequoia") || !t.TokenIs(1, "Document")) throw static_cast<int>(kBadFirstLine);
  if (t.ReadLine() < 4 || !t.TokenIs(0, "Format") || !t.TokenIs(1, "Text") || !t.TokenIs(2, "Ver")) {
    throw static_cast<int>(kBadSecondLine);
  }
  const double version = t.TokenAsDouble(3);
  if (version != 1.0 && version != 1.1 && version != 1.2) throw static_cast<int>(kBadSecondLine);
}

void LoaderMQO::ReadChunks() {
  AsciiFileString& t = *tokens_;
  for (;;) {
    ChargeImportWork(kLineWork);
    const int n = t.ReadLine();
    if (n < 0) {
      if (t.LineTooLong()) throw static_cast<int>(kMalformed);
      return;
    }
    if (n == 0) continue;
    if (t.FirstTokenIs("Material", 2)) {
      if (!t.TokenIs(n - 1, "{")) throw static_cast<int>(kMalformed);
      ReadMaterialChunk();
    } else if (t.FirstTokenIs("Object", 2)) {
      if (!t.TokenIs(n - 1, "{")) throw static_cast<int>(kMalformed);
      PMobject* o = AppendObject(model_);
      if (n >= 3) o->name = Name(t.Token(1));
      object_ = o;
      ReadObjectChunk();
      // An object without faces (a bone, a guide, an emptied part) is one the clean-up removes:
      // it does not count against the objects the faces allow (it costs no more than its few
      // bytes of text).
      if (o->faces.empty()) ReleaseImport(ImportCount::Objects, 1);
    } else if (t.FirstTokenIs("CodePage", 2)) {
      if (t.Token(1) == "utf8") {
        codePage_ = 65001;
        t.SetEncoding(StringSeparator::kEncodingUtf8);
      } else {
        codePage_ = t.TokenAsInt(1);
        if (codePage_ == 65001) t.SetEncoding(StringSeparator::kEncodingUtf8);
      }
    } else {
      SkipChunk(n);
    }
  }
}

void LoaderMQO::ReadMaterialChunk() {
  AsciiFileString& t = *tokens_;
  EveryToken every(t);
  static const char* const kFourTokenAttributes[] = {"dif", "amb", "spc", "emi", "power", "tex", "aplane", "bump", "shader"};
  for (;;) {
    const int n = Line();
    if (n == 0) continue;
    if (t.TokenIs(0, "}")) return;
    float col[4] = {0, 0, 0, 0};
    bool hasColour = false;
    std::wstring texture;
    int v = 1;
    while (v < n) {
      if (t.TokenIs(v, "col") && v + 7 <= n) {
        if (!t.TokenIs(v + 1, "(") || !t.TokenIs(v + 6, ")")) break;
        for (int i = 0; i < 4; ++i) col[i] = static_cast<float>(t.TokenAsDouble(v + 2 + i));
        hasColour = true;
        v += 7;
        continue;
      }
      bool four = false;
      for (const char* k : kFourTokenAttributes) four = four || t.TokenIs(v, k);
      if (four && v + 4 <= n) {
        if (!t.TokenIs(v + 1, "(") || !t.TokenIs(v + 3, ")")) break;
        // The picture's name as the bytes the file holds: the file bears those bytes.
        if (t.TokenIs(v, "tex")) texture = FileNameToWide(t.Token(v + 2));
        v += 4;
        continue;
      }
      if (!t.TokenIs(v + 1, "(")) break;
      int close = v + 2;
      while (close < n && !t.TokenIs(close, ")")) ++close;
      if (close >= n) break;
      v = close + 1;
    }
    PMmaterial* m = AppendMaterial(model_);
    if (hasColour) {
      m->SetColors(col[0], col[1], col[2], col[3], col[0], col[1], col[2], col[3], 0, 0, 0, 1, 0, 0, 0, 1, 0);
      m->SetColor(col[0], col[1], col[2]);
    }
    m->name = Name(t.Token(0));
    m->texturePath = texture;
  }
}

void LoaderMQO::ReadObjectChunk() {
  AsciiFileString& t = *tokens_;
  for (;;) {
    UpdateProgress();
    const int n = Line();
    if (t.TokenIs(0, "}")) return;
    if (t.FirstTokenIs("vertex", 3)) {
      if (!t.TokenIs(n - 1, "{")) throw static_cast<int>(kMalformed);
      ReadVertexChunk();
    } else if (t.FirstTokenIs("BVertex", 3)) {
      if (!t.TokenIs(n - 1, "{")) throw static_cast<int>(kMalformed);
      ReadBVertexChunk();
    } else if (t.FirstTokenIs("face", 2)) {
      if (!t.TokenIs(n - 1, "{")) throw static_cast<int>(kMalformed);
      ReadFaceChunk();
    } else {
      SkipChunk(n);
    }
  }
}

void LoaderMQO::ReadVertexChunk() {
  AsciiFileString& t = *tokens_;
  for (;;) {
    UpdateProgress();
    const int n = Line();
    if (t.TokenIs(0, "}")) return;
    if (n < 3) continue;
    AppendVertex(object_, Single(t.TokenAsDouble(0)), Single(t.TokenAsDouble(1)), Single(t.TokenAsDouble(2)));
  }
}

void LoaderMQO::ReadBVertexChunk() {
  AsciiFileString& t = *tokens_;
  for (;;) {
    UpdateProgress();
    const int n = Line();
    if (t.TokenIs(0, "}")) return;
    if (t.FirstTokenIs("Vector", 5)) {
      if (!t.TokenIs(n - 3, "[") || !t.TokenIs(n - 1, "]")) throw static_cast<int>(kMalformed);
      const long long count = CAtoll(t.Token(1));
      const long long bytes = CAtoll(t.Token(n - 2));
      // The bracketed byte count must be what the vectors take; anything else would leave the
      // reader inside the binary block or past the next line.
      if (count < 0 || count > (1LL << 40) || count * 12 != bytes) throw static_cast<int>(kMalformed);
      // Vectors the rest of the file cannot hold are not read one by one.
      const long long pos = ftello(stream_);
      if (pos < 0 || bytes > fileSize_ - pos) throw static_cast<int>(kEndOfFile);
      unsigned char b[12];
      ChargeImportWork(static_cast<std::uint64_t>(count) * kLineWork);
      for (long long i = 0; i < count; ++i) {
        UpdateProgress();
        if (std::fread(b, 1, 12, stream_) != 12) throw static_cast<int>(kEndOfFile);
        AppendVertex(object_, Single(Le32Float(b)), Single(Le32Float(b + 4)), Single(Le32Float(b + 8)));
      }
    } else if (t.FirstTokenIs("color", 2) || t.FirstTokenIs("weit", 2)) {
      for (;;) {
        const int m = Line();
        if (m > 0 && t.TokenIs(m - 1, "}")) break;
      }
    } else {
      SkipChunk(n);
    }
  }
}

void LoaderMQO::ReadFaceChunk() {
  AsciiFileString& t = *tokens_;
  EveryToken every(t);
  for (;;) {
    UpdateProgress();
    const int n = Line();
    if (n == 0) continue;
    if (t.TokenIs(0, "}")) return;
    ReadFaceLine(n);
  }
}

void LoaderMQO::ReadFaceLine(int n) {
  AsciiFileString& t = *tokens_;
  const long long k = CAtoll(t.Token(0));
  // The count is compared as n - 4 >= k: k + 4 would overflow for a count near the 64-bit limit.
  if (!t.TokenIs(1, "V") || k > static_cast<long long>(n) - 4) throw static_cast<int>(kMalformed);
  if (k < 0) return;  // a negative corner count names no face
  const int ki = static_cast<int>(k);
  ChargeImportWork(static_cast<std::uint64_t>(ki) * kCornerWork);
  if (!t.TokenIs(2, "(") || !t.TokenIs(ki + 3, ")")) return;
  // Vertex numbers count within the object; a face naming a vertex the object lacks is dropped.
  const long long vertexCount = static_cast<long long>(object_->vertices.size());
  for (int i = 0; i < ki; ++i) {
    const long long number = CAtoll(t.Token(i + 3));
    if (number < 0 || number >= vertexCount) return;
  }

  // The face as the line gives it is charged before it is made; one of five or more corners is
  // split, and only its triangles stay charged.
  ChargeImport(ImportCount::Faces, 1);
  ChargeImport(ImportCount::Corners, static_cast<std::uint64_t>(ki));
  auto face = std::make_unique<PMface>(object_);
  for (int i = ki - 1; i >= 0; --i) {
    PMvertex* v = object_->vertices[static_cast<std::size_t>(CAtoll(t.Token(i + 3)))];
    face->corners.push_back(new PMhalfedge(v, face.get()));
  }
  int p = ki + 4;
  if (t.TokenIs(ki + 4, "M") && n >= ki + 8) {
    if (!t.TokenIs(ki + 5, "(") || !t.TokenIs(ki + 7, ")")) return;
    const long long m = CAtoll(t.Token(ki + 6));
    if (m >= 0 && m < static_cast<long long>(model_->materials.size())) face->material = static_cast<int>(m);
    p = ki + 8;
  }
  if (t.TokenIs(p, "UV") && static_cast<long long>(n) >= static_cast<long long>(p) + 2 * k + 3) {
    UpdateProgress();
    if (!t.TokenIs(p + 1, "(") || !t.TokenIs(p + 2 * ki + 2, ")")) return;
    for (int j = 0; j < ki; ++j) {
      PMhalfedge* c = face->corners[static_cast<std::size_t>(ki - 1 - j)];
      c->u = Single(t.TokenAsDouble(p + 2 + 2 * j));
      c->v = Single(t.TokenAsDouble(p + 3 + 2 * j));
    }
  }
  // Corners that cannot make a face (the clean-up would remove it) make none.
  struct Vertices {
    std::vector<PMhalfedge*>::const_iterator at;
    const PMvertex* operator*() const { return (*at)->vertex; }
    Vertices& operator++() {
      ++at;
      return *this;
    }
    bool operator==(const Vertices& o) const { return at == o.at; }
  };
  if (!CornersCanMakeAFace(Vertices{face->corners.begin()}, Vertices{face->corners.end()})) {
    ReleaseImport(ImportCount::Faces, 1);
    ReleaseImport(ImportCount::Corners, static_cast<std::uint64_t>(ki));
    NoteImportNotMade(1, 0);
    return;
  }
  if (ki <= 4) {
    object_->faces.push_back(face.release());
    return;
  }
  // The polygon's charge is given back before its triangles, or its copy when it is kept whole,
  // are charged: the corners may not pass what the faces held allow, and a polygon counted twice
  // would halve the longest one a model may have.
  ReleaseImport(ImportCount::Faces, 1);
  ReleaseImport(ImportCount::Corners, static_cast<std::uint64_t>(ki));
  Tessellate(face.get());
}

bool LoaderMQO::SplitByTessellator(PMface* face, std::vector<std::array<double, 3>>& outline) {
  if (!tess_) {
    tess_ = gluNewTess();
    if (!tess_) throw static_cast<int>(kMalformed);
    gluTessCallback(tess_, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&MqoTessEdgeFlag));
    gluTessCallback(tess_, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&MqoTessVertex));
    gluTessCallback(tess_, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&MqoTessError));
  }
  TessPolygon poly;
  poly.object = object_;
  poly.source = face;
  gluTessBeginPolygon(tess_, &poly);
  gluTessBeginContour(tess_);
  for (std::size_t i = 0; i < face->corners.size(); ++i) gluTessVertex(tess_, outline[i].data(), face->corners[i]);
  gluTessEndContour(tess_);
  gluTessEndPolygon(tess_);
  bool complete = !poly.failed && !poly.made.empty();
  for (const PMface* f : poly.made) complete = complete && f->corners.size() == 3;
  if (complete) {
    object_->faces.insert(object_->faces.end(), poly.made.begin(), poly.made.end());
    return true;
  }
  for (PMface* f : poly.made) delete f;
  if (poly.outOfMemory) throw std::bad_alloc();
  if (poly.refused) ThrowBudgetRefusal();
  return false;
}

void LoaderMQO::Tessellate(PMface* face) {
  const std::size_t n = face->corners.size();
  // Looking at the outline costs some n log n steps.
  ChargeImportWork(static_cast<std::uint64_t>(n) * kOutlineCornerWork);
  std::vector<std::array<double, 3>> outline;
  outline.reserve(n);
  for (const PMhalfedge* c : face->corners) outline.push_back({c->vertex->x, c->vertex->y, c->vertex->z});
  // The outline as the tessellator looks at it; empty when the corners lie on one line but not
  // all at one point (corners all at one point are viewed across z).
  const std::vector<std::array<double, 2>> flat = OutlineInTessellatorPlane(outline);
  // A crossing outline is kept as it is without asking the tessellator, which would compute
  // every crossing before it gave up on it. So is a long one whose corners lie on one line: it
  // encloses nothing, and the tessellator would give nothing for it.
  if (!OutlineCrossesItself2D(flat) && !(n > kMostTessellatorCorners && flat.empty())) {
    // A long outline is cut by our own sweep, in the same plane and turning the same way as the
    // tessellator's triangles; one that touches itself (a corner met twice, as a keyhole's bridge
    // has, or lying on another edge) is first cut where it touches itself. One our sweeps cannot
    // split (it encloses nothing) is kept whole, as the tessellator would leave it after a time
    // in the square of its corners.
    std::vector<std::array<std::size_t, 3>> triangles;
    const std::size_t turnBacks = SweepTurnBacks(flat);
    const bool ours = n > kMostTessellatorCornersEver || (n > kMostTessellatorCorners && turnBacks > kMostTessellatorTurnBacks);
    // Charged before the sweep runs, by what it will cost.
    if (ours)
      ChargeImportWork(static_cast<std::uint64_t>(n) * kSweepCornerWork);
    else
      ChargeImportWork(static_cast<std::uint64_t>(n) * (kTessellatorCornerWork + kTessellatorTurnBackWork * turnBacks));
    if (ours && (TriangulateSimpleOutline(flat, triangles) || TriangulateTouchingOutline(flat, triangles))) {
      // The triangles go through the tessellator's own vertex callback, three corners a face.
      TessPolygon poly;
      poly.object = object_;
      poly.source = face;
      for (const auto& t : triangles)
        for (std::size_t i : t) MqoTessVertex(face->corners[i], &poly);
      if (poly.outOfMemory || poly.refused) {
        for (PMface* f : poly.made) delete f;
        if (poly.refused) ThrowBudgetRefusal();
        throw std::bad_alloc();
      }
      object_->faces.insert(object_->faces.end(), poly.made.begin(), poly.made.end());
      return;
    }
    if (!ours && SplitByTessellator(face, outline)) return;
  }
  // A polygon that cannot be split (crossing edges, nothing of positive area) keeps its own
  // shape; the clean-up decides what to do with it.
  ChargeImport(ImportCount::Faces, 1);
  ChargeImport(ImportCount::Corners, face->corners.size());
  auto* kept = new PMface(object_);
  kept->material = face->material;
  for (PMhalfedge* c : face->corners) {
    auto* copy = new PMhalfedge(c->vertex, kept);
    copy->u = c->u;
    copy->v = c->v;
    kept->corners.push_back(copy);
  }
  object_->faces.push_back(kept);
}

void LoaderMQO::SkipChunk(int n) {
  AsciiFileString& t = *tokens_;
  if (n <= 0) return;
  if (t.TokenIs(n - 1, "{")) {
    long long depth = 1;
    while (depth > 0) {
      UpdateProgress();
      const int m = Line();
      if (m == 0) continue;
      if (t.TokenIs(m - 1, "{")) {
        ++depth;
      } else if (t.TokenIs(m - 1, "}")) {
        --depth;
      } else if (m >= 3 && t.TokenIs(m - 3, "[") && t.TokenIs(m - 1, "]")) {
        SkipBytes(CAtoll(t.Token(m - 2)));
      }
    }
    return;
  }
  if (n >= 3 && t.TokenIs(n - 3, "[") && t.TokenIs(n - 1, "]")) {
    UpdateProgress();
    SkipBytes(CAtoll(t.Token(n - 2)));
  }
}

void LoaderMQO::SkipBytes(long long count) {
  // Only forward, and only within the file: a negative or oversized count fails the run.
  ChargeImportWork(kSeekWork);
  const long long pos = ftello(stream_);
  if (count < 0 || pos < 0 || count > fileSize_ - pos) throw static_cast<int>(kMalformed);
  if (fseeko(stream_, static_cast<off_t>(pos + count), SEEK_SET) != 0) throw static_cast<int>(kMalformed);
}

int ImportMQOBytes(const std::uint8_t* data, std::size_t size, const std::wstring& path, PMdoc* doc) {
  if (size == 0) return 1;
  std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (!f) return 1;
  LoaderMQO loader(f, doc->model, path, nullptr);
  return loader.Load();
}

int ImportMQO(std::wstring path, PMdoc* doc) {
  // Read as a stream, line by line: only the longest line is ever held.
  int fd = -1;
  std::uint64_t size = 0;
  if (OpenModelFile(path, fd, size) != ModelFileResult::Ok) return 1;
  std::FILE* f = size > 0 ? fdopen(fd, "rb") : nullptr;
  if (!f) {
    ::close(fd);
    return 1;
  }
  ImportProgress progress;
  LoaderMQO loader(f, doc->model, path, &progress);
  return loader.Load();
}
