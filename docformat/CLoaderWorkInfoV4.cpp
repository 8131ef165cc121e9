#include "docformat/CLoaderWorkInfoV4.h"
#include "docformat/ReaderSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>

#include "core/CPaper.h"
#include "core/PMdoc.h"
#include "core/PostLoad.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/mesh/RecordPool.h"
#include "core/mesh/RecordPools.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/MirrorPairing.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"

using tvd::FormatError;

namespace {

constexpr unsigned kMsgOldVersion = 205;
constexpr unsigned kMsgNewVersion = 207;
constexpr unsigned kMsgSavedByNewerProduct = 348;
constexpr unsigned kMsgNewerMinorVersion = 165;

// The product text of a file only ever fills the %s of one message, cut to a sensible length
// and without control characters, so that a file cannot fill the screen or shape the message.
constexpr std::size_t kMaxProductTextShown = 64;

std::wstring BoundedProductText(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (out.size() >= kMaxProductTextShown) break;
    out.push_back((c < 0x20 || c == 0x7F) ? L' ' : c);
  }
  return out;
}

// A record list sized for `count` records before any is read: a list of millions lies in
// large pages made present at once (see AdviseLargePages).
template <typename T>
void ReserveList(std::vector<T*>& list, std::size_t count) {
  list.reserve(count);
  AdviseLargePages(list.data(), count * sizeof(T*));
}

std::wstring FormatWithText(const std::wstring& pattern, const std::wstring& argument) {
  std::wstring out = pattern;
  std::size_t at = out.find(L"%s");
  if (at != std::wstring::npos) out.replace(at, 2, argument);
  return out;
}

}  // namespace

struct CLoaderWorkInfoV4::Settings {
  bool drawFlap = true;
  bool drawNumber = false;
  bool colorsAndTextures = true;
  bool cullEdge = true;
  int angleEps = 175;
  bool whiteBackLine = false;
  int yama = 3, tani = 2, cut = 0;
  int paperId = 0;
  double customWidth = 210.0, customHeight = 297.0;
  int landscape = 0, marginSide = 15, marginTop = 15;
  double mountainDash[6] = {};
  double valleyDash[6] = {};
  bool overlapPaint = false;
  double defaultFlapWidth = 3.0;
  std::wstring author, comment;
  bool autoMerge = false;
};

CLoaderWorkInfoV4::CLoaderWorkInfoV4(const std::wstring& path, PMdoc* doc, bool append, Layout layout)
    : m_path(path), m_doc(doc), m_model(doc ? doc->model : nullptr), m_append(append), m_layout(layout) {}

CLoaderWorkInfoV4::~CLoaderWorkInfoV4() = default;

int LoadWorkInfoV4(const std::wstring& path, PMdoc* doc, bool append) {
  CLoaderWorkInfoV4 loader(path, doc, append);
  return loader.Load();
}

int CLoaderWorkInfoV4::Load() {
  const std::unique_ptr<tvd::ByteReader> in = tvd::ByteReader::OpenFile(m_path);
  if (!in) return kFailed;
  return LoadFrom(*in);
}

int CLoaderWorkInfoV4::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
  tvd::ByteReader in(data, size);
  return LoadFrom(in);
}

int CLoaderWorkInfoV4::LoadFrom(tvd::ByteReader& in) {
  if (!m_doc || !m_model) return kFailed;
  in.Rewind();
  m_in = &in;
  m_key = 0;
  m_codePage = 0;
  m_elements.clear();
  m_corners.Clear();
  m_failure.clear();
  // Ends (giving back the blocks not taken) before the read returns, whichever way it ends.
  BlockSupplier supplier;
  m_supplier = &supplier;
  int result;
  try {
    result = Read();
  } catch (const FormatError& e) {
    m_failure = e.what();
    result = kFailed;
  } catch (const std::bad_alloc&) {
    m_failure = "out of memory";
    result = kFailed;
  } catch (const tvd::ReadCancelled&) {
    result = kCancelled;
  }
  m_corners.Clear();
  if (result != kRead) DiscardContent();
  m_elements.clear();
  m_in = nullptr;
  m_supplier = nullptr;
  return result;
}

