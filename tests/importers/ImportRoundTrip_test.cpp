// The whole road from a model file to a document and back: a model of every format the import
// reads, cleaned up, unfolded, written as sub-version 6 and read again must come back with the
// same faces, corners, pattern and texture coordinates. Hostile models (faces that visit a
// vertex twice, rings the reader links differently, numbers beyond what documents hold) either
// make that trip or are refused by the import with its message.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ArchiveTestSupport.h"
#include "ImportTestSupport.h"
#include "core/PostLoad.h"
#include "core/Settings.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "docformat/CLoaderWorkInfoV4.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "docformat/ReadBackCheck.h"
#include "importers/TextImportSupport.h"
#include "support/MeshChecker.h"
#include "support/PatternChecker.h"

using namespace imptest;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

struct Fixture {
  const char* name;
  Files files;        // written into the folder; the first is the model file read
  int minFaces = 1;   // faces the import keeps at least
};

std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---------------------------------------------------------------------------------------
// A model of every format, built with the fixture builders of the loader tests.

std::string TdsModel(const std::vector<std::pair<float, float>>& uvs) {
  return Tds2TriangleSquare(uvs, "t.tga", "square");
}

std::string Lwo2Model() {
  const std::string layer = LwoChunk("LAYR", Bytes().u16be(0).u16be(0).f32be(0).f32be(0).f32be(0).raw(LwoS0("layer")));
  const std::string tags = LwoChunk("TAGS", LwoS0("A") + LwoS0("B"));
  const std::string pts = LwoPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 1.5f, 0.5f}});
  const std::string pols = LwoFacePolygons({{0, 1, 2, 3}, {3, 2, 4}});
  const std::string ptag = LwoChunk("PTAG", Bytes().raw("SURF").raw(LwoVX(0)).u16be(1).raw(LwoVX(1)).u16be(0));
  const std::string vmap = LwoChunk(
      "VMAP", Bytes().raw("TXUV").u16be(2).raw(LwoS0("uv")).raw(LwoVX(0)).f32be(0.5f).f32be(0.5f).raw(LwoVX(3)).f32be(1).f32be(0));
  const std::string vmad =
      LwoChunk("VMAD", Bytes().raw("TXUV").u16be(2).raw(LwoS0("uv")).raw(LwoVX(0)).raw(LwoVX(1)).f32be(0.1f).f32be(0.2f));
  const std::string surf = LwoChunk("SURF", Bytes()
                                                .raw(LwoS0("B"))
                                                .raw(LwoS0(""))
                                                .raw(LwoSub("COLR", Bytes().f32be(1).f32be(0).f32be(0).u16be(0)))
                                                .raw(LwoSub("DIFF", Bytes().f32be(0.5f).u16be(0))));
  return LwoForm("LWO2", tags + layer + pts + pols + ptag + vmap + vmad + surf);
}

std::string LwobModel() {
  Bytes pols;
  pols.u16be(4).u16be(0).u16be(1).u16be(2).u16be(3).u16be(1);
  return LwoForm("LWOB", LwoPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) + LwoChunk("SRFS", LwoS0("a")) +
                             LwoChunk("POLS", pols) + LwoChunk("SURF", Bytes().raw(LwoS0("a")).raw(LwoSub("COLR", "\x10\x20\x30\0"))));
}

std::string SksModel() {
  Sks::Node shape;
  shape.type = 4;
  shape.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}};
  Sks::Face a{0, 1, 4};
  a.uv = true;
  a.uvs[1][0] = 1.0;
  a.uvs[2][1] = 1.0;
  shape.faces = {a, Sks::Face{1, 2, 4}, Sks::Face{2, 3, 4}, Sks::Face{3, 0, 4}};
  shape.edges = {Sks::Edge{0, 4, 0}, Sks::Edge{1, 4, 2 << 16}};
  Sks::Material plain;
  shape.materials = {plain};
  Sks scene = SksWithShapes({shape});
  scene.nameTable = true;
  scene.names = {"Roof"};
  return Encode6ks(scene);
}

