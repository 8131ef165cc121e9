#include "output/PatternRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/FaceRuns.h"
#include "core/geometry/Fingerprinter.h"
#include "core/pattern/PatternDoc.h"
#include "core/pattern/PatternGrid.h"
#include "core/pattern/PatternLineEnds.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/CairoDrawContext.h"
#include "platform/gdi/DrawContext.h"
#include "output/PatternJob.h"
#include "platform/HeapTuning.h"

namespace {

// A device coordinate from a double: truncated, held inside the int range, 0 for NaN.
int DeviceCoord(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// A colour channel of a float colour: trunc(c x 255) in single precision, held in 0..255.
std::uint8_t ChannelByte(float c) {
  const float v = c * 255.0f;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(v);
}

gdi::GdiColor ColorOf(const float rgb[3]) {
  return gdi::Rgb(ChannelByte(rgb[0]), ChannelByte(rgb[1]), ChannelByte(rgb[2]));
}

bool Finite(const Point2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

Point2 Abs(const TKpart& part, const Point2& p) { return Point2(part.x + p.x, part.y + p.y); }

bool IsFlapLineType(int lineType) {
  return lineType == TKedge::kFlapMountain || lineType == TKedge::kFlapValley ||
         lineType == TKedge::kFlapNoFold;
}

void ClearEmittedMarks(TKsheet& sheet) {
  for (TKpart* part : sheet.parts)
    if (part)
      for (TKedge* e : part->edges)
        if (e) e->emitted = false;
}

// Calls f(edge, corner, s, c2, c1, t) for every flap edge of the sheet in drawing order, with
// the flap's base start, start corner, end corner and base end on the sheet, and marks the edge
// emitted after it: each flap's outline is clipped where it runs over the flaps before it, so
// the index of the whole sheet is set up for the walk and the marks cleared first.
template <class F>
void ForEachFlapEdge(TKsheet& sheet, F f) {
  const PatternGridScope index(sheet, nullptr, true);
  ClearEmittedMarks(sheet);
  for (TKpart* part : sheet.parts) {
    if (!part) continue;
    for (TKedge* e : part->edges) {
      if (!e || !IsFlapLineType(e->lineType)) continue;
      const PMhalfedge* h = e->halfedgeA;
      if (!h || !h->next) continue;
      f(*h, Abs(*part, h->pos2d), Abs(*part, h->flap.outer2), Abs(*part, h->flap.outer1),
        Abs(*part, h->next->pos2d));
      e->emitted = true;
    }
  }
}

// Copies an RGB image into a new bitmap, mirrored as asked. An image whose sides exceed what
// a bitmap may hold is reduced (nearest neighbour) to fit rather than refused.
std::optional<gdi::Bitmap> BitmapFromImage(const RGBImage& image, bool mirrorX, bool mirrorY) {
  if (image.width <= 0 || image.height <= 0 || !image.IsConsistent()) return std::nullopt;
  double k = 1.0;
  k = std::min(k, double(gdi::Bitmap::kMaxSide) / image.width);
  k = std::min(k, double(gdi::Bitmap::kMaxSide) / image.height);
  const double bytes = 4.0 * image.width * image.height;
  const double maxBytes = double(gdi::Bitmap::kMaxBytes) * 0.9;
  if (bytes * k * k > maxBytes) k = std::sqrt(maxBytes / bytes);
  const int w = std::max(1, int(image.width * k));
  const int h = std::max(1, int(image.height * k));
  std::optional<gdi::Bitmap> bitmap = gdi::Bitmap::Create(w, h);
  if (!bitmap) return std::nullopt;
  {
    gdi::BitmapLock lock(*bitmap);
    if (!lock.Data()) return std::nullopt;
    for (int y = 0; y < h; ++y) {
      const int sy0 = int(std::int64_t(y) * image.height / h);
      const int sy = mirrorY ? image.height - 1 - sy0 : sy0;
      const unsigned char* src = image.pixels.data() + std::size_t(sy) * image.RowBytes();
      std::uint8_t* dst = lock.Row(y);
      for (int x = 0; x < w; ++x) {
        const int sx0 = int(std::int64_t(x) * image.width / w);
        const int sx = mirrorX ? image.width - 1 - sx0 : sx0;
        const unsigned char* p = src + std::size_t(sx) * 3;
        dst[4 * x + 0] = p[2];
        dst[4 * x + 1] = p[1];
        dst[4 * x + 2] = p[0];
        dst[4 * x + 3] = 0xFF;
      }
    }
  }
  return bitmap;
}

}  // namespace

std::vector<double> DashLengths(const double pattern[6], double scale) {
  std::vector<double> out;
  for (int i = 0; i < 3; ++i) {
    const double dash = pattern[2 * i], gap = pattern[2 * i + 1];
    if (!(dash > 0) || !(gap > 0) || !std::isfinite(dash) || !std::isfinite(gap)) continue;
    out.push_back(dash * scale);
    out.push_back(gap * scale);
  }
  return out;
}

bool IsPointInsidePattern(const Point2& p) {
  return g_pmdoc && g_pmdoc->sheet && g_pmdoc->sheet->HitTestParts(p.x, p.y);
}

struct PatternRenderer::ImageCache {
  struct Entry {
    const RGBImage* source;
    bool mirrorX, mirrorY;
    std::optional<gdi::Bitmap> bitmap;
  };
  std::vector<Entry> entries;
};

PatternRenderer::PatternRenderer(PMdoc* doc) : doc_(doc), images_(std::make_unique<ImageCache>()) {}
PatternRenderer::~PatternRenderer() = default;

PMdoc* PatternRenderer::Doc() const { return PatternDocument(doc_); }

PatternJobCache& PatternRenderer::Job() {
  if (!job_) job_ = std::make_unique<PatternJobCache>();
  return *job_;
}

bool PatternRenderer::GoOn() {
  if (!stopped_ && goOn && !goOn()) stopped_ = true;
  return !stopped_;
}

void PatternRenderer::Clear() {
  polylines.clear();
  prepared = false;
  stopped_ = false;
  drawn_.clear();
  drawnSet_ = false;
  images_->entries.clear();
  job_.reset();
  lines_.reset();
}

std::size_t PatternRenderer::HeldPartOutlines() const {
  if (!lines_) return 0;
  const std::lock_guard<std::mutex> lock(lines_->mutex);
  std::size_t n = lines_->outlines.size();
  for (const auto& [part, pieces] : lines_->flapLines.byPart)
    if (!lines_->outlines.count(part)) ++n;
  return n;
}

void PatternRenderer::UseFlapOutlinesOf(const PatternRenderer& from) {
  lines_ = from.lines_;
  drawn_.clear();
  drawnSet_ = false;
  polylines.clear();
  prepared = false;
}

void PatternRenderer::ReleaseWindow() {
  std::vector<std::unique_ptr<RenderPolyline>>().swap(polylines);
  std::vector<PolylineRef>().swap(drawn_);
  drawnSet_ = false;
  prepared = false;
  // The outlines of the parts this page met go too, unless other renderers draw from them: a
  // preview flipped through a pattern of thousands of parts would otherwise end up holding
  // every part's strokes. Each page clips and joins its own parts again, as the first did.
  if (lines_ && lines_.use_count() == 1) {
    const std::lock_guard<std::mutex> lock(lines_->mutex);
    std::unordered_map<const TKpart*, std::unique_ptr<PartOutlines>>().swap(lines_->outlines);
    std::unordered_map<const TKpart*, std::vector<PatternLine>>().swap(lines_->flapLines.byPart);
  }
  if (!job_) return;
  PatternJobCache& job = *job_;
  for (SheetTriangleLayer* layer : {&job.band, &job.flaps, &job.faces}) *layer = SheetTriangleLayer();
  job.polylineKey.clear();
  std::unordered_map<const TKpart*, std::unique_ptr<PartOutlines>>().swap(job.nearOutlines);
  job.polylineGrid = SheetBoxGrid();
  job.polylineGridBuilt = false;
  job.windowPartsKnown = false;
  std::vector<TKpart*>().swap(job.windowParts);
  ++job.windowVersion;
  std::vector<std::uint32_t>().swap(job.scratch);
  // So do the texture levels its bitmaps made (about a third of the texture's own size; the
  // next page that samples them makes them again), those of the document's own materials
  // alone; levels made before, by another job, stay.
  if (!job.mipmapsMade.empty())
    if (PMdoc* doc = Doc(); doc && doc->model) {
      PMmodel& model = *doc->model;
      auto made = [&](const PMmaterial* m) {
        return std::find(job.mipmapsMade.begin(), job.mipmapsMade.end(), m) != job.mipmapsMade.end();
      };
      if (made(&model.defaultMaterial)) model.defaultMaterial.FreeMipmaps();
      for (PMmaterial* m : model.materials)
        if (m && made(m)) m->FreeMipmaps();
    }
  std::vector<PMmaterial*>().swap(job.mipmapsMade);
  // And the pictures' images converted for the page's tiles: a photo's is tens of megabytes.
  std::vector<ImageCache::Entry>().swap(images_->entries);
}

namespace {

// Two fingerprints of everything of the pattern that the renderer draws from: its shape (parts, faces, corners, texture coordinates,
// materials, pictures) and its lines (line types, colours, flaps, edge labels).
struct PatternContent {
  std::uint64_t shape = 0;
  std::uint64_t lines = 0;
};

// The faces of one part, from `begin` to `end`, fingerprinted on their own.
struct FaceSlice {
  const TKpart* part;
  std::size_t begin, end;
};

// A page of this many polylines is stroked in bands on several threads, each band at least
// this many rows high: a stroke costs a few microseconds, a band a thread's start and a copy of
// its rows, so a few thousand strokes already pay for it.
constexpr std::size_t kPolylinesForThreads = 2000;
constexpr int kLeastBandRows = 64;
// A band is stroked with this many rows of the bitmap above and below it. At the first and last
// rows of a surface the rasteriser can take another road than in the middle of the bitmap (the
// edges of a stroke begin and end there), so those rows are not copied back.
constexpr int kBandPadRows = 8;

// Faces per slice: the slices (and so the fingerprint) do not depend on how many threads take
// them.
constexpr std::size_t kFacesPerSlice = 8192;
// Below this many faces the walk is short enough for one thread.
constexpr std::size_t kFacesForThreads = 20000;
// The faces of a run when the parts' reach is measured on several threads.
constexpr std::size_t kFacesAReachRun = 16384;

PatternContent SliceContent(const FaceSlice& slice) {
  Fingerprinter shape, lines;
  for (std::size_t i = slice.begin; i < slice.end; ++i) {
    const PMface* face = slice.part->faces[i];
    shape.Add(static_cast<const void*>(face));
    if (!face) continue;
    shape.Add(std::uint64_t(std::int64_t(face->material)));
    for (const PMhalfedge* c : face->corners) {
      shape.Add(static_cast<const void*>(c));
      if (!c) continue;
      shape.Add(c->pos2d);
      shape.Add(c->u);
      shape.Add(c->v);
      shape.Add(static_cast<const void*>(c->partner));
      shape.Add(static_cast<const void*>(c->next));
      for (float ch : c->edgeColor) lines.Add(double(ch));
      const PMflap& f = c->flap;
      lines.Add(std::uint64_t(f.present) | std::uint64_t(f.squareStart) << 1 | std::uint64_t(f.squareEnd) << 2);
      lines.Add(f.outer1);
      lines.Add(f.outer2);
      for (float ch : f.color) lines.Add(double(ch));
      if (const TKedge* e = c->tkedge)
        lines.Add(std::uint64_t(std::int64_t(e->lineType)) << 1 | std::uint64_t(e->foldHidden));
      if (const PMedge* e = c->edge) {
        lines.Add(std::uint64_t(std::int64_t(e->number)));
        lines.Add(e->angle);
        lines.Add(std::uint64_t(e->mountain));
      }
    }
  }
  return {shape.Result(), lines.Result()};
}

// An open preview checks this before every page: at a million faces the walk is memory-bound
// (the corners lie far apart), so its slices are read on a few threads, the document untouched.
PatternContent ContentOf(const PMdoc& doc) {
  Fingerprinter shape, lines;
  const TKsheet* sheet = doc.sheet;
  shape.Add(static_cast<const void*>(sheet));
  shape.Add(static_cast<const void*>(doc.model));
  if (!sheet) return {shape.Result(), lines.Result()};
  shape.Add(std::uint64_t(sheet->flipped));
  std::vector<FaceSlice> slices;
  std::size_t faces = 0;
  for (const TKpart* part : sheet->parts) {
    shape.Add(static_cast<const void*>(part));
    if (!part) continue;
    shape.Add(part->x);
    shape.Add(part->y);
    shape.Add(std::uint64_t(part->faces.size()));
    for (std::size_t b = 0; b < part->faces.size(); b += kFacesPerSlice)
      slices.push_back({part, b, std::min(part->faces.size(), b + kFacesPerSlice)});
    faces += part->faces.size();
  }
  std::vector<PatternContent> sliceContent(slices.size());
  ForEachIndex(slices.size(), ThreadsForWork(faces, kFacesForThreads),
               [&](std::size_t i) { sliceContent[i] = SliceContent(slices[i]); });
  for (const PatternContent& c : sliceContent) {
    shape.Add(c.shape);
    lines.Add(c.lines);
  }
  for (const auto* list : {&sheet->imagesBelow, &sheet->imagesAbove})
    for (const TKimage* picture : *list) {
      shape.Add(static_cast<const void*>(picture));
      if (!picture) continue;
      shape.Add(picture->x);
      shape.Add(picture->y);
      shape.Add(picture->width);
      shape.Add(picture->height);
      shape.Add(static_cast<const void*>(picture->texture));
    }
  shape.Add(std::uint64_t(sheet->texts.size()));
  return {shape.Result(), lines.Result()};
}

}  // namespace

void PatternRenderer::LimitToWindow(double x0, double y0, double x1, double y1) {
  PatternJobCache& job = Job();
  if (job.windowed && job.window[0] == x0 && job.window[1] == y0 && job.window[2] == x1 && job.window[3] == y1)
    return;
  job.windowed = true;
  job.window[0] = x0;
  job.window[1] = y0;
  job.window[2] = x1;
  job.window[3] = y1;
  job.windowPartsKnown = false;
}

namespace {

// The box of the finite corners and shown flaps of faces [from, to) of `part` (x0 > x1 when
// there are none).
SheetBoxGrid::Box FacesReach(const TKpart& part, std::size_t from, std::size_t to, bool flaps) {
  SheetBoxGrid::Box b{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  auto add = [&](const Point2& p) {
    const Point2 q = Abs(part, p);
    if (!Finite(q)) return;
    b.x0 = std::min(b.x0, q.x);
    b.y0 = std::min(b.y0, q.y);
    b.x1 = std::max(b.x1, q.x);
    b.y1 = std::max(b.y1, q.y);
  };
  for (std::size_t f = from; f < to; ++f) {
    const PMface* face = part.faces[f];
    if (!face) continue;
    for (const PMhalfedge* c : face->corners) {
      if (!c) continue;
      add(c->pos2d);
      if (flaps && c->flap.present) {
        add(c->flap.outer1);
        add(c->flap.outer2);
      }
    }
  }
  return b;
}

// The box of everything each part can paint: its corners, its shown flaps and the overlap-paint
// band `band` mm wide round it ({1, 1, 0, 0} for a null part). A sheet's parts are measured in
// runs of their faces on several threads.
std::vector<SheetBoxGrid::Box> PartsReach(const std::vector<TKpart*>& parts, bool flaps, double band) {
  std::size_t faces = 0;
  const std::vector<FaceRun> runs = FaceRunsOf(parts, kFacesAReachRun, &faces);
  std::vector<SheetBoxGrid::Box> boxes(runs.size());
  ForEachIndex(runs.size(), ThreadsForWork(faces, kFacesForThreads), [&](std::size_t k) {
    boxes[k] = FacesReach(*parts[runs[k].part], runs[k].from, runs[k].to, flaps);
  });
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::vector<SheetBoxGrid::Box> reach(parts.size(), SheetBoxGrid::Box{1, 1, 0, 0});
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (parts[i]) reach[i] = SheetBoxGrid::Box{kInf, kInf, -kInf, -kInf};
  for (std::size_t k = 0; k < runs.size(); ++k) {
    SheetBoxGrid::Box& b = reach[runs[k].part];
    b.x0 = std::min(b.x0, boxes[k].x0);
    b.y0 = std::min(b.y0, boxes[k].y0);
    b.x1 = std::max(b.x1, boxes[k].x1);
    b.y1 = std::max(b.y1, boxes[k].y1);
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i]) continue;
    reach[i].x0 -= band;
    reach[i].y0 -= band;
    reach[i].x1 += band;
    reach[i].y1 += band;
  }
  return reach;
}

}  // namespace

const std::vector<TKpart*>& PatternRenderer::JobParts(PMdoc& doc) {
  PatternJobCache& job = Job();
  if (!job.windowed) return doc.sheet->parts;
  if (job.windowPartsKnown) return job.windowParts;
  // A part counts when what it paints comes within the margin of the window. What each part
  // reaches is measured once for the job.
  const double band = std::isfinite(iVirtualFlapHeightMM) ? std::max(0.0, double(iVirtualFlapHeightMM)) : 0.0;
  const std::vector<double> reachKey{double(doc.bDrawFlap), band, double(doc.sheet->parts.size())};
  if (job.partReachKey != reachKey || job.partReach.size() != doc.sheet->parts.size()) {
    job.partReach = PartsReach(doc.sheet->parts, doc.bDrawFlap, band);
    job.partReachKey = reachKey;
  }
  std::vector<TKpart*> parts;
  for (std::size_t i = 0; i < doc.sheet->parts.size(); ++i) {
    TKpart* part = doc.sheet->parts[i];
    if (!part) continue;
    const SheetBoxGrid::Box& b = job.partReach[i];
    if (b.x1 >= job.window[0] - kWindowMargin && b.x0 <= job.window[2] + kWindowMargin &&
        b.y1 >= job.window[1] - kWindowMargin && b.y0 <= job.window[3] + kWindowMargin)
      parts.push_back(part);
  }
  if (parts != job.windowParts) {
    job.windowParts = std::move(parts);
    ++job.windowVersion;
  }
  job.windowPartsKnown = true;
  return job.windowParts;
}

std::vector<double> PatternRenderer::WindowedKey(std::vector<double> key) const {
  if (job_ && job_->windowed) {
    key.insert(key.end(), std::begin(job_->window), std::end(job_->window));
    key.push_back(double(job_->windowVersion));
  }
  return key;
}

void PatternRenderer::Prepare(bool lines) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  if (g_faceDisplayMode == 0 && doc->model) PrepareTriangleLayers(*doc);
  if (lines) PreparePolylines(*doc);
}