// ---------------------------------------------------------------------------------------
// Primitives

bool CLoaderWorkInfoV4::ReadBool() { return m_in->Bool(); }
int CLoaderWorkInfoV4::ReadInt() { return m_in->Int(); }
float CLoaderWorkInfoV4::ReadFloat() { return m_in->Float(); }
double CLoaderWorkInfoV4::ReadDouble() { return m_in->Double(); }
std::uint32_t CLoaderWorkInfoV4::ReadColor() { return m_in->Color(); }

std::wstring CLoaderWorkInfoV4::ReadString() {
  if (m_minorVersion != 0 && !OlderLayout()) return m_in->Utf16String(m_key);
  return ReadMultiByteString();
}

std::wstring CLoaderWorkInfoV4::ReadMultiByteString() { return m_in->MultiByteString(m_codePage, m_key); }

void CLoaderWorkInfoV4::ReadGroupMembers(TKgroup* group) {
  const std::size_t count = m_in->Count(tvd::kMinIntBytes);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t number = m_in->Int();
    if (number < 1 || static_cast<std::size_t>(number) > m_elements.size()) continue;
    TKelement* member = m_elements[static_cast<std::size_t>(number) - 1];
    if (member == group) throw FormatError("a group is its own member");
    if (member->parent) throw FormatError("an element is a member of two groups");
    // Walking up from the group over parents set so far ends at a top-level group within the
    // number of groups, because those links form a forest.
    std::size_t steps = 0;
    for (TKgroup* up = group->parent; up; up = up->parent) {
      if (up == member || ++steps > m_elements.size()) throw FormatError("groups are nested in a cycle");
    }
    group->children.push_back(member);
    member->parent = group;
  }
}

// ---------------------------------------------------------------------------------------
// The document

int CLoaderWorkInfoV4::Read() {
  try {
    m_in->FirstLine();
  } catch (const FormatError&) {
    return kFailed;
  }
  m_subVersion = m_in->Int();
  m_minorVersion = m_in->Int();
  m_writerVersion = m_in->Int();

  // A file of a sub-version this reader does not know is refused with a message, even when
  // what follows cannot be read.
  bool headerRead = true;
  try {
    ReadHeader();
  } catch (const FormatError&) {
    if (m_subVersion >= 2 && m_subVersion <= 6) throw;
    headerRead = false;
  }
  if (m_subVersion < 2) {
    ShowMessage(kMsgOldVersion, MB_OK);
    return kRefused;
  }
  if (m_subVersion > 6) {
    const std::wstring product = headerRead ? BoundedProductText(m_productText) : std::wstring();
    if (!product.empty())
      ShowMessage(FormatWithText(LoadResString(kMsgSavedByNewerProduct), product), MB_OK);
    else
      ShowMessage(kMsgNewVersion, MB_OK);
    return kRefused;
  }
  if (m_minorVersion > 2 && !OlderLayout()) ShowMessage(kMsgNewerMinorVersion, MB_OK);

  // Reserved block.
  if (OlderLayout()) {
    m_in->Int();
    ReadString();
    m_doc->showAuthorInfo = false;
    if (m_subVersion == 5) {
      m_doc->showAuthorInfo = m_in->Bool();
      m_in->Bool();
    }
  } else {
    m_in->Int();
    m_in->Bool();
    m_doc->showAuthorInfo = m_in->Bool();
    ReadString();
    const std::size_t reservedDoubles = m_in->Count(tvd::kMinDoubleBytes);
    m_in->Skip(reservedDoubles * 8);
  }

  // Size and centre are recomputed with the bounding box after loading; values a file holds
  // for a model without visible vertices (infinite ones) are not an error.
  auto derived = [this]() {
    double v = m_in->Double();
    return std::fabs(v) <= tvd::kMaxMagnitude ? v : 0.0;
  };
  m_model->size = derived();
  m_model->center.x = derived();
  m_model->center.y = derived();
  m_model->center.z = derived();

  ReadObjects();
  ReadMaterials();
  RebuildModelVertexHalfedgeLists(m_model);
  if (m_pairMirrorEdges) PairMirrorEdges(m_model);

  if (m_in->Bool()) ReadSheet();

  Settings settings;
  ReadSettings(settings);
  if (m_in->Int() != tvd::kEndMarker) throw FormatError("the end marker is missing");

  if (!m_append) ApplySettings(settings);
  // Parts are bounded with the flap display of the document just read.
  if (m_doc->sheet)
    m_doc->sheet->BoundParts(m_doc->bDrawFlap);

  // Sub-version 4 stores no part names: parts are named after their objects.
  if (OlderLayout() && m_subVersion == 4) NamePartsFromObjects(*m_doc);

  // Only now, with the whole document read, do the process-wide options change.
  if (!m_append) {
    g_faceDisplayMode = settings.colorsAndTextures ? 0 : 1;
    if (!OlderLayout()) g_autoMergeFlaps = settings.autoMerge;
  }
  return kRead;
}

