/*
 * Builds model files of the binary formats byte by byte and returns them as strings. Every encoder
 * writes through the Bytes appender, whose wider writers are all made from u8. LightWave data is
 * framed as chunks, sub-chunks and a FORM, and 3DS as nested chunks, with one whole two-triangle
 * square file. Binary STL is written as fixed records, and 6KS scenes by a recursive walk of an
 * Sks tree through Node, Group, Shape and Transform. In the 6KS writer, the scene's format code
 * and headerless flag decide whether extension blocks, edge padding and the name table appear.
 * WriteFile puts the bytes on disk unchanged.
 */
#include "ImportFixtures.h"

#include <cstring>
#include <fstream>

namespace imptest {

// Each wider writer reduces to calls of this one, so every number ends up as single-byte appends
// to s.
Bytes& Bytes::u8(std::uint8_t v) {
  s.push_back(static_cast<char>(v));
  return *this;
}
// Little-endian puts the low byte first: 0x1234 appends 0x34, then 0x12.
Bytes& Bytes::u16le(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
Bytes& Bytes::u16be(std::uint16_t v) { return u8(v >> 8).u8(v & 0xFF); }
// Splits into 16-bit halves with the low half first, so 0x11223344 appends 44 33 22 11.
Bytes& Bytes::u32le(std::uint32_t v) { return u16le(v & 0xFFFF).u16le(v >> 16); }
Bytes& Bytes::u32be(std::uint32_t v) { return u16be(v >> 16).u16be(v & 0xFFFF); }
// The float's bit pattern is copied with memcpy rather than converted, so sign, infinities and NaN
// payloads are written exactly as stored.
Bytes& Bytes::f32le(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, 4);
  return u32le(b);
}
Bytes& Bytes::f32be(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, 4);
  return u32be(b);
}
// The 64-bit pattern goes out as two big-endian words, high word first, which gives all eight
// bytes in big-endian order.
Bytes& Bytes::f64be(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, 8);
  return u32be(static_cast<std::uint32_t>(b >> 32)).u32be(static_cast<std::uint32_t>(b));
}

// The id is taken as exactly four characters, and the size counts the data only, not the eight
// header bytes.
std::string LwoChunk(const char* id, const std::string& data) {
  return Bytes().raw(std::string(id, 4)).u32be(static_cast<std::uint32_t>(data.size())).raw(data);
}

std::string LwoSub(const char* id, const std::string& data) {
  return Bytes().raw(std::string(id, 4)).u16be(static_cast<std::uint16_t>(data.size())).raw(data);
}

// The FORM size adds 4 because the four-byte type id sits inside the counted region, ahead of the
// chunks.
std::string LwoForm(const char* type, const std::string& chunks) {
  return Bytes().raw("FORM").u32be(static_cast<std::uint32_t>(chunks.size() + 4)).raw(std::string(type, 4)).raw(chunks);
}

// The terminator is always added, then one more zero if the length is odd, so "A" becomes 2 bytes
// (A\0) and "AB" becomes 4 (AB\0\0).
std::string LwoS0(const std::string& text) {
  std::string s = text;
  s.push_back('\0');
  if (s.size() % 2) s.push_back('\0');
  return s;
}

// Indices below 0xFF00 take two bytes. Larger ones take four with the top byte set, so 0x12345
// becomes FF 01 23 45, whose first byte a two-byte index never has.
std::string LwoVX(std::uint32_t index) {
  if (index < 0xFF00) return Bytes().u16be(static_cast<std::uint16_t>(index));
  return Bytes().u32be(index | 0xFF000000u);
}

// Each point is three big-endian floats, twelve bytes, with no count word, so the number of points
// follows from the chunk size.
std::string LwoPoints(const std::vector<std::array<float, 3>>& points) {
  Bytes b;
  for (const auto& p : points) b.f32be(p[0]).f32be(p[1]).f32be(p[2]);
  return LwoChunk("PNTS", b);
}

// The four-character type comes first, then each polygon as a 16-bit corner count followed by its
// indices in LwoVX form.
std::string LwoFacePolygons(const std::vector<std::vector<std::uint32_t>>& polygons, const char* type) {
  Bytes b;
  b.raw(std::string(type, 4));
  for (const auto& p : polygons) {
    b.u16be(static_cast<std::uint16_t>(p.size()));
    for (std::uint32_t i : p) b.raw(LwoVX(i));
  }
  return LwoChunk("POLS", b);
}

// The header's length covers the whole chunk, its own six header bytes included, so an empty
// payload gives 6.
std::string Chunk3ds(std::uint16_t id, const std::string& payload) {
  return Bytes().u16le(id).u32le(static_cast<std::uint32_t>(payload.size() + 6)).raw(payload);
}

