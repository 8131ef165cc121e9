// 3D Studio files: axes, corner order, objects, materials, texture coordinates and textures,
// cancel, and damaged files.

#include <gtest/gtest.h>

#include "ImportTestSupport.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "importers/Loader3DS.h"
#include "support/MeshChecker.h"

using namespace imptest;

namespace {

// Each test gets the fixture's temporary folder and UI recorder, and writes its 3DS bytes with the
// builders below.
class Tds : public ImportTest {};

// The count is written as 16 bits, so a list of more than 65535 points would wrap; each point
// follows as three little-endian floats.
std::string Points(const std::vector<std::array<float, 3>>& pts) {
  Bytes b;
  b.u16le(static_cast<std::uint16_t>(pts.size()));
  for (const auto& p : pts) b.f32le(p[0]).f32le(p[1]).f32le(p[2]);
  return Chunk3ds(0x4110, b);
}

// Each face is three 16-bit point indices and a flag word of 7. `subs` goes after the face list
// inside the same chunk, so material groups nest in the face chunk.
std::string Faces(const std::vector<std::array<std::uint16_t, 3>>& faces, const std::string& subs = "") {
  Bytes b;
  b.u16le(static_cast<std::uint16_t>(faces.size()));
  for (const auto& f : faces) b.u16le(f[0]).u16le(f[1]).u16le(f[2]).u16le(7);
  return Chunk3ds(0x4120, b.s + subs);
}

// A material name, then the indices of the faces that use it. Indices are not checked here: Quad
// names face 70 of a two-face list.
std::string Group(const std::string& material, const std::vector<std::uint16_t>& faces) {
  Bytes b;
  b.raw(Name3ds(material)).u16le(static_cast<std::uint16_t>(faces.size()));
  for (auto f : faces) b.u16le(f);
  return Chunk3ds(0x4130, b);
}

// A pair per point in point order. A list shorter than the points leaves the later points without
// one.
std::string TexCoords(const std::vector<std::array<float, 2>>& uv) {
  Bytes b;
  b.u16le(static_cast<std::uint16_t>(uv.size()));
  for (const auto& p : uv) b.f32le(p[0]).f32le(p[1]);
  return Chunk3ds(0x4140, b);
}

// The mesh chunks nest one level below the object's name.
std::string Object(const std::string& name, const std::string& mesh) {
  return Chunk3ds(0x4000, Name3ds(name) + Chunk3ds(0x4100, mesh));
}

std::string Material(const std::string& name, const std::string& more) {
  return Chunk3ds(0xAFFF, Chunk3ds(0xA000, Name3ds(name)) + more);
}

std::string ByteColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return Chunk3ds(0xA010, Chunk3ds(0x0011, Bytes().u8(r).u8(g).u8(b)));
}

// The file name sits in a nested chunk, so the same builder serves any map chunk id.
std::string Map(std::uint16_t id, const std::string& file) { return Chunk3ds(id, Chunk3ds(0xA300, Name3ds(file))); }

// The ten filler bytes after the editor chunk test that a chunk the loader does not use is stepped
// over.
std::string File(const std::string& editor) {
  const std::string version = Chunk3ds(0x0002, Bytes().u32le(3));
  return Chunk3ds(0x4D4D, version + Chunk3ds(0x3D3D, editor) + Chunk3ds(0xB000, std::string(10, 'k')));
}