bool PatternRenderer::PrepareFlapOutlines() {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet || stopped_) return !stopped_;
  SheetLines& lines = Lines(*doc);
  const std::lock_guard<std::mutex> lock(lines.mutex);
  return PrepareOutlines(lines, *doc, doc->sheet->parts, lines.join);
}

SheetLines& PatternRenderer::Lines(const PMdoc& doc) {
  if (!lines_ || lines_->flapsShown != doc.bDrawFlap || lines_->cutStyle != doc.iCutLineType ||
      lines_->join != bConnectOutlineEdgesWhenOutput) {
    drawn_.clear();
    drawnSet_ = false;
    lines_ = std::make_shared<SheetLines>();
    lines_->flapsShown = doc.bDrawFlap;
    lines_->cutStyle = doc.iCutLineType;
    lines_->join = bConnectOutlineEdgesWhenOutput;
  }
  return *lines_;
}

namespace {

// Parts of this many faces in all have their cells filed on several threads.
constexpr std::size_t kFacesForCellThreads = 50000;

}  // namespace

const PartCells* SheetLines::CellsOf(const TKpart* part) {
  if (!part || part->faces.size() < PartCells::minFaces) return nullptr;
  std::unique_ptr<PartCells>& held = cells[part];
  if (!held) held = std::make_unique<PartCells>(*part);
  return held.get();
}

