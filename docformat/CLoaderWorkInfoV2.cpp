#include "docformat/CLoaderWorkInfoV2.h"
#include "docformat/ReaderSupport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

#include "core/CPaper.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "docformat/TvdLayout.h"
#include "platform/codepage.h"

using tvd::FormatError;

namespace tvd {

// Tokens, lines and raw bytes of a text document held in memory. Reading past the end of the
// data throws FormatError, so a block cut short is a failed read wherever it ends.
class TextCursor {
 public:
  TextCursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t remaining() const { return size_ - pos_; }

  // The next maximal run of characters that are not white space; false at the end.
  bool TryToken(std::string_view& token) {
    while (pos_ < size_ && IsSpace(data_[pos_])) ++pos_;
    if (pos_ == size_) return false;
    const std::size_t start = pos_;
    while (pos_ < size_ && !IsSpace(data_[pos_])) ++pos_;
    token = std::string_view(reinterpret_cast<const char*>(data_ + start), pos_ - start);
    return true;
  }
  std::string_view Token() {
    std::string_view token;
    if (!TryToken(token)) throw FormatError("the file ends inside a block");
    return token;
  }
  int Int() { return IntOf(Token()); }
  double Real() { return RealOf(Token()); }

  // Skips tokens up to and including `keyword`.
  void SkipTo(std::string_view keyword) {
    while (Token() != keyword) {
    }
  }
  // Drops the rest of the current line, its line feed included.
  void SkipRestOfLine() {
    while (pos_ < size_ && data_[pos_] != '\n') ++pos_;
    if (pos_ < size_) ++pos_;
  }
  // Drops at most `limit` bytes, stopping after a line feed.
  void Ignore(std::size_t limit) {
    for (std::size_t n = 0; n < limit && pos_ < size_; ++n)
      if (data_[pos_++] == '\n') break;
  }
  // The next line without its line feed (a carriage return before it stays). A line of more
  // than `maxBytes` bytes, or none at all at the end of the data, is a failed read.
  std::string Line(std::size_t maxBytes) {
    const std::size_t start = pos_;
    while (pos_ < size_ && data_[pos_] != '\n') {
      if (pos_ - start == maxBytes) throw FormatError("a line is too long");
      ++pos_;
    }
    if (pos_ == start && pos_ == size_) throw FormatError("the file ends before a line");
    std::string line(reinterpret_cast<const char*>(data_ + start), pos_ - start);
    if (pos_ < size_) ++pos_;
    return line;
  }
  const std::uint8_t* Take(std::size_t length) {
    if (length > remaining()) throw FormatError("the file ends inside an image");
    const std::uint8_t* p = data_ + pos_;
    pos_ += length;
    return p;
  }

  // The number of entries a count token announces: none when below 1; refused before
  // anything is allocated when that many entries of at least `minBytes` each cannot fit in
  // the rest of the file.
  std::size_t Count(int count, std::size_t minBytes) {
    if (count < 1) return 0;
    if (static_cast<std::size_t>(count) > remaining() / minBytes) throw FormatError("a count exceeds the file");
    return static_cast<std::size_t>(count);
  }

  // An optional sign and the leading digits; 0 when there are none. A value outside int is
  // a malformed file.
  static int IntOf(std::string_view t) {
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    std::int64_t value = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
      value = value * 10 + (t[i] - '0');
      if (value > std::int64_t{std::numeric_limits<int>::max()} + 1) throw FormatError("an integer is out of range");
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max()) throw FormatError("an integer is out of range");
    return static_cast<int>(value);
  }

