#pragma once
// The software rasteriser that paints faces, flaps and the overlap-paint band into page
// bitmaps: triangles filled row span by row span straight into 32-bit pixels, each pixel the
// material's colour or a texel of its texture (repeating, nearest or bilinear, from a mip
// level chosen by the triangle's texel-to-pixel ratio). PatternRenderer::RasterizeFaces and
// PatternRenderer::BuildFaceTriangles drive it; the pieces here are its building blocks.

#include <cstdint>
#include <vector>

#include "output/PatternRenderer.h"

struct RGBImage;
class PMmaterial;

// One bitmap row's span of the triangle being filled: the ends' x and texture coordinates.
struct SpanRow {
  static constexpr double kEmptyLeft = 1.7976931348623157e308;
  double left = kEmptyLeft;
  double right = -kEmptyLeft;
  double uL = 0, vL = 0, uR = 0, vR = 0;
  void Reset() { *this = SpanRow{}; }
  bool Empty() const { return left == kEmptyLeft; }
};

// Widens the spans of rows 0..rowCount-1 that the triangle's edge from vertex k to vertex
// (k + 1) mod 3 passes, from the rows of its truncated top to its truncated bottom.
void RasterizeTriangleEdge(std::vector<SpanRow>& spans, const RenderTriangle& triangle, int k,
                           int rowCount);

// The mip level for a triangle whose texels per pixel (by area) are `ratio`: -1 (the source
// image) below 4, else max(0, trunc(ln ratio / ln 4 - 1)) held at `lastLevel`.
int ChooseMipLevel(double ratio, int lastLevel);

// The image to sample for `material` at `ratio` texels per pixel: null without a usable
// source image; the source, or (with mipmapping) a level, built on first need. A level that
// could not be built (empty) is passed over for the next smaller index, then the source.
const RGBImage* TextureForRatio(PMmaterial& material, double ratio, bool useMipmaps);

// The colour at texture coordinates (u, v) of `image` (repeating), bilinear when `smooth`:
// red, green and blue into rgb. The image must have a positive size and a full buffer.
void SampleTexture(const RGBImage& image, double u, double v, bool smooth, std::uint8_t rgb[3]);