std::string StlAscii() {
  return "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
         "facet normal 0 0 1\nouter loop\nvertex 1 0 0\nvertex 1 1 0.5\nvertex 0 1 0\nendloop\nendfacet\nendsolid s\n";
}

std::string Dae() {
  return "<?xml version=\"1.0\"?><COLLADA>"
         "<library_materials><material id=\"m\" name=\"m\"><instance_effect url=\"#e\"/></material></library_materials>"
         "<library_effects><effect id=\"e\"><profile_COMMON><technique><phong><diffuse><color>1 0 0 1</color></diffuse>"
         "</phong></technique></profile_COMMON></effect></library_effects>"
         "<library_geometries><geometry id=\"g\"><mesh><source id=\"p\"><float_array count=\"15\">0 0 0 1 0 0 1 1 0 0 1 0 "
         "0.5 0.5 1</float_array></source><source id=\"t\"><float_array count=\"4\">0 0 1 1</float_array></source>"
         "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
         "<triangles material=\"m\" count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
         "<input semantic=\"TEXCOORD\" source=\"#t\" offset=\"1\"/><p>0 0 1 1 4 1 1 0 2 1 4 1</p></triangles>"
         "<polylist count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><vcount>4</vcount><p>0 3 2 1</p></polylist>"
         "</mesh></geometry></library_geometries>"
         "<library_visual_scenes><visual_scene><node id=\"n\"><instance_geometry url=\"#g\"/></node></visual_scene>"
         "</library_visual_scenes></COLLADA>";
}

std::string Kml() {
  return "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark><Model><Link><href>m.dae</href></Link></Model>"
         "</Placemark></kml>";
}

std::string Mqo() {
  return "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\n"
         "Material 2 {\r\n\t\"a\" col(1 0 0 1) dif(0.8)\r\n\t\"b\" col(0 1 0 1)\r\n}\r\n"
         "Object \"o\" {\r\n\tvisible 15\r\n\tvertex 7 {\r\n\t\t2 0 0\r\n\t\t1 1.7 0\r\n\t\t-1 1.7 0\r\n\t\t-2 0 0\r\n"
         "\t\t-1 -1.7 0\r\n\t\t1 -1.7 0\r\n\t\t0 0 1\r\n\t}\r\n\tface 3 {\r\n\t\t3 V(0 1 6) M(0) UV(0 0 1 0 1 1)\r\n"
         "\t\t4 V(1 2 3 6) M(1)\r\n\t\t6 V(5 4 3 2 1 0) UV(0 0 1 0 2 0 3 0 4 0 5 0)\r\n\t}\r\n}\r\nEof\r\n";
}

std::string Dxf() {
  return "  0\nSECTION\n  2\nENTITIES\n  0\n3DFACE\n  8\nA\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n0\n 31\n0\n 12\n1\n 22\n1\n 32\n0\n"
         " 13\n0\n 23\n1\n 33\n0\n 62\n23\n  0\nPOLYLINE\n  8\nB\n 70\n64\n  0\nVERTEX\n  8\nB\n 10\n0\n 20\n0\n 30\n1\n 70\n192\n"
         "  0\nVERTEX\n  8\nB\n 10\n1\n 20\n0\n 30\n1\n 70\n192\n  0\nVERTEX\n  8\nB\n 10\n1\n 20\n1\n 30\n1.5\n 70\n192\n"
         "  0\nVERTEX\n  8\nB\n 70\n128\n 71\n1\n 72\n2\n 73\n-3\n  0\nSEQEND\n  0\nENDSEC\n  0\nEOF\n";
}

std::string Zip(const Files& entries) {
  TempFolder work("roundtrip_zip");
  std::vector<tvtest::ArchiveItem> items;
  for (const auto& [name, data] : entries) items.emplace_back(name, data);
  const auto path = work.path() / "a.zip";
  if (!tvtest::WriteArchive(path, "zip", items)) return {};
  return ReadBytes(path);
}

// ---------------------------------------------------------------------------------------