  // The longest leading part of the token that reads as a real number, in the C locale; 0
  // when there is none. Values that are not finite or not of a plausible size are refused,
  // so that everything computed from them stays finite.
  static double RealOf(std::string_view t) {
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && t[i] == '+') {
      ++i;
    } else if (i < t.size() && t[i] == '-') {
      negative = true;
      ++i;
    }
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) return 0.0;
    const char* first = t.data() + i;
    const char* last = t.data() + t.size();
    std::chars_format format = std::chars_format::general;
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
      format = std::chars_format::hex;
      first += 2;
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(first, last, value, format);
    if (ec == std::errc::invalid_argument) return 0.0;
    if (ec != std::errc() || !std::isfinite(value) || std::fabs(value) > kMaxMagnitude)
      throw FormatError("a number is out of range");
    return negative ? -value : value;
  }

 private:
  static bool IsSpace(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace tvd

namespace {

// Longest name and text lines; a longer line ends the read as a failure.
constexpr std::size_t kMaxNameLine = 255;
constexpr std::size_t kMaxTextLine = 511;
// A comment line is skipped up to this many bytes.
constexpr std::size_t kMaxCommentSkip = 512;

// The fewest bytes an entry of each block takes (its tokens of one character each, separated
// by one byte); a count is refused when that many entries cannot fit in the bytes left.
constexpr std::size_t kMinObjectBytes = 30;
constexpr std::size_t kMinVertexBytes = 5;
constexpr std::size_t kMinFaceBytes = 13;
constexpr std::size_t kMinCornerBytes = 15;
constexpr std::size_t kMinEdgeBytes = 11;
constexpr std::size_t kMinPartBytes = 9;
constexpr std::size_t kMinMaterialBytes = 45;
constexpr std::size_t kMinTextBytes = 20;

// Bit 4 of an edge type: the boundary flap of the edge folds as a mountain.
constexpr int kMountainFlapBit = 16;

std::wstring LineText(const std::string& line) {
  // Like every C string of this generation, the text ends at its first NUL.
  const std::size_t end = std::min(line.find('\0'), line.size());
  return MultiByteToWide(tvd::ConversionCodePage(0), line.data(), end);
}

float UnitFloat(double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); }

// A scaled position must stay as plausible as the numbers it came from.
double Checked(double value) {
  if (!std::isfinite(value) || std::fabs(value) > tvd::kMaxMagnitude) throw FormatError("a scaled value is out of range");
  return value;
}

}  // namespace

// The values of the info block that take effect when the block ends.
struct CLoaderWorkInfoV2::Info {
  double mag3d = 1.0;
  double mag2d = 1.0;
  int reverse = 0;
  int taniLineType = 0;
  int yamaLineType = 0;
  int cutLineType = 0;
  int pageType = 0;
};

CLoaderWorkInfoV2::CLoaderWorkInfoV2(const std::wstring& path, PMdoc* doc, bool append)
    : m_doc(doc), m_path(path), m_model(doc ? doc->model : nullptr), m_append(append) {}

CLoaderWorkInfoV2::~CLoaderWorkInfoV2() = default;

int LoadWorkInfoV2(const std::wstring& path, PMdoc* doc, bool append) {
  CLoaderWorkInfoV2 loader(path, doc, append);
  return loader.Load();
}

int CLoaderWorkInfoV2::Load() {
  if (!tvd::ReadWholeFile(m_path, m_file)) return kFailed;
  return LoadFromMemory(m_file.data(), m_file.size());
}

int CLoaderWorkInfoV2::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
  if (!m_doc || !m_model) return kFailed;
  m_in = std::make_unique<tvd::TextCursor>(data, size);
  std::fill(std::begin(m_modelBox), std::end(m_modelBox), 0.0);
  m_modelBoxRead = m_partsRead = m_infoRead = false;
  m_faceDisplayMode.reset();
  m_failure.clear();
  int result;
  try {
    result = Read();
  } catch (const FormatError& e) {
    m_failure = e.what();
    result = kFailed;
  } catch (const std::bad_alloc&) {
    m_failure = "out of memory";
    result = kFailed;
  }
  if (result != kRead) DiscardContent();
  m_in.reset();
  // Only a document read in full, and not one being added to another, sets how faces show.
  if (result == kRead && !m_append && m_faceDisplayMode) g_faceDisplayMode = *m_faceDisplayMode;
  return result;
}