void CLoaderWorkInfoV4::ReadHeader() {
  // Sub-version 4 has neither product text nor key.
  if (!OlderLayout() || m_subVersion == 5) {
    m_productText = ReadString();  // the key is still 0: the product text is never shifted
    m_key = m_in->Int();
  }
  ReadString();                  // locale text, dropped
  const std::wstring codePageText = ReadString();
  m_codePage = tvd::DocumentCodePage(OlderLayout() ? 5 : 6, m_writerVersion, codePageText, tvd::FallbackCodePage());
  m_doc->codePage = m_codePage;
}

void CLoaderWorkInfoV4::ReadObjects() {
  const std::size_t count = m_in->Count(tvd::kMinObjectBytes);
  m_model->objects.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto* object = new PMobject(m_model);
    m_model->objects.push_back(object);
    ReadObject(object);
  }
}

void CLoaderWorkInfoV4::ReadObject(PMobject* object) {
  object->name = ReadString();
  object->visible = m_in->Bool();

  const std::size_t vertexCount = m_in->Count(tvd::kMinVertexBytes);
  ReserveList(object->vertices, vertexCount);
  m_supplier->Expect(VertexRecordPool(), vertexCount);
  for (std::size_t i = 0; i < vertexCount; ++i) {
    const double x = m_in->FiniteDouble();
    const double y = m_in->FiniteDouble();
    const double z = m_in->FiniteDouble();
    object->vertices.push_back(new PMvertex(x, y, z));
  }

  const std::size_t faceCount = m_in->Count(tvd::kMinFaceBytes);
  ReserveList(object->faces, faceCount);
  m_supplier->Expect(FaceRecordPool(), faceCount);
  // Every face has three corners at least, and every corner an edge that it shares with one
  // other corner at most: the edges are ordered now too, so that their blocks are ready when
  // their records come.
  m_supplier->Expect(HalfedgeRecordPool(), 3 * faceCount);
  m_supplier->Expect(EdgeRecordPool(), 3 * faceCount / 2);
  for (std::size_t i = 0; i < faceCount; ++i) {
    auto* face = new PMface(object);
    object->faces.push_back(face);
    face->material = m_in->Int();
    face->index = m_in->Int();  // the part index, until the sheet is read
    face->normal.x = m_in->FiniteDouble();
    face->normal.y = m_in->FiniteDouble();
    face->normal.z = m_in->FiniteDouble();
    face->planeD = m_in->FiniteDouble();
    const std::size_t cornerCount = m_in->Count(tvd::kMinCornerBytes);
    if (cornerCount < 3) throw FormatError("a face has fewer than three corners");
    face->corners.reserve(cornerCount);
    for (std::size_t c = 0; c < cornerCount; ++c) {
      const std::int32_t vertexIndex = m_in->Int();
      if (vertexIndex < 0 || static_cast<std::size_t>(vertexIndex) >= vertexCount)
        throw FormatError("a corner's vertex index is out of range");
      auto* h = new PMhalfedge(object->vertices[static_cast<std::size_t>(vertexIndex)], face);
      face->corners.push_back(h);
      h->pos2d.x = m_in->FiniteDouble();
      h->pos2d.y = m_in->FiniteDouble();
      h->u = m_in->FiniteDouble();
      h->v = m_in->FiniteDouble();
      h->flap.present = m_in->Bool();
      h->flap.width = m_in->FiniteDouble();
      h->flap.angleA = m_in->FiniteDouble();
      h->flap.angleB = m_in->FiniteDouble();
      for (float& c3 : h->flap.color) c3 = m_in->UnitFloat();
      for (float& c3 : h->edgeColor) c3 = m_in->UnitFloat();
    }
    face->LinkCorners();
  }

  const std::size_t edgeCount = m_in->Count(tvd::kMinEdgeBytes);
  ReserveList(object->edges, edgeCount);
  m_supplier->Expect(EdgeRecordPool(), edgeCount);
  auto faceAt = [&](std::int32_t index) -> PMface* {
    if (index < 0 || static_cast<std::size_t>(index) >= faceCount) throw FormatError("an edge's face is out of range");
    return object->faces[static_cast<std::size_t>(index)];
  };
  auto vertexAt = [&](std::int32_t index) -> PMvertex* {
    if (index < 0 || static_cast<std::size_t>(index) >= vertexCount)
      throw FormatError("an edge's vertex is out of range");
    return object->vertices[static_cast<std::size_t>(index)];
  };
  for (std::size_t i = 0; i < edgeCount; ++i) {
    const std::int32_t faceA = m_in->Int();
    const std::int32_t faceB = m_in->Int();
    PMvertex* v1 = vertexAt(m_in->Int());
    PMvertex* v2 = vertexAt(m_in->Int());
    // Half-edge A runs from vertex 1 to vertex 2 in face A; half-edge B, when there is one,
    // runs back from vertex 2 to vertex 1 in face B. Where a face visits a vertex more than
    // once, the corners on it are told apart by the edge's other vertex and taken in ring
    // order. Files that visit each vertex once per face (every file earlier readers could
    // read) name exactly one corner either way.
    PMhalfedge* a = m_corners.FreeRunning(faceAt(faceA), v1, v2);
    if (!a) throw FormatError("an edge's half-edge A is not in its face");
    PMhalfedge* b = nullptr;
    if (faceB != -1) {
      b = m_corners.FreeRunning(faceAt(faceB), v2, v1, a);
      if (!b) throw FormatError("an edge's half-edge B is not in its face");
    }
    auto* edge = new PMedge(a, b, v1, v2);
    object->edges.push_back(edge);
    a->edge = edge;
    if (b) {
      b->edge = edge;
      a->twin = b;
      b->twin = a;
    }
    const bool joined = m_in->Bool();
    if (joined && b) {
      a->partner = b;
      b->partner = a;
    }
    edge->subdivMark = m_in->Bool();
    edge->designation = m_in->Int();
    if (edge->designation < 0 || edge->designation > 2) throw FormatError("an edge designation is unknown");
  }
  m_corners.Clear();
  // Every corner has its edge, and each edge's length and fold angle follow from its own corners
  // alone: both are done on the worker threads once all edges are read.
  constexpr std::size_t kLeastPerThread = 50000;
  std::atomic<bool> cornerWithoutEdge{false};
  ForEachRange(object->faces.size(), kLeastPerThread, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      for (const PMhalfedge* h : object->faces[i]->corners)
        if (!h->edge) cornerWithoutEdge.store(true, std::memory_order_relaxed);
  });
  if (cornerWithoutEdge.load()) throw FormatError("a corner has no edge");
  ForEachRange(object->edges.size(), kLeastPerThread, [object](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) object->edges[i]->UpdateGeometry();
  });
}