// The first point (1, 2, 3) is off the square so the axis swap can be seen: it reads back as (1,
// 3, -2). There are two texture pairs for four points, and the group names faces 1 and 70.
std::string Quad() {
  return Points({{1, 2, 3}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) + TexCoords({{0.25f, 0.75f}, {1, 0}}) +
         Faces({{0, 1, 2}, {0, 2, 3}}, Group("Tex", {1, 70}) + Chunk3ds(0x4150, Bytes().u32le(1).u32le(1)));
}

// The 0x1200 chunk before the materials and the two-byte chunk in "Red" must be skipped without
// losing what follows. "Tex" carries two maps.
std::string RichFile() {
  return File(Chunk3ds(0x1200, Chunk3ds(0x0010, Bytes().f32le(1).f32le(1).f32le(1))) +
              Material("Red", ByteColour(255, 0, 0) + Chunk3ds(0xA040, "xx")) +
              Material("Tex", Map(0xA200, "first.tga") + Map(0xA33A, "tex.tga")) + Object("Box", Quad()));
}

TEST_F(Tds, ObjectsMaterialsUvsAndTexture) {
  WriteTga4x4(folder_.path() / "tex.tga");
  auto r = RunLoader(Import3DS, Write("m.3ds", RichFile()));
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.model().objects.size(), 1u);
  const PMobject* o = r.model().objects[0];
  EXPECT_EQ(o->name, L"Box");
  ASSERT_EQ(o->vertices.size(), 4u);
  EXPECT_DOUBLE_EQ(o->vertices[0]->x, 1.0);
  EXPECT_DOUBLE_EQ(o->vertices[0]->y, 3.0);
  // The loader turns file (x, y, z) into (x, z, -y).
  EXPECT_DOUBLE_EQ(o->vertices[0]->z, -2.0);
  ASSERT_EQ(o->faces.size(), 2u);
  const PMface* f = o->faces[1];
  EXPECT_EQ(f->corners[0]->vertex, o->vertices[0]);
  // Face 1 was (0, 2, 3) in the file and keeps that corner order.
  EXPECT_EQ(f->corners[1]->vertex, o->vertices[2]);
  EXPECT_EQ(f->corners[2]->vertex, o->vertices[3]);
  EXPECT_EQ(o->faces[0]->material, -1);
  // Only face 1 is in the group, and "Tex" is the second material read, hence index 1; face 0 has
  // none (-1), and face 70 is ignored.
  EXPECT_EQ(f->material, 1);
  // (0.25, 0.75) gives (0.25, 0.25); the list is shorter than the points: later corners stay 0.
  EXPECT_DOUBLE_EQ(f->corners[0]->u, 0.25);
  EXPECT_DOUBLE_EQ(f->corners[0]->v, 0.25);
  EXPECT_DOUBLE_EQ(f->corners[1]->u, 0.0);
  EXPECT_DOUBLE_EQ(f->corners[1]->v, 0.0);

  ASSERT_EQ(r.model().materials.size(), 2u);
  EXPECT_EQ(r.model().materials[0]->name, L"Red");
  // A byte colour of 255 becomes 1.0.
  EXPECT_FLOAT_EQ(r.model().materials[0]->diffuse[0], 1.0f);
  EXPECT_FLOAT_EQ(r.model().materials[0]->diffuse[1], 0.0f);
  EXPECT_FLOAT_EQ(r.model().materials[0]->ambient[3], 1.0f);
  // The later map chunk's file wins and is found beside the model.
  ASSERT_TRUE(r.model().materials[1]->HasSourceImage());
  EXPECT_EQ(r.model().materials[1]->sourceImage->height, 4);
  // The loader opens one progress window and must close it before returning.
  ASSERT_EQ(ui_->progresses().size(), 1u);
  EXPECT_TRUE(ui_->progresses()[0]->destroyed);
}

TEST_F(Tds, MissingTextureKeepsItsNameAndNoImage) {
  auto r = RunLoader(Import3DS, Write("m.3ds", File(Material("Tex", Map(0xA200, "gone.png")))));
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.model().materials.size(), 1u);
  // The path stays as written even though no file was found.
  EXPECT_EQ(r.model().materials[0]->texturePath, L"gone.png");
  EXPECT_FALSE(r.model().materials[0]->HasSourceImage());
}

TEST_F(Tds, NamesOfAnyLengthKeepTheMesh) {
  for (const std::string& name : {std::string(""), std::string("Ab"), std::string("Abc"), std::string(13, 'n'),
                                  std::string(14, 'n'), std::string(150, 'x')}) {
    SCOPED_TRACE(name.size());
    auto r = RunLoader(Import3DS, Write("m.3ds", File(Object(name, Quad()))));
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.model().objects.size(), 1u);
    EXPECT_EQ(r.model().objects[0]->faces.size(), 2u);
    // An empty name gets the default; a longer one is cut to 99 characters, so 150 'x' gives 99.
    const std::wstring expected = name.empty() ? L"Default name" : Utf8ToWide(name.substr(0, 99));
    EXPECT_EQ(r.model().objects[0]->name, expected);
  }
}

