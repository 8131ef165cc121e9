#include "output/FaceRasterizer.h"

#include "output/OverlapBand.h"
#include "output/PatternJob.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "platform/gdi/Bitmap.h"

namespace {

// An int from a double already known to be finite, held inside [lo, hi].
int ClampToInt(double v, int lo, int hi) {
  if (!(v > lo)) return lo;
  if (v >= hi) return hi;
  return static_cast<int>(v);
}

bool UsableImage(const RGBImage* image) {
  return image && image->width > 0 && image->height > 0 && image->IsConsistent();
}

std::uint8_t ColorByte(float c) {
  const float v = c * 255.0f;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(v);
}

struct Vec {
  double x, y;
};

bool TriangleFinite(const RenderTriangle& t) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(t.x[i]) || !std::isfinite(t.y[i]) || !std::isfinite(t.u[i]) ||
        !std::isfinite(t.v[i]))
      return false;
  return true;
}

// floor() for the coordinates a page holds, without a library call; far-off values (whose
// fraction is meaningless anyway) take the library's.
inline double FastFloor(double v) {
  if (v > -1e15 && v < 1e15) {
    const double t = static_cast<double>(static_cast<long long>(v));
    return t > v ? t - 1.0 : t;
  }
  return std::floor(v);
}

// Wraps a texture coordinate into [0, 1).
inline double Wrap(double u) { return u - FastFloor(u); }

inline void Texel(const RGBImage& image, int i, int j, std::uint8_t* bgr) {
  const unsigned char* p = image.pixels.data() + (std::size_t(j) * image.width + i) * 3;
  bgr[0] = p[2];
  bgr[1] = p[1];
  bgr[2] = p[0];
}

// The blend of the four texels round (x, y) in texel units (x < w, y < h, both >= 0) as
// blue, green, red. The last column and row are taken as they are, never blended with a
// neighbour. Weights are whole 256ths of a texel.
inline void BlendAt(const RGBImage& image, double x, double y, std::uint8_t* bgr) {
  const int w = image.width, h = image.height;
  const int xs = static_cast<int>(x * 256), ys = static_cast<int>(y * 256);
  const int i = xs >> 8, j = ys >> 8;
  if (i >= w - 1 || j >= h - 1) {
    Texel(image, std::min(i, w - 1), std::min(j, h - 1), bgr);
    return;
  }
  const int fx = xs & 255, fy = ys & 255;
  const std::size_t rowBytes = std::size_t(w) * 3;
  const unsigned char* p00 = image.pixels.data() + std::size_t(j) * rowBytes + std::size_t(i) * 3;
  const unsigned char* p01 = p00 + rowBytes;
  for (int c = 0; c < 3; ++c) {
    const int top = (p00[c] << 8) + (p00[c + 3] - p00[c]) * fx;
    const int bottom = (p01[c] << 8) + (p01[c + 3] - p01[c]) * fx;
    bgr[2 - c] = static_cast<std::uint8_t>(((top << 8) + (bottom - top) * fy) >> 16);
  }
}

// Writes the texel at (u, v) as blue, green, red; texels repeat. With `smooth` the position
// is x = (w - 0.5) frac(u), y likewise, blended; otherwise texel trunc(frac(u) w).
inline void SampleBgr(const RGBImage& image, double u, double v, bool smooth, std::uint8_t* bgr) {
  const int w = image.width, h = image.height;
  const double uw = Wrap(u), vw = Wrap(v);
  if (!smooth) {
    // uw < 1, so only a coordinate rounded up to 1 can reach w.
    int i = static_cast<int>(uw * w);
    int j = static_cast<int>(vw * h);
    if (i >= w) i -= w;
    if (j >= h) j -= h;
    Texel(image, i, j, bgr);
    return;
  }
  BlendAt(image, (w - 0.5) * uw, (h - 0.5) * vw, bgr);
}

