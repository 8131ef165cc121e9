// LightWave objects: axes, corner order, layers, surfaces, UV maps, clips and textures, the
// older LWOB form, and damaged files.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <tuple>

#include "ImportTestSupport.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "importers/LoaderLWO.h"
#include "support/MeshChecker.h"

using namespace imptest;

namespace {

// Adds nothing to ImportTest; the tests below use its folder_, Write and RunLoader to put a built
// file in a temporary folder and run ImportLWO on it.
class Lwo : public ImportTest {};

// Returns the position in o->vertices of each corner's vertex, in corner order, by a linear search
// per corner; a corner whose vertex is not in the list adds nothing, so a short result shows a
// lost vertex.
std::vector<int> CornerVertices(const PMface* f, const PMobject* o) {
  std::vector<int> out;
  for (const PMhalfedge* c : f->corners) {
    for (std::size_t i = 0; i < o->vertices.size(); ++i)
      if (o->vertices[i] == c->vertex) out.push_back(static_cast<int>(i));
  }
  return out;
}

// Concatenates the names as LwoS0 strings into one TAGS chunk; tag i is the i-th name, which is
// the number Ptag entries give, and the order materials come out in.
std::string Tags(std::initializer_list<const char*> names) {
  std::string d;
  for (const char* n : names) d += LwoS0(n);
  return LwoChunk("TAGS", d);
}

// Writes two zero u16 fields and three zero floats before the name, so the name is all the tests
// vary; the loader gives it to the object it starts.
std::string Layer(const std::string& name) {
  return LwoChunk("LAYR", Bytes().u16be(0).u16be(0).f32be(0).f32be(0).f32be(0).raw(LwoS0(name)));
}

// Writes a PTAG of type SURF: each pair is a polygon index, written in LwoVX form, and the u16 tag
// index it takes.
std::string Ptag(std::vector<std::pair<std::uint32_t, std::uint16_t>> entries) {
  Bytes b;
  b.raw("SURF");
  for (auto [p, t] : entries) b.raw(LwoVX(p)).u16be(t);
  return LwoChunk("PTAG", b);
}

// Writes a two-component TXUV map: per entry a vertex index in LwoVX form, then u and v as
// big-endian floats.
std::string Vmap(const std::string& name, std::vector<std::tuple<std::uint32_t, float, float>> entries) {
  Bytes b;
  b.raw("TXUV").u16be(2).raw(LwoS0(name));
  for (auto [v, u, w] : entries) b.raw(LwoVX(v)).f32be(u).f32be(w);
  return LwoChunk("VMAP", b);
}

// Writes the same layout as Vmap plus a polygon index per entry, so the value applies only to that
// vertex's corner in that polygon.
std::string Vmad(const std::string& name, std::vector<std::tuple<std::uint32_t, std::uint32_t, float, float>> entries) {
  Bytes b;
  b.raw("TXUV").u16be(2).raw(LwoS0(name));
  for (auto [v, p, u, w] : entries) b.raw(LwoVX(v)).raw(LwoVX(p)).f32be(u).f32be(w);
  return LwoChunk("VMAD", b);
}

// Surfaces name a clip by this index, not by the chunk's position, as clip 5 in RichLwo2 shows.
std::string Clip(std::uint32_t index, const std::string& file) {
  return LwoChunk("CLIP", Bytes().u32be(index).raw(LwoSub("STIL", LwoS0(file))));
}

// Writes the surface name, an empty second string, a COLR of three floats plus a zero u16 and a
// DIFF float plus a zero u16.
std::string ColourSurface(const std::string& name, float r, float g, float b, float diffuse) {
  return LwoChunk("SURF", Bytes()
                              .raw(LwoS0(name))
                              .raw(LwoS0(""))
                              .raw(LwoSub("COLR", Bytes().f32be(r).f32be(g).f32be(b).u16be(0)))
                              .raw(LwoSub("DIFF", Bytes().f32be(diffuse).u16be(0))));
}

// Writes one BLOK whose IMAG names the clip by index and whose VMAP names the UV map by name, so
// both must match the Clip and Vmap chunks.
std::string TextureSurface(const std::string& name, std::uint32_t clip, const std::string& uvmap) {
  const std::string block = LwoSub("BLOK", Bytes()
                                               .raw(LwoSub("IMAP", Bytes().raw(LwoS0("\x80"))))
                                               .raw(LwoSub("PROJ", Bytes().u16be(5)))
                                               .raw(LwoSub("IMAG", LwoVX(clip)))
                                               .raw(LwoSub("VMAP", LwoS0(uvmap))));
  return LwoChunk("SURF", Bytes().raw(LwoS0(name)).raw(LwoS0("")).raw(block));
}

// One layer: a quad and a triangle, two surfaces, a UV map, a texture clip.
std::string RichLwo2() {
  // The PTAG gives the quad tag 1 ("Tex") and the triangle tag 0 ("Red"); the VMAD entry names
  // polygon 1, the triangle, on vertex 0.
  return LwoForm("LWO2", Tags({"Red", "Tex"}) + Layer("body") +
                             LwoPoints({{1, 2, 3}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) +
                             LwoFacePolygons({{0, 1, 2, 3}, {0, 2, 1}}) + Ptag({{0, 1}, {1, 0}}) +
                             Vmap("uv", {{0, 0.f, 0.f}, {1, 1.f, 0.f}, {2, 1.f, 1.f}, {3, 0.25f, 0.75f}}) +
                             Vmad("uv", {{0, 1, 0.9f, 0.1f}}) + Clip(5, "tex.tga") +
                             ColourSurface("Red", 1, 0, 0, 0.5f) + TextureSurface("Tex", 5, "uv"));
}

TEST_F(Lwo, Lwo2LayerSurfacesUvsAndTexture) {
  // The picture is written before the load, so clip 5's file exists next to m.lwo when the loader
  // reads it.
  WriteTga4x4(folder_.path() / "tex.tga");
  auto r = RunLoader(ImportLWO, Write("m.lwo", RichLwo2()));
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.model().objects.size(), 1u);
  const PMobject* o = r.model().objects[0];
  EXPECT_EQ(o->name, L"body");
  ASSERT_EQ(o->vertices.size(), 4u);
  // The point (1, 2, 3) comes out as (10, 20, -30): scaled by 10 with z negated.
  EXPECT_DOUBLE_EQ(o->vertices[0]->x, 10.0);
  EXPECT_DOUBLE_EQ(o->vertices[0]->y, 20.0);
  EXPECT_DOUBLE_EQ(o->vertices[0]->z, -30.0);
  ASSERT_EQ(o->faces.size(), 2u);
  // File order {0,1,2,3} comes out reversed as {3,2,1,0}; the triangle {0,2,1} reversed is
  // {1,2,0}.
  EXPECT_EQ(CornerVertices(o->faces[0], o), (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(CornerVertices(o->faces[1], o), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(o->faces[0]->material, 1);
  EXPECT_EQ(o->faces[1]->material, 0);

  ASSERT_EQ(r.model().materials.size(), 2u);
  const PMmaterial* red = r.model().materials[0];
  EXPECT_EQ(red->name, L"Red");
  EXPECT_FLOAT_EQ(red->baseColor[0], 1.0f);
  // DIFF 0.5 shows in the red channel and in the fourth entry, while baseColor keeps the full COLR
  // value of 1.
  EXPECT_FLOAT_EQ(red->diffuse[0], 0.5f);
  EXPECT_FLOAT_EQ(red->diffuse[3], 0.5f);
  EXPECT_FALSE(red->HasSourceImage());
  // Clip 5 with only two surfaces still gives the texture.
  const PMmaterial* tex = r.model().materials[1];
  ASSERT_TRUE(tex->HasSourceImage());
  EXPECT_EQ(tex->sourceImage->width, 4);

  // VMAP (0.25, 0.75) on vertex 3 gives (0.25, 0.25); the second face has no texture surface.
  const PMhalfedge* c3 = o->faces[0]->corners[0];
  EXPECT_DOUBLE_EQ(c3->u, 0.25);
  EXPECT_DOUBLE_EQ(c3->v, 0.25);
  // The VMAD entry for vertex 0 names polygon 1, so the quad keeps the map's (0, 0), whose v flips
  // to 1.
  EXPECT_DOUBLE_EQ(o->faces[0]->corners[3]->u, 0.0);  // vertex 0 in face 0: the VMAP value
  EXPECT_DOUBLE_EQ(o->faces[0]->corners[3]->v, 1.0);
}

TEST_F(Lwo, DiscontinuousUvsApplyToTheirPolygonOnly) {
  // Two triangles share vertex 0; the map gives it (0.5, 0.5) and the VMAD gives (0.9, 0.1) in
  // polygon 1 only.
  auto bytes = LwoForm("LWO2", Tags({"Tex"}) + Layer("l") + LwoPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) +
                                   LwoFacePolygons({{0, 1, 2}, {0, 2, 3}}) + Ptag({{0, 0}, {1, 0}}) +
                                   Vmap("uv", {{0, 0.5f, 0.5f}}) + Vmad("uv", {{0, 1, 0.9f, 0.1f}}) +
                                   TextureSurface("Tex", 1, "uv"));
  auto r = RunLoader(ImportLWO, Write("m.lwo", bytes));
  ASSERT_EQ(r.status, 0);
  const PMobject* o = r.model().objects[0];
  // Corners reversed: vertex 0 is the last corner of both faces.
  EXPECT_DOUBLE_EQ(o->faces[0]->corners[2]->u, 0.5);
  // The VMAD's v of 0.1 flips to 1 - 0.1 = 0.9, while face 0 keeps 0.5 for both.
  EXPECT_NEAR(o->faces[1]->corners[2]->u, 0.9, 1e-6);
  EXPECT_NEAR(o->faces[1]->corners[2]->v, 0.9, 1e-6);
}

// A w x h 24-bit TGA picture of one colour.
void WriteTga(const std::filesystem::path& path, int w, int h) {
  // The header follows the TGA layout: no ID, no colour map, image type 2 (uncompressed
  // true-colour), five zero colour-map bytes, zero origin, then width and height as little-endian
  // u16, so w and h must fit in 16 bits.
  Bytes b;
  b.u8(0).u8(0).u8(2).zeros(5).u16le(0).u16le(0).u16le(static_cast<std::uint16_t>(w)).u16le(static_cast<std::uint16_t>(h)).u8(24).u8(0x20);
  // Every pixel has the same three bytes; the tests only look at the width.
  for (int i = 0; i < w * h; ++i) b.u8(10).u8(20).u8(30);
  WriteFile(path, b);
}

// A surface whose texture blocks name the clips given, one image each, in order.
std::string SurfaceOfImages(const std::string& name, const std::vector<std::uint32_t>& clips) {
  Bytes surface;
  surface.raw(LwoS0(name)).raw(LwoS0(""));
  // Each BLOK holds only an IMAG, with no projection or UV map, so only the choice of image can
  // differ between the cases.
  for (std::uint32_t clip : clips) surface.raw(LwoSub("BLOK", LwoSub("IMAG", LwoVX(clip))));
  return LwoChunk("SURF", surface);
}

TEST_F(Lwo, TheLastImageOfASurfaceGivesItsTexture) {
  // Pictures of widths 1, 2 and 3 tell which clip a material loaded.
  for (int w = 1; w <= 3; ++w) WriteTga(folder_.path() / ("w" + std::to_string(w) + ".tga"), w, 1);
  // The triangle has no PTAG, but each TAGS name still makes a material, which is what the cases
  // check.
  const std::string triangle = Layer("l") + LwoPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + LwoFacePolygons({{0, 1, 2}});
  const struct {
    const char* why;
    std::string chunks;
    std::vector<int> widths;  // per material, 0 for no texture
  } cases[] = {
      {"the last block names clip 2, after an unknown clip and clip 1 again",
       Clip(1, "w1.tga") + Clip(2, "w2.tga") + SurfaceOfImages("A", {1, 2, 9, 1, 2}), {2}},
      {"a last block naming a clip without a file leaves the one before",
       Clip(1, "w1.tga") + Clip(3, "missing.tga") + SurfaceOfImages("A", {1, 3}), {1}},
      {"a clip given another file after the block keeps what the block named",
       Clip(1, "w1.tga") + SurfaceOfImages("A", {1}) + Clip(1, "w3.tga"), {1}},
      {"a later surface chunk of the same name names another clip",
       Clip(1, "w1.tga") + Clip(3, "w3.tga") + SurfaceOfImages("A", {1}) + SurfaceOfImages("B", {1, 1}) + SurfaceOfImages("A", {3}),
       {3, 1}},
      {"10,000 blocks naming two clips by turns", Clip(1, "w1.tga") + Clip(2, "w2.tga") + SurfaceOfImages("A", std::vector<std::uint32_t>(9999, 2)) +
                                                     SurfaceOfImages("A", {1}),
       {1}},
  };
  // Cases with one width get the tag "A" only, and the two-width case also gets "B", so each
  // surface chunk has a material to fill; in that case A's later chunk names clip 3 (width 3),
  // while B's blocks name clip 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string tags = c.widths.size() == 1 ? Tags({"A"}) : Tags({"A", "B"});
    auto r = RunLoader(ImportLWO, Write("m.lwo", LwoForm("LWO2", tags + triangle + c.chunks)));
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.model().materials.size(), c.widths.size());
    for (std::size_t m = 0; m < c.widths.size(); ++m) {
      const PMmaterial* material = r.model().materials[m];
      // Whether a material has an image must agree with a non-zero width; "<< m" names the
      // material that fails.
      ASSERT_EQ(material->HasSourceImage(), c.widths[m] > 0) << m;
      if (c.widths[m] > 0) {
        EXPECT_EQ(material->sourceImage->width, c.widths[m]) << m;
      }
    }
  }
}

TEST_F(Lwo, DiscontinuousUvsOfALongPolygonTakeTheLastEntryOfTheirVertex) {
  // A polygon of 300 corners on 100 points, each point three times, with entries for 50 of the
  // points, some given twice: every corner on such a point takes its last entry, the others keep
  // the UV map's value. (A short face looks its entries up by the same rule.)
  std::vector<std::array<float, 3>> points;
  // The angle step of 0.0628 rad puts the 100 points about once round the unit circle, so the
  // polygon is not flat on a line.
  for (int i = 0; i < 100; ++i) points.push_back({std::cos(i * 0.0628f), std::sin(i * 0.0628f), 0});
  std::vector<std::uint32_t> polygon;
  // Corner k visits point k % 100, so each point appears at three places in the polygon.
  for (int k = 0; k < 300; ++k) polygon.push_back(static_cast<std::uint32_t>(k % 100));
  std::vector<std::tuple<std::uint32_t, float, float>> map;
  for (std::uint32_t v = 0; v < 100; ++v) map.push_back({v, 0.5f, 0.5f});
  std::vector<std::tuple<std::uint32_t, std::uint32_t, float, float>> entries;
  // Even points get u = v / 1000 and v = 0.25 for polygon 0.
  for (std::uint32_t v = 0; v < 100; v += 2) entries.push_back({v, 0, v / 1000.0f, 0.25f});
  // Points divisible by 10 get a second entry later in the VMAD, u = v / 100 and v = 0.75, which
  // must win over the first.
  for (std::uint32_t v = 0; v < 100; v += 10) entries.push_back({v, 0, v / 100.0f, 0.75f});  // later, for some
  // Point 99 is not a corner of triangle {0,1,2}, so this entry must leave polygon 0 untouched.
  entries.push_back({99, 1, 0.125f, 0.125f});  // another polygon's entry
  auto bytes = LwoForm("LWO2", Tags({"Tex"}) + Layer("l") + LwoPoints(points) + LwoFacePolygons({polygon, {0, 1, 2}}) +
                                   Ptag({{0, 0}, {1, 0}}) + Vmap("uv", map) + Vmad("uv", entries) + TextureSurface("Tex", 1, "uv"));
  auto r = RunLoader(ImportLWO, Write("m.lwo", bytes));
  ASSERT_EQ(r.status, 0);
  const PMobject* o = r.model().objects[0];
  ASSERT_EQ(o->faces.size(), 2u);
  const PMface* f = o->faces[0];
  ASSERT_EQ(f->corners.size(), 300u);
  for (std::size_t k = 0; k < 300; ++k) {
    // Example: k = 0 gives polygon[299] = 99, an odd point, so it keeps (0.5, 0.5); k = 9 gives
    // point 90, so u = 0.9 and v = 1 - 0.75 = 0.25.
    const int v = static_cast<int>(polygon[299 - k]);  // corners run backwards
    double u = 0.5, w = 0.5;
    if (v % 10 == 0) {
      // The division is done in float, so the expected value matches the float the VMAD stored
      // before widening to double.
      u = v / 100.0f;
      w = 1.0 - 0.75f;
    } else if (v % 2 == 0) {
      u = v / 1000.0f;
      w = 1.0 - 0.25f;
    }
    EXPECT_DOUBLE_EQ(f->corners[k]->u, u) << k;
    EXPECT_DOUBLE_EQ(f->corners[k]->v, w) << k;
  }
  EXPECT_DOUBLE_EQ(o->faces[1]->corners[0]->u, 0.5);  // vertex 2 of the triangle: the map's value
}

TEST_F(Lwo, MaterialsOfOneNameShareTheirSurfacesUvMap) {
  // Two tags of one name: the surface fills the first; faces of the second material take the
  // surface's UV map all the same, as the map is known by the material's name.
  auto bytes = LwoForm("LWO2", Tags({"S", "S", "T"}) + Layer("l") + LwoPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                   LwoFacePolygons({{0, 1, 2}, {0, 1, 2}, {0, 1, 2}}) + Ptag({{0, 0}, {1, 1}, {2, 2}}) +
                                   Vmap("uv", {{0, 0.25f, 0.5f}}) + TextureSurface("S", 1, "uv"));
  auto r = RunLoader(ImportLWO, Write("m.lwo", bytes));
  ASSERT_EQ(r.status, 0);
  const PMobject* o = r.model().objects[0];
  ASSERT_EQ(o->faces.size(), 3u);
  // Corner 2 is vertex 0 after reversal; faces 0 and 1 (materials 0 and 1, both named "S") take
  // the map's u of 0.25.
  EXPECT_DOUBLE_EQ(o->faces[0]->corners[2]->u, 0.25);
  EXPECT_DOUBLE_EQ(o->faces[1]->corners[2]->u, 0.25);
  // Material "T" has no surface, so its face gets no UV map and keeps u = 0.
  EXPECT_DOUBLE_EQ(o->faces[2]->corners[2]->u, 0.0);
}

TEST_F(Lwo, PolygonTagsReferToTheLatestPolygonList) {
  // Each PTAG retags polygons of the list just before it: polygon 0 of the PTCH list gets tag 1,
  // and the PTAG after CURV does not change the first face's tag 0.
  auto bytes = LwoForm("LWO2", Tags({"A", "B"}) + Layer("l") + LwoPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) +
                                   LwoFacePolygons({{0, 1, 2}}) + Ptag({{0, 0}}) +
                                   LwoFacePolygons({{0, 2, 3}}, "PTCH") + Ptag({{0, 1}}) +
                                   LwoFacePolygons({{0, 2, 3}}, "CURV") + Ptag({{0, 0}}));
  auto r = RunLoader(ImportLWO, Write("m.lwo", bytes));
  ASSERT_EQ(r.status, 0);
  const PMobject* o = r.model().objects[0];
  ASSERT_EQ(o->faces.size(), 2u);  // the curve list adds nothing
  EXPECT_EQ(o->faces[0]->material, 0);
  EXPECT_EQ(o->faces[1]->material, 1);
}

