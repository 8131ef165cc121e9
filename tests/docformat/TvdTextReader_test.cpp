// The text-generation reader: the keyword loop and its header quirks, the info block's keys,
// the pattern edges and flap sides it builds at the end, and the files it must refuse without
// harm (huge counts, bad indices, blocks out of order, zero scales, truncations).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <locale>
#include <set>
#include <unistd.h>

#include "TvdTestDocuments.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CLoaderWorkInfoV2.h"
#include "platform/Spawn.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/MeshChecker.h"
#include "support/PatternChecker.h"
#include "support/TvdTextBuilder.h"
#include "support/UiRecorder.h"

#define TV_FUZZ_NO_ENTRY
#include "fuzz/tvd_text_reader.cpp"

using namespace tvdtest;

namespace {

// Makes a fresh document and runs the optional prepare step on it before the read. Values set
// there show which fields the read overwrites and which it keeps. The document is returned
// whatever the result.
std::unique_ptr<PMdoc> ReadText(const std::string& text, int& result, bool append = false,
                                const std::function<void(PMdoc&)>& prepare = {}) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  if (prepare) prepare(*doc);
  CLoaderWorkInfoV2 loader(L"(memory)", doc.get(), append);
  result = loader.LoadFromMemory(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return doc;
}

// A refused read must leave exactly this: no objects, no materials and no sheet.
bool IsEmpty(const PMdoc& doc) {
  return doc.model->objects.empty() && doc.model->materials.empty() && !doc.sheet;
}

// The sheet position of a corner.
Point2 SheetPos(const PMhalfedge* h) { return {h->face->part->x + h->pos2d.x, h->face->part->y + h->pos2d.y}; }

// Returns the face's corner whose vertex is the object's vertex at vertexIndex, or nullptr when
// none matches. The index must be in range, because the vertex is looked up with [].
PMhalfedge* CornerFrom(PMface* face, int vertexIndex) {
  for (PMhalfedge* h : face->corners)
    if (h->vertex == face->object->vertices[static_cast<std::size_t>(vertexIndex)]) return h;
  return nullptr;
}

// Every test restores the globals a read may change and records the messages the UI would show, so
// tests can require that none were shown.
class TvdTextReader : public ::testing::Test {
 protected:
  SavedGlobals globals_;
  ScopedUiRecorder ui_;
};

}  // namespace

TEST_F(TvdTextReader, SquareDocumentReads) {
  // Set to a value the file does not ask for, so the check below can see that the read left it
  // alone.
  g_faceDisplayMode = 2;
  int result = -1;
  std::unique_ptr<PMdoc> doc = ReadText(EncodeTextTvd(MakeTextSquareFile()), result);
  ASSERT_EQ(result, 0);
  EXPECT_TRUE(ui_->messages().empty());
  ASSERT_TRUE(tvtest::CheckModel(*doc->model));
  ASSERT_TRUE(doc->sheet);
  ASSERT_TRUE(tvtest::CheckPattern(*doc->sheet));
  EXPECT_EQ(g_faceDisplayMode, 2);  // the file has no "bUseMaterial"

  PMobject* o = doc->model->objects.at(0);
  EXPECT_EQ(o->name, L"square");
  EXPECT_TRUE(o->visible && o->shown);
  EXPECT_EQ(o->edges.size(), 5u);
  EXPECT_DOUBLE_EQ(doc->model->size, 1.0);
  EXPECT_DOUBLE_EQ(doc->defaultFlapWidth, 5.0);  // 0.5 cm on every corner

  ASSERT_EQ(doc->model->materials.size(), 1u);
  const PMmaterial* m = doc->model->materials[0];
  EXPECT_EQ(m->name, L"paper");
  ASSERT_TRUE(m->sourceImage);
  EXPECT_EQ(m->sourceImage->width, 2);
  EXPECT_EQ(m->sourceImage->height, 2);
  // The 2x2 image holds 12 bytes, three per pixel, and the file numbers them 0 to 11.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(m->sourceImage->pixels[static_cast<std::size_t>(i)], i);

  TKsheet* sheet = doc->sheet;
  EXPECT_DOUBLE_EQ(sheet->scale, 10.0);
  EXPECT_DOUBLE_EQ(doc->patternScale, 10.0);
  ASSERT_EQ(sheet->parts.size(), 1u);
  TKpart* part = sheet->parts[0];
  EXPECT_EQ(part->faces.size(), 2u);
  // The part's box at (1, 2) cm and the corner of vertex 2 at (1, 1) cm put it at (20, 30) mm,
  // whatever shift the bounding gives part and corners.
  const Point2 p = SheetPos(CornerFrom(o->faces[0], 2));
  EXPECT_NEAR(p.x, 20.0, 1e-9);
  EXPECT_NEAR(p.y, 30.0, 1e-9);

  // Four outline edges and the fold, classified.
  ASSERT_EQ(part->edges.size(), 5u);
  // Each corner begins the edge that leaves its vertex, so the corners from vertices 0 and 1 carry
  // the outline edges 0-1 and 1-2, and the corner from vertex 2 carries the fold.
  PMhalfedge* edge01 = CornerFrom(o->faces[0], 0);
  PMhalfedge* edge12 = CornerFrom(o->faces[0], 1);
  PMhalfedge* fold = CornerFrom(o->faces[0], 2);
  EXPECT_EQ(edge01->tkedge->boundaryFlapMode, 1);  // mountain bit
  EXPECT_EQ(edge01->tkedge->lineType, TKedge::kFlapMountain);
  EXPECT_EQ(edge12->tkedge->boundaryFlapMode, 2);
  EXPECT_EQ(edge12->tkedge->lineType, TKedge::kFlapValley);
  EXPECT_EQ(CornerFrom(o->faces[1], 3)->tkedge->lineType, TKedge::kCut);
  ASSERT_TRUE(fold->partner);
  EXPECT_EQ(fold->tkedge, fold->partner->tkedge);
  EXPECT_EQ(fold->tkedge->halfedgeB, fold->partner);
  EXPECT_FALSE(fold->tkedge->foldHidden);
  EXPECT_EQ(fold->tkedge->lineType, TKedge::kHiddenFold);  // flat, and flatter folds are culled
  // Equal faces: the corner visited second (the second face's) keeps the fold's flap.
  EXPECT_FALSE(fold->flap.present);
  EXPECT_TRUE(fold->partner->flap.present);

  ASSERT_EQ(sheet->texts.size(), 1u);
  const TKstring* text = sheet->texts[0];
  EXPECT_EQ(text->lines, std::vector<std::wstring>{L"hello"});
  EXPECT_EQ(text->font, L"Sans");
  EXPECT_DOUBLE_EQ(text->x, 30.0);
  EXPECT_DOUBLE_EQ(text->width, 20.0);
  EXPECT_DOUBLE_EQ(text->height, 10.0);
  EXPECT_DOUBLE_EQ(text->y, 40.0 - 10.0);  // the file gives the lower edge
}