std::vector<const PartCells*> SheetLines::CellsOf(const std::vector<TKpart*>& parts) {
  // The cells still missing are filed first, several parts at once.
  std::vector<const TKpart*> missing;
  std::size_t faces = 0;
  for (const TKpart* part : parts) {
    if (!part || part->faces.size() < PartCells::minFaces) continue;
    if (const auto held = cells.find(part); held != cells.end() && held->second) continue;
    if (std::find(missing.begin(), missing.end(), part) != missing.end()) continue;
    missing.push_back(part);
    faces += part->faces.size();
  }
  if (missing.size() > 1) {
    std::vector<std::unique_ptr<PartCells>> made(missing.size());
    ForEachIndex(missing.size(), ThreadsForWork(faces, kFacesForCellThreads),
                 [&](std::size_t i) { made[i] = std::make_unique<PartCells>(*missing[i]); });
    for (std::size_t i = 0; i < missing.size(); ++i) cells[missing[i]] = std::move(made[i]);
  }
  std::vector<const PartCells*> out;
  out.reserve(parts.size());
  for (const TKpart* part : parts) out.push_back(CellsOf(part));
  return out;
}

std::vector<const PartCells*> PatternRenderer::WindowCells(PMdoc& doc, const std::vector<TKpart*>& parts) {
  if (!job_ || !job_->windowed) return {};
  SheetLines& lines = Lines(doc);
  const std::lock_guard<std::mutex> lock(lines.mutex);
  return lines.CellsOf(parts);
}

void PatternRenderer::ForgetChangedContent() {
  PMdoc* doc = Doc();
  const PatternContent content = doc ? ContentOf(*doc) : PatternContent{};
  if (!job_ || !job_->contentKnown || job_->shape != content.shape) {
    Clear();
  } else if (job_->lines != content.lines) {
    // The faces stand as they were: only what is drawn from lines, flaps and labels goes.
    polylines.clear();
    prepared = false;
    drawn_.clear();
    drawnSet_ = false;
    lines_.reset();
    job_->polylineGridBuilt = false;
    job_->vectorFlapsBuilt = false;
    job_->flaps.built = false;
    job_->labelsBuilt = false;
    // A flap may reach the window now, or no more.
    job_->windowPartsKnown = false;
    job_->partReach.clear();
  }
  PatternJobCache& job = Job();
  job.contentKnown = true;
  job.shape = content.shape;
  job.lines = content.lines;
}

