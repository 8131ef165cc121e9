#pragma once
// Hostile files of the text formats and of the binary loaders, made in code and shared by the
// importer tests and the benchmarks: each costs the import far more than its size when the
// budget, an index or a bounded reader is missing.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HostileFixtures.h"
#include "ImportFixtures.h"
#include "OutlineTestSupport.h"

namespace tvtest {

using namespace imptest;

// --- DXF ---------------------------------------------------------------------------------

// A 3DFACE triangle, on `layer` unless it is null, `z` above the plane of the others.
inline std::string DxfFace(const std::string* layer, double z) {
  std::string s = "0\n3DFACE\n";
  if (layer) s += "8\n" + *layer + "\n";
  return s + "10\n0\n20\n0\n30\n" + std::to_string(z) + "\n11\n100\n21\n0\n31\n0\n12\n0\n22\n100\n32\n0\n";
}
inline std::string DxfEntities(const std::string& entities) { return "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n"; }

inline std::string DxfSameFaceOnOneLayer(int faces) {
  const std::string layer = "L";
  std::string s;
  for (int i = 0; i < faces; ++i) s += DxfFace(&layer, 0);
  return DxfEntities(s);
}

inline std::string DxfFaceLayers(int layers) {
  std::string s;
  for (int i = 0; i < layers; ++i) {
    const std::string layer = "L" + std::to_string(i);
    s += DxfFace(&layer, i * 1e-3);
  }
  return DxfEntities(s);
}

// Polyface meshes, a triangle on each of `layers` layers.
inline std::string DxfPolyfaceLayers(int layers) {
  std::string s;
  for (int i = 0; i < layers; ++i) {
    const std::string l = "8\nP" + std::to_string(i) + "\n";
    s += "0\nPOLYLINE\n";
    s += "0\nVERTEX\n" + l + "10\n0\n20\n0\n30\n" + std::to_string(i * 1e-3) + "\n70\n192\n";
    s += "0\nVERTEX\n" + l + "10\n100\n20\n0\n30\n0\n70\n192\n";
    s += "0\nVERTEX\n" + l + "10\n0\n20\n100\n30\n0\n70\n192\n";
    s += "0\nVERTEX\n" + l + "70\n128\n71\n1\n72\n2\n73\n3\n0\nSEQEND\n";
  }
  return DxfEntities(s);
}

// One layer code whose name is `nameBytes` long, then `faces` faces that keep that layer.
inline std::string DxfLongLayerName(std::size_t nameBytes, int faces) {
  const std::string layer(nameBytes, 'N');
  std::string s = DxfFace(&layer, 0);
  for (int i = 1; i < faces; ++i) s += DxfFace(nullptr, i * 1e-3);
  return DxfEntities(s);
}

// --- OBJ and MTL -------------------------------------------------------------------------

inline std::filesystem::path WriteFixture(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

inline const std::string kObjTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m0\nf 1 2 3\n";

// `libraries` different libraries of `materials` materials each, all named by one OBJ file.
inline std::filesystem::path WriteObjNamingLibraries(const std::filesystem::path& folder, int libraries, int materials,
                                                     bool useEach = false) {
  std::string obj;
  const std::string library = MtlLibrary(materials);
  for (int i = 0; i < libraries; ++i) {
    const std::string name = "lib" + std::to_string(i) + ".mtl";
    WriteFixture(folder / name, library);
    obj += "mtllib " + name + "\n" + (useEach ? "usemtl m0\n" : "");
  }
  return WriteFixture(folder / "m.obj", obj + kObjTriangle);
}

// Two libraries of `materials` materials each, named by turns `turns` times, then a triangle of
// the last material of the one named last ("b.mtl", whose material names start with "b").
inline std::filesystem::path WriteObjNamingTwoLibrariesByTurns(const std::filesystem::path& folder, int materials, int turns) {
  std::string a, b;
  for (int i = 0; i < materials; ++i) {
    a += "newmtl a" + std::to_string(i) + "\n";
    b += "newmtl b" + std::to_string(i) + "\n";
  }
  WriteFixture(folder / "a.mtl", a);
  WriteFixture(folder / "b.mtl", b);
  std::string obj;
  for (int i = 0; i < turns; ++i) obj += i % 2 ? "mtllib b.mtl\n" : "mtllib a.mtl\n";
  if (turns % 2) obj += "mtllib b.mtl\n";
  obj += "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl b" + std::to_string(materials - 1) + "\nf 1 2 3\n";
  return WriteFixture(folder / "m.obj", obj);
}

// `materials` materials naming textures that are missing, beside `files` other files.
inline std::filesystem::path WriteMissingTexturesInABigFolder(const std::filesystem::path& folder, int materials, int files) {
  for (int i = 0; i < files; ++i) WriteFixture(folder / ("file" + std::to_string(i) + ".txt"), "");
  std::string mtl;
  for (int i = 0; i < materials; ++i) mtl += "newmtl m" + std::to_string(i) + "\nKd 1 0 0\nmap_Kd Missing" + std::to_string(i) + ".png\n";
  WriteFixture(folder / "lib.mtl", mtl);
  return WriteFixture(folder / "m.obj", "mtllib lib.mtl\n" + kObjTriangle);
}

// --- Metasequoia, STL --------------------------------------------------------------------

// One convex polygon of `corners` corners, which the loader splits into triangles.
inline std::string MqoPolygon(int corners) {
  std::string s = "Metasequoia Document\nFormat Text Ver 1.0\nObject \"p\" {\n vertex " + std::to_string(corners) + " {\n";
  for (int i = 0; i < corners; ++i) {
    const double a = 6.283185307179586 * i / corners;
    s += "  " + std::to_string(100 * std::cos(a)) + " " + std::to_string(100 * std::sin(a)) + " 0\n";
  }
  s += " }\n face 1 {\n  " + std::to_string(corners) + " V(";
  for (int i = 0; i < corners; ++i) s += (i ? " " : "") + std::to_string(i);
  return s + ")\n }\n}\nEof\n";
}

// One polygon of `corners` corners going round the three vertices of a triangle again and again:
// every edge lies on another and every corner on a corner, the slowest case of the outline tests.
inline std::string MqoPolygonRoundThreeVertices(int corners) {
  std::string s = "Metasequoia Document\nFormat Text Ver 1.0\nObject \"p\" {\n vertex 3 {\n  0 0 0\n  100 0 0\n  0 100 0\n }\n";
  s += " face 1 {\n  " + std::to_string(corners) + " V(";
  for (int i = 0; i < corners; ++i) s += (i ? " " : "") + std::to_string(i % 3);
  return s + ")\n }\n}\nEof\n";
}

// --- 6KS, LightWave, 3DS -----------------------------------------------------------------

// A 6KS shape of an n x n grid of unit squares, each in two triangles split along the diagonal
// from its lower left corner; point (x, y) is number y (n + 1) + x.
inline Sks::Node SksGrid(int n) {
  Sks::Node shape(4);
  const int side = n + 1;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) shape.points.push_back({double(x), double(y), 0});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * side + x;
      shape.faces.push_back({a, a + 1, a + side + 1});
      shape.faces.push_back({a, a + side + 1, a + side});
    }
  return shape;
}