TEST_F(TvdTextReader, ReadsFromAFile) {
  // The process id in the name keeps parallel test runs from sharing the file.
  const auto path = std::filesystem::temp_directory_path() / ("tvd_text_" + std::to_string(::getpid()) + ".tvd");
  std::ofstream(path, std::ios::binary) << EncodeTextTvd(MakeTextSquareFile());
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  // The same path reads with result 0 while the file exists and with result 1 once it is removed.
  EXPECT_EQ(LoadWorkInfoV2(Utf8ToWide(path.string()), doc.get(), false), 0);
  EXPECT_EQ(doc->model->objects.size(), 1u);
  std::filesystem::remove(path);
  std::unique_ptr<PMdoc> missing = tvtest::MakeDocument();
  EXPECT_EQ(LoadWorkInfoV2(Utf8ToWide(path.string()), missing.get(), false), 1);
}

// The keyword loop: where "version" may stand, what follows it, comments.
TEST_F(TvdTextReader, HeaderTable) {
  // One header variant per case. size is checked only when the read succeeds.
  struct Case {
    const char* what;
    std::string text;
    int result;
    double size;  // the model's largest extent after the info block
  } cases[] = {
      {"min_version, then the model line", "version 2 min_version 1 model 4 0 0 0 0 0\ninfo\n/info\nend\n", 0, 4},
      {"a keyword right after the version", "version 2 model 8 0 0 0 0 0 info /info end", 0, 8},
      {"a # right after the version is a keyword, not a comment", "version 2 #x model 5 0 0 0 0 0\ninfo /info end", 0,
       5},
      {"a # anywhere else starts a comment", "version 2 min_version 1\n#c model 5 0 0 0 0 0\ninfo /info end", 0, 0},
      {"a comment ends at its line", "version 2 min_version 1 # x\nmodel 6 0 0 0 0 0 info /info end", 0, 6},
      {"version later in the file", "# by hand\nmodel 7 0 0 0 0 0\nversion 2\ninfo /info end", 0, 7},
      {"version 2.5 reads as 2", "version 2.5 info /info", 0, 0},
      {"version +2", "version +2 info /info", 0, 0},
      {"version 2 at the end of the file", "version 2", 0, 0},
      {"largest of the three extents", "version 2 model 1 5 3 0 1 0 info /info", 0, 4},
      {"no info block: no extent", "version 2 model 9 0 0 0 0 0 end", 0, 0},
      {"end stops reading", "version 2 info /info end model 9 0 0 0 0 0", 0, 0},
      {"version 1", "version 1 info /info end", 1, 0},
      {"version 3 as text", "version 3\ninfo /info end", 1, 0},
      {"no version at all", "model 1 0 0 0 0 0 info /info end", 1, 0},
      {"a version after end", "end version 2", 1, 0},
      {"empty file", "", 1, 0},
      {"white space only", " \r\n\t ", 1, 0},
      {"version without its number", "version", 1, 0},
      {"min_version without its number", "version 2 min_version", 1, 0},
      {"model line cut short", "version 2 model 1 2 3", 1, 0},
  };
  // The model line's extent reaches model->size only through the info block, so the cases without
  // one expect 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int result = -1;
    std::unique_ptr<PMdoc> doc = ReadText(c.text, result);
    EXPECT_EQ(result, c.result);
    if (result == 0) {
      EXPECT_DOUBLE_EQ(doc->model->size, c.size);
    }
  }
  // No header case, refused or read, may show a message.
  EXPECT_TRUE(ui_->messages().empty());
}

