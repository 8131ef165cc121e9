#pragma once
// The documents a user makes: a UV sphere written as an OBJ file by a modeller and unfolded by
// the program's own import road with its default settings (as "tvdtool import sphere.obj
// --unfold sphere.tvd" does). The sphere has R rings of S segments between its poles: two
// triangles a quad, a fan of one triangle a segment at each pole.
//
//   uvsphere_50x50_r1      5,000 faces, radius 1: one page
//   uvsphere_317x316_r150  about 200,000 faces, radius 150: 65 parts on 35 A4 pages
//   uvsphere_706x708_r150  about 985,000 faces, radius 150: several parts reach most pages
//
// UvSphereDocumentFile writes a document the first time it is asked for, into the folder that
// TV_BENCH_DOCUMENTS names (kept for the next process: the largest takes minutes to unfold) or
// into the system's temporary folder, beside the scale documents of ScaleDocuments.h.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <system_error>

#include "ScaleDocuments.h"
#include "core/PMdoc.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "importers/ReadModelFile.h"
#include "platform/codepage.h"

namespace spheredocs {

enum Which { kSphere5k, kSphere200k, kSphere1m, kCount };

struct UvSphere {
  int rings, segments;
  double radius;
  const char* name;
};

inline const UvSphere& SphereOf(Which which) {
  static const UvSphere spheres[kCount] = {{50, 50, 1.0, "uvsphere_50x50_r1.tvd"},
                                           {317, 316, 150.0, "uvsphere_317x316_r150.tvd"},
                                           {706, 708, 150.0, "uvsphere_706x708_r150.tvd"}};
  return spheres[which];
}

// The OBJ file of the sphere, line by line as the modeller writes it: the north pole, the rings
// from north to south (ring i at the angle pi i / (R + 1) from the north pole, segment j at
// 2 pi j / S about the axis), the south pole, then the north fan, the quads as two triangles
// and the south fan, numbers in "%.9g".
inline bool WriteUvSphereObj(const std::filesystem::path& path, int rings, int segments, double radius) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "w"), &std::fclose);
  if (!f) return false;
  const double pi = std::numbers::pi;
  std::fprintf(f.get(), "o sphere\n");
  std::fprintf(f.get(), "v 0 %.9g 0\n", radius);
  for (int i = 1; i <= rings; ++i) {
    const double th = pi * i / (rings + 1);
    const double y = radius * std::cos(th), r = radius * std::sin(th);
    for (int j = 0; j < segments; ++j) {
      const double ph = 2 * pi * j / segments;
      std::fprintf(f.get(), "v %.9g %.9g %.9g\n", r * std::cos(ph), y, -r * std::sin(ph));
    }
  }
  std::fprintf(f.get(), "v 0 %.9g 0\n", -radius);
  auto vertex = [&](int i, int j) { return 2 + (i - 1) * segments + j % segments; };
  for (int j = 0; j < segments; ++j) std::fprintf(f.get(), "f 1 %d %d\n", vertex(1, j), vertex(1, j + 1));
  for (int i = 1; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const int a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
      std::fprintf(f.get(), "f %d %d %d\n", a, b, c);
      std::fprintf(f.get(), "f %d %d %d\n", a, c, d);
    }
  const int last = 2 + rings * segments;
  for (int j = 0; j < segments; ++j) std::fprintf(f.get(), "f %d %d %d\n", last, vertex(rings, j + 1), vertex(rings, j));
  return std::ferror(f.get()) == 0 && std::fclose(f.release()) == 0;
}

// The OBJ file read as the import reads it, unfolded with the default settings and written as a
// sub-version 6 document.
inline bool ImportAndUnfold(const std::filesystem::path& obj, const std::filesystem::path& target) {
  ModelReadResult r = ReadModelFile(Utf8ToWide(obj.string()));
  if (!r.doc) return false;
  // The unfolding reads the installed document (flap widths, flap display, layout).
  PMdoc* previous = g_pmdoc;
  g_pmdoc = r.doc.get();
  bool written = false;
  try {
    written = UnfoldDocument(*r.doc) && r.doc->sheet && SaveWorkInfoV4(Utf8ToWide(target.string()), r.doc.get()) == 0;
  } catch (...) {
    written = false;
  }
  g_pmdoc = previous;
  return written;
}

// The file of sphere `which`, written when it does not exist yet; empty when it could not be
// made.
inline std::filesystem::path UvSphereDocumentFile(Which which) {
  const std::filesystem::path folder = scaledocs::Folder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const UvSphere& s = SphereOf(which);
  const std::filesystem::path path = folder / s.name;
  if (std::filesystem::is_regular_file(path)) return path;
  const std::filesystem::path obj = path.string() + ".obj", part = path.string() + ".part";
  const bool written = WriteUvSphereObj(obj, s.rings, s.segments, s.radius) && ImportAndUnfold(obj, part);
  std::filesystem::remove(obj, ec);
  if (!written) {
    std::filesystem::remove(part, ec);
    return {};
  }
  std::filesystem::rename(part, path, ec);
  return ec ? std::filesystem::path() : path;
}

}  // namespace spheredocs