// The grid with an edge record (count 2) on every point and the point two rows on, which no
// edge joins: each record is looked for among the edges.
inline std::string SksGridWithRecordsOnNoEdge(int n) {
  Sks::Node shape = SksGrid(n);
  const int side = n + 1;
  for (int i = 0; i + 2 * side < side * side; ++i) shape.edges.push_back({i, i + 2 * side, 2 << 16});
  shape.materials.push_back({});
  return Encode6ks(SksWithShapes({shape}));
}

// An n x n grid of squares in triangles with `maps` discontinuous UV maps of one entry each.
inline std::string LwoGridWithManyMaps(int n, int maps) {
  std::vector<std::array<float, 3>> points;
  const int side = n + 1;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) points.push_back({float(x), float(y), 0});
  std::vector<std::vector<std::uint32_t>> polygons;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const auto a = static_cast<std::uint32_t>(y * side + x);
      polygons.push_back({a, a + 1, a + side + 1});
      polygons.push_back({a, a + side + 1, a + side});
    }
  const int faces = 2 * n * n;
  std::string chunks = LwoChunk("TAGS", LwoS0("S")) + LwoChunk("LAYR", Bytes().u16be(0).u16be(0).f32be(0).f32be(0).f32be(0).raw(LwoS0("l"))) +
                       LwoPoints(points) + LwoFacePolygons(polygons);
  for (int m = 0; m < maps; ++m) {
    const std::string entry = LwoVX(0) + LwoVX(std::uint32_t(m % faces)) + std::string(Bytes().f32be(0.5f).f32be(0.5f));
    chunks += LwoChunk("VMAD", Bytes().raw("TXUV").u16be(2).raw(LwoS0("map" + std::to_string(m))).raw(entry));
  }
  return LwoForm("LWO2", chunks);
}