void CLoaderWorkInfoV4::ReadMaterials() {
  const std::size_t count = m_in->Count(tvd::kMinMaterialBytes);
  m_model->materials.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto* material = new PMmaterial();
    m_model->materials.push_back(material);
    material->name = ReadString();
    for (float* colour : {material->ambient, material->diffuse, material->emission, material->specular})
      for (int c = 0; c < 4; ++c) colour[c] = m_in->UnitFloat();
    // OpenGL takes shininess from 0 to 128 only.
    const float shininess = m_in->Float();
    material->shininess = std::isfinite(shininess) ? std::min(std::max(shininess, 0.0f), 128.0f) : 0.0f;
    for (float& c : material->baseColor) c = m_in->UnitFloat();
    if (!m_in->Bool()) continue;
    const tvd::ImageBlockView block = m_in->ImageBlock();
    if (block.width == 0 || block.height == 0) {
      // The older layout hands every block to the material: an empty one gives a 0 x 0 image.
      if (OlderLayout() && block.width >= 0 && block.height >= 0) material->SetImage(new RGBImage());
      continue;
    }
    auto image = std::make_unique<RGBImage>();
    if (!tvd::InflateImageBlock(block, image->pixels)) continue;
    image->width = block.width;
    image->height = block.height;
    material->SetImage(image.release());
  }
  // Material indices are checked now that the list is known; one outside it means the
  // default material.
  const auto materialCount = static_cast<std::int64_t>(count);
  for (PMobject* object : m_model->objects)
    for (PMface* face : object->faces)
      if (face->material < -1 || face->material >= materialCount) face->material = -1;
}