TEST_F(Tds, EmptyMaterialOrMapNameKeepsTheMaterial) {
  // The colour after the empty name and the later map still reach the material.
  const std::string editor = Chunk3ds(0xAFFF, Chunk3ds(0xA000, Name3ds("")) + Map(0xA200, "") + ByteColour(0, 255, 0) +
                                                  Map(0xA300 - 0x100, "t.png"));
  // The empty map of "Named" comes after "a.png" and does not clear it.
  auto r = RunLoader(Import3DS, Write("m.3ds", File(editor + Material("Named", Map(0xA200, "a.png") + Map(0xA210, "")))));
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.model().materials.size(), 2u);
  EXPECT_TRUE(r.model().materials[0]->name.empty());
  EXPECT_FLOAT_EQ(r.model().materials[0]->diffuse[1], 1.0f);
  EXPECT_EQ(r.model().materials[0]->texturePath, L"t.png");
  EXPECT_EQ(r.model().materials[1]->texturePath, L"a.png");
}

TEST_F(Tds, CancelDuringThePointsReturns2) {
  std::vector<std::array<float, 3>> pts(3000, {0, 0, 0});
  // The recorder cancels on the fifth pump. 3000 points give the loader enough pumps to reach it,
  // and the loader returns 2 without pumping again.
  ui_->CancelProgressAfter(5);
  auto r = RunLoader(Import3DS, Write("m.3ds", File(Object("Big", Points(pts)))));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(ui_->progresses()[0]->pumps, 5);
}

TEST_F(Tds, CleanedUpModelPassesTheMeshChecker) {
  // The whole import road, with its clean-up, runs here rather than the bare loader.
  const auto r = ReadModelFile(W(Write("m.3ds", RichFile())));
  ASSERT_NE(r.doc, nullptr) << WideToUtf8(r.message);
  EXPECT_TRUE(tvtest::CheckModel(*r.doc->model));
  EXPECT_EQ(r.doc->model->objects[0]->name, L"Box");
}

TEST_F(Tds, MalformedFiles) {
  std::string zeroLength = File(Object("Box", Quad()));
  // A sub-chunk of length 0 right before the object: the editor's walk ends there.
  const std::string zeroChunk = Bytes().u16le(0x1100).u32le(0);
  // A length of 2^31 runs far past the file's end, yet the loader still returns 0 with no faces.
  const std::string bigChunk = Bytes().u16le(0x1100).u32le(0x80000000u);
  auto withEditorPrefix = [&](const std::string& prefix) {
    return File(prefix + Object("Box", Quad()));
  };
  std::string mainTooLong = File(Object("Box", Quad()));
  // Bytes 2 to 5 are the main chunk's length, after its 2-byte id. Claiming one byte more than the
  // file holds makes the file unreadable.
  mainTooLong.replace(2, 4, Bytes().u32le(static_cast<std::uint32_t>(mainTooLong.size() + 1)));
  std::string pointsTooMany = File(Object("Box", Points({{0, 0, 0}}) + Faces({{0, 0, 0}})));
  // Skipping the 6-byte chunk header lands on the point count, which is raised from 1 to 60000.
  pointsTooMany.replace(pointsTooMany.find(Points({{0, 0, 0}})) + 6, 2, Bytes().u16le(60000));
  struct Case {
    const char* what;
    std::string bytes;
    int status;
    // Status 1 means nothing was read. Status 0 means the loader kept what it could.
    int faces;  // -1 not checked
  };
  const Case cases[] = {
      {"empty file", "", 1, -1},
      {"not a 3DS file", std::string("XX\x10\0\0\0", 6), 1, -1},
      {"main chunk longer than the file", mainTooLong, 1, -1},
      {"cut in the middle", File(Object("Box", Quad())).substr(0, 60), 1, -1},
      {"sub-chunk of length 0", withEditorPrefix(zeroChunk), 0, 0},
      {"sub-chunk of length 2^31", withEditorPrefix(bigChunk), 0, 0},
      {"face on points that do not exist", File(Object("Box", Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                                                  Faces({{0, 1, 2}, {0, 1, 9}, {5, 6, 7}}, Group("M", {2, 1})))) +
                                               "", 0, 1},
      // The one point read stays; the face on it three times is none.
      {"point count above the points present", pointsTooMany, 0, 0},
      {"garbage after the last chunk", File(Object("Box", Quad())) + "\x01\x02\x03", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case overwrites the same file, so each reads only its own bytes.
    auto r = RunLoader(Import3DS, Write("bad.3ds", c.bytes));
    EXPECT_EQ(r.status, c.status);
    if (c.faces >= 0) {
      int faces = 0;
      // Faces are summed over all objects, since a damaged file may end with no object at all.
      for (const PMobject* o : r.model().objects) faces += static_cast<int>(o->faces.size());
      EXPECT_EQ(faces, c.faces);
    }
  }
}

}  // namespace
