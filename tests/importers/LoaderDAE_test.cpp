/*
 * Tests for the COLLADA and KML/KMZ importers that build each scene as text, write it into a
 * temporary folder and import it through the public entry points. Dae and the small builders put a
 * document together from XML fragments. LoaderDAETest writes that text to a file, runs ImportDAE
 * on a fresh document, and checks objects, corners, texture coordinates, materials and the
 * recorded UI messages. LoaderKMLTest wraps a Placemark link to such a model in KML, or packs both
 * into a zip archive, and checks the status codes 0, 1 and 3 and which message each one shows. The
 * last test feeds bytes straight to LoaderDAE to check how material names are decoded.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ArchiveTestSupport.h"
#include "importers/LoaderDAE.h"
#include "importers/LoaderKML.h"
#include "importers/TextImportSupport.h"
#include "platform/StringTable.h"
#include "support/UiRecorder.h"

namespace {

using tvtest::Corners;
using tvtest::Uvs;

// Holds one raw XML fragment per COLLADA library, so each test fills in only the parts it needs
// and Text joins them in a fixed order.
struct Dae {
  std::string tool;
  std::string images;
  std::string materials;
  std::string effects;
  std::string geometries;
  std::string nodes;
  std::string scene;
  // library_geometries and the visual_scene "s" are always written, even when their strings are
  // empty; asset, images, materials, effects and library_nodes appear only when non-empty.
  std::string Text() const {
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n";
    if (!tool.empty()) s += "<asset><contributor><authoring_tool>" + tool + "</authoring_tool></contributor></asset>\n";
    if (!images.empty()) s += "<library_images>" + images + "</library_images>\n";
    if (!materials.empty()) s += "<library_materials>" + materials + "</library_materials>\n";
    if (!effects.empty()) s += "<library_effects>" + effects + "</library_effects>\n";
    s += "<library_geometries>" + geometries + "</library_geometries>\n";
    if (!nodes.empty()) s += "<library_nodes>" + nodes + "</library_nodes>\n";
    s += "<library_visual_scenes><visual_scene id=\"s\">" + scene + "</visual_scene></library_visual_scenes>\n</COLLADA>\n";
    return s;
  }
};

// A mesh with positions, texture coordinates and one primitive element.
std::string Geometry(const std::string& id, const std::string& positions, const std::string& primitive, const std::string& uvs = "0 0 1 0 1 1 0 1") {
  // Names the sources id-pos and id-uv and the vertices id-v, the ids that Triangles refers to.
  // Each float_array claims count 0 whatever it holds, yet the tests below still expect every
  // number in it to be read.
  return "<geometry id=\"" + id + "\"><mesh>"
         "<source id=\"" + id + "-pos\"><float_array id=\"" + id + "-pa\" count=\"0\">" + positions + "</float_array></source>"
         "<source id=\"" + id + "-uv\"><float_array id=\"" + id + "-ua\" count=\"0\">" + uvs + "</float_array></source>"
         "<vertices id=\"" + id + "-v\"><input semantic=\"POSITION\" source=\"#" + id + "-pos\"/></vertices>" + primitive +
         "</mesh></geometry>";
}

// With uv, every corner in p is a pair (vertex index, texture index) at offsets 0 and 1, so count
// 1 with "0 0 1 1 2 2" gives vertices 0, 1, 2 with texture coordinates 0, 1, 2. Without uv, each
// corner is a single index.
std::string Triangles(const std::string& id, const std::string& material, int count, const std::string& p, bool uv = true) {
  std::string s = "<triangles material=\"" + material + "\" count=\"" + std::to_string(count) + "\">"
                  "<input semantic=\"VERTEX\" source=\"#" + id + "-v\" offset=\"0\"/>";
  if (uv) s += "<input semantic=\"TEXCOORD\" source=\"#" + id + "-uv\" offset=\"1\" set=\"0\"/>";
  return s + "<p>" + p + "</p></triangles>";
}

std::string NodeXml(const std::string& id, const std::string& inner) { return "<node id=\"" + id + "\">" + inner + "</node>"; }
std::string Instance(const std::string& geometry) { return "<instance_geometry url=\"#" + geometry + "\"/>"; }

// Twelve numbers: the four corners of the unit square in the z = 0 plane.
const char* kSquare = "0 0 0 1 0 0 1 1 0 0 1 0";

// Each Load replaces doc, so model() always shows the result of the last import; ui records every
// message shown, and the folder holds both the written models and the textures they link to.
class LoaderDAETest : public ::testing::Test {
 protected:
  int Load(const std::string& text, const std::string& name = "m.dae") {
    doc = tvtest::NewImportDoc();
    return ImportDAE(tvtest::W(tvtest::WriteFile(folder.path() / name, text)), doc.get());
  }
  PMmodel& model() { return *doc->model; }
  ScopedUiRecorder ui;
  TempFolder folder{"daetest"};
  std::unique_ptr<PMdoc> doc;
};

TEST_F(LoaderDAETest, AxesTextureCoordinatesAndBackSides) {
  Dae d;
  // Triangle 0 1 2, the same reversed (dropped, whatever corner it starts at), the same again
  // in the same orientation (kept), and one on a missing vertex (its two corners that exist make
  // no face: the clean-up would remove it).
  d.geometries = Geometry("g", "1 2 3 4 5 6 7 8 9 0 0 1",
                          Triangles("g", "m", 5, "0 0 1 1 2 2  1 1 0 0 2 2  0 0 1 1 2 3  2 0 1 1 0 2  0 0 1 1 9 2"));
  d.scene = NodeXml("n", Instance("g"));
  // The positions are (1,2,3), (4,5,6), (7,8,9) and (0,0,1); of the five triangles only the two in
  // the first orientation stay, and the one naming vertex 9 makes no face.
  ASSERT_EQ(Load(d.Text()), 0);
  ASSERT_EQ(model().objects.size(), 1u);
  const PMobject* o = model().objects[0];
  EXPECT_EQ(o->name, L"g");
  ASSERT_EQ(o->faces.size(), 2u);
  // Position (1,2,3) comes out as (2,3,1): every point's (x, y, z) becomes (y, z, x).
  EXPECT_EQ(Corners(o->faces[0]), "(2,3,1)(5,6,4)(8,9,7)");
  // Texture v is flipped to 1 - v. Indices 0, 1, 2 name (0,0), (1,0), (1,1) in the default list
  // and come out as (0,1), (1,1), (1,0). The second kept face ends on index 3, (0,1), which gives
  // (0,0).
  EXPECT_EQ(Uvs(o->faces[0]), "(0,1)(1,1)(1,0)");
  EXPECT_EQ(Uvs(o->faces[1]), "(0,1)(1,1)(0,0)");
  EXPECT_TRUE(tvtest::CornersInOwnObject(model()));
  ASSERT_EQ(model().materials.size(), 1u);  // made from the element's material name
  EXPECT_EQ(model().materials[0]->name, L"m");
}

TEST_F(LoaderDAETest, BackColorAndPolylists) {
  Dae d;
  // The polylist has only a VERTEX input, so each index in p is one corner, and vcount "4 3"
  // splits p into a quad and a three-corner polygon.
  d.geometries = Geometry("g", kSquare,
                          Triangles("g", "backcolor", 1, "0 0 1 1 2 2") +
                              "<polylist material=\"m\" count=\"2\"><input semantic=\"VERTEX\" source=\"#g-v\" offset=\"0\"/>"
                              "<vcount>4 3</vcount><p>0 1 2 3 0 2 -1</p></polylist>");
  d.scene = NodeXml("n", Instance("g"));
  ASSERT_EQ(Load(d.Text()), 0);
  const PMobject* o = model().objects[0];
  // The second polygon's -1 names no vertex: its two corners make no face.
  ASSERT_EQ(o->faces.size(), 1u);
  // The one face left is the polylist's quad 0 1 2 3; the triangle of material "backcolor" adds no
  // face.
  EXPECT_EQ(o->faces[0]->corners.size(), 4u);
}

TEST_F(LoaderDAETest, MaterialsByEffectIdThenNameWithTextures) {
  tvtest::WriteFile(folder.path() / "img" / "wood.tga", tvtest::TinyTga());
  Dae d;
  d.images = "<image id=\"wood-image\"><init_from>img/wood.tga</init_from></image>"
             "<image id=\"other\"><init_from>img/wood.tga</init_from></image>";
  d.materials = "<material id=\"m1\" name=\"wood\"><instance_effect url=\"#fx1\"/></material>"
                "<material id=\"m2\" name=\"red\"><instance_effect url=\"#byname\"/></material>"
                "<material id=\"m3\" name=\"plain\"><instance_effect url=\"#fx3\"/></material>";
  d.effects = "<effect id=\"fx1\" name=\"wood-effect\"><profile_COMMON><technique sid=\"c\"><lambert>"
              "<diffuse><texture texture=\"x\" texcoord=\"t\"/></diffuse></lambert></technique></profile_COMMON></effect>"
              "<effect id=\"fx2\" name=\"byname\"><profile_COMMON><technique sid=\"c\"><phong>"
              "<emission><color>0.1 0.2 0.3 1</color></emission><diffuse><color>1 0 0 1</color></diffuse>"
              "<shininess><float>20</float></shininess></phong></technique></profile_COMMON></effect>"
              "<effect id=\"fx3\"><profile_COMMON><technique sid=\"c\"><blinn/></technique></profile_COMMON></effect>";
  d.geometries = Geometry("g", kSquare, Triangles("g", "wood", 1, "0 0 1 1 2 2") + Triangles("g", "new", 1, "0 0 2 2 3 3"));
  d.scene = NodeXml("n", Instance("g"));
  ASSERT_EQ(Load(d.Text()), 0);
  // Three library materials come first in library order, then one made for "new", which no library
  // material names. m2 reaches fx2 through the effect name "byname" because no effect has that id,
  // and m3's empty blinn leaves the values of a default PMmaterial.
  ASSERT_EQ(model().materials.size(), 4u);
  EXPECT_TRUE(model().materials[0]->HasSourceImage());
  EXPECT_FLOAT_EQ(model().materials[1]->diffuse[0], 1.0f);
  EXPECT_FLOAT_EQ(model().materials[1]->baseColor[1], 0.0f);
  EXPECT_FLOAT_EQ(model().materials[1]->emission[2], 0.3f);
  EXPECT_FLOAT_EQ(model().materials[1]->shininess, 20.0f);
  EXPECT_FLOAT_EQ(model().materials[2]->diffuse[1], PMmaterial().diffuse[1]);
  EXPECT_EQ(model().materials[3]->name, L"new");
  EXPECT_EQ(model().objects[0]->faces[1]->material, 3);
}

TEST_F(LoaderDAETest, NodeMatricesChildrenAndInstances) {
  Dae d;
  d.geometries = Geometry("g", "1 0 0 0 1 0 0 0 1", Triangles("g", "m", 1, "0 0 1 1 2 2"));
  // COLLADA matrices are written row by row, so the last column holds the translation: 10 along x.
  const std::string shift = "<matrix>1 0 0 10\n0 1 0 0\n0 0 1 0\n0 0 0 1</matrix>";
  const std::string scale = "<matrix>2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1</matrix>";
  d.nodes = NodeXml("lib", Instance("g"));
  d.scene = NodeXml("a", shift + Instance("g") + NodeXml("child", Instance("g")) + NodeXml("scaled", scale + Instance("g"))) +
            NodeXml("b", "<instance_node url=\"#lib\"/>") +
            NodeXml("c", "<instance_node url=\"#lib\"/>" + NodeXml("only", Instance("g")));
  ASSERT_EQ(Load(d.Text()), 0);
  // Five objects: a's own instance, its two child nodes, b's instance of lib, and c's child. c's
  // instance_node adds nothing next to that child. Traced for a: (1,0,0) shifted by 10 along x is
  // (11,0,0), which the axis turn shows as (0,0,11).
  ASSERT_EQ(model().objects.size(), 5u);
  // (x, y, z) becomes (y', z', x').
  EXPECT_EQ(Corners(model().objects[0]->faces[0]), "(0,0,11)(1,0,10)(0,1,10)");
  EXPECT_EQ(Corners(model().objects[1]->faces[0]), "(0,0,11)(1,0,10)(0,1,10)");  // the parent's matrix alone
  EXPECT_EQ(Corners(model().objects[2]->faces[0]), "(0,0,12)(2,0,10)(0,2,10)");  // parent x child
  EXPECT_EQ(Corners(model().objects[3]->faces[0]), "(0,0,1)(1,0,0)(0,1,0)");     // through library_nodes
  EXPECT_EQ(Corners(model().objects[4]->faces[0]), "(0,0,1)(1,0,0)(0,1,0)");     // children win over instance_node
}

// Sources, vertices, geometries and library nodes are found by id, the first of an id; an
// instance_geometry naming no geometry adds nothing wherever its node is instanced.
TEST_F(LoaderDAETest, TheFirstElementOfAnIdIsTheOneFound) {
  const std::string mesh =
      "<geometry id=\"g\"><mesh>"
      "<source id=\"p\"><float_array id=\"a\" count=\"9\">1 0 0 0 1 0 0 0 1</float_array></source>"
      "<source id=\"p\"><float_array id=\"b\" count=\"9\">5 0 0 0 5 0 0 0 5</float_array></source>"
      "<source id=\"q\"><float_array id=\"c\" count=\"9\">7 0 0 0 7 0 0 0 7</float_array></source>"
      "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
      "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#q\"/></vertices>"
      "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>"
      "</mesh></geometry>";
  Dae d;
  d.geometries = mesh + Geometry("g", "9 9 9 8 8 8 7 7 7", Triangles("g", "m", 1, "0 0 1 1 2 2")) +
                 Geometry("h", "0 0 0 2 0 0 0 2 0", Triangles("h", "m", 1, "0 0 1 1 2 2"));
  d.nodes = NodeXml("L", Instance("g") + Instance("nothing")) + NodeXml("L", Instance("h"));
  d.scene = NodeXml("a", "<instance_node url=\"#L\"/>") + NodeXml("b", "<instance_node url=\"#L\"/>");
  ASSERT_EQ(Load(d.Text()), 0);
  // Both scene nodes reach the first L, whose geometry is the first g with the first vertices and
  // the first source p. Its unit points give the corners checked below; any later element sharing
  // an id would show 5s, 7s, 9s or 2s instead, and Instance("nothing") adds no object.
  ASSERT_EQ(model().objects.size(), 2u);
  for (const PMobject* o : model().objects) {
    EXPECT_EQ(o->name, L"g");
    ASSERT_EQ(o->faces.size(), 1u);
    EXPECT_EQ(Corners(o->faces[0]), "(0,0,1)(1,0,0)(0,1,0)");
  }
}

TEST_F(LoaderDAETest, SelfInstancingNodesEnd) {
  Dae d;
  d.geometries = Geometry("g", "1 0 0 0 1 0 0 0 1", Triangles("g", "m", 1, "0 0 1 1 2 2"));
  d.nodes = NodeXml("loop", Instance("g") + "<instance_node url=\"#loop\"/>") +
            NodeXml("x", Instance("g") + "<instance_node url=\"#y\"/>") + NodeXml("y", "<instance_node url=\"#x\"/>");
  d.scene = NodeXml("a", "<instance_node url=\"#loop\"/>") + NodeXml("b", "<instance_node url=\"#x\"/>");
  ASSERT_EQ(Load(d.Text()), 0);
  // One object each from a and b. A node met again along its own instancing path adds nothing
  // more, so loop and the x-y cycle each give their geometry only once.
  EXPECT_EQ(model().objects.size(), 2u);
}

TEST_F(LoaderDAETest, InstancesAreCountedBeforeAnyIsBuilt) {
  const std::string two = Geometry("g", kSquare, Triangles("g", "m", 2, "0 0 1 1 2 2 0 0 2 2 3 3"));
  // `ways` child nodes instancing library node `to`.
  auto fan = [](const std::string& id, int ways, const std::string& to) {
    std::string inner;
    // Two fans in a row multiply: fan("a", 3, "b") + fan("b", 3, "c") reaches c three times three,
    // that is 9 times.
    for (int w = 0; w < ways; ++w) inner += "<node><instance_node url=\"#" + to + "\"/></node>";
    return NodeXml(id, inner);
  };
  std::string faces;  // a geometry of 1,001 triangles
  for (int i = 0; i < 1001; ++i) faces += "0 1 2 ";
  std::string thousandOne;  // a node of 1,000 instances of it
  for (int i = 0; i < 1000; ++i) thousandOne += Instance("big");
  std::string chain;  // 100 library nodes, each with the geometry, each instancing the next
  // Node c99 instances c100, which does not exist. The expected count is
  // LoaderDAE::kMaxInstanceDepth rather than 100, so instancing follows the chain only that many
  // nodes deep.
  for (int i = 0; i < 100; ++i) chain += NodeXml("c" + std::to_string(i), Instance("g") + "<instance_node url=\"#c" + std::to_string(i + 1) + "\"/>");
  // objects 0 means Load must return 1 and leave the model empty; any other value means status 0
  // with exactly that many objects. 224 × 224 instances of two faces is 100,352 faces and is
  // accepted; 1,000 × 1,000 is refused.
  const struct {
    const char* why;
    std::string nodes, scene, geometries;
    std::size_t objects;  // 0: refused
  } cases[] = {
      {"a library node shared by every branch: 3 x 3", fan("a", 3, "b") + fan("b", 3, "c") + NodeXml("c", Instance("g")),
       NodeXml("s", "<instance_node url=\"#a\"/>"), two, 9},
      {"224 x 224 instances: as many objects as their faces allow", fan("a", 224, "b") + fan("b", 224, "c") + NodeXml("c", Instance("g")),
       NodeXml("s", "<instance_node url=\"#a\"/>"), two, 224 * 224},
      {"1,000 x 1,000 instances, more faces than a model holds", fan("a", 1000, "b") + fan("b", 1000, "c") + NodeXml("c", Instance("g")),
       NodeXml("s", "<instance_node url=\"#a\"/>"), two, 0},
      {"1,000 instances of 1,001 faces", "", NodeXml("s", thousandOne),
       Geometry("big", kSquare, Triangles("big", "m", 1001, faces, false)), 0},
      {"a chain deeper than instancing follows", chain, NodeXml("s", "<instance_node url=\"#c0\"/>"), two,
       static_cast<std::size_t>(LoaderDAE::kMaxInstanceDepth)},
  };
  for (const auto& c : cases) {
    Dae d;
    d.geometries = c.geometries;
    d.nodes = c.nodes;
    d.scene = c.scene;
    EXPECT_EQ(Load(d.Text()), c.objects ? 0 : 1) << c.why;
    // A refused scene is refused before anything is built.
    EXPECT_EQ(model().objects.size(), c.objects) << c.why;
  }
}

TEST_F(LoaderDAETest, AuthoringToolWarningAndFailures) {
  Dae d;
  d.tool = "Google SketchUp 7.1.4871";
  d.geometries = Geometry("g", kSquare, Triangles("g", "m", 1, "0 0 1 1 2 2"));
  d.scene = NodeXml("n", Instance("g"));
  ASSERT_EQ(Load(d.Text()), 0);
  // An asset naming this authoring tool and version brings exactly one message, whose text
  // contains the name and version prefix, and the scene still loads.
  ASSERT_EQ(ui->messages().size(), 1u);
  EXPECT_NE(ui->messages()[0].text.find(L"Google SketchUp 7.1."), std::wstring::npos);

  // A copy without a tool, so no message is shown, whose only instance names a geometry that does
  // not exist.
  Dae missing = d;
  missing.tool.clear();
  missing.scene = NodeXml("n", Instance("nothing"));
  std::string deep = "<?xml version=\"1.0\"?><COLLADA>";
  // One hundred thousand opened and never closed elements; the import must end with status 1.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"<COLLADA><library_geometries/>", "not well-formed"},
      {"<collada/>", "wrong root"},
      {missing.Text(), "no instance finds a geometry"},
      {"<COLLADA><library_geometries/><library_visual_scenes><visual_scene/></library_visual_scenes></COLLADA>", "scene without node"},
      {deep, "nested 100000 deep"},
  };
  for (const auto& c : cases) EXPECT_EQ(Load(c.text), 1) << c.why;
}

TEST_F(LoaderDAETest, ShortAndHugeNumbersAreBounded) {
  Dae d;
  d.geometries = Geometry("g", kSquare,
                          Triangles("g", "m", 2000000000, "0 0 1 1 2 2 0 0") +
                              "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#g-v\" offset=\"-5\"/><p>0 1 2</p></triangles>"
                              "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#g-v\" offset=\"9223372036854775807\"/><p>0 1 2</p></triangles>"
                              "<polylist count=\"99999999\"><input semantic=\"VERTEX\" source=\"#g-v\" offset=\"0\"/>"
                              "<vcount>2000000000</vcount><p>0 1 2 3</p></polylist>");
  // The matrix holds only three numbers, and the file is still not refused.
  d.scene = NodeXml("n", "<matrix>1 2 3</matrix>" + Instance("g"));
  ASSERT_EQ(Load(d.Text()), 0);
  // The offsets that name no number give corners of no face: no face is made of them.
  const PMobject* o = model().objects[0];
  // Face 0 is the first element's one whole triangle; its count of two billion and the lone corner
  // after it add nothing. Face 1 is the polylist's four indices: a vcount of two billion yields
  // only the corners that p holds.
  ASSERT_EQ(o->faces.size(), 2u);
  EXPECT_EQ(o->faces[0]->corners.size(), 3u);
  EXPECT_EQ(o->faces[1]->corners.size(), 4u);
}

// Kml adds an xmlns attribute only when ns is non-empty. LoadKml writes doc.kml into the same
// folder as the models, so relative links resolve against that folder.
class LoaderKMLTest : public LoaderDAETest {
 protected:
  static std::string Kml(const std::string& ns, const std::string& body) {
    return "<?xml version=\"1.0\"?><kml" + (ns.empty() ? std::string() : " xmlns=\"" + ns + "\"") + ">" + body + "</kml>";
  }
  static std::string Placemark(const std::string& href) { return "<Placemark><Model><Link><href>" + href + "</href></Link></Model></Placemark>"; }
  std::string ModelText() {
    Dae d;
    d.geometries = Geometry("g", kSquare, Triangles("g", "m", 1, "0 0 1 1 2 2"));
    d.scene = NodeXml("n", Instance("g"));
    return d.Text();
  }
  int LoadKml(const std::string& text) {
    doc = tvtest::NewImportDoc();
    return ImportKML(tvtest::W(tvtest::WriteFile(folder.path() / "doc.kml", text)), doc.get());
  }
};

TEST_F(LoaderKMLTest, PlacemarksNamespacesAndLinks) {
  tvtest::WriteFile(folder.path() / "models" / "m.dae", ModelText());
  const std::string ogc = "http://www.opengis.net/kml/2.2";
  // Status 0 loads the model; status 3 comes with exactly one message of the loader's own; status
  // 1 comes with none. The 2.1 namespace is found inside one Folder, but a Placemark two Folders
  // deep in the 2.2 namespace gives status 1, as does a Model with no Link.
  const struct {
    std::string text;
    int status;
    std::size_t messages;
  } cases[] = {
      {Kml(ogc, Placemark("models/m.dae")), 0, 0},
      {Kml("http://earth.google.com/kml/2.1", "<Folder>" + Placemark("models/m.dae") + "</Folder>"), 0, 0},
      {Kml("http://earth.google.com/kml/2.2", "<Folder><Folder>" + Placemark("models/m.dae") + "</Folder></Folder>"), 1, 0},
      {Kml("http://example.com/kml", Placemark("models/m.dae")), 3, 1},
      {Kml("", Placemark("models/m.dae")), 3, 1},
      // A model file that is not there, or not a file, is said so by name.
      {Kml(ogc, Placemark("models/none.dae")), 3, 1},
      {Kml(ogc, Placemark("models")), 3, 1},               // a folder
      {Kml(ogc, Placemark("models/m.dae/m.dae")), 3, 1},   // a file where a folder should be
      {Kml(ogc, "<Placemark><Model/></Placemark>"), 1, 0},
      {"<notkml/>", 1, 0},
  };
  for (const auto& c : cases) {
    ui->Clear();
    EXPECT_EQ(LoadKml(c.text), c.status) << c.text;
    EXPECT_EQ(ui->messages().size(), c.messages) << c.text;
  }
}

TEST_F(LoaderKMLTest, ArchivesKeepTheirTreeAndLinksStayInside) {
  const std::string ogc = "http://www.opengis.net/kml/2.2";
  // Something outside the archive the link must not reach.
  tvtest::WriteFile(folder.path() / "outside.dae", ModelText());
  // The archive keeps its folder tree, so the link models/m.dae finds the model packed under that
  // path.
  const auto kmz = folder.path() / "a.kmz";
  ASSERT_TRUE(tvtest::WriteArchive(kmz, "zip", {{"doc.kml", Kml(ogc, Placemark("models/m.dae"))}, {"models/m.dae", ModelText()}}));
  doc = tvtest::NewImportDoc();
  EXPECT_EQ(ImportKMZ(tvtest::W(kmz), doc.get()), 0);
  EXPECT_EQ(model().objects.size(), 1u);

  // A link out of the unpacked folder is refused with status 1, for which the import road shows
  // its message, whether or not something is there.
  const struct {
    std::vector<tvtest::ArchiveItem> items;
    int status;
    const wchar_t* message;
  } cases[] = {
      {{{"doc.kml", Kml(ogc, Placemark("../../../../../../../../.." + (folder.path() / "outside.dae").string()))}}, 1, nullptr},
      {{{"doc.kml", Kml(ogc, Placemark((folder.path() / "outside.dae").string()))}}, 1, nullptr},
      {{{"doc.kml", Kml(ogc, Placemark((folder.path() / "nothing.dae").string()))}}, 1, nullptr},
      {{{"doc.kml", Kml(ogc, Placemark("m.dae"))}}, 3, L"KML_MISSING"},  // missing inside the archive
      {{{"DOC.KML", Kml(ogc, Placemark("m.dae"))}}, 3, L"KML_MISSING"},  // its name in capitals
      {{{"sub/doc.kml", Kml(ogc, Placemark("m.dae"))}}, 3, L"Error: Can not find doc.kml"},
  };
  // DOC.KML at the top of the archive is found, since it reaches the missing-model message, while
  // doc.kml under a subfolder is not. Every refused import leaves the model empty.
  for (const auto& c : cases) {
    ui->Clear();
    ASSERT_TRUE(tvtest::WriteArchive(kmz, "zip", c.items));
    doc = tvtest::NewImportDoc();
    EXPECT_EQ(ImportKMZ(tvtest::W(kmz), doc.get()), c.status);
    EXPECT_TRUE(model().objects.empty());
    if (c.message) {
      const std::wstring want = std::wstring(c.message) == L"KML_MISSING" ? KmlModelMissingMessage(L"m.dae") : c.message;
      EXPECT_EQ(ui->texts(), std::vector<std::wstring>{want});
    } else {
      EXPECT_TRUE(ui->messages().empty());
    }
  }
  // Bytes that are no archive give status 3 and exactly the unzip error text.
  tvtest::WriteFile(folder.path() / "junk.kmz", "junk");
  doc = tvtest::NewImportDoc();
  ui->Clear();
  EXPECT_EQ(ImportKMZ(tvtest::W(folder.path() / "junk.kmz"), doc.get()), 3);
  EXPECT_EQ(ui->texts(), std::vector<std::wstring>{L"Error: Failed to unzip"});
}

// Every link the loader refuses ends with status 1 (the import road's message); a model file that
// is not there, or is not a file, with status 3 after the loader's own message naming the link.
TEST_F(LoaderKMLTest, RefusedLinksAreNeverSilent) {
  tvtest::WriteFile(folder.path() / "models" / "m.dae", ModelText());
  tvtest::WriteFile(folder.path() / "models" / "a&b.dae", ModelText());
  const auto fifo = folder.path() / "pipe.dae";
  // The named pipe exists, so the link reaches something that is there but is not a regular file.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string ogc = "http://www.opengis.net/kml/2.2";
  const struct {
    const char* why;
    std::string text;
    int status;
    const wchar_t* link = L"";  // named by the message of status 3
  } cases[] = {
      {"a file", Kml(ogc, Placemark("models/m.dae")), 0},
      {"character references", Kml(ogc, Placemark("models/&#109;&#x2E;dae")), 0},
      {"a predefined entity", Kml(ogc, Placemark("models/a&amp;b.dae")), 0},
      {"a CDATA section", Kml(ogc, Placemark("<![CDATA[models/a&b.dae]]>")), 0},
      {"a URL", Kml(ogc, Placemark("http://example.com/models/m.dae")), 1},
      {"a URL after blanks", Kml(ogc, Placemark("  https://example.com/m.dae")), 1},
      {"an unresolved entity", Kml(ogc, Placemark("&model;")), 1},
      {"an entity of a document type", "<?xml version=\"1.0\"?><!DOCTYPE kml [<!ENTITY m \"models/m.dae\">]>" + Kml(ogc, Placemark("&m;")), 1},
      {"a bad character reference", Kml(ogc, Placemark("models/&#xD800;.dae")), 1},
      {"a folder", Kml(ogc, Placemark("models")), 3, L"models"},
      {"a FIFO", Kml(ogc, Placemark("pipe.dae")), 3, L"pipe.dae"},
      {"a device", Kml(ogc, Placemark("/dev/zero")), 3, L"/dev/zero"},
      {"nothing there", Kml(ogc, Placemark("models/none.dae")), 3, L"models/none.dae"},
      {"nothing there, a plain '&'", Kml(ogc, Placemark("models/a & b.dae")), 3, L"models/a & b.dae"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ui->Clear();
    EXPECT_EQ(LoadKml(c.text), c.status);
    // Status 3 shows only the missing-model message, naming the link as written in the file, e.g.
    // "models/a & b.dae" with its plain '&'. Escaped links that resolve to an existing file load
    // normally.
    if (c.status == 3) {
      EXPECT_EQ(ui->texts(), std::vector<std::wstring>{KmlModelMissingMessage(c.link)});
    } else {
      EXPECT_TRUE(ui->messages().empty());  // the loader's own: none
    }
    // Exactly one object comes only from status 0; every refused or missing link leaves the model
    // empty.
    EXPECT_EQ(model().objects.size(), c.status == 0 ? 1u : 0u);
  }
}

// Texture links of the linked model: one message after the model is read when any of them was
// refused; a missing image stays silent.
TEST_F(LoaderKMLTest, RefusedTextureLinksShowOneMessage) {
  tvtest::WriteFile(folder.path() / "outside.tga", tvtest::TinyTga());
  const auto fifo = folder.path() / "pipe.tga";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The model has one image, one material m with a texture in its diffuse, and one triangle of
  // material m, so every case ends with exactly one material.
  auto model = [&](const std::string& image) {
    Dae d;
    d.images = "<image id=\"m-image\"><init_from>" + image + "</init_from></image>";
    d.materials = "<material id=\"mid\" name=\"m\"><instance_effect url=\"#e\"/></material>";
    d.effects = "<effect id=\"e\"><profile_COMMON><technique><lambert><diffuse><texture texture=\"s\"/></diffuse></lambert>"
                "</technique></profile_COMMON></effect>";
    d.geometries = Geometry("g", kSquare, Triangles("g", "m", 1, "0 0 1 1 2 2"));
    d.scene = NodeXml("n", Instance("g"));
    return d.Text();
  };
  const std::string ogc = "http://www.opengis.net/kml/2.2";
  const std::wstring refused = LoadResString(405);
  ASSERT_FALSE(refused.empty());
  const struct {
    const char* why;
    bool kmz;
    std::string image;
    bool loaded;
    bool message;
  } cases[] = {
      {"inside the archive", true, "tex/t.tga", true, false},
      {"missing inside the archive", true, "tex/none.tga", false, false},
      {"out of the archive", true, "../../../../../../../.." + (folder.path() / "outside.tga").string(), false, true},
      {"absolute, out of the archive", true, (folder.path() / "outside.tga").string(), false, true},
      {"a URL", true, "http://example.com/t.tga", false, true},
      {"beside a plain KML", false, "outside.tga", true, false},
      {"a FIFO beside a plain KML", false, "pipe.tga", false, true},
      {"a URL in a plain KML", false, "https://example.com/t.tga", false, true},
  };
  // Each case imports with status 0. A refused or missing texture only leaves the material without
  // its source image; the refused message appears once, and only for refused links.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ui->Clear();
    const std::string kml = Kml(ogc, Placemark("m.dae"));
    doc = tvtest::NewImportDoc();
    if (c.kmz) {
      const auto kmz = folder.path() / "t.kmz";
      ASSERT_TRUE(tvtest::WriteArchive(kmz, "zip", {{"doc.kml", kml}, {"m.dae", model(c.image)}, {"tex/t.tga", tvtest::TinyTga()}}));
      ASSERT_EQ(ImportKMZ(tvtest::W(kmz), doc.get()), 0);
    } else {
      tvtest::WriteFile(folder.path() / "m.dae", model(c.image));
      ASSERT_EQ(ImportKML(tvtest::W(tvtest::WriteFile(folder.path() / "doc.kml", kml)), doc.get()), 0);
    }
    // this-> is needed because the local lambda named model hides the fixture's model() method
    // inside this test.
    ASSERT_EQ(this->model().materials.size(), 1u);
    EXPECT_EQ(this->model().materials[0]->HasSourceImage(), c.loaded);
    EXPECT_EQ(ui->texts(), c.message ? std::vector<std::wstring>{refused} : std::vector<std::wstring>{});
  }
}

}  // namespace

namespace {

// The UTF-8 bytes and the two-byte code-page bytes in the material attribute must both give the
// same wide name, while a plain ASCII name passes through unchanged.
TEST(LoaderDAENames, Utf8AndCodePageNames) {
  const struct {
    std::string material;
    std::wstring name;
  } cases[] = {{"\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", L"テスト"}, {"\x83\x65\x83\x58\x83\x67", L"テスト"}, {"plain", L"plain"}};
  for (const auto& c : cases) {
    const std::string text =
        "<COLLADA><library_geometries><geometry id=\"g\"><mesh><source id=\"p\"><float_array count=\"9\">0 0 0 1 0 0 0 1 0"
        "</float_array></source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
        "<triangles material=\"" + c.material + "\" count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p>"
        "</triangles></mesh></geometry></library_geometries><library_visual_scenes><visual_scene><node>"
        "<instance_geometry url=\"#g\"/></node></visual_scene></library_visual_scenes></COLLADA>";
    auto doc = tvtest::NewImportDoc();
    // The path only names the model; LoadBytes reads the text from memory, so no file needs to
    // exist there.
    LoaderDAE loader(L"/nowhere/m.dae", doc->model);
    // The document has no namespace and no ids on its scene or node, and it still loads with
    // status 0 and one material.
    ASSERT_EQ(loader.LoadBytes(text.data(), text.size()), 0);
    ASSERT_EQ(doc->model->materials.size(), 1u);
    EXPECT_EQ(doc->model->materials[0]->name, c.name);
  }
}

}  // namespace