// One span of a textured row: pixel k of `count` samples texture coordinates
// (u0 + du k, v0 + dv k). The same texels as SampleBgr, without a floor per pixel while the
// coordinates stay inside one repeat of the texture.
void FillTexturedRow(const RGBImage& image, bool smooth, std::uint8_t* dst, int count, double u0,
                     double v0, double du, double dv) {
  if (!smooth) {
    for (int k = 0; k < count; ++k, dst += 4) SampleBgr(image, u0 + du * k, v0 + dv * k, false, dst);
    return;
  }
  // In texel units x = (w - 0.5) frac(u), which repeats every P = w - 0.5.
  const double P = image.width - 0.5, Q = image.height - 0.5;
  const double x0 = u0 * P, y0 = v0 * Q, dx = du * P, dy = dv * Q;
  for (int k = 0; k < count; ++k, dst += 4) {
    double x = x0 + dx * k, y = y0 + dy * k;
    if (!(x >= 0 && x < P)) x = P * Wrap(u0 + du * k);
    if (!(y >= 0 && y < Q)) y = Q * Wrap(v0 + dv * k);
    BlendAt(image, x, y, dst);
  }
}

}  // namespace

void SampleTexture(const RGBImage& image, double u, double v, bool smooth, std::uint8_t rgb[3]) {
  std::uint8_t bgr[3] = {0, 0, 0};
  if (UsableImage(&image) && std::isfinite(u) && std::isfinite(v)) SampleBgr(image, u, v, smooth, bgr);
  rgb[0] = bgr[2];
  rgb[1] = bgr[1];
  rgb[2] = bgr[0];
}

int ChooseMipLevel(double ratio, int lastLevel) {
  if (!(ratio >= 4)) return -1;
  const double level = std::log(ratio) / std::log(4.0) - 1.0;
  int index = level >= 1e6 ? 1000000 : std::max(0, static_cast<int>(level));
  return std::clamp(index, 0, std::max(0, lastLevel));
}

const RGBImage* TextureForRatio(PMmaterial& material, double ratio, bool useMipmaps) {
  if (!UsableImage(material.sourceImage)) return nullptr;
  if (!useMipmaps || !(ratio >= 4)) return material.sourceImage;
  if (!material.mipmaps[0]) material.BuildMipmaps();
  const int last = std::clamp(material.mipmapLevelCount, 0, kMipmapLevels - 1);
  for (int level = ChooseMipLevel(ratio, last); level >= 0; --level)
    if (UsableImage(material.mipmaps[level])) return material.mipmaps[level];
  return material.sourceImage;
}

void RasterizeTriangleEdge(std::vector<SpanRow>& spans, const RenderTriangle& t, int k,
                           int rowCount) {
  int a = k, b = (k + 1) % 3;
  if (t.y[b] < t.y[a]) std::swap(a, b);
  const double yTop = t.y[a], yBottom = t.y[b];
  // Held just outside the rows so that far-off vertices neither overflow nor loop long.
  const int r0 = ClampToInt(std::trunc(yTop), -2, rowCount + 1);
  const int r1 = ClampToInt(std::trunc(yBottom), -2, rowCount + 1);
  if (r0 == r1) return;
  const double dy = yBottom - yTop;
  const int limit = std::min<int>(r1, std::min<int>(rowCount, int(spans.size())) - 1);
  for (int r = std::max(r0, 0); r <= limit; ++r) {
    double f = (r - yTop) / dy;
    if (!(f > 0)) f = 0;
    if (!(f < 1)) f = 1;
    const double x = t.x[a] + (t.x[b] - t.x[a]) * f;
    const double u = t.u[a] + (t.u[b] - t.u[a]) * f;
    const double v = t.v[a] + (t.v[b] - t.v[a]) * f;
    SpanRow& s = spans[r];
    if (x < s.left) {
      s.left = x;
      s.uL = u;
      s.vL = v;
    }
    if (x > s.right) {
      s.right = x;
      s.uR = u;
      s.vR = v;
    }
  }
}