// The keys of the info block, each on the square document.
TEST_F(TvdTextReader, InfoTable) {
  // info replaces the square file's whole info block, and check runs on the document read from it.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> info;
    std::function<void(const PMdoc&)> check;
  };
  // Copies a document's six dash values into a vector so that whole patterns compare at once.
  auto dash = [](const double* d) { return std::vector<double>(d, d + 6); };
  // prepare fills both dash arrays with 9, so an array equal to this was not written by the read.
  const std::vector<double> untouched(6, 9.0);
  const Case cases[] = {
      {"no line keys: solid folds and cut lines, dash patterns kept", {},
       [&](const PMdoc& d) {
         EXPECT_EQ(d.iTaniLineType, kLineSolid);
         EXPECT_EQ(d.iYamaLineType, kLineSolid);
         EXPECT_EQ(d.iCutLineType, kLineSolid);
         EXPECT_EQ(dash(d.valleyDash), untouched);
         EXPECT_EQ(dash(d.mountainDash), untouched);
       }},
      {"valley 1", {{"iTaniLineType", "1"}},
       [&](const PMdoc& d) {
         EXPECT_EQ(d.iTaniLineType, kLineDashValley);
         EXPECT_EQ(dash(d.valleyDash), (std::vector<double>{1, 1, -1, -1, -1, -1}));
         EXPECT_EQ(dash(d.mountainDash), untouched);
       }},
      {"valley 2", {{"iTaniLineType", "2"}},
       [&](const PMdoc& d) {
         EXPECT_EQ(d.iTaniLineType, kLineDashValley);
         EXPECT_EQ(dash(d.valleyDash), (std::vector<double>{2, 1, 0.5, 1, -1, -1}));
       }},
      {"valley 5 is not drawn", {{"iTaniLineType", "5"}},
       [&](const PMdoc& d) {
         EXPECT_EQ(d.iTaniLineType, kLineNone);
         EXPECT_EQ(dash(d.valleyDash), untouched);
       }},
      {"mountain 1", {{"iYamaLineType", "1"}},
       [&](const PMdoc& d) {
         EXPECT_EQ(d.iYamaLineType, kLineDashMountain);
         EXPECT_EQ(dash(d.mountainDash), (std::vector<double>{1, 1, -1, -1, -1, -1}));
         EXPECT_EQ(dash(d.valleyDash), untouched);
       }},
      {"mountain 2", {{"iYamaLineType", "2"}},
       [&](const PMdoc& d) { EXPECT_EQ(dash(d.mountainDash), (std::vector<double>{2, 1, 0.5, 1, -1, -1})); }},
      {"mountain 5 is not drawn", {{"iYamaLineType", "5"}}, [](const PMdoc& d) { EXPECT_EQ(d.iYamaLineType, kLineNone); }},
      {"cut 1 is not drawn", {{"iCutLineType", "1"}}, [](const PMdoc& d) { EXPECT_EQ(d.iCutLineType, kLineNone); }},
      {"cut 3 is solid", {{"iCutLineType", "3"}}, [](const PMdoc& d) { EXPECT_EQ(d.iCutLineType, kLineSolid); }},
      {"page 5: B5 landscape", {{"iPageType", "5"}},
       [](const PMdoc& d) {
         EXPECT_EQ(d.paper.id, kPaperB5);
         EXPECT_EQ(d.paper.landscape, 1);
       }},
      {"page 2: A3 portrait", {{"iPageType", "2"}},
       [](const PMdoc& d) {
         EXPECT_EQ(d.paper.id, kPaperA3);
         EXPECT_EQ(d.paper.landscape, 0);
       }},
      {"page 7: B4 landscape", {{"iPageType", "7"}},
       [](const PMdoc& d) {
         EXPECT_EQ(d.paper.id, kPaperB4);
         EXPECT_EQ(d.paper.landscape, 1);
       }},
      {"no page type: A4 portrait", {},
       [](const PMdoc& d) {
         EXPECT_EQ(d.paper.id, kPaperA4);
         EXPECT_EQ(d.paper.landscape, 0);
       }},
      {"page 8 leaves the paper", {{"iPageType", "8"}},
       [](const PMdoc& d) {
         EXPECT_EQ(d.paper.id, kPaperLetter);
         EXPECT_EQ(d.paper.landscape, 1);
       }},
      {"margins in cm, truncated to mm", {{"dPageMarginSide", "1.25"}, {"dPageMarginTop", "0.99"}},
       [](const PMdoc& d) {
         EXPECT_EQ(d.paper.marginSide, 12);
         EXPECT_EQ(d.paper.marginTop, 9);
       }},
      {"flags",
       {{"bDrawFlap", "0"}, {"bDrawNumber", "1"}, {"bEdgeIdReverse", "1"}, {"bCullEdge", "0"}, {"bDrawWhiteBkLine", "1"}},
       [](const PMdoc& d) {
         EXPECT_FALSE(d.bDrawFlap);
         EXPECT_TRUE(d.bDrawNumber);
         EXPECT_TRUE(d.bEdgeIdReverse);
         EXPECT_FALSE(d.bCullEdge);
         EXPECT_TRUE(d.bDrawWhiteBkLine);
       }},
      {"numbers", {{"iAngleEps", "170"}, {"iEdgeNumberFontSize", "7"}},
       [](const PMdoc& d) {
         EXPECT_EQ(d.iAngleEps, 170);
         EXPECT_EQ(d.iEdgeNumberFontSize, 7);
       }},
      {"alpha keys take any value; unknown tokens are passed over",
       {{"bEnableLineAlpha", "iAngleEps"}, {"dTextureLineAlpha", "0.5"}, {"foo", "iAngleEps"}, {"12", "bCullEdge"},
        {"0", ""}},
       [](const PMdoc& d) {
         // The tokens run bEnableLineAlpha iAngleEps dTextureLineAlpha 0.5 foo iAngleEps 12
         // bCullEdge 0. The two alpha keys consume iAngleEps and 0.5 as values, and foo is passed
         // over. The second iAngleEps then takes 12 and bCullEdge takes 0.
         EXPECT_EQ(d.iAngleEps, 12);
         EXPECT_FALSE(d.bCullEdge);
       }},
      {"white faces", {{"bUseMaterial", "0"}}, [](const PMdoc&) { EXPECT_EQ(g_faceDisplayMode, 1); }},
      {"textured faces", {{"bUseMaterial", "3"}}, [](const PMdoc&) { EXPECT_EQ(g_faceDisplayMode, 0); }},
      {"reversed sheet", {{"bReverse", "1"}}, [](const PMdoc& d) { EXPECT_TRUE(d.sheet->flipped); }},
      {"dMag2d 2: corner (1, 3) cm lies at (20, 60) mm from the part's origin",
       {{"dMag2d", "2"}, {"dMag3d", "1.5"}},
       [](const PMdoc& d) {
         // 10 × dMag2d 2 × dMag3d 1.5 = 30, where 10 is the square file's own scale.
         EXPECT_DOUBLE_EQ(d.sheet->scale, 30.0);
         EXPECT_DOUBLE_EQ(d.patternScale, 30.0);
         // Corner of vertex 3 at (0, 1) cm and of vertex 0 at (0, 0): 20 mm apart in y.
         PMobject* o = d.model->objects[0];
         const Point2 a = SheetPos(CornerFrom(o->faces[1], 3));
         const Point2 b = SheetPos(CornerFrom(o->faces[1], 0));
         EXPECT_NEAR(a.y - b.y, 20.0, 1e-9);
         // The part's box moved from (1, 2) cm to (20, 40) mm.
         const Point2 c = SheetPos(CornerFrom(o->faces[0], 0));
         EXPECT_NEAR(c.x, 20.0, 1e-9);
         EXPECT_NEAR(c.y, 40.0, 1e-9);
         // Vertices divided by dMag3d.
         EXPECT_NEAR(o->vertices[2]->x, 1.0 / 1.5, 1e-12);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset before every case, since the bUseMaterial cases check what the read left in it.
    g_faceDisplayMode = 2;
    TextFile f = MakeTextSquareFile();
    f.info = c.info;
    int result = -1;
    // The dashes are set to 9 and the paper to Letter landscape before the read. Cases can then
    // tell kept values from written ones; for example, page 8 expects Letter landscape to survive.
    std::unique_ptr<PMdoc> doc = ReadText(EncodeTextTvd(f), result, false, [](PMdoc& d) {
      std::fill(std::begin(d.valleyDash), std::end(d.valleyDash), 9.0);
      std::fill(std::begin(d.mountainDash), std::end(d.mountainDash), 9.0);
      d.paper.id = kPaperLetter;
      d.paper.landscape = 1;
    });
    ASSERT_EQ(result, 0);
    c.check(*doc);
  }
}

// A corner of the first face at (1, 3) cm with dMag2d 2 lies at (20, 60) mm from its part.
TEST_F(TvdTextReader, CornerPositionScaledByDMag2d) {
  TextFile f = MakeTextSquareFile();
  // Moves corner 2 of the second face, the corner of vertex 3, to (1, 3) cm.
  f.objects[0].faces[1].corners[2].x = 1;
  f.objects[0].faces[1].corners[2].y = 3;
  f.info = {{"dMag2d", "2"}};
  int result = -1;
  std::unique_ptr<PMdoc> doc = ReadText(EncodeTextTvd(f), result);
  ASSERT_EQ(result, 0);
  PMobject* o = doc->model->objects[0];
  // Relative to the corner at the part's origin (vertex 0 at (0, 0) cm).
  const Point2 moved = SheetPos(CornerFrom(o->faces[1], 3));
  const Point2 origin = SheetPos(CornerFrom(o->faces[1], 0));
  EXPECT_NEAR(moved.x - origin.x, 20.0, 1e-9);
  EXPECT_NEAR(moved.y - origin.y, 60.0, 1e-9);
  // The square's scale 10 times dMag2d 2; the corner offsets above follow from it: 1 cm × 20 = 20
  // mm and 3 cm × 20 = 60 mm.
  EXPECT_DOUBLE_EQ(doc->sheet->scale, 20.0);
}

TEST_F(TvdTextReader, FlapGoesToTheSmallerFaceOfAFold) {
  TextFile f = MakeTextSquareFile();
  f.objects[0].vertices[3] = {0, 2, 0};  // the second face doubles
  // 0 makes the fold hidden, which the foldHidden check below confirms.
  f.objects[0].faces[0].corners[2].foldShown = 0;
  int result = -1;
  std::unique_ptr<PMdoc> doc = ReadText(EncodeTextTvd(f), result);
  ASSERT_EQ(result, 0);
  PMobject* o = doc->model->objects[0];
  PMhalfedge* small = CornerFrom(o->faces[0], 2);
  EXPECT_TRUE(small->flap.present);
  EXPECT_FALSE(small->partner->flap.present);
  EXPECT_TRUE(small->tkedge->foldHidden);
}

TEST_F(TvdTextReader, EntriesAsTheFileGivesThem) {
  TextFile f;
  f.info = {};
  // Three objects whose corners carry flaps of 5, 6 and 7 mm: the last decides.
  for (double width : {0.5, 0.6, 0.7}) {
    TextObject o;
    o.vertices = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}};
    TextFace pentagon;
    for (int v = 0; v < 5; ++v) {
      TextCorner c;
      c.vertex = v;
      c.flapWidthCm = width;
      pentagon.corners.push_back(c);
    }
    o.faces = {pentagon};
    // The edge list is derived from the faces, so it matches the pentagon's five corners.
    o.edges = DeriveTextEdges(o);
    f.objects.push_back(o);
  }
  f.objects[0].name = "name\r";
  f.objects[1].name = WideToMultiByte(932, L"日本の紙");  // names are in the system code page
  TextMaterial m;
  m.name = "material\r";
  f.materials = {m};
  TextMaterial def;
  def.name = "default";
  def.colours.fill(0.25);
  def.base = {0.5, 0.5, 0.5};
  // A 1x1 image counting from 7, whose three bytes the check below expects as 7, 8, 9.
  def.image = TextImage::Counting(1, 1, 7);
  f.defaultMaterial = def;
  int result = -1;
  std::unique_ptr<PMdoc> doc = ReadText(EncodeTextTvd(f), result);
  ASSERT_EQ(result, 0);
  EXPECT_NEAR(doc->defaultFlapWidth, 7.0, 1e-12);
  // A carriage return before the line feed stays in a name.
  EXPECT_EQ(doc->model->objects[0]->name, L"name\r");
  EXPECT_EQ(doc->model->objects[1]->name, L"日本の紙");
  EXPECT_EQ(doc->model->materials[0]->name, L"material\r");
  // The five corners keep the file's order around the ring.
  PMface* face = doc->model->objects[0]->faces[0];
  ASSERT_EQ(face->corners.size(), 5u);
  PMhalfedge* h = CornerFrom(face, 0);
  // Walks next from the corner of vertex 0 and expects vertices 0 to 4 in file order.
  for (int v = 0; v < 5; ++v, h = h->next) EXPECT_EQ(h->vertex, doc->model->objects[0]->vertices[static_cast<std::size_t>(v)]);
  // The default material takes the name and the image only.
  const PMmaterial& d = doc->model->defaultMaterial;
  // A default-constructed material gives the values that fields the read must not set still hold.
  const PMmaterial fresh;
  EXPECT_EQ(d.name, L"default");
  ASSERT_TRUE(d.sourceImage);
  EXPECT_EQ(d.sourceImage->pixels, (std::vector<unsigned char>{7, 8, 9}));
  EXPECT_EQ(d.ambient[0], fresh.ambient[0]);
  EXPECT_EQ(d.baseColor[0], fresh.baseColor[0]);
  // Without a sheet nothing is scaled and no pattern edge is made.
  EXPECT_FALSE(doc->sheet);
}

