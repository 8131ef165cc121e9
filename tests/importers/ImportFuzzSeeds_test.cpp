// The fuzz targets' seeds replayed: each generated seed, every cut-short prefix of it and a
// sweep of single-byte changes, then any stored corpus files. A loader must end on each with a
// status of its contract and leave a model the clean-up accepts (the sanitizers watch the rest).
// TV_FUZZ_SEED_DIR=<folder> writes the generated seeds there to start a fuzzing run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ImportFixtures.h"
#include "support/UiRecorder.h"

#define TV_FUZZ_NO_ENTRY
#include "fuzz/import_3ds.cpp"
#include "fuzz/import_6ks.cpp"
#include "fuzz/import_lwo.cpp"
#include "fuzz/import_stl.cpp"

using namespace imptest;

namespace {

using Seeds = std::vector<std::pair<std::string, std::string>>;
using Runner = std::function<int(const std::uint8_t*, std::size_t)>;

// Builds two seeds. The first is an LWO2 form with tags, a layer, points, one quad and one
// triangle, polygon tags, a per-vertex and a per-polygon UV map, an image clip and a textured
// surface. The second is an older LWOB form.
Seeds LwoSeeds() {
  const std::string layer =
      LwoChunk("LAYR", Bytes().u16be(0).u16be(0).f32be(0).f32be(0).f32be(0).raw(LwoS0("layer")));
  const std::string tags = LwoChunk("TAGS", LwoS0("A") + LwoS0("B"));
  const std::string pts = LwoPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  const std::string pols = LwoFacePolygons({{0, 1, 2, 3}, {0, 2, 1}});
  // Polygon 0 takes tag 1 (B) and polygon 1 takes tag 0 (A), in the order of the TAGS strings.
  const std::string ptag = LwoChunk("PTAG", Bytes().raw("SURF").raw(LwoVX(0)).u16be(1).raw(LwoVX(1)).u16be(0));
  const std::string vmap = LwoChunk(
      "VMAP", Bytes().raw("TXUV").u16be(2).raw(LwoS0("uv")).raw(LwoVX(0)).f32be(0.5f).f32be(0.5f).raw(LwoVX(3)).f32be(1).f32be(0));
  const std::string vmad =
      LwoChunk("VMAD", Bytes().raw("TXUV").u16be(2).raw(LwoS0("uv")).raw(LwoVX(0)).raw(LwoVX(1)).f32be(0.1f).f32be(0.2f));
  // Clip number 1 is the one the surface's IMAG sub-chunk refers to through LwoVX(1).
  const std::string clip = LwoChunk("CLIP", Bytes().u32be(1).raw(LwoSub("STIL", LwoS0("t.png"))));
  const std::string surf = LwoChunk(
      "SURF", Bytes()
                  .raw(LwoS0("B"))
                  .raw(LwoS0(""))
                  .raw(LwoSub("COLR", Bytes().f32be(1).f32be(0).f32be(0).u16be(0)))
                  .raw(LwoSub("DIFF", Bytes().f32be(0.5f).u16be(0)))
                  .raw(LwoSub("BLOK", LwoSub("IMAG", LwoVX(1)) + LwoSub("VMAP", LwoS0("uv")))));
  // Written word by word because LWOB polygons use plain 16-bit indices, not the LwoVX form.
  Bytes lwobPols;
  lwobPols.u16be(5).u16be(0).u16be(1).u16be(2).u16be(3).u16be(0).u16be(1);
  lwobPols.u16be(3).u16be(0).u16be(1).u16be(2).u16be(0xFFFF).u16be(1).u16be(3).u16be(1).u16be(2).u16be(3).u16be(2);
  return {
      {"lwo2", LwoForm("LWO2", tags + layer + pts + pols + ptag + vmap + vmad + clip + surf)},
      {"lwob", LwoForm("LWOB", LwoPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) +
                                   LwoChunk("SRFS", LwoS0("A") + LwoS0("B")) + LwoChunk("POLS", lwobPols) +
                                   LwoChunk("SURF", Bytes().raw(LwoS0("a")).raw(LwoSub("COLR", "\x10\x20\x30\0"))))},
  };
}

// One seed: the two-triangle square with only two texture coordinates for its four points.
Seeds TdsSeeds() { return {{"3ds", Tds2TriangleSquare({{0, 0}, {1, 1}}, "t.png", "object name 14")}}; }

