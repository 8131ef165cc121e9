#pragma once
// Hostile files whose cost lies in the loops of the unpacking and the loaders rather than in
// what they make: archives of many folders, merge-grid cells chosen to share one bucket of a
// fixed hash, edge records that all name one place, material libraries named by the million.
// Made in code, shared by the importer tests and the benchmarks.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "ImportFixtures.h"

namespace tvtest {

// --- Archives ------------------------------------------------------------------------------

inline const char* kKmzDoc =
    "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark><Model><Link><href>m.dae</href>"
    "</Link></Model></Placemark></kml>";
inline const char* kKmzTriangle =
    "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">"
    "<library_geometries><geometry id=\"g\"><mesh><source id=\"p\"><float_array id=\"pa\" count=\"9\">0 0 0 1 0 0 0 1 0"
    "</float_array></source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices><triangles count=\"1\">"
    "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles></mesh></geometry></library_geometries>"
    "<library_visual_scenes><visual_scene id=\"s\"><node><instance_geometry url=\"#g\"/></node></visual_scene>"
    "</library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>";

// The stored names of `entries` files of one byte, each `depth` folders deep in folders of its own
// ("e<i>_0/e<i>_1/.../f") or, with `shared`, all in one chain of `depth` folders.
inline std::vector<ArchiveItem> FilesInFolders(int entries, int depth, bool shared = false) {
  std::vector<ArchiveItem> items;
  for (int i = 0; i < entries; ++i) {
    std::string name;
    for (int d = 0; d < depth; ++d) name += (shared ? "d" : "e" + std::to_string(i)) + "_" + std::to_string(d) + "/";
    items.emplace_back(name + "f" + std::to_string(i), "x");
  }
  return items;
}

// A KMZ holding a one-triangle model and the files of FilesInFolders.
inline bool WriteKmzWithFolders(const std::filesystem::path& path, int entries, int depth, bool shared = false) {
  std::vector<ArchiveItem> items = {{"doc.kml", kKmzDoc}, {"m.dae", kKmzTriangle}};
  for (ArchiveItem& item : FilesInFolders(entries, depth, shared)) items.push_back(std::move(item));
  return WriteArchive(path, "zip", items);
}

// --- Merge grid ----------------------------------------------------------------------------

// A fixed cell hash of the kind anyone can compute (multiplying and shift-xor mixing, no key),
// as merge grids are often given, and cells for which it gives one value: every cell that a
// point of the DXF fixture below falls in.
inline std::uint64_t FixedCellHash(long long x, long long y, long long z) {
  std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<std::uint64_t>(y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
  return h;
}

// `n` cells (x, y small whole numbers, z the bits of a double of 2^40 or more, a cell of its own
// in the DXF grid) that the fixed hash sends to `target`: z is solved from the last step.
struct CollidingCell {
  long long x, y, z;
};
inline std::vector<CollidingCell> CellsOfOneFixedHash(int n, std::uint64_t target = 0x5EED5EED5EED5EEDull) {
  std::vector<CollidingCell> cells;
  for (long long i = 0; static_cast<int>(cells.size()) < n; ++i) {
    const long long x = i / 64, y = i % 64;
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    const std::uint64_t z = (target ^ h) - 0x94D049BB133111EBull - (h << 6) - (h >> 2);
    // The bits must be a finite double of 2^40 or more in size.
    const std::uint64_t exponent = (z >> 52) & 0x7FF;
    if (exponent < 1023 + 40 || exponent == 0x7FF) continue;
    cells.push_back({x, y, static_cast<long long>(z)});
  }
  return cells;
}

// 3DFACE triangles whose corners lie in the cells above (cells of 2e-4 for x and y), each corner a
// point of its own: a grid keyed by the fixed hash would hold every point in one bucket.
inline std::string DxfFacesInCellsOfOneFixedHash(int faces) {
  const std::vector<CollidingCell> cells = CellsOfOneFixedHash(3 * faces);
  std::ostringstream s;
  s.precision(17);
  s << "0\nSECTION\n2\nENTITIES\n";
  for (int f = 0; f < faces; ++f) {
    s << "0\n3DFACE\n8\nL\n";
    for (int k = 0; k < 3; ++k) {
      const CollidingCell& c = cells[static_cast<std::size_t>(3 * f + k)];
      double z;
      std::memcpy(&z, &c.z, sizeof z);
      s << "1" << k << "\n" << (c.x * 2e-4 + 1e-4) << "\n2" << k << "\n" << (c.y * 2e-4 + 1e-4) << "\n3" << k << "\n" << z << "\n";
    }
  }
  s << "0\nENDSEC\n0\nEOF\n";
  return s.str();
}

// --- Names of one standard hash ------------------------------------------------------------

// `n` names of sixteen bytes (letters and digits before, any bytes but line ends, NUL and blanks
// after) to which the standard library's string hash (MurmurHash64A with its fixed seed) gives one
// value: the second eight bytes are solved from the first. Each name is checked against
// std::hash, so a library hashing strings otherwise gives no names.
inline std::vector<std::string> NamesOfOneStandardHash(int n) {
  constexpr std::uint64_t m = 0xc6a4a7935bd1e995ull, seed = 0xc70f6907ull;
  constexpr int r = 47;
  auto mix = [&](std::uint64_t k) {
    k *= m;
    k ^= k >> r;
    return k * m;
  };
  // The inverse of m modulo 2^64, by Newton's steps.
  std::uint64_t inverse = m;
  for (int i = 0; i < 6; ++i) inverse *= 2 - m * inverse;
  auto unmix = [&](std::uint64_t k) {
    k *= inverse;
    k ^= k >> r;  // a shift of half the word or more undoes itself
    return k * inverse;
  };
  const std::uint64_t start = seed ^ (16 * m);
  const std::uint64_t target = 0x0123456789ABCDEFull;  // the state after both blocks, before the finish
  std::vector<std::string> names;
  std::size_t expected = 0;
  for (std::uint64_t i = 0; static_cast<int>(names.size()) < n; ++i) {
    char first[9];
    std::snprintf(first, sizeof first, "L%07llu", static_cast<unsigned long long>(i));
    std::uint64_t b1;
    std::memcpy(&b1, first, 8);
    const std::uint64_t h1 = (start ^ mix(b1)) * m;
    const std::uint64_t b2 = unmix((target * inverse) ^ h1);
    char second[8];
    std::memcpy(second, &b2, 8);
    bool usable = true;
    for (char c : second) usable = usable && c != '\n' && c != '\r' && c != '\0' && c != ' ' && c != '\t';
    if (!usable) continue;
    std::string name(first, 8);
    name.append(second, 8);
    const std::size_t h = std::hash<std::string>{}(name);
    if (names.empty()) expected = h;
    if (h != expected) return {};
    names.push_back(name);
  }
  return names;
}

// Polyface vertices on `layers` layers named as above, `vertices` in all, each naming its layer:
// a table of layers keyed by the standard hash would walk every layer for every vertex.
inline std::string DxfVerticesOnLayersOfOneStandardHash(int layers, int vertices) {
  const std::vector<std::string> names = NamesOfOneStandardHash(layers);
  std::string s = "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n70\n64\n";
  for (int v = 0; v < vertices && !names.empty(); ++v) {
    s += "0\nVERTEX\n8\n" + names[static_cast<std::size_t>(v) % names.size()] + "\n10\n" + std::to_string(v) + "\n20\n0\n30\n0\n70\n192\n";
  }
  return s + "0\nSEQEND\n0\nENDSEC\n0\nEOF\n";
}

// --- 6KS edge records ----------------------------------------------------------------------

// A shape of `faces` triangles on points of their own that all lie on the same three places
// (or, with `apart` not 0, each triangle moved by `apart` times its number), and `records` edge
// records with `flags`, each naming the first two points of a triangle: every record names the
// same two places as every edge of every triangle between them.
inline std::string SksRecordsOnOnePlace(int faces, int records, std::int32_t flags, double apart = 0.0) {
  imptest::Sks::Node shape(4);
  for (int f = 0; f < faces; ++f) {
    const double d = apart * f;
    shape.points.push_back({0 + d, 0, 0});
    shape.points.push_back({1 + d, 0, 0});
    shape.points.push_back({0 + d, 1, 0});
    shape.faces.push_back({3 * f, 3 * f + 1, 3 * f + 2});
  }
  for (int r = 0; r < records; ++r) {
    const int f = r % faces;
    shape.edges.push_back({3 * f, 3 * f + 1, flags});
  }
  imptest::Sks scene = imptest::SksWithShapes({shape});
  scene.mirrorMode = 0;
  return imptest::Encode6ks(scene);
}

// --- OBJ material libraries ----------------------------------------------------------------

// An OBJ triangle after `names` "mtllib" lines naming libraries that are not there (with
// `useEach`, each followed by a "usemtl" line).
inline std::string ObjNamingMissingLibraries(int names, bool useEach) {
  std::string s;
  for (int i = 0; i < names; ++i) {
    s += "mtllib missing" + std::to_string(i) + ".mtl\n";
    if (useEach) s += "usemtl m\n";
  }
  return s + "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
}

// --- Ordinary models of the same loops ------------------------------------------------------
// What the limits above must leave exactly as it is, at the sizes of real models.

// A DXF of an n x n grid of squares in 3DFACE triangles on a gently curved sheet (2 n^2 faces),
// on four layers by quarter rows and coloured by row, as CAD programs write a surface.
inline std::string DxfOrdinaryGrid(int n) {
  std::string s = "0\nSECTION\n2\nENTITIES\n";
  char buf[512];
  auto corner = [&](int code, int i, int j) {
    std::snprintf(buf, sizeof buf, "%d\n%.6f\n%d\n%.6f\n%d\n%.6f\n", 10 + code, i * 0.5, 20 + code, j * 0.5, 30 + code,
                  0.5 * std::sin(i * 0.05) * std::cos(j * 0.07));
    s += buf;
  };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      for (int t = 0; t < 2; ++t) {
        s += "0\n3DFACE\n8\nlayer" + std::to_string(4 * j / n) + "\n62\n" + std::to_string(1 + j % 7) + "\n";
        corner(0, i, j);
        corner(1, i + 1, t == 0 ? j : j + 1);
        corner(2, t == 0 ? i + 1 : i, j + 1);
        corner(3, t == 0 ? i + 1 : i, j + 1);
      }
  return s + "0\nENDSEC\n0\nEOF\n";
}

// A 6KS scene of an n x n grid of squares as the modeller stores them: two triangles each, joined
// back into the square by a record on their diagonal, and the grid's middle row marked as a cut.
inline std::string SksOrdinaryGrid(int n) {
  imptest::Sks::Node shape(4);
  const int side = n + 1;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) shape.points.push_back({double(x), double(y), 0.1 * std::sin(x * 0.1) * std::cos(y * 0.13)});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * side + x;
      shape.faces.push_back({a, a + 1, a + side + 1});
      shape.faces.push_back({a, a + side + 1, a + side});
      shape.edges.push_back({a, a + side + 1, 0x20});
    }
  for (int x = 0; x < n; ++x) shape.edges.push_back({(n / 2) * side + x, (n / 2) * side + x + 1, 2 << 16});
  shape.materials.push_back({});
  return imptest::Encode6ks(imptest::SksWithShapes({shape}));
}

}  // namespace tvtest
