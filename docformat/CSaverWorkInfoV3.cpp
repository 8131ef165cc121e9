#include "docformat/CSaverWorkInfoV3.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "docformat/ReadBackCheck.h"
#include "platform/AtomicFile.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"

namespace {

// A pattern-edge record names its corners by face and vertex only. A face that visits a vertex
// more than once has several corners there, and the readers give such records, in file order,
// the fitting corners in ring order. Records that name the same corners are therefore stored
// in the ring order of their first corner, each keeping its own flags; the part's other
// records keep their places. A group's records are ordered by their corners' places in the
// ring, which `places` looks up in an index made once for each face.
std::vector<TKedge*> PatternEdgesInReadingOrder(const TKpart* part, tvd::RingPlaces& places) {
  std::vector<TKedge*> order(part->edges);
  // The corners a record names: face and vertex of A, and of B for a fold (as numbers, so that
  // they sort).
  using Key = std::tuple<std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t>;
  auto number = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
  std::vector<std::pair<Key, std::size_t>> keys;
  keys.reserve(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    const PMhalfedge* a = order[i]->halfedgeA;
    const PMhalfedge* b = order[i]->halfedgeB;
    if (a) keys.emplace_back(Key(number(a->face), number(a->vertex), number(b ? b->face : nullptr), number(b ? b->vertex : nullptr)), i);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<std::pair<std::size_t, TKedge*>> group;
  std::size_t first = 0;
  while (first < keys.size()) {
    std::size_t last = first + 1;
    while (last < keys.size() && keys[last].first == keys[first].first) ++last;
    if (last - first >= 2) {
      // The places of the group's records in the list, ascending (the sort keeps them so).
      const PMface* face = order[keys[first].second]->halfedgeA->face;
      group.clear();
      for (std::size_t k = first; k < last; ++k) {
        TKedge* e = order[keys[k].second];
        group.emplace_back(places.Of(face, e->halfedgeA), e);
      }
      std::stable_sort(group.begin(), group.end(),
                       [](const auto& x, const auto& y) { return x.first < y.first; });
      for (std::size_t k = first; k < last; ++k) order[keys[k].second] = group[k - first].second;
    }
    first = last;
  }
  return order;
}

}  // namespace

namespace tvd {

std::size_t RingPlaces::Of(const PMface* face, const PMhalfedge* corner) {
  auto [it, added] = m_faces.try_emplace(face);
  std::vector<std::pair<std::uintptr_t, std::size_t>>& places = it->second;
  const auto number = [](const PMhalfedge* h) { return reinterpret_cast<std::uintptr_t>(h); };
  if (added) {
    places.reserve(face->corners.size());
    for (std::size_t i = 0; i < face->corners.size(); ++i) places.emplace_back(number(face->corners[i]), i);
    // By corner, and a corner listed twice with its first place first: the place a search
    // along the ring finds.
    std::sort(places.begin(), places.end());
  }
  const auto found = std::lower_bound(places.begin(), places.end(), std::pair<std::uintptr_t, std::size_t>(number(corner), 0));
  return (found != places.end() && found->first == number(corner)) ? found->second : face->corners.size();
}

}  // namespace tvd

CSaverWorkInfoV3::CSaverWorkInfoV3(const std::wstring& path, PMdoc* doc, int subVersion)
    : m_subVersion(subVersion), m_path(path), m_doc(doc) {}

int SaveWorkInfoV3(const std::wstring& path, PMdoc* doc, int subVersion, std::string* error) {
  CSaverWorkInfoV3 saver(path, doc, subVersion);
  const int result = saver.Save();
  if (error) *error = saver.error();
  return result;
}

int CSaverWorkInfoV3::Save() {
  m_error.clear();
  std::string bytes;
  if (!Encode(bytes)) {
    m_error = "there is no document to write, or not in this sub-version";
    return kFailed;
  }
  return Store(bytes);
}

int CSaverWorkInfoV3::Store(const std::string& bytes) {
  // A document that does not read back as it is would be lost at the next opening, or opened
  // as something else: it is not written, and the file keeps what it held.
  const std::string difference = tvd::CheckReadsBack(bytes, *m_doc);
  if (!difference.empty()) {
    m_error = "the document would not read back as it is: " + difference;
    return kFailed;
  }
  std::string error;
  if (!WriteFileAtomically(std::filesystem::path(WideToUtf8(m_path)), bytes, &error)) {
    m_error = error.empty() ? std::string("the file could not be written") : error;
    return kFailed;
  }
  return kWritten;
}

void CSaverWorkInfoV3::FixCodePage() {
  m_codePage = m_doc->codePage != 0 ? m_doc->codePage : tvd::FallbackCodePage();
}

bool CSaverWorkInfoV3::Encode(std::string& bytes) {
  if (!m_doc || !m_doc->model || (m_subVersion != 4 && m_subVersion != 5)) return false;
  m_out = tvd::ByteWriter();
  NumberElements();
  FixCodePage();
  m_out.Raw(tvd::kVersionLine, tvd::kVersionLineLength);
  WriteInt(m_subVersion);
  WriteInt(2);
  WriteInt(tvd::kWriterVersion);
  m_key = 0;
  if (m_subVersion == 5) {
    WriteString(tvd::kProductTextV5);
    m_key = tvd::StringKeyForFaceCount(m_doc->model->CountFaces(false));
    WriteInt(m_key);
  }
  WriteString(tvd::kLocaleText);
  WriteString(tvd::CodePageText(m_codePage));
  WriteInt(0);
  WriteString(L"");
  if (m_subVersion == 5) {
    WriteBool(m_doc->showAuthorInfo);
    WriteBool(0);
  }
  WriteModel();
  WriteBool(m_doc->sheet != nullptr);
  if (m_doc->sheet) WriteSheetContent();
  WriteSettings();
  WriteInt(tvd::kEndMarker);
  bytes = std::move(m_out.bytes());
  m_out = tvd::ByteWriter();
  return true;
}

void CSaverWorkInfoV3::NumberElements() {
  PMmodel* model = m_doc->model;
  for (std::size_t i = 0; i < model->objects.size(); ++i) {
    PMobject* o = model->objects[i];
    o->index = static_cast<int>(i);
    for (std::size_t v = 0; v < o->vertices.size(); ++v) o->vertices[v]->index = static_cast<int>(v);
    for (std::size_t f = 0; f < o->faces.size(); ++f) o->faces[f]->index = static_cast<int>(f);
  }
  if (m_doc->sheet)
    for (std::size_t p = 0; p < m_doc->sheet->parts.size(); ++p) m_doc->sheet->parts[p]->index = static_cast<int>(p);
}

void CSaverWorkInfoV3::WriteString(const std::wstring& text) {
  if (m_subVersion == 6)
    m_out.Utf16String(text, m_key);
  else
    m_out.MultiByteString(text, m_codePage, m_subVersion == 5 ? m_key : 0);
}

void CSaverWorkInfoV3::WriteModel() {
  PMmodel* model = m_doc->model;
  WriteDouble(model->size);
  WriteDouble(model->center.x);
  WriteDouble(model->center.y);
  WriteDouble(model->center.z);
  WriteInt(static_cast<int>(model->objects.size()));
  for (PMobject* o : model->objects) WriteObject(o);
  WriteInt(static_cast<int>(model->materials.size()));
  for (PMmaterial* m : model->materials) WriteMaterial(m);
}

void CSaverWorkInfoV3::WriteObject(PMobject* object) {
  WriteString(object->name);
  WriteBool(object->visible);
  WriteInt(static_cast<int>(object->vertices.size()));
  for (PMvertex* v : object->vertices) WriteVertex(v);
  WriteInt(static_cast<int>(object->faces.size()));
  for (PMface* f : object->faces) WriteFace(f);
  WriteInt(static_cast<int>(object->edges.size()));
  for (PMedge* e : object->edges) WriteEdge(e);
}

void CSaverWorkInfoV3::WriteVertex(PMvertex* vertex) {
  WriteDouble(vertex->x);
  WriteDouble(vertex->y);
  WriteDouble(vertex->z);
}

void CSaverWorkInfoV3::WriteFace(PMface* face) {
  WriteInt(face->material);
  WriteInt(face->part ? face->part->index : -1);
  WriteDouble(face->normal.x);
  WriteDouble(face->normal.y);
  WriteDouble(face->normal.z);
  WriteDouble(face->planeD);
  // Readers link the ring again, and linking turns a ring of four or more corners by one when
  // its first diagonal is the longer. The ring is stored so that this gives back the order it
  // has: as it is when linking keeps it, else from its last corner, which the turn brings back
  // to the front. (Every ring that linking made reads back so.)
  const std::size_t n = face->corners.size();
  std::size_t start = 0;
  if (face->TurnsWhenLinkedFrom(0) && face->TurnsWhenLinkedFrom(n - 1)) start = n - 1;
  WriteInt(static_cast<int>(n));
  for (std::size_t i = 0; i < n; ++i) WriteCorner(face->corners[(start + i) % n]);
}

void CSaverWorkInfoV3::WriteCorner(PMhalfedge* corner) {
  WriteInt(corner->vertex->index);
  WriteDouble(corner->pos2d.x);
  WriteDouble(corner->pos2d.y);
  WriteDouble(corner->u);
  WriteDouble(corner->v);
  WriteBool(corner->flap.present);
  WriteDouble(corner->flap.width);
  WriteDouble(corner->flap.angleA);
  WriteDouble(corner->flap.angleB);
  for (float c : corner->flap.color) WriteFloat(c);
  for (float c : corner->edgeColor) WriteFloat(c);
}

void CSaverWorkInfoV3::WriteEdge(PMedge* edge) {
  WriteInt(edge->halfA ? edge->halfA->face->index : -1);
  WriteInt(edge->halfB ? edge->halfB->face->index : -1);
  WriteInt(edge->v1->index);
  WriteInt(edge->v2->index);
  WriteBool(edge->halfA && edge->halfA->partner);
  WriteBool(edge->subdivMark);
  WriteInt(edge->designation);
}

void CSaverWorkInfoV3::WriteMaterial(PMmaterial* material) {
  WriteString(material->name);
  for (const float* colour : {material->ambient, material->diffuse, material->emission, material->specular})
    for (int c = 0; c < 4; ++c) WriteFloat(colour[c]);
  WriteFloat(material->shininess);
  for (float c : material->baseColor) WriteFloat(c);
  const bool hasImage = material->glImage && material->sourceImage;
  WriteBool(hasImage);
  if (hasImage) WriteImageBlock(material->sourceImage);
}

void CSaverWorkInfoV3::WriteImageBlock(const RGBImage* image) {
  if (!image || !image->IsConsistent()) {
    // Nothing to store: an empty block that readers skip.
    WriteInt(0);
    WriteInt(0);
    WriteInt(0);
    return;
  }
  const int result = m_out.ImageBlock(image->width, image->height, image->pixels.data(), image->pixels.size());
  if (result != Z_OK) ShowMessage(L"compress error " + std::to_wstring(result), MB_OK);
}

void CSaverWorkInfoV3::WritePart(TKpart* part) {
  WriteInt(part->sourceObject ? part->sourceObject->index : -1);
  WriteDouble(part->x);
  WriteDouble(part->y);
  WriteDouble(part->width);
  WriteDouble(part->height);
  if (m_subVersion >= 5) WriteString(part->name);
  WriteInt(static_cast<int>(part->edges.size()));
  for (TKedge* e : PatternEdgesInReadingOrder(part, m_ringPlaces)) {
    WriteBool(e->foldHidden);
    WriteInt(e->boundaryFlapMode);
    for (PMhalfedge* h : {e->halfedgeA, e->halfedgeB}) {
      WriteBool(h != nullptr);
      if (h) {
        WriteInt(h->face->index);
        WriteInt(h->vertex->index);
      }
    }
  }
  if (m_subVersion == 6) m_elementNumbers[part] = ++m_counter;
}

void CSaverWorkInfoV3::WriteText(TKstring* text) {
  WriteDouble(text->x);
  WriteDouble(text->y);
  WriteDouble(text->width);
  WriteDouble(text->height);
  WriteDouble(static_cast<double>(text->lineGap));
  WriteColor(static_cast<std::uint32_t>(text->color));
  WriteInt(text->size);
  WriteString(text->font);
  WriteInt(static_cast<int>(text->lines.size()));
  for (const std::wstring& line : text->lines) WriteString(line);
  if (m_subVersion == 6) m_elementNumbers[text] = ++m_counter;
}

void CSaverWorkInfoV3::WriteImage(TKimage* picture) {
  WriteDouble(picture->x);
  WriteDouble(picture->y);
  WriteDouble(picture->width);
  WriteDouble(picture->height);
  WriteImageBlock(picture->texture ? picture->texture->glImage : nullptr);
  if (m_subVersion == 6) m_elementNumbers[picture] = ++m_counter;
}

void CSaverWorkInfoV3::WriteSheetContent() {
  TKsheet* sheet = m_doc->sheet;
  m_ringPlaces.Clear();
  WriteDouble(sheet->scale);
  WriteBool(sheet->flipped);
  // An empty sheet's box is not finite; readers take a zero box for it, so that is what is
  // written.
  bool finiteBox = true;
  for (double v : {sheet->x, sheet->y, sheet->width, sheet->height})
    if (!(std::fabs(v) <= tvd::kMaxMagnitude)) finiteBox = false;
  WriteDouble(finiteBox ? sheet->x : 0.0);
  WriteDouble(finiteBox ? sheet->y : 0.0);
  WriteDouble(finiteBox ? sheet->width : 0.0);
  WriteDouble(finiteBox ? sheet->height : 0.0);
  WriteInt(static_cast<int>(sheet->parts.size()));
  for (TKpart* p : sheet->parts) WritePart(p);
  m_ringPlaces.Clear();
  WriteInt(static_cast<int>(sheet->texts.size()));
  for (TKstring* t : sheet->texts) WriteText(t);
  WriteInt(static_cast<int>(sheet->imagesAbove.size()));
  for (TKimage* i : sheet->imagesAbove) WriteImage(i);
  WriteInt(static_cast<int>(sheet->imagesBelow.size()));
  for (TKimage* i : sheet->imagesBelow) WriteImage(i);
}

void CSaverWorkInfoV3::WriteSettings() {
  const PMdoc& d = *m_doc;
  WriteBool(d.bDrawFlap);
  WriteBool(d.bDrawNumber);
  WriteBool(d.bEdgeIdReverse);
  WriteBool(g_faceDisplayMode == 0);
  WriteBool(d.bCullEdge);
  WriteInt(d.iAngleEps);
  WriteBool(d.bDrawWhiteBkLine);
  WriteInt(d.iYamaLineType);
  WriteInt(d.iTaniLineType);
  WriteInt(d.iCutLineType);
  WriteInt(d.iEdgeNumberFontSize);
  if (d.paper.id == kPaperCustom && m_subVersion == 4) {
    // Sub-version 4 knows no custom size: the paper goes as A4.
    WriteInt(kPaperA4);
  } else {
    WriteInt(d.paper.id);
    if (d.paper.id == kPaperCustom) {
      WriteDouble(d.paper.customWidth);
      WriteDouble(d.paper.customHeight);
    }
  }
  WriteInt(d.paper.landscape);
  WriteInt(d.paper.marginSide);
  WriteInt(d.paper.marginTop);
  for (double v : d.mountainDash) WriteDouble(v);
  for (double v : d.valleyDash) WriteDouble(v);
  WriteBool(d.overlapPaint);
  WriteDouble(d.defaultFlapWidth);
  if (m_subVersion >= 5) {
    WriteString(d.author);
    WriteString(d.comment);
  }
}