void CLoaderWorkInfoV4::ReadSheet() {
  auto* sheet = new TKsheet();
  m_doc->sheet = sheet;
  sheet->scale = m_in->FiniteDouble();
  if (!(sheet->scale > 0.0)) throw FormatError("the pattern scale is not positive");
  m_doc->patternScale = sheet->scale;
  sheet->flipped = m_in->Bool();
  // The stored box is bounded again from the elements after loading. An empty sheet's box is
  // not finite (earlier writers stored it as it was), so a box that is not a usable one
  // stands for an empty sheet rather than a damaged file.
  double box[4];
  for (double& v : box) v = m_in->Double();
  const bool usable = std::all_of(std::begin(box), std::end(box),
                                  [](double v) { return std::fabs(v) <= tvd::kMaxMagnitude; });
  sheet->x = usable ? box[0] : 0.0;
  sheet->y = usable ? box[1] : 0.0;
  sheet->width = usable ? box[2] : 0.0;
  sheet->height = usable ? box[3] : 0.0;

  const bool partNames = !OlderLayout() || m_subVersion == 5;
  const std::size_t partCount = m_in->Count(tvd::kMinPartBytes + (partNames ? tvd::kMinStringBytes : 0));
  sheet->parts.reserve(partCount);
  for (std::size_t i = 0; i < partCount; ++i) ReadPart(sheet);
  m_corners.Clear();

  // Faces of visible objects join the part their stored index names; an index outside the part
  // list leaves the face without a part. Each part's list is sized once for its faces.
  std::vector<std::size_t> facesOfPart(sheet->parts.size(), 0);
  for (PMobject* object : m_model->objects) {
    if (!object->visible) continue;
    for (PMface* face : object->faces)
      if (face->index >= 0 && static_cast<std::size_t>(face->index) < facesOfPart.size())
        ++facesOfPart[static_cast<std::size_t>(face->index)];
  }
  for (std::size_t i = 0; i < facesOfPart.size(); ++i) ReserveList(sheet->parts[i]->faces, facesOfPart[i]);
  for (PMobject* object : m_model->objects) {
    if (!object->visible) continue;
    for (PMface* face : object->faces) {
      if (face->index < 0 || static_cast<std::size_t>(face->index) >= sheet->parts.size()) continue;
      TKpart* part = sheet->parts[static_cast<std::size_t>(face->index)];
      if (part->sourceObject != object) throw FormatError("a face lies in a part of another object");
      face->part = part;
      part->faces.push_back(face);
    }
  }
  CheckPatternLinks(sheet);

  ReadTexts(sheet);
  ReadPictures(sheet, true);
  ReadPictures(sheet, false);
  if (!OlderLayout()) ReadGroups(sheet);
}