namespace {

// The box of a polyline's points.
SheetBoxGrid::Box PolylineBox(const PolylineRef& poly) {
  SheetBoxGrid::Box b{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const Point2* p = poly.points; p != poly.points + poly.count; ++p) {
    b.x0 = std::min(b.x0, p->x);
    b.y0 = std::min(b.y0, p->y);
    b.x1 = std::max(b.x1, p->x);
    b.y1 = std::max(b.y1, p->y);
  }
  return b;
}

PolylineRef RefOf(const RenderPolyline& poly) {
  return PolylineRef{poly.points.data(), poly.points.size(), poly.style, poly.flapOutline,
                     poly.red, poly.green, poly.blue};
}

// Frees the collected lines however the joining ends.
struct CollectedLines {
  PatternLineList lines;
  ~CollectedLines() { FreePatternLines(lines); }
};

// A stroke of one pattern line, first point then second.
RenderPolyline PolylineOf(const PatternLine& l) {
  RenderPolyline p;
  p.points = {Point2(l.x1, l.y1), Point2(l.x2, l.y2)};
  p.part = l.part;
  p.style = l.lineStyle;
  p.flapOutline = l.flapOutline;
  p.red = l.red;
  p.green = l.green;
  p.blue = l.blue;
  return p;
}

// Joins the cut and flap outline segments of one part, `local` in list order, and calls
// emit(number of its first line in `local`, the chain's points) for each chain in the order of
// those numbers.
// A chain grows by the first remaining line, in list order, of its colour that has an end within
// 1e-6 mm of the chain's head or tail (head before tail, first point before second). The ends
// are hashed, small enough to stay in the cache, so each step measures only the lines with an
// end nearby, and the first line near an end is looked for again only when that end has moved or
// the line has joined.
// `goOn`, when given, is asked now and then whether to go on; false when it said no.
template <class Emit>
bool ChainPartLines(const std::vector<const PatternLine*>& local, Emit emit,
                    const std::function<bool()>& goOn = {}) {
  if (local.empty()) return true;
  auto near = [](const Point2& a, const Point2& b) { return CompareLength(a.x - b.x, a.y - b.y, 1e-6) < 0; };
  PatternLineEnds ends(local, goOn);
  if (ends.Stopped()) return false;
  const auto none = static_cast<std::uint32_t>(local.size());
  std::vector<bool> used(local.size(), false);
  std::deque<Point2> chain;
  // Asked once every so many lines taken or passed over: one chain can take a million lines.
  std::size_t steps = 0;
  auto stop = [&] { return goOn && (++steps & 0x3FFF) == 0 && !goOn(); };
  for (std::size_t first = 0; first < local.size(); ++first) {
    if (stop()) return false;
    if (used[first]) continue;
    used[first] = true;
    const auto like = static_cast<std::uint32_t>(first);
    ends.Remove(like);
    chain.assign({Point2(local[first]->x1, local[first]->y1), Point2(local[first]->x2, local[first]->y2)});
    bool headKnown = false, tailKnown = false;
    std::uint32_t atHead = none, atTail = none;
    for (;;) {
      const Point2 head = chain.front(), tail = chain.back();
      if (!headKnown)
        atHead = ends.First(like, head, [&](const Point2& p1, const Point2& p2) { return near(head, p1) || near(head, p2); });
      if (!tailKnown)
        atTail = ends.First(like, tail, [&](const Point2& p1, const Point2& p2) { return near(tail, p1) || near(tail, p2); });
      headKnown = tailKnown = true;
      const std::uint32_t next = std::min(atHead, atTail);
      if (next == none) break;
      if (stop()) return false;
      const Point2 p1(local[next]->x1, local[next]->y1), p2(local[next]->x2, local[next]->y2);
      if (near(head, p1)) {
        chain.push_front(p2);
        headKnown = false;
      } else if (near(head, p2)) {
        chain.push_front(p1);
        headKnown = false;
      } else if (near(tail, p1)) {
        chain.push_back(p2);
        tailKnown = false;
      } else {
        chain.push_back(p1);
        tailKnown = false;
      }
      used[next] = true;
      ends.Remove(next);
      if (atHead == next) headKnown = false;
      if (atTail == next) tailKnown = false;
    }
    emit(first, chain);
  }
  return true;
}

// The strokes of one part's outline lines, `local` in collection order; null when `goOn` said no.
std::unique_ptr<PartOutlines> JoinOutlines(const std::vector<const PatternLine*>& local,
                                           const std::function<bool()>& goOn) {
  auto o = std::make_unique<PartOutlines>();
  // A chain of k lines has k + 1 points.
  o->points.reserve(2 * local.size());
  const bool joined = ChainPartLines(
      local,
      [&](std::size_t first, const std::deque<Point2>& chain) {
        const PatternLine& l = *local[first];
        if (l.flapOutline) ++o->flapFirst;
        o->points.insert(o->points.end(), chain.begin(), chain.end());
        o->ends.push_back(o->points.size());
        o->looks.push_back({l.lineStyle, l.flapOutline, l.red, l.green, l.blue});
      },
      goOn);
  if (!joined) return nullptr;
  if (o->points.capacity() > o->points.size() + o->points.size() / 4) o->points.shrink_to_fit();
  return o;
}

}  // namespace

void PatternRenderer::PreparePolylines(PMdoc& doc) {
  PatternJobCache& job = Job();
  const std::vector<TKpart*>& parts = JobParts(doc);
  const bool join = bConnectOutlineEdgesWhenOutput;
  std::vector<double> key = WindowedKey({double(doc.bDrawFlap), double(doc.iCutLineType), double(doc.iYamaLineType),
                                         double(doc.iTaniLineType), double(join)});
  if (prepared && job.polylineKey != key && !job.polylineKey.empty()) {
    polylines.clear();
    drawn_.clear();
    drawnSet_ = false;
    prepared = false;
  }
  job.polylineKey = std::move(key);
  std::vector<SheetBoxGrid::Box> boxes;
  if (!prepared) {
    SheetLines& lines = Lines(doc);
    const std::lock_guard<std::mutex> lock(lines.mutex);
    // A window's lines that cannot reach it are left out: its fold lines, single strokes, and
    // its parts' outlines.
    const double foldWindow[4] = {job.window[0] - kWindowMargin, job.window[1] - kWindowMargin,
                                  job.window[2] + kWindowMargin, job.window[3] + kWindowMargin};
    // A large part not joined whole yet has only the groups of its outline lines that reach the
    // window read, clipped and joined, for this window alone: a page that shows a corner of a
    // part of millions of lines costs what lies near that corner.
    job.nearOutlines.clear();
    std::vector<TKpart*> whole;
    if (job.windowed && lines.join) {
      const auto cellsOf = [&lines](const TKpart* p) { return lines.CellsOf(p); };
      std::vector<PatternLine> near;
      std::vector<const PatternLine*> local;
      for (TKpart* part : parts) {
        const int found = lines.outlines.count(part) ? -1
                                                     : doc.sheet->CollectOutlinesNear(part, foldWindow, lines.flapLines,
                                                                                      &doc, cellsOf, near,
                                                                                      [this] { return GoOn(); });
        if (found == 0) return;
        if (found < 0) {
          whole.push_back(part);
          continue;
        }
        local.clear();
        for (const PatternLine& l : near) local.push_back(&l);
        std::unique_ptr<PartOutlines> o = JoinOutlines(local, [this] { return GoOn(); });
        if (!o) return;
        job.nearOutlines.emplace(part, std::move(o));
      }
    }
    // The other parts' flap outlines are clipped and their outlines joined once for the job, a
    // part's when a window first needs it.
    if (!PrepareOutlines(lines, doc, job.windowed ? (lines.join ? whole : parts) : doc.sheet->parts, lines.join))
      return;
    CollectedLines collected;
    polylines.clear();
    // A window's fold lines are looked for near it alone.
    const std::vector<const PartCells*> cells = job.windowed ? lines.CellsOf(parts) : std::vector<const PartCells*>{};
    doc.sheet->CollectLines(collected.lines, lines.flapLines, false, &doc, job.windowed ? &parts : nullptr,
                            job.windowed ? foldWindow : nullptr,
                            join ? TKsheet::LinePick::kFolds : TKsheet::LinePick::kAll, &cells);
    BuildPolylines(collected.lines, join);
    // The fold lines come first, then the outlines that begin with a flap outline piece, part
    // by part, and then those that begin with a cut line: the order in which the joining of the
    // whole collection lists them.
    drawn_.clear();
    drawn_.reserve(polylines.size());
    boxes.reserve(polylines.size());
    for (const auto& poly : polylines) {
      drawn_.push_back(RefOf(*poly));
      boxes.push_back(PolylineBox(drawn_.back()));
    }
    if (join) {
      const std::vector<TKpart*>& drawnParts = job.windowed ? parts : doc.sheet->parts;
      for (int pass = 0; pass < 2; ++pass)
        for (const TKpart* part : drawnParts) {
          const PartOutlines* held = nullptr;
          if (const auto near = job.nearOutlines.find(part); near != job.nearOutlines.end())
            held = near->second.get();
          else if (const auto found = lines.outlines.find(part); found != lines.outlines.end())
            held = found->second.get();
          if (!held) continue;
          const PartOutlines& o = *held;
          const std::size_t from = pass == 0 ? 0 : o.flapFirst, to = pass == 0 ? o.flapFirst : o.size();
          for (std::size_t i = from; i < to; ++i) {
            // An outline that cannot reach the window is left out, as its fold lines are (a
            // polyline with a point that is not a number draws nothing anyway).
            const PolylineRef poly = o.Ref(i);
            const SheetBoxGrid::Box b = PolylineBox(poly);
            if (job.windowed &&
                (b.x1 < foldWindow[0] || b.x0 > foldWindow[2] || b.y1 < foldWindow[1] || b.y0 > foldWindow[3]))
              continue;
            drawn_.push_back(poly);
            boxes.push_back(b);
          }
        }
    }
    drawnSet_ = true;
    prepared = true;
    job.polylineGridBuilt = false;
  }
  if (!job.polylineGridBuilt || job.polylineGrid.size() != DrawnCount()) {
    if (boxes.size() != DrawnCount()) {
      boxes.clear();
      for (std::size_t i = 0; i < DrawnCount(); ++i) boxes.push_back(PolylineBox(Drawn(i)));
    }
    job.polylineGrid.Build(boxes);
    job.polylineGridBuilt = true;
  }
}