// Three reads: an appending success, a plain success and a failure. Only the plain success may
// apply bUseMaterial 0 and set the mode to 1.
TEST_F(TvdTextReader, FaceDisplayModeOnlyAfterSuccessAndNotWhenAppending) {
  TextFile f = MakeTextSquareFile();
  f.info.push_back({"bUseMaterial", "0"});
  int result = -1;
  g_faceDisplayMode = 2;
  ReadText(EncodeTextTvd(f), result, true);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(g_faceDisplayMode, 2);

  f.trailing = "";
  // A text block after end is never reached, so the file still reads with result 0.
  f.blocks.push_back("text");  // texts after "end" are not read: still a success
  ReadText(EncodeTextTvd(f), result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(g_faceDisplayMode, 1);

  g_faceDisplayMode = 2;
  f.blocks = {"solids", "parts", "info", "materials"};
  // Cutting the image rows to 5 bytes makes the image run past the end of the file, because
  // materials is now the last block.
  f.materials[0].image->rows.resize(5);  // the image runs past the end of the file
  ReadText(EncodeTextTvd(f), result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(g_faceDisplayMode, 2);
}

// Files the reader must refuse (result 1, an empty document, nothing shown), and a few it
// must read although they look odd.
TEST_F(TvdTextReader, RobustnessTable) {
  const std::string head = "version 2\n";
  const std::string object = "solids 1\nobject\nname\n1\n";
  struct Case {
    const char* what;
    std::function<std::string()> make;
    int result;
  };
  // Wraps an edit into a case that builds a square file with bUseMaterial 0. A refused read that
  // still applied the setting would change the mode from 2 to 1, which the refused branch below
  // catches.
  auto square = [](const std::function<void(TextFile&)>& change) {
    return [change]() {
      TextFile f = MakeTextSquareFile();
      f.info.push_back({"bUseMaterial", "0"});
      change(f);
      return EncodeTextTvd(f);
    };
  };
  const Case cases[] = {
      {"huge object count", [&] { return head + "solids 2000000000\n"; }, 1},
      {"huge vertex count", [&] { return head + object + "vertices 999999999\n0 0 0\n"; }, 1},
      {"huge face count", [&] { return head + object + "vertices 0 faces 999999999\n0 0 0 0 1 0 3\n"; }, 1},
      {"huge corner count", [&] { return head + object + "vertices 1 0 0 0 faces 1\n0 0 0 0 1 0 2000000000\n"; }, 1},
      {"huge edge count", [&] { return head + object + "vertices 0 faces 0 edges 1999999999\n"; }, 1},
      {"huge part count", [&] { return head + "parts 2000000000\n0 0 0 1 1\n"; }, 1},
      {"huge material count", [&] { return head + "materials 2000000000\n"; }, 1},
      {"huge text count", square([](TextFile& f) {
         // The huge text count stands in the trailing text after the solids and parts blocks.
         f.blocks = {"solids", "parts"};
         f.trailing = "text 2000000000\n0\nSans\nx\n";
       }),
       1},
      {"count beyond int", [&] { return head + "solids 99999999999\n"; }, 1},
      {"negative counts give empty lists", [&] { return head + object + "vertices -3 faces -1 edges -2\n"; }, 0},
      {"corner vertex out of range", square([](TextFile& f) { f.objects[0].faces[0].corners[0].vertex = 4; }), 1},
      {"corner vertex negative", square([](TextFile& f) { f.objects[0].faces[0].corners[0].vertex = -1; }), 1},
      {"face of two corners", square([](TextFile& f) { f.objects[0].faces[1].corners.pop_back(); }), 1},
      {"edge face out of range", square([](TextFile& f) { f.objects[0].edges[0].faceA = 2; }), 1},
      {"edge without face A", square([](TextFile& f) { f.objects[0].edges[0].faceA = -1; }), 1},
      {"edge vertex out of range", square([](TextFile& f) { f.objects[0].edges[0].vertex2 = 7; }), 1},
      {"edge running the wrong way",
       square([](TextFile& f) { std::swap(f.objects[0].edges[0].vertex1, f.objects[0].edges[0].vertex2); }), 1},
      {"a corner in two edges", square([](TextFile& f) { f.objects[0].edges.push_back(f.objects[0].edges[0]); }), 1},
      {"a corner without edge", square([](TextFile& f) { f.objects[0].edges.pop_back(); }), 1},
      {"part object out of range", square([](TextFile& f) { f.parts[0].object = 1; }), 1},
      {"face part index out of range: no part", square([](TextFile& f) {
         // Part 5 does not exist, so that face belongs to no part. Unjoining every edge keeps a
         // fold from linking it to the face that still has one.
         f.objects[0].faces[1].part = 5;
         for (TextEdge& e : f.objects[0].edges) e.joined = 0;
       }),
       0},
      {"fold joining two parts", square([](TextFile& f) {
         // A copy of part 0 takes the second face while the fold still joins the two faces, so one
         // fold spans two parts.
         f.parts.push_back(f.parts[0]);
         f.objects[0].faces[1].part = 1;
       }),
       1},
      {"face in a part of another object", square([](TextFile& f) {
         // Part 0 now names the copied object, whose faces have no part, while the first object's
         // faces still claim part 0.
         f.objects.push_back(f.objects[0]);
         f.objects[1].faces[0].part = -1;
         f.objects[1].faces[1].part = -1;
         f.parts[0].object = 1;
       }),
       1},
      {"text before parts", square([](TextFile& f) { f.blocks = {"solids", "text", "parts", "info", "end"}; }), 1},
      {"text without parts", square([](TextFile& f) {
         // With no parts, faces have no part index and no edge is joined, which leaves the text
         // block with no sheet to go on.
         f.parts.clear();
         for (TextFace& face : f.objects[0].faces) face.part = -1;
         for (TextEdge& e : f.objects[0].edges) e.joined = 0;
       }),
       1},
      {"second parts block", square([](TextFile& f) { f.blocks = {"solids", "parts", "parts", "info", "end"}; }), 1},
      {"parts block of none, then parts", square([](TextFile& f) { f.blocks = {"solids", "parts", "parts", "end"}; }),
       1},
      {"second info block", square([](TextFile& f) { f.blocks = {"solids", "parts", "info", "info", "end"}; }), 1},
      {"dMag3d 0", square([](TextFile& f) { f.info.push_back({"dMag3d", "0"}); }), 1},
      {"dMag3d negative", square([](TextFile& f) { f.info.push_back({"dMag3d", "-1"}); }), 1},
      {"dMag2d 0", square([](TextFile& f) { f.info.push_back({"dMag2d", "0"}); }), 1},
      {"dMag3d so small the model leaves every range", square([](TextFile& f) { f.info.push_back({"dMag3d", "1e-300"}); }),
       1},
      {"dMag3d not a number reads as 0", square([](TextFile& f) { f.info.push_back({"dMag3d", "abc"}); }), 1},
      {"vertex nan", [&] { return head + object + "vertices 1\nnan 0 0\nfaces 0 edges 0\n"; }, 1},
      {"vertex 1e400", [&] { return head + object + "vertices 1\n1e400 0 0\nfaces 0 edges 0\n"; }, 1},
      {"integer 3000000000", square([](TextFile& f) { f.info.push_back({"iAngleEps", "3000000000"}); }), 1},
      {"name line of 256 bytes", square([](TextFile& f) { f.objects[0].name.assign(256, 'n'); }), 1},
      {"name line of 255 bytes", square([](TextFile& f) { f.objects[0].name.assign(255, 'n'); }), 0},
      {"text line of 512 bytes", square([](TextFile& f) { f.texts[0].line.assign(512, 't'); }), 1},
      {"info without its end", [&] { return head + "info\ndMag3d 1\n"; }, 1},
      {"info key without its value", [&] { return head + "info\ndMag3d"; }, 1},
      {"object without faces", [&] { return head + object + "vertices 0\nedges 0\nend\n"; }, 1},
      {"image beyond the file", square([](TextFile& f) {
         f.blocks = {"solids", "parts", "info", "materials"};
         f.materials[0].image->rows.resize(5);
       }),
       1},
      {"image of negative width", square([](TextFile& f) { f.materials[0].image->width = -2; }), 1},
      {"image of 60000 x 60000", square([](TextFile& f) {
         f.materials[0].image->width = 60000;
         f.materials[0].image->height = 60000;
       }),
       1},
      {"margins leaving no printable area", square([](TextFile& f) { f.info.push_back({"dPageMarginSide", "20"}); }), 1},
      {"negative margin", square([](TextFile& f) { f.info.push_back({"dPageMarginTop", "-1"}); }), 1},
      {"material index out of range: default material", square([](TextFile& f) {
         // Index 9 is beyond the one material, yet the read succeeds. The checks below accept any
         // face material from -1 up to the material count.
         f.objects[0].faces[1].material = 9;
       }),
       0},
  };
  // Every case starts with the mode at 2, so refused square cases can show that bUseMaterial 0 was
  // not applied.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_faceDisplayMode = 2;
    int result = -1;
    std::unique_ptr<PMdoc> doc = ReadText(c.make(), result);
    EXPECT_EQ(result, c.result);
    if (result == 0) {
      EXPECT_TRUE(tvtest::CheckModel(*doc->model));
      if (doc->sheet) {
        EXPECT_TRUE(tvtest::CheckPattern(*doc->sheet));
      }
      for (PMobject* o : doc->model->objects)
        for (PMface* face : o->faces) {
          EXPECT_GE(face->material, -1);
          EXPECT_LT(face->material, static_cast<int>(doc->model->materials.size()));
        }
    } else {
      // A refused read leaves no content and the global untouched, whatever the file asked for.
      EXPECT_TRUE(IsEmpty(*doc));
      EXPECT_EQ(g_faceDisplayMode, 2);
    }
  }
  EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(TvdTextReader, ImageWiderThanAnyRowBuffer) {
  TextFile f = MakeTextSquareFile();
  // 5000 pixels wide, 2 rows, counting from 3. The rows are copied before encoding to compare them
  // with what the reader keeps.
  f.materials[0].image = TextImage::Counting(5000, 2, 3);
  const std::string rows = f.materials[0].image->rows;
  int result = -1;
  std::unique_ptr<PMdoc> doc = ReadText(EncodeTextTvd(f), result);
  ASSERT_EQ(result, 0);
  const RGBImage* image = doc->model->materials[0]->sourceImage;
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 5000);
  EXPECT_EQ(image->height, 2);
  // The pixels must equal the file's rows byte for byte across the whole width.
  EXPECT_TRUE(std::string(image->pixels.begin(), image->pixels.end()) == rows);
  // The blocks after the image are read from the right place.
  ASSERT_TRUE(doc->sheet);
  // The single text is found only if reading resumed exactly after the last byte of the long
  // image.
  EXPECT_EQ(doc->sheet->texts.size(), 1u);
}

TEST_F(TvdTextReader, ZeroSizedImageIsEmpty) {
  TextFile f = MakeTextSquareFile();
  // Zero width with three rows: the image is kept, but the read gives it height 0 as well and no
  // pixels.
  f.materials[0].image = TextImage::Counting(0, 3);
  int result = -1;
  std::unique_ptr<PMdoc> doc = ReadText(EncodeTextTvd(f), result);
  ASSERT_EQ(result, 0);
  const RGBImage* image = doc->model->materials[0]->sourceImage;
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 0);
  EXPECT_EQ(image->height, 0);
  EXPECT_TRUE(image->pixels.empty());
}