void PatternRenderer::PrepareTriangleLayers(PMdoc& doc, const std::vector<const PartCells*>* windowCells,
                                            double drawnAt) {
  PatternJobCache& job = Job();
  const TKsheet& sheet = *doc.sheet;
  const std::vector<TKpart*>& parts = JobParts(doc);
  const bool f = sheet.flipped;
  auto abs = [](const TKpart& part, const Point2& p) { return Point2(part.x + p.x, part.y + p.y); };
  // A job limited to a window keeps the triangles that can paint in it (with the margin of its
  // parts, JobParts); the others, of its parts' far ends, would only be passed over by its tiles.
  const bool windowed = job.windowed;
  double wx0 = 0, wy0 = 0, wx1 = 0, wy1 = 0;
  if (windowed) {
    wx0 = job.window[0] - kWindowMargin, wy0 = job.window[1] - kWindowMargin;
    wx1 = job.window[2] + kWindowMargin, wy1 = job.window[3] + kWindowMargin;
  }
  // The faces and edges of a large part that may reach the window, from its cells (ascending,
  // so kept in the part's order); the others lie wholly outside it.
  const std::vector<const PartCells*> cells = windowCells ? *windowCells : WindowCells(doc, parts);
  const double windowBox[4] = {wx0, wy0, wx1, wy1};
  // Each part's faces and edges near the window are asked of its cells once, for the pass that
  // sizes a layer and the pass that fills it.
  struct Near {
    std::vector<std::vector<std::uint32_t>> picked;
    std::vector<char> asked;
  };
  Near nearFaces{std::vector<std::vector<std::uint32_t>>(parts.size()), std::vector<char>(parts.size(), 0)};
  Near nearEdges = nearFaces;
  using Ask = void (PartCells::*)(const double[4], std::vector<std::uint32_t>&) const;
  auto forEachNear = [&](std::size_t n, const auto& items, Ask ask, Near& near, auto&& f) {
    if (n < cells.size() && cells[n]) {
      if (!near.asked[n]) {
        (cells[n]->*ask)(windowBox, near.picked[n]);
        near.asked[n] = 1;
      }
      for (std::uint32_t i : near.picked[n]) f(items[i]);
    } else {
      for (const auto* item : items) f(item);
    }
  };
  auto forEachEdge = [&](std::size_t n, auto&& f) {
    forEachNear(n, parts[n]->edges, &PartCells::Edges, nearEdges, f);
  };
  auto forEachFace = [&](std::size_t n, auto&& f) {
    forEachNear(n, parts[n]->faces, &PartCells::Faces, nearFaces, f);
  };
  auto kept = [&](const Point2 (&p)[3]) {
    if (!windowed) return true;
    const double x0 = std::min({p[0].x, p[1].x, p[2].x}), x1 = std::max({p[0].x, p[1].x, p[2].x});
    const double y0 = std::min({p[0].y, p[1].y, p[2].y}), y1 = std::max({p[0].y, p[1].y, p[2].y});
    // Not a number compares false: such a triangle is kept, as the grid keeps it for every tile.
    return !(x1 < wx0 || x0 > wx1 || y1 < wy0 || y0 > wy1);
  };
  auto emit = [&](SheetTriangleLayer& layer, const Point2 (&p)[3], const PMhalfedge* (&c)[3], int material,
                  bool flap) -> SheetTriangle* {
    if (!kept(p)) return nullptr;
    SheetTriangle t;
    for (int i = 0; i < 3; ++i) {
      t.p[i] = p[i];
      t.u[i] = c[i]->u;
      t.v[i] = c[i]->v;
    }
    t.material = material;
    t.flap = flap;
    layer.list.push_back(t);
    return &layer.list.back();
  };
  auto index = [](SheetTriangleLayer& layer) {
    std::vector<SheetBoxGrid::Box> boxes;
    boxes.reserve(layer.list.size());
    for (const SheetTriangle& t : layer.list)
      boxes.push_back({std::min({t.p[0].x, t.p[1].x, t.p[2].x}), std::min({t.p[0].y, t.p[1].y, t.p[2].y}),
                       std::max({t.p[0].x, t.p[1].x, t.p[2].x}), std::max({t.p[0].y, t.p[1].y, t.p[2].y})});
    layer.grid.Build(boxes);
    layer.built = true;
  };
  // Asked at every part: a job told to stop leaves the layer it was making unmade.
  auto stop = [this, windowCells](SheetTriangleLayer& layer) {
    if (windowCells || GoOn()) return false;
    layer.built = false;
    layer.key.clear();
    layer.list.clear();
    return true;
  };
  auto stale = [this](SheetTriangleLayer& layer, std::vector<double> key) {
    key = WindowedKey(std::move(key));
    if (layer.built && layer.key == key) return false;
    layer.key = std::move(key);
    layer.list.clear();
    return true;
  };
  // A list made for `need` triangles at most: the memory of an earlier window's list is kept for
  // this one unless it is far larger (a job keeps about what its window needs).
  auto sizeFor = [](SheetTriangleLayer& layer, std::size_t need) {
    if (layer.list.capacity() > need + need / 2 + 4096) std::vector<SheetTriangle>().swap(layer.list);
    layer.list.reserve(need);
  };
  // A list that grew as it was filled keeps no more than that of what it holds.
  auto fit = [](SheetTriangleLayer& layer) {
    if (layer.list.capacity() > layer.list.size() + layer.list.size() / 2 + 4096) layer.list.shrink_to_fit();
  };

  // 1. The overlap-paint band: each outline edge pushed outwards by H, with a fan of
  // triangles round every convex outline corner.
  const double H = iVirtualFlapHeightMM;
  const bool bandShown = doc.overlapPaint && g_faceDisplayMode == 0 &&
                         !bPaintFlapWithNeighboringFaceInsteadOfOffsetFill && std::isfinite(H);
  if (stale(job.band, {double(bandShown), bandShown ? H : 0.0, double(f)})) {
    if (bandShown) {
      for (const TKpart* part : parts) {
        if (!part) continue;
        if (stop(job.band)) return;
        for (const PMface* face : part->faces) {
          if (!face) continue;
          for (PMhalfedge* w : face->corners) {
            OverlapBandPiece band;
            if (!ComputeOverlapBand(*part, w, H, f, band)) continue;
            const int material = face->material;
            {
              const Point2 p[3] = {band.outerStart, band.start, band.end};
              const PMhalfedge* c[3] = {w, w, w->next};
              emit(job.band, p, c, material, false);
            }
            {
              const Point2 p[3] = {band.outerStart, band.end, band.outerEnd};
              const PMhalfedge* c[3] = {w, w->next, w->next};
              emit(job.band, p, c, material, false);
            }
            const double ca = std::cos(band.fanStep), sa = std::sin(band.fanStep);
            const Point2 T = band.end;
            Vec r{band.fanFirst.x, band.fanFirst.y};
            for (int k = 1; k <= band.fanCount; ++k) {
              const Vec r2{r.x * ca - r.y * sa, r.x * sa + r.y * ca};
              const Point2 p[3] = {T, Point2(T.x + r.x, T.y + r.y), Point2(T.x + r2.x, T.y + r2.y)};
              const PMhalfedge* c[3] = {band.nextOutline, band.nextOutline, band.nextOutline};
              emit(job.band, p, c, material, false);
              r = r2;
            }
          }
        }
      }
    }
    fit(job.band);
    index(job.band);
  }

  // 2. Flaps, painted with the texture of the face they belong to: one triangle when the outer
  // corners come within 2 pixels of each other at the bitmap's scale, else two.
  // A window is drawn at one scale: its flaps are made as that scale draws them alone.
  const double flapScale = windowed && std::isfinite(drawnAt) && drawnAt > 0 ? drawnAt : 0;
  if (stale(job.flaps, {double(doc.bDrawFlap), flapScale})) {
    if (doc.bDrawFlap) {
      // Made to size at once: a large sheet's list is not copied as it grows.
      auto isFlap = [](const TKedge* edge) {
        return edge && (edge->lineType == TKedge::kFlapMountain || edge->lineType == TKedge::kFlapValley ||
                        edge->lineType == TKedge::kFlapNoFold);
      };
      std::size_t count = 0;
      for (std::size_t n = 0; n < parts.size(); ++n)
        if (parts[n]) forEachEdge(n, [&](const TKedge* edge) { count += isFlap(edge) ? 1 : 0; });
      // Three triangles a flap for every scale; at one scale one or two, most often all alike
      // (one a flap until they grow apart): room for one each, more made if they are two.
      sizeFor(job.flaps, flapScale == 0 ? 3 * count : count);
      for (std::size_t n = 0; n < parts.size(); ++n) {
        if (!parts[n]) continue;
        const TKpart* part = parts[n];
        if (stop(job.flaps)) return;
        forEachEdge(n, [&](const TKedge* edge) {
          if (!isFlap(edge)) return;
          const PMhalfedge* e = edge->halfedgeA;
          if (!e || !e->next || !e->face) return;
          const Point2 S = abs(*part, e->pos2d), T = abs(*part, e->next->pos2d);
          const Point2 C2 = abs(*part, e->flap.outer2), C1 = abs(*part, e->flap.outer1);
          const int material = e->face->material;
          const double gap = std::hypot(C2.x - C1.x, C2.y - C1.y);
          const bool narrow = SheetTriangle::Narrow(gap, flapScale);
          if (flapScale == 0 || narrow) {
            const Point2 p[3] = {S, C2, T};
            const PMhalfedge* c[3] = {e, e, e->next};
            if (SheetTriangle* t = emit(job.flaps, p, c, material, true)) {
              t->whenGap = 1;
              t->gapMM = gap;
            }
          }
          if (flapScale == 0 || !narrow) {
            const Point2 p1[3] = {S, C2, C1};
            const PMhalfedge* c1[3] = {e, e, e->next};
            if (SheetTriangle* t1 = emit(job.flaps, p1, c1, material, true)) {
              t1->whenGap = 2;
              t1->gapMM = gap;
            }
            const Point2 p2[3] = {S, C1, T};
            const PMhalfedge* c2[3] = {e, e->next, e->next};
            if (SheetTriangle* t2 = emit(job.flaps, p2, c2, material, true)) {
              t2->whenGap = 2;
              t2->gapMM = gap;
            }
          }
        });
      }
    }
    fit(job.flaps);
    index(job.flaps);
  }

  // 3. Faces, as fans from their first corner.
  if (stale(job.faces, {})) {
    // At most a fan triangle a corner beyond the second of each face read: a window keeps only
    // some of them, but its parts' faces lie near it (their cells are), and telling which are
    // kept would read every corner twice. A list made far too large gives its room back.
    std::size_t count = 0;
    for (std::size_t n = 0; n < parts.size(); ++n) {
      if (!parts[n]) continue;
      forEachFace(n, [&](const PMface* face) {
        if (face && face->corners.size() >= 3) count += face->corners.size() - 2;
      });
    }
    sizeFor(job.faces, count);
    for (std::size_t n = 0; n < parts.size(); ++n) {
      const TKpart* part = parts[n];
      if (!part) continue;
      if (stop(job.faces)) return;
      forEachFace(n, [&](const PMface* face) {
        if (!face || face->corners.size() < 3) return;
        const PMhalfedge* c0 = face->corners[0];
        if (!c0) return;
        for (std::size_t i = 1; i + 1 < face->corners.size(); ++i) {
          const PMhalfedge* ci = face->corners[i];
          const PMhalfedge* cj = face->corners[i + 1];
          if (!ci || !cj) continue;
          const Point2 p[3] = {abs(*part, c0->pos2d), abs(*part, ci->pos2d), abs(*part, cj->pos2d)};
          const PMhalfedge* c[3] = {c0, ci, cj};
          emit(job.faces, p, c, face->material, false);
        }
      });
    }
    fit(job.faces);
    index(job.faces);
  }
}