class ImportRoundTrip : public ImportTest {
 protected:
  void SetUp() override {
    faceDisplayMode_ = g_faceDisplayMode;
    autoMerge_ = g_autoMergeFlaps;
  }
  void TearDown() override {
    g_faceDisplayMode = faceDisplayMode_;
    g_autoMergeFlaps = autoMerge_;
  }

  std::filesystem::path WriteAll(const Fixture& f) {
    const std::filesystem::path dir = folder_.path() / f.name;
    std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : f.files) WriteFile(dir / name, bytes);
    return dir / f.files.front().first;
  }

  // Imports, unfolds, writes and reads back; every difference is a test failure.
  void RoundTrip(const Fixture& f) {
    SCOPED_TRACE(f.name);
    const std::filesystem::path model = WriteAll(f);
    ModelReadResult r = ReadModelFile(W(model));
    ASSERT_TRUE(r.doc) << WideToUtf8(r.message);
    PMdoc& doc = *r.doc;
    ASSERT_GE(doc.model->CountFaces(false), f.minFaces);
    {
      PMdoc* previous = g_pmdoc;
      g_pmdoc = &doc;
      const bool unfolded = UnfoldDocument(doc);
      g_pmdoc = previous;
      ASSERT_TRUE(unfolded);
    }
    ASSERT_TRUE(tvtest::CheckPattern(*doc.sheet));
    const std::filesystem::path out = model.parent_path() / "out.tvd";
    std::string error;
    ASSERT_EQ(SaveWorkInfoV4(W(out), &doc, &error), 0) << error;

    PMdoc back;
    back.model = new PMmodel(&back);
    ASSERT_EQ(LoadWorkInfoV4(W(out), &back, false), 0);
    EXPECT_TRUE(tvtest::CheckModel(*back.model));
    ASSERT_NE(back.sheet, nullptr);
    EXPECT_TRUE(tvtest::CheckPattern(*back.sheet));
    EXPECT_EQ(tvd::ReadBackDifference(doc, back), "");

    // The same seen plainly: every face's corners in the same order on the same points, with
    // the same texture coordinates, the same twins and the same folds.
    ASSERT_EQ(back.model->objects.size(), doc.model->objects.size());
    for (std::size_t o = 0; o < doc.model->objects.size(); ++o) {
      const PMobject& a = *doc.model->objects[o];
      const PMobject& b = *back.model->objects[o];
      EXPECT_EQ(a.name, b.name);
      ASSERT_EQ(a.faces.size(), b.faces.size());
      for (std::size_t i = 0; i < a.faces.size(); ++i) {
        EXPECT_EQ(tvtest::Corners(a.faces[i]), tvtest::Corners(b.faces[i])) << "face " << i;
        EXPECT_EQ(tvtest::Uvs(a.faces[i]), tvtest::Uvs(b.faces[i])) << "face " << i;
        ASSERT_EQ(a.faces[i]->corners.size(), b.faces[i]->corners.size());
        for (std::size_t c = 0; c < a.faces[i]->corners.size(); ++c) {
          const PMhalfedge* ha = a.faces[i]->corners[c];
          const PMhalfedge* hb = b.faces[i]->corners[c];
          EXPECT_EQ(!ha->twin, !hb->twin);
          EXPECT_EQ(!ha->partner, !hb->partner);
          if (ha->twin && hb->twin) {
            EXPECT_EQ(ha->twin->vertex->x, hb->twin->vertex->x);
          }
          EXPECT_EQ(!ha->tkedge, !hb->tkedge);
        }
      }
    }
    ASSERT_EQ(back.sheet->parts.size(), doc.sheet->parts.size());

    // A document read back makes the trip again. (Not byte for byte: reading bounds every part
    // again, which may move a part and its corners by a rounding step.)
    const std::filesystem::path again = model.parent_path() / "again.tvd";
    ASSERT_EQ(SaveWorkInfoV4(W(again), &back, &error), 0) << error;
    PMdoc twice;
    twice.model = new PMmodel(&twice);
    ASSERT_EQ(LoadWorkInfoV4(W(again), &twice, false), 0);
    EXPECT_EQ(tvd::ReadBackDifference(back, twice), "");
  }

  int faceDisplayMode_ = 0;
  bool autoMerge_ = false;
};