namespace {

// A numpunct that writes and reads a decimal comma, as a German user's C++ locale would.
struct CommaPunct : std::numpunct<char> {
  // Only the decimal point changes; everything else stays as in the classic locale.
  char do_decimal_point() const override { return ','; }
};

// The expected values hold only if '.' is read as the decimal point: margin 1.25 cm gives 12 mm,
// and dMag3d 0.5 turns vertex 1's x of 1 into 2.
void ExpectCLocaleNumbers() {
  TextFile f = MakeTextSquareFile();
  f.info = {{"dPageMarginSide", "1.25"}, {"dMag3d", "0.5"}};
  int result = -1;
  std::unique_ptr<PMdoc> doc = ReadText(EncodeTextTvd(f), result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(doc->paper.marginSide, 12);
  EXPECT_DOUBLE_EQ(doc->model->objects[0]->vertices[1]->x, 2.0);
}

}  // namespace

// Numbers read the same whatever the user's locale says about the decimal point.
TEST_F(TvdTextReader, NumbersIgnoreTheCppLocale) {
  // locale::global returns the locale it replaces. A failed ASSERT inside ExpectCLocaleNumbers
  // returns only from that function, so the restore below still runs.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  ExpectCLocaleNumbers();
  std::locale::global(previous);
}

// Whatever locales this machine has installed: the reader parses no number through the C
// library or a stream, whose results follow the user's LC_NUMERIC.
TEST_F(TvdTextReader, ReaderParsesNoNumberThroughTheLocale) {
  // Three parent_path steps go from this file up to the source root, where docformat holds the
  // reader.
  const std::filesystem::path source = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  std::ifstream in(source / "docformat" / "CLoaderWorkInfoV2.cpp");
  ASSERT_TRUE(in) << "the reader's source is not beside the tests";
  const std::string code((std::istreambuf_iterator<char>(in)), {});
  const std::set<std::string> localeDependent = {
      "atof", "atoi", "atol", "atoll", "strtod", "strtof", "strtold", "strtol", "strtoll", "strtoul",
      "sscanf", "scanf", "stod", "stof", "stold", "stoi", "stol", "stoll", "stoul", "istringstream",
      "stringstream", "istream", "ifstream"};
  std::string word;
  // The appended space flushes the last word. Words are runs of letters, digits and '_', so any
  // name in the set fails the test, including one inside a comment or a string.
  for (char c : code + " ") {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      word += c;
      continue;
    }
    EXPECT_EQ(localeDependent.count(word), 0u) << word;
    word.clear();
  }
  // The check above would also pass if no number parsing were found at all; this one requires
  // from_chars to be there.
  EXPECT_NE(code.find("std::from_chars"), std::string::npos);
}

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
// Turns off the leak sanitizer's leak recording for the lifetime of the object.
struct ScopedLeakCheckPause {
  ScopedLeakCheckPause() { __lsan_disable(); }
  ~ScopedLeakCheckPause() { __lsan_enable(); }
};
#else
// Without the sanitizer the pause does nothing.
struct ScopedLeakCheckPause {};
#endif

