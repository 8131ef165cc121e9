#pragma once
// Model files of the binary formats built byte by byte in code, for the loader tests, the fuzz
// seeds and the benchmarks.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace imptest {

// Appends numbers in either byte order.
struct Bytes {
  std::string s;
  Bytes& u8(std::uint8_t v);
  Bytes& u16le(std::uint16_t v);
  Bytes& u16be(std::uint16_t v);
  Bytes& u32le(std::uint32_t v);
  Bytes& u32be(std::uint32_t v);
  Bytes& i32be(std::int32_t v) { return u32be(static_cast<std::uint32_t>(v)); }
  Bytes& f32le(float v);
  Bytes& f32be(float v);
  Bytes& f64be(double v);
  Bytes& raw(const std::string& bytes) {
    s += bytes;
    return *this;
  }
  Bytes& zeros(std::size_t n) {
    s.append(n, '\0');
    return *this;
  }
  operator std::string() const { return s; }
};

// LightWave: a chunk (ID4, U4 size), a sub-chunk (ID4, U2 length), the FORM around chunks,
// a padded zero-terminated string and a variable-length index.
std::string LwoChunk(const char* id, const std::string& data);
std::string LwoSub(const char* id, const std::string& data);
std::string LwoForm(const char* type, const std::string& chunks);
std::string LwoS0(const std::string& text);
std::string LwoVX(std::uint32_t index);
std::string LwoPoints(const std::vector<std::array<float, 3>>& points);
// A "POLS" chunk of type FACE with the polygons' vertex indices.
std::string LwoFacePolygons(const std::vector<std::vector<std::uint32_t>>& polygons, const char* type = "FACE");

// 3DS: a chunk with its 6-byte header and the payload.
std::string Chunk3ds(std::uint16_t id, const std::string& payload);
// A zero-terminated name.
std::string Name3ds(const std::string& name);
// A whole 3DS file: one object `object` of a unit square in two triangles with the texture
// coordinates `uvs`, in a material "M" of orange colour whose texture map is `texture`.
std::string Tds2TriangleSquare(const std::vector<std::pair<float, float>>& uvs, const std::string& texture,
                               const std::string& object);

// Binary STL: 80-byte header, the count (the number of triangles unless given) and records.
std::string StlBinary(const std::vector<std::array<float, 9>>& triangles, std::int64_t count = -1,
                      const std::string& header = std::string(80, ' '));

// The 6KS scene tree.
struct Sks {
  struct Material {
    double colour[10] = {1, 0, 0, 0.5, 0.5, 0.5, 0, 0, 0, 0};
    int texWidth = 0, texHeight = 0;  // 0: no texture
    std::vector<std::uint8_t> rgb;    // texWidth x texHeight x 3, else a pattern
  };
  struct Face {
    std::int32_t i0, i1, i2;
    std::int32_t material = 0;
    bool uv = false;
    double uvs[3][2] = {{0, 0}, {0, 0}, {0, 0}};
  };
  struct Edge {
    std::int32_t a, b;
    std::int32_t flags = 0;  // F: count in bits 16-23, split in bit 5
  };
  struct Node {
    explicit Node(int recordType = 4) : type(recordType) {}
    int type;                      // 1/3 transform, 2 group, 4 shape, 6 discarded shape, other
    std::int32_t nameCode = 2;     // name index = code % 65536 - 2
    std::array<double, 16> matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<Node> children;    // groups
    std::int32_t childCountOverride = -1;
    std::vector<std::array<double, 3>> points;
    std::vector<Edge> edges;
    std::vector<Face> faces;
    std::vector<Material> materials;
  };
  std::int32_t formatCode = -2;    // written as the first word unless `headerless`
  bool headerless = false;
  Node root{2};
  std::int32_t mirrorMode = 1;
  bool nameTable = false;
  std::vector<std::string> names;
  std::int32_t extensionLength = 0;  // written in every extension block (format codes below -4)
  std::string extensionBytes;        // and its bytes (extensionLength of them when not negative)
};
std::string Encode6ks(const Sks& scene);
// A scene holding the given shapes in its root group.
Sks SksWithShapes(std::vector<Sks::Node> shapes);

// A 4 x 4 24-bit TGA picture (red, green, blue, white quarters).
void WriteTga4x4(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace imptest