// One triangle, `tags` surface names and a surface chunk for each, the last named first.
inline std::string LwoManySurfaces(int tags) {
  std::string names;
  for (int i = 0; i < tags; ++i) names += LwoS0("s" + std::to_string(i));
  std::string chunks = LwoChunk("TAGS", names) + LwoChunk("LAYR", Bytes().u16be(0).u16be(0).f32be(0).f32be(0).f32be(0).raw(LwoS0("l"))) +
                       LwoPoints({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}) + LwoFacePolygons({{0, 1, 2}});
  for (int i = tags - 1; i >= 0; --i) {
    chunks += LwoChunk("SURF", LwoS0("s" + std::to_string(i)) + LwoS0("") + LwoSub("COLR", Bytes().f32be(1).f32be(0).f32be(0).u16be(0)));
  }
  return LwoForm("LWO2", chunks);
}

// A square in two triangles, `materials` materials and `groups` material groups naming the last.
inline std::string TdsManyMaterialGroups(int materials, int groups) {
  Bytes pts;
  pts.u16le(4);
  for (float v : {0.f, 0.f, 0.f, 10.f, 0.f, 0.f, 10.f, 10.f, 0.f, 0.f, 10.f, 0.f}) pts.f32le(v);
  Bytes faces;
  faces.u16le(2).u16le(0).u16le(1).u16le(2).u16le(0).u16le(0).u16le(2).u16le(3).u16le(0);
  const std::string last = "m" + std::to_string(materials - 1);
  for (int i = 0; i < groups; ++i) faces.raw(Chunk3ds(0x4130, Bytes().raw(Name3ds(last)).u16le(1).u16le(static_cast<std::uint16_t>(i % 2))));
  std::string library;
  for (int i = 0; i < materials; ++i) library += Chunk3ds(0xAFFF, Chunk3ds(0xA000, Name3ds("m" + std::to_string(i))));
  const std::string mesh = Chunk3ds(0x4100, Chunk3ds(0x4110, pts.s) + Chunk3ds(0x4120, faces.s));
  return Chunk3ds(0x4D4D, Chunk3ds(0x3D3D, library + Chunk3ds(0x4000, Name3ds("o") + mesh)));
}

// --- Metasequoia polygons that cost the split, LightWave blocks and entries -------------------

// Metasequoia text of one object whose vertices are given in order, and one face for each list
// of vertex numbers.
inline std::string MqoObject(const std::vector<std::array<double, 3>>& vertices, const std::vector<std::vector<int>>& faces) {
  std::string s = "Metasequoia Document\nFormat Text Ver 1.0\nObject \"o\" {\n vertex " + std::to_string(vertices.size()) + " {\n";
  char line[96];
  for (const auto& v : vertices) {
    std::snprintf(line, sizeof line, "  %.9g %.9g %.9g\n", v[0], v[1], v[2]);
    s += line;
  }
  s += " }\n face " + std::to_string(faces.size()) + " {\n";
  for (const auto& f : faces) {
    s += "  " + std::to_string(f.size()) + " V(";
    for (std::size_t i = 0; i < f.size(); ++i) s += (i ? " " : "") + std::to_string(f[i]);
    s += ")\n";
  }
  return s + " }\n}\nEof\n";
}