namespace {

RenderTriangle Placed(const SheetTriangle& t, double s, double originX, double originY) {
  RenderTriangle r;
  for (int i = 0; i < 3; ++i) {
    r.x[i] = (t.p[i].x - originX) * s;
    r.y[i] = (t.p[i].y - originY) * s;
    r.u[i] = t.u[i];
    r.v[i] = t.v[i];
  }
  r.material = t.material;
  r.flap = t.flap;
  return r;
}

}  // namespace

void PatternRenderer::BuildFaceTriangles(double s, double originX, double originY,
                                         std::vector<RenderTriangle>& triangles) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  PrepareTriangleLayers(*doc);
  if (stopped_) return;
  PatternJobCache& job = Job();
  for (const SheetTriangleLayer* layer : {&job.band, &job.flaps, &job.faces})
    for (const SheetTriangle& t : layer->list)
      if (t.DrawnAt(s)) triangles.push_back(Placed(t, s, originX, originY));
}

void PatternRenderer::RasterizeFaces(gdi::Bitmap& bitmap, double s, double originX,
                                     double originY) {
  gdi::BitmapLock lock(bitmap);
  if (!lock.Data()) return;
  RasterizeFaces(PixelBuffer{lock.Data(), lock.Width(), lock.Height(), lock.Stride()}, s, originX,
                 originY);
}