TEST_F(TvdTextReader, NumbersIgnoreACommaDecimalCLocale) {
  locale_t comma = nullptr;
  // The first name that newlocale accepts is used.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8",
                           "nl_NL.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8", "pt_BR.UTF-8"}) {
    comma = newlocale(LC_NUMERIC_MASK, name, nullptr);
    if (comma) break;
  }
  // A machine without a German locale gets one compiled for this test from the locale sources.
  TempFolder compiled("tv_locale");
  const char* oldLocPath = std::getenv("LOCPATH");
  // A copy is kept because setenv may invalidate the pointer getenv returned.
  const std::string savedLocPath = oldLocPath ? oldLocPath : "";
  if (!comma && compiled.ok()) {
    SpawnOptions options;
    options.timeout = std::chrono::seconds(60);
    const std::string target = (compiled.path() / "de_DE.UTF-8").string();
    // Compiles the locale into the temporary folder. Its result is not checked; newlocale below
    // decides whether it worked.
    SpawnAndWait({"localedef", "-i", "de_DE", "-f", "UTF-8", target}, options);
    // LOCPATH makes newlocale look in the compiled folder.
    setenv("LOCPATH", compiled.path().c_str(), 1);
    {
      // glibc keeps the parsed search path of LOCPATH for good; that is not a leak of ours.
      [[maybe_unused]] ScopedLeakCheckPause pause;
      comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
    }
    // Restores LOCPATH as it was, or removes it if it was not set.
    if (oldLocPath) setenv("LOCPATH", savedLocPath.c_str(), 1); else unsetenv("LOCPATH");
  }
  ASSERT_NE(comma, nullptr) << "no locale with a decimal comma could be had (is the locales package installed?)";
  // uselocale changes only this thread's locale, and localeconv then confirms a comma decimal
  // point is in force.
  const locale_t previous = uselocale(comma);
  ASSERT_STREQ(localeconv()->decimal_point, ",");
  ExpectCLocaleNumbers();
  uselocale(previous);
  freelocale(comma);
}