int CLoaderWorkInfoV2::Read() {
  std::string_view token;
  if (!m_in->TryToken(token)) {
    m_failure = "the file is empty";
    return kFailed;
  }
  bool readable = false;
  for (;;) {
    if (token[0] == '#') {
      m_in->Ignore(kMaxCommentSkip);
    } else {
      if (token == "version") {
        if (m_in->Int() == 2) readable = true;
        // The token after the version number is either "min_version" with its number, or
        // the next keyword (tested as one even when it starts with "#").
        if (!m_in->TryToken(token)) break;
        if (token == "min_version") m_in->Int();
      }
      if (token == "model") {
        for (double& v : m_modelBox) v = m_in->Real();
        m_modelBoxRead = true;
      } else if (token == "solids") {
        ReadSolids();
      } else if (token == "parts") {
        ReadParts();
      } else if (token == "defaultmaterial") {
        ReadMaterial(&m_model->defaultMaterial, true);
      } else if (token == "materials") {
        const std::size_t count = m_in->Count(m_in->Int(), kMinMaterialBytes);
        for (std::size_t i = 0; i < count; ++i) {
          auto* material = new PMmaterial();
          m_model->materials.push_back(material);
          ReadMaterial(material, false);
        }
      } else if (token == "text") {
        ReadTexts();
      } else if (token == "info") {
        ReadInfo();
      } else if (token == "end") {
        break;
      }
    }
    if (!m_in->TryToken(token)) break;
  }
  if (!readable) {
    m_failure = "the file has no \"version 2\"";
    return kFailed;
  }
  // The vertices' corner lists come with the info block; a document without one still gets
  // them, because the steps after loading walk the corners around each vertex.
  if (!m_infoRead) RebuildModelVertexHalfedgeLists(m_model);

  // Material indices are checked now that every material block has been read; one outside
  // the list means the default material.
  const auto materialCount = static_cast<std::int64_t>(m_model->materials.size());
  for (PMobject* object : m_model->objects)
    for (PMface* face : object->faces)
      if (face->material < -1 || face->material >= materialCount) face->material = -1;
  return kRead;
}

void CLoaderWorkInfoV2::ReadSolids() {
  const std::size_t count = m_in->Count(m_in->Int(), kMinObjectBytes);
  m_model->objects.reserve(m_model->objects.size() + count);
  for (std::size_t i = 0; i < count; ++i) {
    auto* object = new PMobject(m_model);
    m_model->objects.push_back(object);
    ReadObject(object);
  }
}