void CLoaderWorkInfoV4::ReadPart(TKsheet* sheet) {
  const std::int32_t objectIndex = m_in->Int();
  if (objectIndex < 0 || static_cast<std::size_t>(objectIndex) >= m_model->objects.size())
    throw FormatError("a part's object is out of range");
  PMobject* object = m_model->objects[static_cast<std::size_t>(objectIndex)];
  auto* part = new TKpart(sheet, object);
  sheet->parts.push_back(part);
  m_elements.push_back(part);
  part->x = m_in->FiniteDouble();
  part->y = m_in->FiniteDouble();
  part->width = m_in->FiniteDouble();
  part->height = m_in->FiniteDouble();
  if (!OlderLayout() || m_subVersion == 5) part->name = ReadString();

  auto faceAt = [&](std::int32_t faceIndex) -> PMface* {
    if (faceIndex < 0 || static_cast<std::size_t>(faceIndex) >= object->faces.size())
      throw FormatError("a pattern edge's corner is out of range");
    return object->faces[static_cast<std::size_t>(faceIndex)];
  };
  auto vertexAt = [&](std::int32_t vertexIndex) -> PMvertex* {
    if (vertexIndex < 0 || static_cast<std::size_t>(vertexIndex) >= object->vertices.size())
      throw FormatError("a pattern edge's corner is out of range");
    return object->vertices[static_cast<std::size_t>(vertexIndex)];
  };

  const std::size_t edgeCount = m_in->Count(tvd::kMinPatternEdgeBytes);
  part->edges.reserve(edgeCount);
  m_supplier->Expect(PatternEdgeRecordPool(), edgeCount);
  for (std::size_t i = 0; i < edgeCount; ++i) {
    auto* e = new TKedge();
    part->edges.push_back(e);
    e->foldHidden = m_in->Bool();
    e->boundaryFlapMode = m_in->Int();
    if (e->boundaryFlapMode < 0 || e->boundaryFlapMode > 3) throw FormatError("a boundary flap mode is unknown");
    if (!m_in->Bool()) throw FormatError("a pattern edge has no half-edge A");
    PMface* faceA = faceAt(m_in->Int());
    PMvertex* vertexA = vertexAt(m_in->Int());
    PMface* faceB = nullptr;
    PMvertex* vertexB = nullptr;
    if (m_in->Bool()) {
      faceB = faceAt(m_in->Int());
      vertexB = vertexAt(m_in->Int());
    }
    // A record names its corners by face and vertex only. A face that visits a vertex more
    // than once has several corners there: the one taken is the first in ring order that is
    // still free and fits the record (a fold's corner has its partner on the record's other
    // corner, an outline corner has none). Where a face visits each vertex once, that is the
    // only corner on the vertex, as it always was.
    PMhalfedge* a = m_corners.FreeForPatternEdge(faceA, vertexA, faceB, vertexB);
    if (!a) throw FormatError("a pattern edge's corner is not in its face");
    e->halfedgeA = a;
    e->edge = a->edge;
    a->tkedge = e;
    if (faceB) {
      e->halfedgeB = a->partner;
      a->partner->tkedge = e;
    }
  }
}

// Every part must cover its faces exactly: each corner of its faces has a pattern edge of the
// part, a fold's record holds both corners (which are twins and pattern partners), an outline
// corner has a record of its own, and no record reaches a face outside the part. Faces of a
// hidden object join no part, so a part of a hidden object keeps its pattern edges on faces
// without a part; such a document is read.
void CLoaderWorkInfoV4::CheckPatternLinks(TKsheet* sheet) {
  // The parts are checked side by side, each keeping its first fault; the first part with a
  // fault, in the sheet's order, gives the failure, as checking them one by one would.
  std::vector<const char*> faults(sheet->parts.size(), nullptr);
  std::size_t edges = 0;
  for (const TKpart* part : sheet->parts) edges += part->edges.size();
  ForEachItem(sheet->parts.size(), RangeCount(edges, TKsheet::kThreadedBoundEdges / 2) > 1,
              [&](std::size_t i) { faults[i] = PatternLinkFault(sheet->parts[i]); });
  for (const char* fault : faults)
    if (fault) throw FormatError(fault);
}