// Every truncation of a whole document: a file cut inside a block fails (a file cut between
// two blocks is a shorter document), and a failed read leaves the document empty.
TEST_F(TvdTextReader, EveryTruncation) {
  const TextFile file = MakeTextSquareFile();
  const std::string full = EncodeTextTvd(file);
  // The index just past "/info", which is five characters long.
  const std::size_t infoEnd = full.find("/info") + 5;
  // Trailing white space is dropped, so a boundary is where the last block's text ends.
  auto trimmed = [&](std::size_t length) {
    while (length > 0 && std::isspace(static_cast<unsigned char>(full[length - 1]))) --length;
    return length;
  };
  std::vector<std::size_t> boundaries;
  // One boundary for each prefix of the block list, from no blocks up to all of them.
  for (std::size_t n = 0; n <= file.blocks.size(); ++n) {
    TextFile head = file;
    head.blocks.resize(n);
    boundaries.push_back(trimmed(EncodeTextTvd(head).size()));
  }
  for (std::size_t length = 0; length < full.size(); ++length) {
    int result = -1;
    std::unique_ptr<PMdoc> doc = ReadText(full.substr(0, length), result);
    // Cut between two blocks, or inside the keyword that starts the next one (a token the
    // loop does not know and passes over).
    std::size_t last = 0;
    // The last boundary that the cut reaches, ignoring 0.
    for (std::size_t b : boundaries)
      if (b > 0 && b <= length) last = std::max(last, b);
    const std::string rest = full.substr(last, length - last);
    const std::size_t start = rest.find_first_not_of(" \t\n\v\f\r");
    // The cut counts as between blocks when, after that boundary, there is only white space or one
    // unfinished token.
    const bool betweenBlocks =
        last > 0 && (start == std::string::npos || rest.find_first_of(" \t\n\v\f\r", start) == std::string::npos);
    // Inside a block and before the info block ends, every cut must fail; later cuts may read as a
    // shorter document.
    if (length < infoEnd && !betweenBlocks) {
      ASSERT_EQ(result, 1) << "length " << length;
    }
    if (result != 0) {
      ASSERT_TRUE(IsEmpty(*doc)) << "length " << length;
    } else {
      ASSERT_TRUE(tvtest::CheckModel(*doc->model)) << "length " << length;
    }
  }
  EXPECT_TRUE(ui_->messages().empty());
}