void CLoaderWorkInfoV2::ReadObject(PMobject* object) {
  m_in->Token();
  m_in->SkipRestOfLine();
  object->name = LineText(m_in->Line(kMaxNameLine));
  object->visible = m_in->Int() != 0;
  object->shown = true;

  m_in->SkipTo("vertices");
  const std::size_t vertexCount = m_in->Count(m_in->Int(), kMinVertexBytes);
  object->vertices.reserve(vertexCount);
  for (std::size_t i = 0; i < vertexCount; ++i) {
    const double x = m_in->Real();
    const double y = m_in->Real();
    const double z = m_in->Real();
    object->vertices.push_back(new PMvertex(x, y, z));
  }

  m_in->SkipTo("faces");
  const std::size_t faceCount = m_in->Count(m_in->Int(), kMinFaceBytes);
  object->faces.reserve(faceCount);
  double flapWidthSum = 0.0;
  std::size_t cornerTotal = 0;
  for (std::size_t i = 0; i < faceCount; ++i) {
    auto* face = new PMface(object);
    object->faces.push_back(face);
    face->material = m_in->Int();
    face->index = m_in->Int();  // the part index, until the parts block attaches the faces
    face->normal.x = m_in->Real();
    face->normal.y = m_in->Real();
    face->normal.z = m_in->Real();
    face->planeD = m_in->Real();
    const int announced = m_in->Int();
    if (announced < 3) throw FormatError("a face has fewer than three corners");
    const std::size_t cornerCount = m_in->Count(announced, kMinCornerBytes);
    face->corners.reserve(cornerCount);
    for (std::size_t c = 0; c < cornerCount; ++c) {
      const int vertexIndex = m_in->Int();
      if (vertexIndex < 0 || static_cast<std::size_t>(vertexIndex) >= vertexCount)
        throw FormatError("a corner's vertex index is out of range");
      auto* h = new PMhalfedge(object->vertices[static_cast<std::size_t>(vertexIndex)], face);
      face->corners.push_back(h);
      h->pos2d.x = m_in->Real();
      h->pos2d.y = m_in->Real();
      h->u = m_in->Real();
      h->v = m_in->Real();
      h->flap.present = m_in->Int() != 0;
      h->mark2 = m_in->Int() != 0;  // fold line shown; the info block turns it into the fold flag
      h->flap.width = m_in->Real() * 10.0;  // cm to mm
      flapWidthSum += h->flap.width;
      ++cornerTotal;
    }
    face->LinkCorners();
  }
  if (cornerTotal > 0) {
    const double mean = flapWidthSum / static_cast<double>(cornerTotal);
    m_doc->defaultFlapWidth = std::trunc(mean * 10.0 + 0.5) * 0.1;
  }

  m_in->SkipTo("edges");
  const std::size_t edgeCount = m_in->Count(m_in->Int(), kMinEdgeBytes);
  object->edges.reserve(edgeCount);
  auto faceAt = [&](int index) -> PMface* {
    if (index == -1) return nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= faceCount) throw FormatError("an edge's face is out of range");
    return object->faces[static_cast<std::size_t>(index)];
  };
  auto vertexAt = [&](int index) -> PMvertex* {
    if (index < 0 || static_cast<std::size_t>(index) >= vertexCount) throw FormatError("an edge's vertex is out of range");
    return object->vertices[static_cast<std::size_t>(index)];
  };
  tvd::CornerFinder corners;
  for (std::size_t i = 0; i < edgeCount; ++i) {
    PMface* faceA = faceAt(m_in->Int());
    PMface* faceB = faceAt(m_in->Int());
    PMvertex* v1 = vertexAt(m_in->Int());
    PMvertex* v2 = vertexAt(m_in->Int());
    const int type = m_in->Int();
    const bool joined = m_in->Int() != 0;
    // Half-edge A runs from vertex 1 to vertex 2 in face A; half-edge B, when its face holds
    // one, runs back from vertex 2 to vertex 1.
    PMhalfedge* a = faceA ? corners.WithVertex(faceA, v1) : nullptr;
    if (!a || a->next->vertex != v2) throw FormatError("an edge's half-edge A is not in its face");
    PMhalfedge* b = faceB ? corners.WithVertex(faceB, v2) : nullptr;
    if (b && (b->next->vertex != v1 || b == a)) b = nullptr;
    if (a->edge || (b && b->edge)) throw FormatError("a corner belongs to two edges");
    auto* edge = new PMedge(a, b, v1, v2);
    object->edges.push_back(edge);
    edge->processed = (type & kMountainFlapBit) != 0;
    const int designation = type & ~kMountainFlapBit;
    edge->designation = designation == 6 ? 1 : designation == 7 ? 2 : 0;
    a->edge = edge;
    if (b) {
      b->edge = edge;
      a->twin = b;
      b->twin = a;
      if (joined) {
        a->partner = b;
        b->partner = a;
      }
    }
  }
  for (PMface* face : object->faces)
    for (PMhalfedge* h : face->corners)
      if (!h->edge) throw FormatError("a corner has no edge");
}