bool PatternRenderer::PrepareOutlines(SheetLines& lines, PMdoc& doc, const std::vector<TKpart*>& parts, bool join) {
  // The clipping and each part's collection free large working arrays as the next ones are
  // made: the heap keeps them rather than the system taking them back and the next step
  // faulting in fresh pages.
  const HeapTopKept heapKept;
  if (!doc.sheet->ClipFlapLinesOf(lines.flapLines, parts, &doc, [this] { return GoOn(); })) return false;
  if (!join) return true;
  // The clipping's index is gone; what the joining makes is held beside the clipped pieces, and
  // a large sheet's peak is the smaller for not keeping the index's memory too.
  GiveBackFreeHeap(kKeptHeapTop * 4);
  std::vector<PatternLine> cuts;
  std::vector<const PatternLine*> local;
  for (TKpart* part : parts) {
    if (!part || lines.outlines.count(part)) continue;
    if (!GoOn()) return false;
    doc.sheet->CollectOutlines(part, lines.flapLines, &doc, cuts, local);
    std::unique_ptr<PartOutlines> o = JoinOutlines(local, [this] { return GoOn(); });
    if (!o) return false;
    if (const auto pieces = lines.flapLines.byPart.find(part); pieces != lines.flapLines.byPart.end())
      std::vector<PatternLine>().swap(pieces->second);
    lines.outlines.emplace(part, std::move(o));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Page bitmaps

void PatternRenderer::RenderToBitmap(gdi::Bitmap& bitmap, double pixelsPerMm, double originX,
                                     double originY, bool drawTexts, bool drawLines) {
  PMdoc* doc = Doc();
  TKsheet* sheet = doc ? doc->sheet : nullptr;
  const bool usable = std::isfinite(pixelsPerMm) && pixelsPerMm > 0 && std::isfinite(originX) &&
                      std::isfinite(originY);
  // White, and the pictures below.
  auto paper = [&] {
    gdi::CairoDrawContext dc(bitmap);
    dc.Clear(0xFFFFFFFF);
    if (!sheet || !usable || stopped_) return false;
    for (const TKimage* picture : sheet->imagesBelow)
      if (picture) DrawImageElement(dc, pixelsPerMm, originX, originY, *picture, bitmap.Width(), bitmap.Height());
    return true;
  };
  // The faces are laid out and painted on a thread of their own while the lines are prepared,
  // which alone asks goOn: neither touches what the other reads or writes once the window's
  // parts and their cells are known.
  const bool beside = drawLines && sheet && usable && !stopped_ && drawOnThreads && g_faceDisplayMode == 0 &&
                      doc->model && WorkerThreadCount() > 1;
  if (beside) {
    const std::vector<const PartCells*> cells = WindowCells(*doc, JobParts(*doc));
    paper();
    std::exception_ptr failure;
    {
      gdi::BitmapLock lock(bitmap);
      const PixelBuffer pixels{lock.Data(), lock.Width(), lock.Height(), lock.Stride()};
      // The lines are prepared on the calling thread, the faces on the helper (or after the
      // lines when no helper has started on them).
      failure = RunTwo([&] { PreparePolylines(*doc); }, [&] {
        PrepareTriangleLayers(*doc, &cells, pixelsPerMm);
        std::vector<std::uint32_t> scratch;
        if (pixels.data) PaintFaces(pixels, pixelsPerMm, originX, originY, scratch);
      });
    }
    if (failure) std::rethrow_exception(failure);
    if (stopped_) {
      paper();
      return;
    }
  } else {
    if (drawLines && sheet) PreparePolylines(*doc);
    if (!paper()) return;
    if (g_faceDisplayMode == 0) RasterizeFaces(bitmap, pixelsPerMm, originX, originY);
  }
  if (drawLines) DrawPolylinesOnBitmap(bitmap, pixelsPerMm, originX, originY);
  {
    gdi::CairoDrawContext dc(bitmap);
    // The pictures above are drawn as the lines leave a context: smoothed.
    if (drawLines) dc.SetSmoothing(gdi::Smoothing::AntiAlias);
    if (bTextureSmooth)
      dc.SetInterpolation(bUseMIPMAPforPrint ? gdi::Interpolation::HighQualityBilinear
                                             : gdi::Interpolation::Bilinear);
    else
      dc.SetInterpolation(gdi::Interpolation::NearestNeighbor);
    for (const TKimage* picture : sheet->imagesAbove)
      if (picture) DrawImageElement(dc, pixelsPerMm, originX, originY, *picture, bitmap.Width(), bitmap.Height());
  }
  if (drawTexts && (!sheet->texts.empty() || doc->bDrawNumber || doc->bDrawAngle))
    DrawTextsOnBitmap(bitmap, pixelsPerMm, originX, originY);
}

void PatternRenderer::DrawTextsOnBitmap(gdi::Bitmap& bitmap, double pixelsPerMm, double originX,
                                        double originY) {
  gdi::CairoDrawContext dc(bitmap);
  DrawTexts(dc, pixelsPerMm, -originX, -originY, bitmap.Width(), bitmap.Height());
}

void PatternRenderer::DrawImageElement(gdi::DrawContext& dc, double s, double originX,
                                       double originY, const TKimage& picture, int width, int height) {
  const PMmaterial* texture = picture.texture;
  if (!texture || !texture->sourceImage) return;
  const double x = std::trunc((picture.x - originX) * s);
  const double y = std::trunc((picture.y - originY) * s);
  double w = std::trunc(s * picture.width);
  double h = std::trunc(s * picture.height);
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return;
  if (w == 0 || h == 0) return;
  // A negative side shows the image mirrored, stretched back from the picture's corner.
  const bool mirrorX = w < 0, mirrorY = h < 0;
  const gdi::RectD box{mirrorX ? x + w : x, mirrorY ? y + h : y, std::fabs(w), std::fabs(h)};
  // The box is filled alone: one that does not meet the device (a pixel's margin kept) paints
  // nothing there.
  if (width >= 0 && height >= 0 &&
      (box.x > width + 1.0 || box.y > height + 1.0 || box.x + box.width < -1.0 || box.y + box.height < -1.0))
    return;
  const RGBImage* source = texture->sourceImage;
  ImageCache::Entry* entry = nullptr;
  for (ImageCache::Entry& e : images_->entries)
    if (e.source == source && e.mirrorX == mirrorX && e.mirrorY == mirrorY) entry = &e;
  if (!entry) {
    images_->entries.push_back({source, mirrorX, mirrorY, BitmapFromImage(*source, mirrorX, mirrorY)});
    entry = &images_->entries.back();
  }
  if (!entry->bitmap) return;
  dc.DrawImage(*entry->bitmap, box);
}

// ---------------------------------------------------------------------------------------------
// Polylines

void PatternRenderer::BuildPolylines(PatternLineList& lines, bool join) {
  // The list drawn is the renderer's own again.
  drawn_.clear();
  drawnSet_ = false;
  if (!join) {
    for (PatternLine* l : lines)
      if (l) polylines.push_back(std::make_unique<RenderPolyline>(PolylineOf(*l)));
    FreePatternLines(lines);
    return;
  }
  // Fold lines stay single segments, ahead of every chain.
  std::vector<PatternLine*> rest;
  for (PatternLine* l : lines) {
    if (!l) continue;
    const bool fold = !l->flapOutline && (l->lineType == 1 || l->lineType == 2 ||
                                          l->lineType == 4 || l->lineType == 5);
    if (fold)
      polylines.push_back(std::make_unique<RenderPolyline>(PolylineOf(*l)));
    else
      rest.push_back(l);
  }
  // Chains never leave their part, so each part's lines are chained on their own, and the
  // chains are then put in the order of their first lines in the whole list.
  std::vector<std::uint32_t> order(rest.size());  // the lines' numbers, part by part
  {
    std::unordered_map<const TKpart*, std::uint32_t> groupOf;
    std::vector<std::uint32_t> groupSize;
    std::vector<std::uint32_t> group(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
      const auto [it, added] = groupOf.try_emplace(rest[i]->part, static_cast<std::uint32_t>(groupSize.size()));
      if (added) groupSize.push_back(0);
      group[i] = it->second;
      ++groupSize[it->second];
    }
    std::vector<std::uint32_t> next(groupSize.size());
    for (std::size_t g = 0, sum = 0; g < groupSize.size(); ++g) {
      next[g] = static_cast<std::uint32_t>(sum);
      sum += groupSize[g];
    }
    for (std::size_t i = 0; i < rest.size(); ++i) order[next[group[i]]++] = static_cast<std::uint32_t>(i);
  }
  std::vector<std::unique_ptr<RenderPolyline>> chains(rest.size());  // by the number of the first line
  std::vector<const PatternLine*> local;
  std::vector<std::uint32_t> number;  // the numbers in the whole list of `local`'s lines
  for (std::size_t from = 0; from < order.size();) {
    std::size_t to = from + 1;
    while (to < order.size() && rest[order[to]]->part == rest[order[from]]->part) ++to;
    local.clear();
    number.clear();
    for (std::size_t k = from; k < to; ++k) {
      local.push_back(rest[order[k]]);
      number.push_back(order[k]);
    }
    from = to;
    ChainPartLines(local, [&](std::size_t first, const std::deque<Point2>& chain) {
      auto poly = std::make_unique<RenderPolyline>(PolylineOf(*local[first]));
      poly->points.assign(chain.begin(), chain.end());
      chains[number[first]] = std::move(poly);
    });
  }
  for (std::unique_ptr<RenderPolyline>& poly : chains)
    if (poly) polylines.push_back(std::move(poly));
  FreePatternLines(lines);
}

PolylineRef PatternRenderer::Drawn(std::size_t i) const {
  return drawnSet_ ? drawn_[i] : RefOf(*polylines[i]);
}

RenderPolyline PatternRenderer::DrawnPolyline(std::size_t i) const {
  const PolylineRef ref = Drawn(i);
  RenderPolyline poly;
  poly.points.assign(ref.points, ref.points + ref.count);
  poly.style = ref.style;
  poly.flapOutline = ref.flapOutline;
  poly.red = ref.red;
  poly.green = ref.green;
  poly.blue = ref.blue;
  return poly;
}

void PatternRenderer::DrawPolylines(gdi::DrawContext& dc, double s, double originX,
                                    double originY) {
  std::vector<std::uint32_t> scratch;
  DrawPolylinesIn(dc, s, originX, originY, nullptr, scratch);
}

void PatternRenderer::DrawPolylines(gdi::DrawContext& dc, double s, double originX, double originY, int width,
                                    int height) {
  const gdi::RectD visible{0, 0, double(width), double(height)};
  PatternJobCache* job = job_.get();
  std::vector<std::uint32_t> own;
  DrawPolylinesIn(dc, s, originX, originY, &visible, job ? job->scratch : own);
}

void PatternRenderer::DrawPolylinesOnBitmap(gdi::Bitmap& bitmap, double s, double originX, double originY) {
  // Stroking is most of a dense page's drawing. Bands of rows are stroked apart on several
  // threads, each on a bitmap of its rows and a few more above and below, with every polyline
  // that reaches them in drawing order; only the band's own rows are copied back. Each stroke is
  // rasterised on its own, so a pixel of the band gets the same strokes, in the same order and
  // with the same coverage, as on the whole bitmap.
  const int height = bitmap.Height(), width = bitmap.Width();
  auto whole = [&] {
    gdi::CairoDrawContext dc(bitmap);
    DrawPolylines(dc, s, originX, originY, width, height);
  };
  const unsigned threads = drawOnThreads ? ThreadsForWork(DrawnCount(), kPolylinesForThreads) : 1;
  if (threads <= 1 || height < 2 * kLeastBandRows) return whole();
  const std::size_t bands = std::min<std::size_t>(2 * threads, std::size_t(height / kLeastBandRows));
  auto rowOf = [&](std::size_t b) { return int(std::int64_t(height) * std::int64_t(b) / std::int64_t(bands)); };
  auto topOf = [&](std::size_t b) { return std::max(0, rowOf(b) - kBandPadRows); };
  auto bottomOf = [&](std::size_t b) { return std::min(height, rowOf(b + 1) + kBandPadRows); };
  // The bands' bitmaps, all had before any is stroked: without them the bitmap is stroked whole.
  std::vector<std::optional<gdi::Bitmap>> rows(bands);
  for (std::size_t b = 0; b < bands; ++b) {
    rows[b] = gdi::Bitmap::Create(width, bottomOf(b) - topOf(b));
    if (!rows[b] || rows[b]->Stride() != bitmap.Stride()) return whole();
  }
  // The index of the polylines answers one question at a time: each band's are listed first.
  std::vector<std::vector<std::uint32_t>> near(bands);
  std::vector<char> listed(bands, 0);
  for (std::size_t b = 0; b < bands; ++b)
    listed[b] = NearPolylines(s, originX, originY,
                              gdi::RectD{0, double(topOf(b)), double(width), double(bottomOf(b) - topOf(b))}, near[b]);
  gdi::BitmapLock pixels(bitmap);
  if (!pixels.Data()) return;
  const std::size_t stride = std::size_t(pixels.Stride());
  // Every band's rows are copied before any band's are written back: a band's extra rows are
  // its neighbours' own.
  for (std::size_t b = 0; b < bands; ++b) {
    gdi::BitmapLock band(*rows[b]);
    if (band.Data()) std::memcpy(band.Data(), pixels.Row(topOf(b)), stride * std::size_t(bottomOf(b) - topOf(b)));
  }
  ForEachIndex(bands, threads, [&](std::size_t b) {
    const int top = topOf(b), y0 = rowOf(b), y1 = rowOf(b + 1);
    cairo_surface_set_device_offset(rows[b]->Surface(), 0, -top);
    {
      gdi::CairoDrawContext dc(*rows[b]);
      const gdi::RectD visible{0, double(top), double(width), double(bottomOf(b) - top)};
      DrawPolylinesIn(dc, s, originX, originY, &visible, near[b], listed[b] != 0);
    }
    {
      gdi::BitmapLock band(*rows[b]);
      if (band.Data()) std::memcpy(pixels.Row(y0), band.Row(y0 - top), stride * std::size_t(y1 - y0));
    }
    rows[b].reset();
  });
}

PatternRenderer::StrokeWidths PatternRenderer::StrokeWidthsAt(double s) const {
  StrokeWidths w;
  w.own = float((iLineWidthID + 1) * 0.025 * s);
  w.widened = minLineWidth > 0 && std::isfinite(minLineWidth) && w.own < minLineWidth;
  w.drawn = w.widened ? float(minLineWidth) : w.own;
  return w;
}

bool PatternRenderer::NearPolylines(double s, double originX, double originY, const gdi::RectD& visible,
                                    std::vector<std::uint32_t>& out) const {
  const PatternJobCache* job = job_.get();
  if (!job || !job->polylineGridBuilt || job->polylineGrid.size() != DrawnCount()) return false;
  const double m = (StrokeWidthsAt(s).drawn + 2.0) / s;
  job->polylineGrid.Query(originX + visible.x / s - m, originY + visible.y / s - m,
                          originX + (visible.x + visible.width) / s + m,
                          originY + (visible.y + visible.height) / s + m, out);
  return true;
}

void PatternRenderer::DrawPolylinesIn(gdi::DrawContext& dc, double s, double originX, double originY,
                                      const gdi::RectD* visible, std::vector<std::uint32_t>& scratch,
                                      bool listed) {
  const PMdoc* doc = Doc();
  if (!doc || !std::isfinite(s) || !(s > 0)) return;
  dc.SetSmoothing(gdi::Smoothing::AntiAlias);
  const StrokeWidths widths = StrokeWidthsAt(s);
  const float width = widths.drawn;
  double alphaValue = std::isfinite(dLineAlphaValue) ? std::clamp(dLineAlphaValue, -1e6, 1e6) : 0.0;
  // Widened, the line keeps its ink: lighter by the share of the new width it had.
  if (widths.widened && alphaValue >= 0 && alphaValue <= 1)
    alphaValue *= std::max(0.0, double(widths.own)) / minLineWidth;
  const std::uint8_t alpha = std::uint8_t(static_cast<long long>(alphaValue * 255) & 0xFF);

  gdi::StrokeStyle pen;
  pen.width = width;
  pen.join = gdi::LineJoin::Round;
  pen.cap = gdi::LineCap::Flat;
  gdi::StrokeStyle white;
  white.color = 0xFFFFFFFF;
  white.width = width;

  const double t = std::max<double>(width, 1.0);
  const std::vector<double> valley = DashLengths(doc->valleyDash, s / t);
  const std::vector<double> mountain = DashLengths(doc->mountainDash, s / t);

  // Far-off polylines draw nothing on the device: only those whose box, widened by the pen and
  // a pixel, meets the visible window are stroked, in list order (`scratch` holds them already
  // when `listed`).
  const std::vector<std::uint32_t>* near =
      listed || (visible && NearPolylines(s, originX, originY, *visible, scratch)) ? &scratch : nullptr;
  const std::size_t count = near ? near->size() : DrawnCount();
  // Nothing but these strokes is drawn until the loop ends: they share one setup of the context.
  struct StrokeRun {
    gdi::DrawContext& dc;
    explicit StrokeRun(gdi::DrawContext& d) : dc(d) { dc.BeginStrokes(); }
    ~StrokeRun() { dc.EndStrokes(); }
  } run(dc);
  std::vector<gdi::PointD> pts;
  for (std::size_t n = 0; n < count; ++n) {
    const PolylineRef line = Drawn(near ? (*near)[n] : n);
    const PolylineRef* poly = &line;
    if (poly->count < 2) continue;
    const std::vector<double>* dashes = nullptr;
    if (poly->style == 2)
      dashes = &valley;
    else if (poly->style == 3)
      dashes = &mountain;
    else if (poly->style != 0)
      continue;  // "none", or a style this program does not know
    // A dash pattern without one valid pair has nothing to draw.
    if (dashes && dashes->empty()) continue;
    pts.clear();
    bool finite = true;
    for (const Point2& p : std::span<const Point2>(poly->points, poly->count)) {
      const gdi::PointD q{float((p.x - originX) * s), float((p.y - originY) * s)};
      if (!std::isfinite(q.x) || !std::isfinite(q.y)) finite = false;
      pts.push_back(q);
    }
    if (!finite) continue;
    // A line of no length draws nothing (not even a dot from its joins).
    auto apart = [](const gdi::PointD& a, const gdi::PointD& b) {
      return CompareLength(a.x - b.x, a.y - b.y, 1e-6) >= 0;
    };
    bool extent = false;
    for (const gdi::PointD& q : pts)
      if (apart(q, pts.front())) {
        extent = true;
        break;
      }
    if (!extent) continue;
    gdi::Path path;
    path.AddLines(pts);
    if (!apart(pts.front(), pts.back())) path.CloseFigure();
    pen.color = gdi::MakeArgb(alpha, poly->red, poly->green, poly->blue);
    pen.dashPattern = dashes ? *dashes : std::vector<double>{};
    if (poly->style != 0 && doc->bDrawWhiteBkLine) dc.StrokePath(path, white);
    dc.StrokePath(path, pen);
  }
}

// ---------------------------------------------------------------------------------------------
// Vector lines and cutter lines

void PatternRenderer::FlapSegmentPieces(const Point2& a, const Point2& b, std::vector<Point2>& pieces) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet || !Finite(a) || !Finite(b)) return;
  TKsheet& sheet = *doc->sheet;
  // The sheet's index in use (the drawing pass holds one for the flap outlines), or one of the
  // whole sheet for this segment.
  const PatternGrid* held = PatternGridScope::InUse(sheet);
  const PatternGridScope index(sheet, nullptr, held && held->FlapOutlinesOnly());
  std::vector<Point2> cuts;
  index.Grid().Crossings(a, b, PatternGrid::CrossingOrder::kByCorner, cuts);
  cuts.erase(std::remove_if(cuts.begin(), cuts.end(), [](const Point2& p) { return !Finite(p); }),
             cuts.end());
  auto inside = [&](const Point2& p, const Point2& q) {
    return sheet.HitTestParts((p.x + q.x) / 2, (p.y + q.y) / 2);
  };
  if (cuts.empty()) {
    if (!inside(a, b)) pieces.insert(pieces.end(), {a, b});
    return;
  }
  cuts.push_back(b);
  SortByDistance(cuts, a);
  Point2 previous = a;
  for (const Point2& p : cuts) {
    if (!inside(previous, p)) pieces.insert(pieces.end(), {previous, p});
    previous = p;
  }
}