// std::string(1, '\0') is needed because adding a "\0" literal would append nothing.
std::string Name3ds(const std::string& name) { return name + std::string(1, '\0'); }

std::string Tds2TriangleSquare(const std::vector<std::pair<float, float>>& uvs, const std::string& texture,
                               const std::string& object) {
  Bytes pts;
  pts.u16le(4);
  // Four points, the unit square's corners taken counter-clockwise from the origin.
  for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 1.f, 0.f}) pts.f32le(v);
  Bytes faces;
  // A count of 2, then faces (0,1,2) and (0,2,3), each followed by a zero flag word.
  faces.u16le(2).u16le(0).u16le(1).u16le(2).u16le(0).u16le(0).u16le(2).u16le(3).u16le(0);
  // The group record names material M, has a count of 1 and lists face 1, and it sits inside the
  // faces chunk after the face list.
  const std::string group = Chunk3ds(0x4130, Bytes().raw(Name3ds("M")).u16le(1).u16le(1));
  Bytes uv;
  // The coordinate count is taken from uvs rather than from the four points, so a caller can give
  // fewer or more coordinates than there are vertices.
  uv.u16le(static_cast<std::uint16_t>(uvs.size()));
  for (const auto& [u, v] : uvs) uv.f32le(u).f32le(v);
  const std::string mesh =
      Chunk3ds(0x4100, Chunk3ds(0x4110, pts.s) + Chunk3ds(0x4140, uv.s) + Chunk3ds(0x4120, faces.s + group));
  const std::string material =
      Chunk3ds(0xAFFF, Chunk3ds(0xA000, Name3ds("M")) + Chunk3ds(0xA010, Chunk3ds(0x0011, "\xFF\x80\x00")) +
                           Chunk3ds(0xA200, Chunk3ds(0xA300, Name3ds(texture))));
  const std::string editor = Chunk3ds(0x3D3D, material + Chunk3ds(0x4000, Name3ds(object) + mesh));
  return Chunk3ds(0x4D4D, Chunk3ds(0x0002, Bytes().u32le(3).s) + editor);
}

// The header is cut or zero-padded to exactly 80 bytes. A negative count writes the real triangle
// count, while any other value is written as given. Each record is a fixed normal (0,0,1), nine
// coordinates and a zero attribute word, 50 bytes in all.
std::string StlBinary(const std::vector<std::array<float, 9>>& triangles, std::int64_t count, const std::string& header) {
  Bytes b;
  b.raw(header.substr(0, 80));
  if (header.size() < 80) b.zeros(80 - header.size());
  b.u32le(static_cast<std::uint32_t>(count < 0 ? static_cast<std::int64_t>(triangles.size()) : count));
  for (const auto& t : triangles) {
    b.f32le(0).f32le(0).f32le(1);
    for (float v : t) b.f32le(v);
    b.u16le(0);
  }
  return b;
}