TEST_F(ImportRoundTrip, EveryFormatReadsBackAfterUnfolding) {
  const std::string obj =
      "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 0.5 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
      "usemtl skin\nf 1/1 4/4 3/3 2/2\nf 1/1 2/2 5/3\nf 2/2 3/3 5/3\ng lid\nusemtl none\nf 3 4 5\nf 4 1 5\n";
  const std::string mtl = "newmtl skin\nKd 1 0.5 0\nmap_Kd t.tga\nnewmtl none\nKd 0.2 0.2 0.2\n";
  const Fixture fixtures[] = {
      {"obj", {{"m.obj", obj}, {"m.mtl", mtl}, {"t.tga", tvtest::TinyTga()}}, 5},
      {"stl binary", {{"m.stl", StlBinary({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0.5f, 0, 1, 0}})}}, 2},
      {"stl text", {{"m.stl", StlAscii()}}, 2},
      {"dae", {{"m.dae", Dae()}}, 3},
      {"kml", {{"doc.kml", Kml()}, {"m.dae", Dae()}}, 3},
      {"kmz", {{"m.kmz", Zip({{"doc.kml", Kml()}, {"m.dae", Dae()}})}}, 3},
      {"mqo", {{"m.mqo", Mqo()}}, 3},
      {"mqoz", {{"m.mqoz", Zip({{"m.mqo", Mqo()}})}}, 3},
      {"3ds", {{"m.3ds", TdsModel({{0, 0}, {1, 0}, {1, 1}, {0, 1}})}, {"t.tga", tvtest::TinyTga()}}, 2},
      {"lwo2", {{"m.lwo", Lwo2Model()}}, 2},
      {"lwob", {{"m.lwo", LwobModel()}}, 1},
      {"dxf", {{"m.dxf", Dxf()}}, 2},
      {"6ks", {{"m.6ks", SksModel()}}, 4},
  };
  for (const Fixture& f : fixtures) {
    RoundTrip(f);
    ui_->Clear();
  }
}