namespace {

// Named documents used both as fuzzing seeds and as the bases of the single-byte sweep.
std::vector<std::pair<std::string, std::string>> TextSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  TextFile square = MakeTextSquareFile();
  seeds.push_back({"square", EncodeTextTvd(square)});
  TextFile scaled = square;
  // Every info key here differs from the square file's, so the sweep reaches the scaling and
  // settings code.
  scaled.info = {{"dMag3d", "2"}, {"dMag2d", "0.5"}, {"iTaniLineType", "2"}, {"iPageType", "3"}, {"bUseMaterial", "0"},
                 {"dPageMarginSide", "1.5"}};
  scaled.defaultMaterial = square.materials[0];
  seeds.push_back({"square_scaled", EncodeTextTvd(scaled)});
  TextFile noSheet = square;
  noSheet.parts.clear();
  noSheet.texts.clear();
  // Without parts, faces take part -1 and the edges are rederived so that none joins across a
  // missing part.
  for (TextFace& face : noSheet.objects[0].faces) face.part = -1;
  noSheet.objects[0].edges = DeriveTextEdges(noSheet.objects[0]);
  // The blocks leave out parts and text, since no sheet exists for them.
  noSheet.blocks = {"model", "solids", "materials", "info", "end"};
  seeds.push_back({"square_no_sheet", EncodeTextTvd(noSheet)});
  seeds.push_back({"header", "# comment\nversion 2 min_version 1\nmodel 1 1 1 0 0 0\ninfo\n/info\nend\n"});
  return seeds;
}

}  // namespace

TEST_F(TvdTextReader, FuzzSeedsReplay) {
  // TV_FUZZ_SEED_DIR=<folder> writes the generated seeds there to start a fuzzing run.
  const char* seedDir = std::getenv("TV_FUZZ_SEED_DIR");
  // Seeds are written only when the variable is set. Each must run through the fuzz target with
  // return value 0.
  for (const auto& [name, bytes] : TextSeeds()) {
    if (seedDir) std::ofstream(std::filesystem::path(seedDir) / (name + ".tvd"), std::ios::binary) << bytes;
    EXPECT_EQ(TvdTextReaderFuzzOne(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0) << name;
  }
  // Inputs the fuzzer found worth keeping live beside the target.
  const std::filesystem::path source = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  const std::filesystem::path corpus = source / "fuzz" / "corpus" / "tvd_text_reader";
  if (std::filesystem::is_directory(corpus)) {
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      // Corpus inputs need only run without crashing; their return values are not checked.
      TvdTextReaderFuzzOne(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
  }
}

// Single-byte changes all over a whole document: whatever the reader accepts is a sound mesh
// and pattern; whatever it refuses leaves the document empty.
TEST_F(TvdTextReader, SingleByteChangesNeverBreakTheDocument) {
  for (const auto& [name, seed] : TextSeeds()) {
    SCOPED_TRACE(name);
    std::size_t accepted = 0, refused = 0;
    for (std::size_t i = 0; i < seed.size(); ++i) {
      // Each value changes a digit, adds a sign, splits or joins tokens, starts a comment or ends
      // a line, all of which the text reader treats in its own way.
      for (char value : {'0', '1', '-', ' ', '9', '#', '\n'}) {
        // A value equal to the original byte would change nothing.
        if (seed[i] == value) continue;
        std::string bytes = seed;
        bytes[i] = value;
        int result = -1;
        std::unique_ptr<PMdoc> doc = ReadText(bytes, result);
        (result == 0 ? accepted : refused)++;
        if (result == 0) {
          ASSERT_TRUE(tvtest::CheckModel(*doc->model)) << "byte " << i << " set to " << value;
          // Pattern edges come with the info block; a change that hides it leaves a sheet
          // without any, which is what such a document holds.
          const bool patternEdges =
              doc->sheet && std::any_of(doc->sheet->parts.begin(), doc->sheet->parts.end(),
                                        [](const TKpart* p) { return !p->edges.empty(); });
          if (patternEdges) {
            ASSERT_TRUE(tvtest::CheckPattern(*doc->sheet)) << "byte " << i << " set to " << value;
          }
        } else {
          ASSERT_TRUE(IsEmpty(*doc)) << "byte " << i << " set to " << value;
        }
      }
    }
    // Both outcomes occur: the changes reach fields that are checked and fields that are free.
    EXPECT_GT(accepted, 0u);
    // Both counts are checked per seed, so each seed must reach fields that are checked and fields
    // that are free.
    EXPECT_GT(refused, 0u);
  }
}