const char* CLoaderWorkInfoV4::PatternLinkFault(const TKpart* part) {
  auto inPart = [part](const PMhalfedge* h) {
    return h->face->part == part || (!h->face->part && !h->face->object->visible);
  };
  for (const TKedge* e : part->edges) {
    const PMhalfedge* a = e->halfedgeA;
    const PMhalfedge* b = e->halfedgeB;
    if (!inPart(a)) return "a pattern edge lies outside its part";
    if (b) {
      if (a->twin != b || a->partner != b || !inPart(b)) return "a fold's pattern edge does not match the mesh";
    } else if (a->partner) {
      return "an outline pattern edge covers a fold";
    }
  }
  for (const PMface* face : part->faces)
    for (const PMhalfedge* h : face->corners) {
      const TKedge* e = h->tkedge;
      if (!e) return "a corner of a part has no pattern edge";
      // The record covers h (it was set from it) and lies in some part; it must be this one.
      if (e->halfedgeA->face->part != part) return "a corner's pattern edge belongs to another part";
    }
  return nullptr;
}

void CLoaderWorkInfoV4::ReadTexts(TKsheet* sheet) {
  const std::size_t count = m_in->Count(tvd::kMinTextBytes);
  sheet->texts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto* text = new TKstring();
    sheet->texts.push_back(text);
    m_elements.push_back(text);
    text->x = m_in->FiniteDouble();
    text->y = m_in->FiniteDouble();
    text->width = m_in->FiniteDouble();
    text->height = m_in->FiniteDouble();
    const double gap = m_in->FiniteDouble();
    if (gap <= -2147483649.0 || gap >= 2147483648.0) throw FormatError("a line gap is out of range");
    text->lineGap = static_cast<int>(gap);  // toward zero
    text->color = static_cast<int>(m_in->Color());
    // A size below 1 is kept as it is: the text generation writes it too, and every place
    // that draws a text clamps it.
    text->size = m_in->Int();
    text->font = ReadString();
    const std::size_t lines = m_in->Count(tvd::kMinStringBytes);
    text->lines.reserve(lines);
    for (std::size_t l = 0; l < lines; ++l) text->lines.push_back(ReadString());
  }
}

void CLoaderWorkInfoV4::ReadPictures(TKsheet* sheet, bool above) {
  std::vector<TKimage*>& list = above ? sheet->imagesAbove : sheet->imagesBelow;
  const std::size_t count = m_in->Count(tvd::kMinPictureBytes);
  list.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto* picture = new TKimage();
    list.push_back(picture);
    m_elements.push_back(picture);
    picture->x = m_in->FiniteDouble();
    picture->y = m_in->FiniteDouble();
    picture->width = m_in->FiniteDouble();
    picture->height = m_in->FiniteDouble();
    auto* texture = new PMmaterial();
    sheet->textures.push_back(texture);
    picture->texture = texture;
    const tvd::ImageBlockView block = m_in->ImageBlock();
    if (block.width == 0 || block.height == 0) {
      if (block.width >= 0 && block.height >= 0) texture->SetImage(new RGBImage());  // a 0 x 0 image
      continue;
    }
    auto image = std::make_unique<RGBImage>();
    if (!tvd::InflateImageBlock(block, image->pixels)) continue;  // a damaged image: none
    image->width = block.width;
    image->height = block.height;
    texture->SetImage(image.release());
  }
}

void CLoaderWorkInfoV4::ReadGroups(TKsheet* sheet) {
  const std::size_t count = m_in->Count(tvd::kMinGroupBytes);
  sheet->groups.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto* group = new TKgroup();
    sheet->groups.push_back(group);
    m_elements.push_back(group);
  }
  for (TKgroup* group : sheet->groups) ReadGroupMembers(group);
}