TEST_F(Lwo, SeveralLayersBecomeObjects) {
  // Each LAYR starts a new object, and the point indices of the second layer start from 0 again at
  // its own points.
  auto bytes = LwoForm("LWO2", Layer("one") + LwoPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + LwoFacePolygons({{0, 1, 2}}) +
                                   Layer("two") + LwoPoints({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}) +
                                   LwoFacePolygons({{0, 1, 2}, {2, 1, 0}}));
  auto r = RunLoader(ImportLWO, Write("m.lwo", bytes));
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.model().objects.size(), 2u);
  EXPECT_EQ(r.model().objects[1]->name, L"two");
  EXPECT_EQ(r.model().objects[1]->faces.size(), 2u);
  EXPECT_EQ(r.model().objects[1]->faces[1]->index, 1);  // the layer was finished
}

TEST_F(Lwo, LwobPolygonsDetailsAndSurfaces) {
  Bytes pols;
  // Writes an LWOB polygon as a u16 corner count, u16 indices and a signed surface number cast to
  // u16.
  auto poly = [&](std::vector<std::uint16_t> idx, std::int16_t surface) {
    pols.u16be(static_cast<std::uint16_t>(idx.size()));
    for (auto i : idx) pols.u16be(i);
    pols.u16be(static_cast<std::uint16_t>(surface));
  };
  // The hexagon takes surface 1 and comes out as the four triangles expected[0..3] with material
  // 0, so LWOB surface numbers are one above material indices.
  poly({0, 1, 2, 3, 4, 5}, 1);
  poly({0, 1, 2, 3}, 2);
  poly({0, 1, 2}, -1);  // one detail polygon follows
  // After the negative surface, this u16 is the number of detail polygons that follow; the
  // triangle itself still takes surface 1, material 0.
  pols.u16be(1);
  poly({3, 4, 5}, 2);
  // Surface 0 leaves the last face with material -1.
  poly({0, 1, 2}, 0);
  const std::string surfB =
      LwoChunk("SURF", Bytes().raw(LwoS0("B")).raw(LwoSub("COLR", Bytes().u8(255).u8(0).u8(51).u8(0))));
  const std::string surfA = LwoChunk("SURF", Bytes().raw(LwoS0("A")).raw(LwoSub("DIFF", Bytes().u16be(256))));
  auto bytes = LwoForm("LWOB", LwoPoints({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 2, 0}, {-1, 1, 0}}) +
                                   LwoChunk("SRFS", LwoS0("A") + LwoS0("b")) + LwoChunk("POLS", pols) + surfB + surfA);
  auto r = RunLoader(ImportLWO, Write("m.lwob.lwo", bytes));
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.model().objects.size(), 1u);
  const PMobject* o = r.model().objects[0];
  ASSERT_EQ(o->faces.size(), 8u);
  const std::vector<std::vector<int>> expected = {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}, {0, 5, 4},
                                                  {3, 2, 1, 0}, {2, 1, 0}, {5, 4, 3}, {2, 1, 0}};
  const int materials[] = {0, 0, 0, 0, 1, 0, 1, -1};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(CornerVertices(o->faces[i], o), expected[i]) << i;
    EXPECT_EQ(o->faces[i]->material, materials[i]) << i;
  }
  // "b" matches "B" ignoring case; "A" has no colour and becomes black.
  EXPECT_FLOAT_EQ(r.model().materials[1]->diffuse[0], 1.0f);
  EXPECT_FLOAT_EQ(r.model().materials[1]->diffuse[2], 0.2f);
  EXPECT_FLOAT_EQ(r.model().materials[0]->diffuse[0], 0.0f);
  // With no COLR, surface "A" gets a black diffuse but an ambient alpha of 1.
  EXPECT_FLOAT_EQ(r.model().materials[0]->ambient[3], 1.0f);
}