void CLoaderWorkInfoV2::ReadParts() {
  // One pattern per document: a second block would leave faces pointing into the first.
  if (m_partsRead) throw FormatError("a second parts block");
  m_partsRead = true;
  const std::size_t count = m_in->Count(m_in->Int(), kMinPartBytes);
  if (count > 0) {
    m_doc->sheet = new TKsheet();
    m_doc->sheet->parts.reserve(count);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const int objectIndex = m_in->Int();
    if (objectIndex < 0 || static_cast<std::size_t>(objectIndex) >= m_model->objects.size())
      throw FormatError("a part's object is out of range");
    auto* part = new TKpart(m_doc->sheet, m_model->objects[static_cast<std::size_t>(objectIndex)]);
    m_doc->sheet->parts.push_back(part);
    part->x = m_in->Real();
    part->y = m_in->Real();
    part->width = m_in->Real();
    part->height = m_in->Real();
  }

  // Faces join the part their stored index names; an index outside the part list leaves the
  // face without a part.
  const std::size_t partCount = m_doc->sheet ? m_doc->sheet->parts.size() : 0;
  for (PMobject* object : m_model->objects)
    for (PMface* face : object->faces) {
      if (face->index < 0 || static_cast<std::size_t>(face->index) >= partCount) continue;
      TKpart* part = m_doc->sheet->parts[static_cast<std::size_t>(face->index)];
      if (part->sourceObject != object) throw FormatError("a face lies in a part of another object");
      face->part = part;
      part->faces.push_back(face);
    }
}

void CLoaderWorkInfoV2::ReadMaterial(PMmaterial* material, bool isDefault) {
  m_in->Token();
  m_in->SkipRestOfLine();
  const std::wstring name = LineText(m_in->Line(kMaxNameLine));
  double colours[17];
  for (double& c : colours) c = m_in->Real();
  double base[3];
  for (double& c : base) c = m_in->Real();
  m_in->Token();
  const bool hasImage = m_in->Int() != 0;

  std::unique_ptr<RGBImage> image;
  if (hasImage) {
    m_in->SkipRestOfLine();
    m_in->SkipRestOfLine();
    const int width = m_in->Int();
    const int height = m_in->Int();
    m_in->SkipRestOfLine();
    if (width < 0 || height < 0 || width > tvd::kMaxImageSide || height > tvd::kMaxImageSide)
      throw FormatError("an image size is out of range");
    const std::uint64_t bytes = RGBImage::ByteCount(width, height);
    if (bytes > tvd::kMaxImageBytes || bytes > m_in->remaining()) throw FormatError("an image exceeds the file");
    image = std::make_unique<RGBImage>();
    if (bytes > 0) {
      // The rows are taken whole from the file, however wide they are.
      const std::uint8_t* rows = m_in->Take(static_cast<std::size_t>(bytes));
      image->width = width;
      image->height = height;
      image->pixels.assign(rows, rows + bytes);
    }
  }

  if (!isDefault) {
    float c[17];
    for (int i = 0; i < 17; ++i) c[i] = UnitFloat(colours[i]);
    // OpenGL takes shininess from 0 to 128 only.
    const float shininess = static_cast<float>(std::clamp(colours[16], 0.0, 128.0));
    material->SetColors(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], c[12], c[13],
                        c[14], c[15], shininess);
    for (int i = 0; i < 3; ++i) material->baseColor[i] = UnitFloat(base[i]);
  }
  material->name = name;
  if (image) material->SetImage(image.release());
}

void CLoaderWorkInfoV2::ReadTexts() {
  const std::size_t count = m_in->Count(m_in->Int(), kMinTextBytes);
  // Texts live on the pattern; a file that gives them before any part has none to hold them.
  if (count > 0 && !m_doc->sheet) throw FormatError("texts without a pattern");
  TKsheet* sheet = m_doc->sheet;
  if (count == 0) return;
  sheet->texts.reserve(sheet->texts.size() + count);
  for (std::size_t i = 0; i < count; ++i) {
    auto* text = new TKstring();
    sheet->texts.push_back(text);
    m_in->Int();
    m_in->SkipRestOfLine();
    text->font = LineText(m_in->Line(kMaxTextLine));
    text->lines.assign(1, LineText(m_in->Line(kMaxTextLine)));
    text->size = m_in->Int();
    text->x = m_in->Real();
    text->y = m_in->Real();
    text->width = Checked(m_in->Real() * 10.0);
    text->height = Checked(m_in->Real() * 10.0);
    m_in->Token();
    const auto red = static_cast<unsigned>(m_in->Int()) & 0xFFu;
    const auto green = static_cast<unsigned>(m_in->Int()) & 0xFFu;
    const auto blue = static_cast<unsigned>(m_in->Int()) & 0xFFu;
    text->color = static_cast<int>(red | green << 8 | blue << 16);
  }
}