// Builds three seeds. The first is a named scene with a nested group, edges, a textured face and a
// type-6 shape. The second is the same scene at format code -5 with two-byte extension blocks. The
// third is a headerless scene.
Seeds SksSeeds() {
  Sks::Node shape;
  shape.type = 4;
  shape.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  Sks::Face a{0, 1, 2};
  a.uv = true;
  // The fourth value lands in material, so the second face uses the textured material 1.
  shape.faces = {a, Sks::Face{0, 2, 3, 1}};
  // By the flag layout Sks::Edge documents, 0x20 sets the split bit and 2 << 16 puts a count of 2
  // in bits 16-23.
  shape.edges = {Sks::Edge{0, 2, 0x20}, Sks::Edge{0, 1, 2 << 16}};
  Sks::Material plain, textured;
  textured.texWidth = 2;
  textured.texHeight = 2;
  shape.materials = {plain, textured};
  Sks::Node group;
  group.type = 2;
  group.children = {shape, Sks::Node{1}};
  // The type-6 placeholder is then replaced by a copy of the shape retyped to 6, so the
  // discarded-shape block carries real points, edges and faces.
  Sks s = SksWithShapes({group, Sks::Node{6}});
  s.root.children[1] = shape;
  s.root.children[1].type = 6;
  s.nameTable = true;
  s.names = {"Box"};
  Sks ext = s;
  ext.formatCode = -5;
  ext.extensionLength = 2;
  ext.extensionBytes = "ab";
  Sks plainScene = SksWithShapes({shape});
  plainScene.headerless = true;
  return {{"6ks", Encode6ks(s)}, {"6ks_ext", Encode6ks(ext)}, {"6ks_headerless", Encode6ks(plainScene)}};
}

Seeds StlSeeds() {
  return {{"stl_binary", StlBinary({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0, 0, 1, 0}})},
          {"stl_text", "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
                       "endfacet\nendsolid s\n"}};
}

// Each seed must give status 0 when whole. Every sampled prefix, and each single-byte change to 0,
// 0x7F or 0xFF, must give a status from 0 to 3. Stored corpus files are run with their status
// unchecked.
void Replay(const std::string& target, const Seeds& seeds, const Runner& run) {
  const char* seedDir = std::getenv("TV_FUZZ_SEED_DIR");
  for (const auto& [name, bytes] : seeds) {
    SCOPED_TRACE(name);
    // When TV_FUZZ_SEED_DIR is set, each seed is written there as <target>_<name> before it is
    // run.
    if (seedDir) std::ofstream(std::filesystem::path(seedDir) / (target + "_" + name), std::ios::binary) << bytes;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    EXPECT_EQ(run(data, bytes.size()), 0);
    // Long seeds are cut and changed at a stride that still lands inside every record kind.
    const std::size_t stride = bytes.size() > 1000 ? 7 : 1;
    // Prefix lengths stop short of the full size: a 1,200-byte seed with stride 7 runs lengths 0,
    // 7, ..., 1,197, 172 runs in all.
    for (std::size_t n = 0; n < bytes.size(); n += stride) {
      const int status = run(data, n);
      EXPECT_TRUE(status >= 0 && status <= 3) << n;
    }
    std::string changed = bytes;
    // Changes step by three strides: every third byte of a short seed, every 21st of a long one.
    // Each byte is restored before the next position, so exactly one byte differs at a time.
    for (std::size_t i = 0; i < changed.size(); i += 3 * stride) {
      const char old = changed[i];
      for (char v : {'\0', '\x7F', '\xFF'}) {
        changed[i] = v;
        const int status = run(reinterpret_cast<const std::uint8_t*>(changed.data()), changed.size());
        EXPECT_TRUE(status >= 0 && status <= 3) << i;
      }
      changed[i] = old;
    }
  }
  // The source root is three folders above this file's compiled-in path, and a missing corpus
  // folder just ends the replay.
  const std::filesystem::path source = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  const std::filesystem::path corpus = source / "fuzz" / "corpus" / target;
  if (!std::filesystem::is_directory(corpus)) return;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
}

class ImportFuzzSeeds : public ::testing::Test {
 protected:
  ScopedUiRecorder ui_;
};

TEST_F(ImportFuzzSeeds, Lwo) { Replay("import_lwo", LwoSeeds(), LwoFuzzOne); }

TEST_F(ImportFuzzSeeds, ThreeDs) { Replay("import_3ds", TdsSeeds(), TdsFuzzOne); }

TEST_F(ImportFuzzSeeds, SixKs) { Replay("import_6ks", SksSeeds(), SksFuzzOne); }

TEST_F(ImportFuzzSeeds, Stl) {
  // STL's runner needs the binary-or-text choice, made here from the same bytes by IsBinarySTL, so
  // a changed byte can move a seed from one reader to the other.
  Replay("import_stl", StlSeeds(), [](const std::uint8_t* d, std::size_t n) { return StlFuzzOne(d, n, IsBinarySTL(d, n)); });
}

}  // namespace