void CLoaderWorkInfoV4::ReadSettings(Settings& s) {
  s.drawFlap = m_in->Bool();
  s.drawNumber = m_in->Bool();
  m_in->Bool();  // edge numbers on the other side: the setting decides, not the file
  s.colorsAndTextures = m_in->Bool();
  s.cullEdge = m_in->Bool();
  s.angleEps = m_in->Int();
  s.whiteBackLine = m_in->Bool();
  s.yama = m_in->Int();
  s.tani = m_in->Int();
  s.cut = m_in->Int();
  if (s.yama < 0 || s.yama > 3 || s.tani < 0 || s.tani > 3 || s.cut < 0 || s.cut > 1)
    throw FormatError("a line style is unknown");
  m_in->Int();  // edge-number font size: the setting decides
  s.paperId = m_in->Int();
  if (s.paperId < 0 || s.paperId > kPaperCustom) throw FormatError("the paper size is unknown");
  if (s.paperId == kPaperCustom) {
    s.customWidth = m_in->FiniteDouble();
    s.customHeight = m_in->FiniteDouble();
    if (!(s.customWidth > 0.0) || !(s.customHeight > 0.0)) throw FormatError("the custom paper size is not positive");
  }
  s.landscape = m_in->Int();
  s.marginSide = m_in->Int();
  s.marginTop = m_in->Int();
  CPaper paper;
  paper.id = s.paperId;
  paper.landscape = s.landscape;
  paper.marginSide = s.marginSide;
  paper.marginTop = s.marginTop;
  paper.customWidth = s.customWidth;
  paper.customHeight = s.customHeight;
  if (s.marginSide < 0 || s.marginTop < 0 || !paper.HasPrintableArea())
    throw FormatError("the paper margins leave no printable area");
  for (double* dash : {s.mountainDash, s.valleyDash}) {
    for (int i = 0; i < 6; ++i) dash[i] = m_in->FiniteDouble();
    for (int i = 0; i < 6; i += 2)
      if (dash[i] <= 0.0 || dash[i + 1] <= 0.0) dash[i] = dash[i + 1] = -1.0;
  }
  s.overlapPaint = m_in->Bool();
  s.defaultFlapWidth = m_in->FiniteDouble();
  if (!OlderLayout() || m_subVersion == 5) {
    s.author = ReadString();
    s.comment = ReadString();
  }
  s.autoMerge = !OlderLayout() && m_minorVersion >= 2 ? m_in->Bool() : false;
}

void CLoaderWorkInfoV4::ApplySettings(const Settings& s) {
  PMdoc& d = *m_doc;
  d.bDrawFlap = s.drawFlap;
  d.bDrawNumber = s.drawNumber;
  d.bCullEdge = s.cullEdge;
  d.iAngleEps = s.angleEps;
  d.bDrawWhiteBkLine = s.whiteBackLine;
  d.iYamaLineType = s.yama;
  d.iTaniLineType = s.tani;
  d.iCutLineType = s.cut;
  d.paper.id = s.paperId;
  if (s.paperId == kPaperCustom) {
    d.paper.customWidth = s.customWidth;
    d.paper.customHeight = s.customHeight;
  }
  d.paper.landscape = s.landscape;
  d.paper.marginSide = s.marginSide;
  d.paper.marginTop = s.marginTop;
  for (int i = 0; i < 6; ++i) {
    d.mountainDash[i] = s.mountainDash[i];
    d.valleyDash[i] = s.valleyDash[i];
  }
  d.overlapPaint = s.overlapPaint;
  d.defaultFlapWidth = s.defaultFlapWidth;
  d.author = s.author;
  d.comment = s.comment;
}

// A failed read leaves the target document as empty as it was given.
void CLoaderWorkInfoV4::DiscardContent() { tvd::DiscardDocumentContent(*m_doc); }