void CLoaderWorkInfoV2::ReadInfo() {
  // The block scales the model and the pattern when it ends; a second one would do it again.
  if (m_infoRead) throw FormatError("a second info block");
  m_infoRead = true;
  Info info;
  PMdoc& d = *m_doc;
  auto flag = [this]() { return m_in->Int() != 0; };
  auto margin = [this]() {
    const double mm = std::trunc(m_in->Real() * 10.0);
    if (mm < 0.0 || mm > 1e6) throw FormatError("a page margin is out of range");
    return static_cast<int>(mm);
  };
  for (;;) {
    const std::string_view key = m_in->Token();  // the end of the file inside the block fails
    if (key == "/info") break;
    if (key == "dMag3d") info.mag3d = m_in->Real();
    else if (key == "dMag2d") info.mag2d = m_in->Real();
    else if (key == "bReverse") info.reverse = m_in->Int();
    else if (key == "iAngleEps") d.iAngleEps = m_in->Int();
    else if (key == "iTaniLineType") info.taniLineType = m_in->Int();
    else if (key == "iYamaLineType") info.yamaLineType = m_in->Int();
    else if (key == "iCutLineType") info.cutLineType = m_in->Int();
    else if (key == "bDrawFlap") d.bDrawFlap = flag();
    else if (key == "bDrawNumber") d.bDrawNumber = flag();
    else if (key == "bUseMaterial") m_faceDisplayMode = m_in->Int() == 0 ? 1 : 0;
    else if (key == "iEdgeNumberFontSize") d.iEdgeNumberFontSize = m_in->Int();
    else if (key == "bEdgeIdReverse") d.bEdgeIdReverse = flag();
    else if (key == "bEnableLineAlpha" || key == "dTextureLineAlpha") m_in->Token();
    else if (key == "bCullEdge") d.bCullEdge = flag();
    else if (key == "iPageType") info.pageType = m_in->Int();
    else if (key == "dPageMarginSide") d.paper.marginSide = margin();
    else if (key == "dPageMarginTop") d.paper.marginTop = margin();
    else if (key == "bDrawWhiteBkLine") d.bDrawWhiteBkLine = flag();
  }
  ApplyInfo(info);
}