namespace {

// Written only for format codes of -5 and below and never for headerless scenes. The length word
// is written as given and need not match the bytes that follow.
void Extension(Bytes& b, const Sks& s) {
  if (s.formatCode >= -4 || s.headerless) return;
  b.i32be(s.extensionLength);
  b.raw(s.extensionBytes);
}

// Every node body begins with its name code and sixteen big-endian doubles, closed by an extension
// block.
void Transform(Bytes& b, const Sks& s, const Sks::Node& n) {
  b.i32be(n.nameCode);
  for (double v : n.matrix) b.f64be(v);
  Extension(b, s);
}

// Declared ahead because Group and Node call each other while walking the tree.
void Node(Bytes& b, const Sks& s, const Sks::Node& n);

void Group(Bytes& b, const Sks& s, const Sks::Node& n) {
  Transform(b, s, n);
  // An override of 0 or more writes a child count that differs from the children actually written
  // after it.
  b.i32be(n.childCountOverride >= 0 ? n.childCountOverride : static_cast<std::int32_t>(n.children.size()));
  for (const auto& c : n.children) Node(b, s, c);
  Extension(b, s);
}

// Sections come in a fixed order: points, edges, faces, materials, then three zero words and
// padding. Each count precedes its records, and each record ends in an extension block.
void Shape(Bytes& b, const Sks& s, const Sks::Node& n) {
  Transform(b, s, n);
  b.zeros(4).i32be(0).zeros(8);
  b.i32be(static_cast<std::int32_t>(n.points.size()));
  for (const auto& p : n.points) {
    b.i32be(0).f64be(p[0]).f64be(p[1]).f64be(p[2]).zeros(52);
    Extension(b, s);
  }
  b.i32be(static_cast<std::int32_t>(n.edges.size()));
  for (const auto& e : n.edges) {
    b.zeros(4).i32be(e.a).i32be(e.b).zeros(24).i32be(0).i32be(e.flags).zeros(4).i32be(0);
    // Four extra zero bytes are written for any negative code with a header, including -1 to -4,
    // where no extension block follows.
    if (!s.headerless && s.formatCode < 0) b.zeros(4);
    Extension(b, s);
  }
  b.i32be(static_cast<std::int32_t>(n.faces.size()));
  for (const auto& f : n.faces) {
    // Without texture coordinates a face record is 36 bytes plus the closing zero word, 40 in all.
    // With them, three pairs of doubles add 48, giving 88.
    b.i32be(0).i32be(f.i0).i32be(f.i1).i32be(f.i2).zeros(12).i32be(f.material).i32be(f.uv ? 1 : 0);
    if (f.uv)
      for (const auto& p : f.uvs) b.f64be(p[0]).f64be(p[1]);
    b.i32be(0);
    Extension(b, s);
  }
  b.i32be(static_cast<std::int32_t>(n.materials.size()));
  for (const auto& m : n.materials) {
    b.i32be(0);
    for (double c : m.colour) b.f64be(c);
    b.zeros(8);
    b.i32be(m.texWidth > 0 ? 1 : 0);
    if (m.texWidth > 0) {
      b.i32be(0).zeros(4).i32be(m.texWidth).i32be(m.texHeight);
      // Each pixel is a zero byte then three colour bytes. A non-empty rgb is indexed by pixel
      // with no size check, so it must hold at least width x height x 3 bytes.
      for (int i = 0; i < m.texWidth * m.texHeight; ++i) {
        b.u8(0);
        if (!m.rgb.empty()) {
          b.u8(m.rgb[i * 3]).u8(m.rgb[i * 3 + 1]).u8(m.rgb[i * 3 + 2]);
        } else {
          b.u8(static_cast<std::uint8_t>(i)).u8(static_cast<std::uint8_t>(i * 7)).u8(200);
        }
      }
    }
    Extension(b, s);
  }
  b.i32be(0);  // n
  b.i32be(0);  // a
  b.i32be(0);  // b
  b.zeros(4);
  Extension(b, s);
  // Type 6 shapes carry one more block after the common shape body.
  if (n.type == 6) {
    b.zeros(8).i32be(0).i32be(0).i32be(0);
    Extension(b, s);
  }
}

// Types 1 and 3 write only a transform, and any unlisted type writes its type word with no body.
void Node(Bytes& b, const Sks& s, const Sks::Node& n) {
  b.i32be(n.type);
  switch (n.type) {
    case 1:
    case 3: Transform(b, s, n); break;
    case 2: Group(b, s, n); break;
    case 4:
    case 6: Shape(b, s, n); break;
    default: break;
  }
}

}  // namespace

std::string Encode6ks(const Sks& s) {
  Bytes b;
  if (!s.headerless) b.i32be(s.formatCode);
  b.zeros(4);
  Group(b, s, s.root);
  b.zeros(64);
  b.i32be(s.mirrorMode);
  // A headerless scene is encoded as if its code were 0, so it gets no name-table flag, trailer or
  // name table.
  const std::int32_t code = s.headerless ? 0 : s.formatCode;
  if (code < -1) {
    b.i32be(0).i32be(s.nameTable ? 1 : 0);
  }
  Extension(b, s);
  if (code < -1) {
    b.i32be(0);  // trailer
    if (s.nameTable) {
      b.i32be(0).i32be(0).i32be(static_cast<std::int32_t>(s.names.size())).i32be(0);
      for (const std::string& name : s.names) {
        // Each name takes a 256-byte record: a length byte, the characters, then zeros.
        std::string record(256, '\0');
        record[0] = static_cast<char>(name.size());
        record.replace(1, name.size(), name);
        b.raw(record);
      }
    }
  }
  return b;
}

Sks SksWithShapes(std::vector<Sks::Node> shapes) {
  Sks s;
  s.root.type = 2;
  s.root.children = std::move(shapes);
  return s;
}

// Binary mode writes the bytes unchanged, and an existing file is replaced.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

void WriteTga4x4(const std::filesystem::path& path) {
  Bytes b;
  // Uses TGA image type 2 (uncompressed true colour), 4 x 4 at 24 bits, with descriptor 0x20,
  // which puts the first stored row at the top.
  b.u8(0).u8(0).u8(2).zeros(5).u16le(0).u16le(0).u16le(4).u16le(4).u8(24).u8(0x20);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      std::uint8_t r = 255, g = 255, bl = 255;
      if (y < 2 && x < 2) g = bl = 0;
      else if (y < 2) r = bl = 0;
      else if (x < 2) r = g = 0;
      // TGA stores blue, green, red: the top-left quarter is red, top-right green, bottom-left
      // blue and bottom-right white.
      b.u8(bl).u8(g).u8(r);
    }
  WriteFile(path, b);
}

}  // namespace imptest