void PatternRenderer::DrawFlapSegment(gdi::DrawContext& dc, const Point2& a, const Point2& b,
                                      double sx, double sy) {
  std::vector<Point2> pieces;
  FlapSegmentPieces(a, b, pieces);
  for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
    dc.MoveTo(DeviceCoord(pieces[i].x * sx), DeviceCoord(pieces[i].y * sy));
    dc.LineTo(DeviceCoord(pieces[i + 1].x * sx), DeviceCoord(pieces[i + 1].y * sy));
  }
}

void PatternRenderer::DrawDashedLine(gdi::DrawContext& dc, double x0, double y0, double x1,
                                     double y1, const std::vector<double>& dashes) {
  if (dashes.empty() || !(dashes[0] >= 0.01) || !std::isfinite(dashes[0])) return;
  const double length = std::hypot(x1 - x0, y1 - y0);
  if (!std::isfinite(length) || length <= 0) return;
  const double dx = (x1 - x0) / length, dy = (y1 - y0) / length;
  // Far more dashes than any device shows: the rest of such a line is left out.
  constexpr long kMaxDashes = 1000000;
  double l = 0;
  std::size_t i = 0;
  for (long count = 0; count < kMaxDashes; ++count) {
    if (i >= dashes.size() || !(dashes[i] >= 0.01) || !std::isfinite(dashes[i])) i = 0;
    const double dash = dashes[i];
    double gap = i + 1 < dashes.size() ? dashes[i + 1] : 0.0;
    if (!std::isfinite(gap) || gap < 0) gap = 0;
    i += 2;
    if (l >= length) return;
    const double e = l + dash;
    dc.MoveTo(DeviceCoord(x0 + dx * l), DeviceCoord(y0 + dy * l));
    if (e < length) {
      dc.LineTo(DeviceCoord(x0 + dx * e), DeviceCoord(y0 + dy * e));
    } else {
      dc.LineTo(DeviceCoord(x1), DeviceCoord(y1));
      return;
    }
    l = e + gap;
  }
}

