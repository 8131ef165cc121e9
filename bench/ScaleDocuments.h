#pragma once
// Documents of the size of real work, for the benchmarks that open, draw, print or export them:
// spheres cut the way a user cuts them, unfolded with their flaps and laid out on their pages as
// the unfold command does it, and written as sub-version 6 documents.
//
//   strips   200,000 faces: a sphere of 500 gores x 400 faces, each gore cut in five, so 2,500
//            long strips carrying about 202,000 flaps; textured; about 130 A4 pages.
//   gores25  200,000 faces in 25 gores from pole to pole; textured.
//   gores100 1,000,000 faces in 100 gores; textured.
//   tiny     a sphere of 5,000 triangles 2 mm across (a model in metres at one millimetre a
//            unit), on one page.
//
// ScaleDocumentFile writes a document the first time it is asked for, into the folder that
// TV_BENCH_DOCUMENTS names (kept for the next process: the largest takes minutes to unfold) or
// into the system's temporary folder.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <system_error>
#include <unordered_map>

#include "core/PMdoc.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"

namespace scaledocs {

enum Which { kStrips, kGores25, kGores100, kTiny, kCount };

inline const char* FileName(Which which) {
  static const char* const names[kCount] = {"strips_200k_v1.tvd", "gores25_200k_v1.tvd", "gores100_1m_v1.tvd",
                                            "tiny_sphere_5k_v1.tvd"};
  return names[which];
}

// Texture coordinates from the corner's place on the unit sphere, unwrapped within each face so
// that no face spans the seam backwards.
inline void SphericalTextureCoordinates(PMobject* sphere) {
  const double pi = std::numbers::pi;
  for (PMface* face : sphere->faces) {
    double first = -1.0;
    for (PMhalfedge* c : face->corners) {
      const PMvertex& p = *c->vertex;
      double u = std::atan2(-p.z, p.x) / (2 * pi);
      if (u < 0) u += 1.0;
      if (first < 0) {
        first = u;
      } else {
        if (u - first > 0.5) u -= 1.0;
        if (first - u > 0.5) u += 1.0;
      }
      c->u = u;
      c->v = std::acos(std::clamp(p.y, -1.0, 1.0)) / pi;
    }
  }
}

// A quad sphere of `rings` x `segments` (see tvtest::AddQuadSphere) cut along the meridians that
// start a gore of `goreWidth` segments and, inside each gore, across it every `bandsPerCut` bands
// (0: not across). With `keepJoined` every other edge is kept joined, so each piece stays one
// part; otherwise the unfolder decides.
inline bool WriteCutSphere(const std::filesystem::path& path, int rings, int segments, int goreWidth,
                           int bandsPerCut, bool keepJoined, double scale, int textureSide) {
  auto doc = tvtest::MakeDocument();
  PMobject* sphere = tvtest::AddQuadSphere(*doc->model, rings, segments);
  const int texture = tvtest::AddTexturedMaterial(*doc->model, L"texture", textureSide);
  // Face order of the builder: the north fan, the bands north to south, the south fan.
  std::unordered_map<const PMface*, std::pair<int, int>> place;  // band, segment
  place.reserve(sphere->faces.size());
  for (std::size_t i = 0; i < sphere->faces.size(); ++i) {
    const int k = static_cast<int>(i);
    int band, segment;
    if (k < segments) {
      band = 0, segment = k;
    } else if (k < segments + (rings - 2) * segments) {
      band = 1 + (k - segments) / segments, segment = (k - segments) % segments;
    } else {
      band = rings - 1, segment = k - segments - (rings - 2) * segments;
    }
    place[sphere->faces[i]] = {band, segment};
    sphere->faces[i]->material = texture;
  }
  for (PMedge* e : sphere->edges) {
    if (!e->halfA || !e->halfB) continue;
    const auto [ba, sa] = place[e->halfA->face];
    const auto [bb, sb] = place[e->halfB->face];
    bool cut;
    if (sa != sb) {
      cut = sa / goreWidth != sb / goreWidth;
    } else {
      const int lower = std::min(ba, bb);
      cut = bandsPerCut > 0 && (lower + 1) % bandsPerCut == 0;
    }
    e->designation = cut ? 1 : (keepJoined ? 2 : 0);
  }
  SphericalTextureCoordinates(sphere);
  tvtest::FinishModel(*doc->model);
  doc->patternScale = scale;
  if (!UnfoldDocument(*doc) || !doc->sheet) return false;
  doc->UpdatePageCount(true);
  return SaveWorkInfoV4(Utf8ToWide(path.string()), doc.get()) == 0;
}

inline bool WriteTinySphere(const std::filesystem::path& path) {
  auto doc = tvtest::MakeDocument();
  tvtest::AddUvSphere(*doc->model, 51, 50);  // 5,000 triangles, radius 1
  tvtest::FinishModel(*doc->model);
  doc->patternScale = 1.0;
  if (!UnfoldDocument(*doc) || !doc->sheet) return false;
  doc->UpdatePageCount(true);
  return SaveWorkInfoV4(Utf8ToWide(path.string()), doc.get()) == 0;
}

inline std::filesystem::path Folder() {
  const char* kept = std::getenv("TV_BENCH_DOCUMENTS");
  if (kept && *kept) return kept;
  return std::filesystem::temp_directory_path() / "tavelund-bench-documents";
}

// The file of document `which`, written when it does not exist yet; empty when it could not be
// made.
inline std::filesystem::path ScaleDocumentFile(Which which) {
  const std::filesystem::path folder = Folder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path path = folder / FileName(which);
  if (std::filesystem::is_regular_file(path)) return path;
  const std::filesystem::path part = path.string() + ".part";
  bool written = false;
  switch (which) {
    case kStrips: written = WriteCutSphere(part, 400, 500, 1, 80, true, 170.0, 1024); break;
    case kGores25: written = WriteCutSphere(part, 200, 1000, 40, 0, false, 160.0, 1024); break;
    case kGores100: written = WriteCutSphere(part, 500, 2000, 20, 0, false, 80.0, 1024); break;
    case kTiny: written = WriteTinySphere(part); break;
    default: break;
  }
  if (!written) return {};
  std::filesystem::rename(part, path, ec);
  return ec ? std::filesystem::path() : path;
}

}  // namespace scaledocs