namespace {

// Whether faces can be painted: a document with a model, pixels to paint and a usable scale
// and origin.
bool FacesPaintable(const PMdoc* doc, const PixelBuffer& pixels, double s, double originX, double originY) {
  return doc && doc->sheet && doc->model && pixels.data && pixels.width > 0 && pixels.height > 0 &&
         pixels.stride >= pixels.width * 4 && std::isfinite(s) && s > 0 && std::isfinite(originX) &&
         std::isfinite(originY);
}

}  // namespace

void PatternRenderer::RasterizeFaces(const PixelBuffer& pixels, double s, double originX,
                                     double originY) {
  PMdoc* doc = Doc();
  if (!FacesPaintable(doc, pixels, s, originX, originY)) return;
  PrepareTriangleLayers(*doc, nullptr, s);
  if (stopped_) return;
  PaintFaces(pixels, s, originX, originY, Job().scratch);
}

void PatternRenderer::PaintFaces(const PixelBuffer& pixels, double s, double originX, double originY,
                                 std::vector<std::uint32_t>& scratch) {
  PMdoc* doc = Doc();
  if (!FacesPaintable(doc, pixels, s, originX, originY)) return;
  const int W = pixels.width, Hrows = pixels.height;
  PMmodel& model = *doc->model;
  PatternJobCache& job = Job();
  const bool skipFlaps = doc->overlapPaint && g_faceDisplayMode == 0 &&
                         !bPaintFlapWithNeighboringFaceInsteadOfOffsetFill;
  const bool smooth = bTextureSmooth;
  const bool mipmaps = bUseMIPMAPforPrint && bTextureSmooth;
  std::vector<SpanRow> spans(static_cast<std::size_t>(Hrows));

  // Only the triangles that can reach the bitmap: a triangle paints rows from its rounded top
  // and columns from its rounded left end, so one whose box lies more than half a pixel off the
  // bitmap paints nothing there.
  const double margin = 2.0 / s;
  const double wx0 = originX - margin, wy0 = originY - margin;
  const double wx1 = originX + W / s + margin, wy1 = originY + Hrows / s + margin;
  // Each painted as it is placed, layer by layer in the grids' order: a dense page has hundreds
  // of thousands, and a list of them placed first only costs memory.
  auto paint = [&](const RenderTriangle& t) {
    if (skipFlaps && t.flap) return;
    if (!TriangleFinite(t)) return;
    const double pixelArea =
        std::fabs((t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.y[1] - t.y[0]) * (t.x[2] - t.x[0])) / 2;
    // A triangle without area covers no pixel.
    if (!(pixelArea > 0)) return;

    PMmaterial* material = &model.defaultMaterial;
    if (t.material >= 0 && std::size_t(t.material) < model.materials.size() &&
        model.materials[t.material])
      material = model.materials[t.material];

    const bool white = t.flap && !doc->overlapPaint;
    const RGBImage* image = nullptr;
    if (!white && UsableImage(material->sourceImage)) {
      double ratio = 0;
      if (mipmaps) {
        const RGBImage& src = *material->sourceImage;
        const double texArea = std::fabs((t.u[1] - t.u[0]) * (t.v[2] - t.v[0]) -
                                         (t.v[1] - t.v[0]) * (t.u[2] - t.u[0])) /
                               2 * src.width * src.height;
        ratio = texArea / pixelArea;
      }
      const bool hadLevels = material->mipmaps[0] != nullptr;
      image = TextureForRatio(*material, ratio, mipmaps);
      if (!hadLevels && material->mipmaps[0]) job.mipmapsMade.push_back(material);
    }
    std::uint8_t fill[3] = {255, 255, 255};  // blue, green, red
    if (!white && !image) {
      fill[0] = ColorByte(material->baseColor[2]);
      fill[1] = ColorByte(material->baseColor[1]);
      fill[2] = ColorByte(material->baseColor[0]);
    }

    auto rounded = [](double v) { return std::trunc(v + 0.5); };
    const double yMin = std::min({rounded(t.y[0]), rounded(t.y[1]), rounded(t.y[2])});
    const double yMax = std::max({rounded(t.y[0]), rounded(t.y[1]), rounded(t.y[2])});
    const int rowStart = ClampToInt(yMin, 0, Hrows);
    const int rowEnd = ClampToInt(yMax, 0, Hrows);
    if (rowStart >= rowEnd) return;
    for (int r = rowStart; r < rowEnd; ++r) spans[r].Reset();
    for (int k = 0; k < 3; ++k) RasterizeTriangleEdge(spans, t, k, Hrows);

    for (int r = rowStart; r < rowEnd; ++r) {
      const SpanRow& span = spans[r];
      if (span.Empty()) continue;
      const double width = span.right - span.left;
      if (!(width >= 1e-10)) continue;
      const int c0 = ClampToInt(rounded(span.left), 0, W);
      const int c1 = ClampToInt(rounded(span.right), -1, W - 1);
      if (c0 > c1) continue;
      std::uint8_t* row = pixels.data + std::ptrdiff_t(r) * pixels.stride;
      if (!image) {
        for (int c = c0; c <= c1; ++c) {
          std::uint8_t* px = row + 4 * c;
          px[0] = fill[0];
          px[1] = fill[1];
          px[2] = fill[2];
        }
        continue;
      }
      const double du = (span.uR - span.uL) / width, dv = (span.vR - span.vL) / width;
      const double offset = c0 - span.left;
      FillTexturedRow(*image, smooth, row + 4 * c0, c1 - c0 + 1, span.uL + du * offset,
                      span.vL + dv * offset, du, dv);
    }
  };
  for (const SheetTriangleLayer* layer : {&job.band, &job.flaps, &job.faces}) {
    layer->grid.Query(wx0, wy0, wx1, wy1, scratch);
    for (std::uint32_t i : scratch)
      if (layer->list[i].DrawnAt(s)) paint(Placed(layer->list[i], s, originX, originY));
  }
}