// Faces that visit a vertex more than once, and a ring that linking turns twice.
TEST_F(ImportRoundTrip, HostileShapesReadBack) {
  // A square with a square hole, drawn as one polygon: the ring goes round the outside, over a
  // bridge to the hole, round the hole the other way and back over the bridge. It visits the
  // bridge's two ends twice each.
  const std::string keyhole =
      "v 0 0 0\nv 6 0 0\nv 6 6 0\nv 0 6 0\nv 2 2 0\nv 4 2 0\nv 4 4 0\nv 2 4 0\nf 1 2 3 4 1 5 8 7 6 5\n";
  // Two triangles drawn as one face through their shared corner, and a neighbour on one side.
  const std::string bowtie = "v 0 0 0\nv 2 0 0\nv 1 1 0\nv -2 0 0\nv -1 -1 0\nv 1 -1 -0.5\nf 1 2 3 1 4 5\nf 2 1 6\n";
  // A face that runs along the same edge twice.
  const std::string doubled = "v 0 0 0\nv 2 0 0\nv 1 1 0\nv 1 -1 0\nf 1 2 3 1 2 4\n";
  // A pentagon whose diagonals shrink along the ring, so that linking turns it at the import
  // and would turn it once more when read.
  const std::string pentagon = "v 5 2 0\nv 2 3 0\nv -3 2 0\nv -2 -3 0\nv 2 -3 0\nf 1 2 3 4 5\nf 1 5 2\n";
  // The same in a format that keeps its polygons as it reads them, and with a keyhole.
  const std::string lwoKeyhole =
      LwoForm("LWO2", LwoPoints({{0, 0, 0}, {6, 0, 0}, {6, 6, 0}, {0, 6, 0}, {2, 2, 0}, {4, 2, 0}, {4, 4, 0}, {2, 4, 0}}) +
                          LwoFacePolygons({{0, 1, 2, 3, 0, 4, 7, 6, 5, 4}}));
  // Large coordinates that documents still hold.
  const std::string large = "v 0 0 0\nv 1e11 0 0\nv 0 1e11 0\nv 1e11 1e11 3e10\nf 1 2 3\nf 2 4 3\n";
  // Texture coordinates that are not finite or far out: they become 0 or wrap into 0..1.
  const float inf = INFINITY;
  const std::string wildUv = TdsModel({{NAN, 0.5f}, {inf, -inf}, {1e30f, 0.25f}, {-3e20f, 0.75f}});
  const Fixture fixtures[] = {
      {"keyhole", {{"m.obj", keyhole}}, 1},
      {"bowtie", {{"m.obj", bowtie}}, 2},
      {"doubled edge", {{"m.obj", doubled}}, 1},
      {"pentagon", {{"m.obj", pentagon}}, 2},
      {"lwo keyhole", {{"m.lwo", lwoKeyhole}}, 1},
      {"large", {{"m.obj", large}}, 2},
      {"wild uv", {{"m.3ds", wildUv}}, 2},
  };
  for (const Fixture& f : fixtures) {
    RoundTrip(f);
    ui_->Clear();
  }

  // The hostile shapes came through as they were drawn: the keyhole keeps its ten corners.
  const ModelReadResult r = ReadModelFile(W(folder_.path() / "keyhole" / "m.obj"));
  ASSERT_TRUE(r.doc);
  ASSERT_EQ(r.doc->model->objects[0]->faces.size(), 1u);
  EXPECT_EQ(r.doc->model->objects[0]->faces[0]->corners.size(), 10u);
  // Texture coordinates were brought into range, a finite one in range kept as it was.
  const ModelReadResult w = ReadModelFile(W(folder_.path() / "wild uv" / "m.3ds"));
  ASSERT_TRUE(w.doc);
  bool kept = false;
  for (const PMface* f : w.doc->model->objects[0]->faces)
    for (const PMhalfedge* h : f->corners) {
      EXPECT_TRUE(std::isfinite(h->u) && std::isfinite(h->v) && std::fabs(h->u) <= 1.0 && std::fabs(h->v) <= 1.0)
          << h->u << " " << h->v;
      kept = kept || h->v == 0.75;
    }
  EXPECT_TRUE(kept);
}

// Coordinates no document can hold are refused by the import with its message; a vertex that
// no face uses does not count, since the clean-up removes it.
TEST_F(ImportRoundTrip, NumbersBeyondWhatDocumentsHoldAreRefused) {
  const struct {
    const char* name;
    Files files;
    bool refused;
  } cases[] = {
      {"stl float max", {{"m.stl", StlBinary({{0, 0, 0, 3.4e38f, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 0, 0, 0, 1, 0}})}}, true},
      {"stl beyond the import bound", {{"m.stl", StlBinary({{0, 0, 0, 2e12f, 0, 0, 0, 1, 0}})}}, true},
      {"obj 1e30", {{"m.obj", "v 0 0 0\nv 1e30 0 0\nv 0 1 0\nf 1 2 3\n"}}, true},
      {"obj -1e16", {{"m.obj", "v 0 0 -1e16\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"}}, true},
      {"obj unused far vertex", {{"m.obj", "v 1e300 0 0\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 2 3 4\n"}}, false},
      {"dxf 1e30", {{"m.dxf", "0\n3DFACE\n8\nL\n10\n0\n20\n0\n30\n0\n11\n1e30\n21\n0\n31\n0\n12\n0\n22\n1\n32\n0\n0\nEOF\n"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Fixture f{c.name, c.files};
    const ModelReadResult r = ReadModelFile(W(WriteAll(f)));
    if (c.refused) {
      EXPECT_FALSE(r.doc);
      EXPECT_EQ(r.message, kMsgModelOutOfRange);
    } else {
      ASSERT_TRUE(r.doc) << WideToUtf8(r.message);
      RoundTrip(f);
    }
    ui_->Clear();
  }
}

}  // namespace