void CLoaderWorkInfoV2::ApplyInfo(const Info& info) {
  PMdoc& d = *m_doc;
  // Vertices are divided by dMag3d and the sheet scale is a product of both scales: neither
  // may be zero or negative.
  if (!(info.mag3d > 0.0) || !(info.mag2d > 0.0)) throw FormatError("a scale is not positive");

  d.iCutLineType = info.cutLineType == 1 ? kLineNone : kLineSolid;
  auto style = [](int fileType, int dashedStyle, double* dash) {
    static const double kPattern1[6] = {1, 1, -1, -1, -1, -1};
    static const double kPattern2[6] = {2, 1, 0.5, 1, -1, -1};
    if (fileType == 0) return static_cast<int>(kLineSolid);
    if (fileType == 1 || fileType == 2) {
      std::copy_n(fileType == 1 ? kPattern1 : kPattern2, 6, dash);
      return dashedStyle;
    }
    return static_cast<int>(kLineNone);
  };
  d.iTaniLineType = style(info.taniLineType, kLineDashValley, d.valleyDash);
  d.iYamaLineType = style(info.yamaLineType, kLineDashMountain, d.mountainDash);
  if (info.pageType >= 0 && info.pageType <= 7) {
    static const int kIds[4] = {kPaperA4, kPaperA3, kPaperB5, kPaperB4};
    d.paper.id = kIds[info.pageType / 2];
    d.paper.landscape = info.pageType % 2;
  }
  if (!d.paper.HasPrintableArea()) throw FormatError("the page margins leave no printable area");

  for (PMobject* object : m_model->objects) {
    for (PMvertex* v : object->vertices) {
      v->x = Checked(v->x / info.mag3d);
      v->y = Checked(v->y / info.mag3d);
      v->z = Checked(v->z / info.mag3d);
    }
    for (PMface* face : object->faces) face->ComputeNormal();
    RebuildVertexHalfedgeLists(object);
    for (PMedge* edge : object->edges) edge->UpdateGeometry();
  }

  m_model->size = m_modelBoxRead ? std::max({m_modelBox[0] - m_modelBox[3], m_modelBox[1] - m_modelBox[4],
                                             m_modelBox[2] - m_modelBox[5]})
                                 : 0.0;

  TKsheet* sheet = d.sheet;
  if (!sheet) return;
  sheet->flipped = info.reverse != 0;
  sheet->scale = Checked(info.mag2d * info.mag3d * 10.0);
  if (!(sheet->scale > 0.0)) throw FormatError("the pattern scale is not positive");
  d.patternScale = sheet->scale;
  const double k = 10.0 * info.mag2d;
  for (TKpart* part : sheet->parts) {
    part->x = Checked(part->x * k);
    part->y = Checked(part->y * k);
    for (PMface* face : part->faces)
      for (PMhalfedge* h : face->corners) {
        h->pos2d.x = Checked(h->pos2d.x * k);
        h->pos2d.y = Checked(h->pos2d.y * k);
      }
  }
  for (TKstring* text : sheet->texts) {
    text->x = Checked(text->x * k);
    // The file gives the lower edge of the text.
    text->y = Checked(text->y * k - text->height);
  }
  BuildPatternEdges();
  ClassifyPatternEdges(sheet, m_doc);
}

void CLoaderWorkInfoV2::BuildPatternEdges() {
  TKsheet* sheet = m_doc->sheet;
  // A fold joins two faces of one part; one that reaches into another part (or no part)
  // could not be drawn by either.
  for (TKpart* part : sheet->parts)
    for (PMface* face : part->faces)
      for (PMhalfedge* h : face->corners)
        if (h->partner && h->partner->face->part != part) throw FormatError("a fold joins two parts");

  for (TKpart* part : sheet->parts)
    for (PMface* face : part->faces)
      for (PMhalfedge* h : face->corners) {
        if (h->tkedge) continue;
        auto* e = new TKedge();
        part->edges.push_back(e);
        e->halfedgeA = h;
        e->halfedgeB = h->partner;
        e->edge = h->edge;
        e->lineType = TKedge::kHiddenFold;
        e->foldHidden = !h->mark2;
        if (!h->twin && h->flap.present) e->boundaryFlapMode = h->edge->processed ? 1 : 2;
        h->tkedge = e;
        if (h->partner) h->partner->tkedge = e;
      }

  for (TKpart* part : sheet->parts) {
    // The flap of a fold goes on the side of the smaller face, so that it stays with the
    // part when the fold is cut later.
    for (PMface* face : part->faces)
      for (PMhalfedge* h : face->corners) {
        if (!h->twin || !h->partner) continue;
        const bool cornerBigger = face->Area() > h->twin->face->Area();
        h->twin->flap.present = cornerBigger;
        h->flap.present = !cornerBigger;
      }
    part->UpdateBoundsShowingFlaps(m_doc->bDrawFlap);
  }
}

// A failed read leaves the target document as empty as it was given.
void CLoaderWorkInfoV2::DiscardContent() { tvd::DiscardDocumentContent(*m_doc); }