TEST_F(Lwo, CleanedUpModelPassesTheMeshChecker) {
  // ReadModelFile runs the full import with its clean-up, and the checker then tests the resulting
  // mesh for consistency.
  const auto r = ReadModelFile(W(Write("m.lwo", RichLwo2())));
  ASSERT_NE(r.doc, nullptr) << WideToUtf8(r.message);
  EXPECT_TRUE(tvtest::CheckModel(*r.doc->model));
}

TEST_F(Lwo, MalformedFiles) {
  const std::string tri = Layer("l") + LwoPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + LwoFacePolygons({{0, 1, 2}});
  std::string hugeForm = LwoForm("LWO2", tri);
  // Bytes 4 to 6 are the high bytes of the FORM size; the file still loads its one face from the
  // chunks it does hold.
  hugeForm[4] = hugeForm[5] = hugeForm[6] = '\xFF';
  std::string hugeChunk = LwoForm("LWO2", tri + LwoChunk("ABCD", "xx"));
  // The last 10 bytes are "ABCD", a 4-byte size and "xx", so this overwrites that chunk's size.
  hugeChunk.replace(hugeChunk.size() - 6, 4, "\xFF\xFF\xFF\xF0");
  std::string lying = LwoForm("LWO2", tri);  // the triangle's POLS claims 100 more bytes
  lying.replace(lying.size() - 16, 4, Bytes().u32be(110));
  Bytes deep;
  // Each polygon has surface 0xFFFF, read as -1, and a detail count of 1, so every polygon's
  // details start with another such polygon, 200 levels deep.
  for (int i = 0; i < 200; ++i) deep.u16be(3).u16be(0).u16be(1).u16be(2).u16be(0xFFFF).u16be(1);
  struct Case {
    const char* what;
    std::string bytes;
    int status;
    int faces;  // -1 not checked
  };
  const Case cases[] = {
      {"not an IFF file", "LWO2 is not here", 1, -1},
      {"other form type", LwoForm("ILBM", ""), 1, -1},
      {"LWLO form", LwoForm("LWLO", tri), 1, -1},
      {"empty file", "", 1, -1},
      {"FORM size near 2^32 past the file", hugeForm, 0, 1},
      {"chunk size near 2^32", hugeChunk, 1, -1},
      {"file ends inside a chunk", LwoForm("LWO2", tri).substr(0, 50), 1, -1},
      {"polygon list claiming more than it holds", lying, 1, -1},
      {"polygons before any points", LwoForm("LWO2", LwoFacePolygons({{0, 1, 2}}) + Ptag({{0, 0}})), 0, -1},
      // (The polygon on one point three times is no face either.)
      {"vertex index beyond the points", LwoForm("LWO2", Layer("l") + LwoPoints({{0, 0, 0}}) +
                                                             LwoFacePolygons({{0, 70000, 1}, {0, 0, 0}})), 0, 0},
      {"tag and polygon beyond their lists", LwoForm("LWO2", Tags({"A"}) + tri + Ptag({{0, 5}, {9, 0}})), 0, 1},
      {"sub-chunk longer than its surface", LwoForm("LWO2", Tags({"A"}) + tri +
                                                               LwoChunk("SURF", LwoS0("A") + LwoS0("") +
                                                                                    Bytes().raw("COLR").u16be(60000).f32be(1).s)), 0, 1},
      {"LWOB details nested 200 deep", LwoForm("LWOB", LwoPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                                         LwoChunk("POLS", deep)), 0, -1},
      {"VMAP with vertex indices far out", LwoForm("LWO2", tri + Vmap("uv", {{0xFFFFFF, 1, 1}, {70000, 1, 1}})), 0, 1},
  };
  // Each case checks the status and, when faces is not -1, the face total over all objects.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RunLoader(ImportLWO, Write("bad.lwo", c.bytes));
    EXPECT_EQ(r.status, c.status);
    if (c.faces >= 0) {
      int faces = 0;
      for (const PMobject* o : r.model().objects) faces += static_cast<int>(o->faces.size());
      EXPECT_EQ(faces, c.faces);
    }
    // Every case, including the out-of-range PTAG one, must leave each face's material below the
    // material count; -1 passes.
    for (const PMobject* o : r.model().objects)
      for (const PMface* f : o->faces) EXPECT_LT(f->material, static_cast<int>(r.model().materials.size()));
  }
}

}  // namespace