void PatternRenderer::DrawVectorLines(gdi::DrawContext& dc, double sx, double sy, int minPenWidth) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  TKsheet& sheet = *doc->sheet;
  const gdi::Pen previous = dc.State().pen;
  const int w = std::max(iLineWidthID + 1, minPenWidth);

  // A line whose box, widened by the pen, lies outside the clip draws nothing there.
  std::optional<gdi::Rect> visible;
  if (dc.State().clip) {
    const gdi::Point org = dc.GetViewportOrg();
    const gdi::Rect& c = *dc.State().clip;
    visible = gdi::Rect{c.left - org.x - w - 1, c.top - org.y - w - 1, c.right - org.x + w + 1,
                        c.bottom - org.y + w + 1};
  }
  auto reaches = [&](const Point2& p, const Point2& q) {
    if (!visible) return true;
    const double x0 = std::min(p.x * sx, q.x * sx), x1 = std::max(p.x * sx, q.x * sx);
    const double y0 = std::min(p.y * sy, q.y * sy), y1 = std::max(p.y * sy, q.y * sy);
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return true;
    return x1 >= visible->left && x0 <= visible->right && y1 >= visible->top && y0 <= visible->bottom;
  };

  if (doc->bDrawFlap) {
    // The visible pieces of every flap side, clipped once for the job (a print or preview draws
    // them on every page): every flap is marked, drawn or not, so a later flap is cut where it
    // runs over it.
    PatternJobCache& job = Job();
    if (!job.vectorFlapsBuilt) {
      job.vectorFlaps.clear();
      job.vectorFlapPieces.clear();
      ForEachFlapEdge(sheet, [&](const PMhalfedge& h, const Point2& s, const Point2& c2, const Point2& c1,
                                 const Point2& t) {
        const PMflap& f = h.flap;
        VectorFlap flap{&h, {s, c2, c1, t}, {}};
        const double top2 = (c1.x - c2.x) * (c1.x - c2.x) + (c1.y - c2.y) * (c1.y - c2.y);
        const bool drawn[3] = {!f.squareEnd, top2 > 0.001, !f.squareStart};
        const Point2 from[3] = {t, c1, c2}, to[3] = {c1, c2, s};
        for (int k = 0; k < 3; ++k) {
          flap.pieces[k] = static_cast<std::uint32_t>(job.vectorFlapPieces.size());
          if (drawn[k]) FlapSegmentPieces(from[k], to[k], job.vectorFlapPieces);
        }
        flap.pieces[3] = static_cast<std::uint32_t>(job.vectorFlapPieces.size());
        job.vectorFlaps.push_back(flap);
      });
      job.vectorFlapsBuilt = true;
    }
    for (const VectorFlap& flap : job.vectorFlaps) {
      const Point2& s = flap.corners[0];
      const Point2& c2 = flap.corners[1];
      const Point2& c1 = flap.corners[2];
      const Point2& t = flap.corners[3];
      if (!(reaches(s, c2) || reaches(c2, c1) || reaches(c1, t))) continue;
      dc.SetPen(gdi::Pen::Solid(w, ColorOf(flap.corner->flap.color)));
      const bool reached[3] = {reaches(t, c1), reaches(c1, c2), reaches(c2, s)};
      for (int k = 0; k < 3; ++k) {
        if (!reached[k]) continue;
        for (std::uint32_t i = flap.pieces[k]; i + 1 < flap.pieces[k + 1]; i += 2) {
          const Point2& p = job.vectorFlapPieces[i];
          const Point2& q = job.vectorFlapPieces[i + 1];
          dc.MoveTo(DeviceCoord(p.x * sx), DeviceCoord(p.y * sy));
          dc.LineTo(DeviceCoord(q.x * sx), DeviceCoord(q.y * sy));
        }
      }
    }
  }

  const gdi::Pen whitePen = gdi::Pen::Solid(w, gdi::kWhite);
  const double k = std::sqrt(sx * sx + sy * sy);
  const std::vector<double> valley = DashLengths(doc->valleyDash, k);
  const std::vector<double> mountain = DashLengths(doc->mountainDash, k);
  for (TKpart* part : sheet.parts) {
    if (!part) continue;
    for (TKedge* e : part->edges) {
      if (!e || e->foldHidden) continue;
      const int style = StyleOfLineType(*doc, e->lineType);
      if (style != 0 && style != 2 && style != 3) continue;  // none, not drawn, or unknown
      const PMhalfedge* h = e->halfedgeA;
      if (!h || !h->next) continue;
      const Point2 p = Abs(*part, h->pos2d), q = Abs(*part, h->next->pos2d);
      if (!Finite(p) || !Finite(q) || !reaches(p, q)) continue;
      if (doc->bDrawWhiteBkLine && style != 0) {
        dc.SetPen(whitePen);
        dc.MoveTo(DeviceCoord(p.x * sx), DeviceCoord(p.y * sy));
        dc.LineTo(DeviceCoord(q.x * sx), DeviceCoord(q.y * sy));
      }
      dc.SetPen(gdi::Pen::Solid(w, ColorOf(h->edgeColor)));
      if (style == 0) {
        dc.MoveTo(DeviceCoord(p.x * sx), DeviceCoord(p.y * sy));
        dc.LineTo(DeviceCoord(q.x * sx), DeviceCoord(q.y * sy));
      } else {
        DrawDashedLine(dc, p.x * sx, p.y * sy, q.x * sx, q.y * sy, style == 2 ? valley : mountain);
      }
    }
  }
  dc.SetPen(previous);
}