// `polygons` polygons of `corners` corners each, going round the three vertices of one triangle:
// the tessellator's time grows with the square of the corners, and it gives one triangle.
inline std::string MqoPolygonsRoundOneTriangle(int polygons, int corners) {
  std::vector<std::vector<int>> faces(static_cast<std::size_t>(polygons));
  for (auto& f : faces)
    for (int k = 0; k < corners; ++k) f.push_back(k % 3);
  return MqoObject({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, faces);
}

// `combs` combs of `corners` corners (Comb of OutlineTestSupport.h), each on vertices of its own,
// one unit above the last.
inline std::string MqoCombs(int combs, int corners) {
  const Outline comb = Comb(corners);
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::vector<int>> faces;
  for (int c = 0; c < combs; ++c) {
    faces.emplace_back();
    for (const auto& p : comb) {
      faces.back().push_back(static_cast<int>(vertices.size()));
      vertices.push_back({p[0], p[1], static_cast<double>(c)});
    }
  }
  return MqoObject(vertices, faces);
}

// A square of `corners` corners one unit apart along its sides (corners / 4 units wide): split
// into triangles that each have a side of one unit, which from some 40,000 corners on is closer
// than the clean-up's least distance (a ten-thousandth of the square's side), so the clean-up
// removes every face.
inline std::string MqoSquareWithCornersOnItsSides(int corners) {
  const int side = corners / 4;
  std::vector<std::array<double, 3>> vertices;
  for (int i = 0; i < side; ++i) vertices.push_back({static_cast<double>(i), 0, 0});
  for (int i = 0; i < side; ++i) vertices.push_back({static_cast<double>(side), static_cast<double>(i), 0});
  for (int i = 0; i < side; ++i) vertices.push_back({static_cast<double>(side - i), static_cast<double>(side), 0});
  for (int i = 0; i < side; ++i) vertices.push_back({0, static_cast<double>(side - i), 0});
  std::vector<int> face(vertices.size());
  for (std::size_t i = 0; i < face.size(); ++i) face[i] = static_cast<int>(i);
  return MqoObject(vertices, {face});
}

// One textured triangle whose surface has `blocks` texture blocks, each naming the image of clip
// 1, the file `picture` beside the model.
inline std::string LwoSurfaceOfImageBlocks(int blocks, const std::string& picture) {
  std::string surface = LwoS0("S") + LwoS0("");
  const std::string block = LwoSub("BLOK", LwoSub("IMAG", LwoVX(1)));
  surface.reserve(surface.size() + block.size() * static_cast<std::size_t>(blocks));
  for (int i = 0; i < blocks; ++i) surface += block;
  const std::string chunks = LwoChunk("TAGS", LwoS0("S")) + LwoChunk("CLIP", Bytes().u32be(1).raw(LwoSub("STIL", LwoS0(picture)))) +
                             LwoChunk("LAYR", Bytes().u16be(0).u16be(0).f32be(0).f32be(0).f32be(0).raw(LwoS0("l"))) +
                             LwoPoints({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}) + LwoFacePolygons({{0, 1, 2}}) +
                             LwoChunk("PTAG", Bytes().raw("SURF").raw(LwoVX(0)).u16be(0)) + LwoChunk("SURF", surface);
  return LwoForm("LWO2", chunks);
}

// One polygon of `corners` corners on as many points round a circle, textured by a UV map, and
// `entries` discontinuous UV entries for it, on each of its corners' points in turn.
inline std::string LwoPolygonWithDiscontinuousEntries(int corners, int entries) {
  std::vector<std::array<float, 3>> points;
  std::vector<std::uint32_t> polygon;
  for (int i = 0; i < corners; ++i) {
    points.push_back({100 * std::cos(6.2831853f * i / corners), 100 * std::sin(6.2831853f * i / corners), 0});
    polygon.push_back(static_cast<std::uint32_t>(i));
  }
  Bytes map;
  map.raw("TXUV").u16be(2).raw(LwoS0("uv"));
  for (int i = 0; i < corners; ++i) map.raw(LwoVX(static_cast<std::uint32_t>(i))).f32be(0.5f).f32be(0.5f);
  std::string discontinuous = std::string(Bytes().raw("TXUV").u16be(2).raw(LwoS0("uv")));
  discontinuous.reserve(discontinuous.size() + 12 * static_cast<std::size_t>(entries));
  for (int e = 0; e < entries; ++e)
    discontinuous += LwoVX(static_cast<std::uint32_t>(e % corners)) + LwoVX(0) + std::string(Bytes().f32be(e * 1e-7f).f32be(0.25f));
  const std::string block = LwoSub("BLOK", LwoSub("VMAP", LwoS0("uv")));
  const std::string chunks = LwoChunk("TAGS", LwoS0("S")) +
                             LwoChunk("LAYR", Bytes().u16be(0).u16be(0).f32be(0).f32be(0).f32be(0).raw(LwoS0("l"))) +
                             LwoPoints(points) + LwoFacePolygons({polygon}) + LwoChunk("PTAG", Bytes().raw("SURF").raw(LwoVX(0)).u16be(0)) +
                             LwoChunk("VMAP", map) + LwoChunk("VMAD", discontinuous) + LwoChunk("SURF", LwoS0("S") + LwoS0("") + block);
  return LwoForm("LWO2", chunks);
}

}  // namespace tvtest