void PatternRenderer::DrawCutterLines(gdi::DrawContext& dc) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  TKsheet& sheet = *doc->sheet;
  const double sx = dc.Caps().logPixelsX / 25.4;
  const double sy = dc.Caps().logPixelsY / 25.4;
  const gdi::Pen cutPen = gdi::Pen::Solid(0, gdi::Rgb(128, 128, 128));
  const gdi::Pen foldPen = gdi::Pen::Solid(
      0, bSolidCutForFoldline_zenta ? gdi::Rgb(128, 128, 128) : gdi::Rgb(250, 0, 0));
  const gdi::Pen previous = dc.SetPen(cutPen);

  if (doc->bDrawFlap && bCutCutline_zenta) {
    ForEachFlapEdge(sheet, [&](const PMhalfedge&, const Point2& s, const Point2& c2, const Point2& c1,
                               const Point2& t) {
      DrawFlapSegment(dc, s, c2, sx, sy);
      DrawFlapSegment(dc, c2, c1, sx, sy);
      DrawFlapSegment(dc, c1, t, sx, sy);
    });
  }

  for (TKpart* part : sheet.parts) {
    if (!part) continue;
    for (TKedge* e : part->edges) {
      if (!e || e->foldHidden) continue;
      bool draw = false;
      const gdi::Pen* pen = &foldPen;
      switch (e->lineType) {
        case TKedge::kCut:
          draw = bCutCutline_zenta;
          pen = &cutPen;
          break;
        case TKedge::kMountain:
        case TKedge::kFlapMountain:
          draw = doc->iYamaLineType != 1 && bCutMountainLine_zenta;
          break;
        case TKedge::kValley:
        case TKedge::kFlapValley:
          draw = doc->iTaniLineType != 1 && bCutValleyLine_zenta;
          break;
        default: break;
      }
      const PMhalfedge* h = e->halfedgeA;
      if (!draw || !h || !h->next) continue;
      const Point2 p = Abs(*part, h->pos2d), q = Abs(*part, h->next->pos2d);
      dc.SetPen(*pen);
      dc.MoveTo(DeviceCoord(p.x * sx), DeviceCoord(p.y * sy));
      dc.LineTo(DeviceCoord(q.x * sx), DeviceCoord(q.y * sy));
    }
  }
  dc.SetPen(previous);
}
