// The sub-version 6 reader on files made field by field: the header variants the writers never
// produce, and every kind of damage the reader must refuse.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

#include "TvdTestDocuments.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/ExplodedView.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CLoaderWorkInfoV4.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "platform/StringTable.h"
#include "support/MeshChecker.h"
#include "support/PatternChecker.h"
#include "support/TvdByteBuilder.h"
#include "support/UiRecorder.h"

using namespace tvdtest;

namespace {

// Tests build a TvdFile field by field, change one thing in it and read it through Read. The
// result code then tells what happened: 0 for a read, 1 for damage refused without a message, and
// 3 for a version refused with one message, which ui_ records and the tests compare against string
// resources.
class TvdReaderV4 : public ::testing::Test {
 protected:
  // Lays the file out as bytes with EncodeTvd and hands them to ReadV4. The reader's code comes
  // back through `result`, and `append` is passed on unchanged.
  std::unique_ptr<PMdoc> Read(const TvdFile& file, int& result, bool append = false) {
    return ReadV4(EncodeTvd(file), result, append);
  }

  SavedGlobals globals_;
  // Shared by every case of a looping test, so those loops clear it before each case; otherwise an
  // earlier case's messages would be counted again.
  ScopedUiRecorder ui_;
};

}  // namespace

TEST_F(TvdReaderV4, TetraFileReads) {
  // Set against what the tetrahedron file holds (display mode 0, auto-merge on), so the checks
  // below pass only if the reader wrote both values.
  g_faceDisplayMode = 2;
  g_autoMergeFlaps = false;
  // Starts at -1 so that a reader that never sets it fails the assertion instead of passing by
  // chance.
  int result = -1;
  std::unique_ptr<PMdoc> doc = Read(MakeTetraFile(), result);
  ASSERT_EQ(result, 0);
  EXPECT_TRUE(ui_->messages().empty());
  ASSERT_TRUE(tvtest::CheckModel(*doc->model));
  ASSERT_TRUE(tvtest::CheckPattern(*doc->sheet));
  EXPECT_EQ(doc->model->objects[0]->name, L"四面体");
  EXPECT_EQ(doc->model->materials[0]->name, L"木目");
  ASSERT_TRUE(doc->model->materials[0]->sourceImage);
  EXPECT_EQ(doc->model->materials[0]->sourceImage->width, 4);
  EXPECT_EQ(doc->sheet->texts[0]->lines[0], L"日本語のテキスト");
  EXPECT_EQ(doc->author, L"作者");
  EXPECT_EQ(g_faceDisplayMode, 0);
  EXPECT_TRUE(g_autoMergeFlaps);
  // Faces of visible objects join the part their index names.
  EXPECT_EQ(doc->sheet->parts[0]->faces.size(), 2u);
  // Two faces go to the first part; face 3 names index 1 and lands in the second part.
  EXPECT_EQ(doc->model->objects[0]->faces[3]->part, doc->sheet->parts[1]);
}

// Header variants: string encodings, keys, code-page texts and versions the writers never use.
TEST_F(TvdReaderV4, HeaderVariants) {
  // `messages` holds string resource ids. They become texts through LoadResString before being
  // compared, and an empty list means the read showed nothing.
  struct Case {
    const char* what;
    std::function<void(TvdFile&)> change;
    int codePage;            // expected document code page
    bool autoMerge;          // expected g_autoMergeFlaps after the read
    std::vector<unsigned> messages;
  } cases[] = {
      {"minor 2, key 5", [](TvdFile&) {}, 932, true, {}},
      {"key 0", [](TvdFile& f) { f.key = 0; }, 932, true, {}},
      {"key 255", [](TvdFile& f) { f.key = 255; }, 932, true, {}},
      {"minor 1 clears auto-merge", [](TvdFile& f) { f.minorVersion = 1; }, 932, false, {}},
      {"minor 3 warns once and reads like 2", [](TvdFile& f) { f.minorVersion = 3; }, 932, true, {165}},
      {"minor 0: multibyte strings in 932",
       [](TvdFile& f) {
         // Minor 0 stores multibyte strings. Because the stored auto-merge flag is cleared here as
         // well, the read turns g_autoMergeFlaps from the true the loop set into false.
         f.minorVersion = 0;
         f.settings.autoMerge = false;
       },
       932, false, {}},
      {"minor 0, writer 300, old code-page text",
       [](TvdFile& f) {
         // Writer 300 with the older spelling "SFHIT-jis" still gives 932: case does not matter in
         // that text.
         f.minorVersion = 0;
         f.writerVersion = 300;
         f.codePageText = L"SFHIT-jis";
       },
       932, false, {}},
      {"writer 400 ignores a stored number",
       [](TvdFile& f) {
         // Writer 400 gives 932 even though 1252 is stored, while the next case, left at the
         // file's usual writer, takes 1252.
         f.writerVersion = 400;
         f.codePageText = L"1252";
       },
       932, true, {}},
      {"writer 423 takes the stored number", [](TvdFile& f) { f.codePageText = L"1252"; }, 1252, true, {}},
      {"stored number 0 gives the fallback", [](TvdFile& f) { f.codePageText = L"0"; }, 932, true, {}},
      {"sub-version 3 is read with this layout", [](TvdFile& f) { f.subVersion = 3; }, 932, true, {}},
      {"first line that only starts like the version line",
       [](TvdFile& f) { f.versionLine = "version 3 and more\n"; }, 932, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case's messages are compared on their own, so earlier ones are cleared.
    ui_->Clear();
    // The global is set to the opposite of the expected value, so the check below shows that the
    // reader set it rather than left it.
    g_autoMergeFlaps = !c.autoMerge;
    TvdFile f = MakeTetraFile();
    c.change(f);
    int result = -1;
    std::unique_ptr<PMdoc> doc = Read(f, result);
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(tvtest::CheckModel(*doc->model));
    EXPECT_TRUE(tvtest::CheckPattern(*doc->sheet));
    EXPECT_EQ(doc->codePage, c.codePage);
    EXPECT_EQ(g_autoMergeFlaps, c.autoMerge);
    // The strings come through whatever the encoding and key.
    EXPECT_EQ(doc->model->objects[0]->name, L"四面体");
    EXPECT_EQ(doc->sheet->parts[1]->name, L"側#");
    EXPECT_EQ(doc->comment, L"comment");
    std::vector<std::wstring> expected;
    for (unsigned id : c.messages) expected.push_back(LoadResString(id));
    EXPECT_EQ(ui_->texts(), expected);
  }
}

// Minor 0 stores multibyte strings, and the builder encodes them in 1252. With the file's writer
// version the stored "1252" becomes the document code page, as the "writer 423" case above shows,
// so "café" and "Müller" decode back unchanged.
TEST_F(TvdReaderV4, MultibyteStringsUseTheDocumentCodePage) {
  TvdFile f = MakeTetraFile();
  f.minorVersion = 0;
  f.codePageText = L"1252";
  f.stringCodePage = 1252;
  f.objects[0].name = L"café";
  f.settings.author = L"Müller";
  int result = -1;
  std::unique_ptr<PMdoc> doc = Read(f, result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(doc->codePage, 1252);
  EXPECT_EQ(doc->model->objects[0]->name, L"café");
  EXPECT_EQ(doc->author, L"Müller");
}

// Sub-versions the reader refuses with a message, and what the message says.
TEST_F(TvdReaderV4, RefusedVersions) {
  const std::wstring saved348 = LoadResString(348);
  const std::wstring newer = LoadResString(207);
  // Puts the product text in place of the one "%s" in resource 348. It relies on the resource
  // holding that marker; find would return npos without it.
  auto with348 = [&](const std::wstring& product) {
    std::wstring t = saved348;
    t.replace(t.find(L"%s"), 2, product);
    return t;
  };
  struct Case {
    const char* what;
    std::function<void(TvdFile&)> change;
    std::wstring message;
  } cases[] = {
      {"sub-version 1", [](TvdFile& f) { f.subVersion = 1; }, LoadResString(205)},
      {"sub-version -5", [](TvdFile& f) { f.subVersion = -5; }, LoadResString(205)},
      {"sub-version 7 names its product",
       [](TvdFile& f) {
         // A newer sub-version that names its product gets message 348 with that name.
         f.subVersion = 7;
         f.productText = L"Tavelund Designer 5";
       },
       with348(L"Tavelund Designer 5")},
      {"sub-version 7 without product text",
       [](TvdFile& f) {
         // Without a product text, or with nothing after the header (next case), the plain message
         // 207 is shown instead.
         f.subVersion = 7;
         f.productText = L"";
       },
       newer},
      {"sub-version 7 with nothing after the header",
       [](TvdFile& f) {
         f.subVersion = 7;
         f.headerOnly = true;
       },
       newer},
      {"a product text is only a bounded argument",
       [](TvdFile& f) {
         // The product text is at most an argument: "%s%n" stays literal, and the newline and the
         // bell each become a space. The whole is cut to 64 characters, 4 for "%s%n" plus 2 spaces
         // plus 58 of the 500 x's.
         f.subVersion = 9;
         f.productText = L"%s%n\n\x07" + std::wstring(500, L'x');
       },
       with348(L"%s%n  " + std::wstring(58, L'x'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_->Clear();
    // Set before the read and checked after it, showing that a refused version leaves the display
    // mode as it was.
    g_faceDisplayMode = 2;
    TvdFile f = MakeTetraFile();
    c.change(f);
    int result = -1;
    std::unique_ptr<PMdoc> doc = Read(f, result);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(ui_->texts(), std::vector<std::wstring>{c.message});
    EXPECT_EQ(g_faceDisplayMode, 2);
    // A refused file loads nothing into the target document.
    EXPECT_TRUE(doc->model->objects.empty());
  }
}

// Damage that makes a file unreadable: the result is 1, nothing is shown, the target document
// is left empty and no process-wide value changes.
TEST_F(TvdReaderV4, MalformedFilesAreRefused) {
  using Change = std::function<void(TvdFile&)>;
  // Returns a reference to the file's first object. The cases capture it by reference ([&]) and
  // change that object in place.
  auto o = [](TvdFile& f) -> TvdObject& { return f.objects[0]; };
  struct Case {
    const char* what;
    Change change;
  } cases[] = {
      {"empty version line only", [](TvdFile& f) { f.headerOnly = true; }},
      {"no end marker", [](TvdFile& f) { f.writeEndMarker = false; }},
      {"wrong end marker", [](TvdFile& f) { f.settings.endMarker = 9998; }},
      {"vertex count beyond the bytes", [&](TvdFile& f) { o(f).vertexCountOverride = 1 << 28; }},
      {"negative face count", [&](TvdFile& f) { o(f).faceCountOverride = -1; }},
      {"edge count beyond the bytes", [&](TvdFile& f) { o(f).edgeCountOverride = 0x7FFFFFFF; }},
      {"corner vertex out of range", [&](TvdFile& f) { o(f).faces[1].corners[2].vertex = 4; }},
      {"negative corner vertex", [&](TvdFile& f) { o(f).faces[1].corners[2].vertex = -1; }},
      {"face of two corners", [&](TvdFile& f) { o(f).faces[2].corners.pop_back(); }},
      {"not-a-number vertex", [&](TvdFile& f) { o(f).vertices[2][1] = std::nan(""); }},
      {"infinite normal", [&](TvdFile& f) { o(f).faces[0].normal[0] = INFINITY; }},
      {"huge corner position", [&](TvdFile& f) { o(f).faces[0].corners[0].x = 1e300; }},
      {"not-a-number flap width", [&](TvdFile& f) { o(f).faces[0].corners[1].flapWidth = std::nan(""); }},
      {"edge face A out of range", [&](TvdFile& f) { o(f).edges[0].faceA = 4; }},
      {"edge without face A", [&](TvdFile& f) { o(f).edges[0].faceA = -1; }},
      {"edge face B out of range", [&](TvdFile& f) { o(f).edges[0].faceB = -2; }},
      {"edge vertex out of range", [&](TvdFile& f) { o(f).edges[0].vertex2 = 99; }},
      {"edge corner not in its face", [&](TvdFile& f) { std::swap(o(f).edges[0].vertex1, o(f).edges[0].vertex2); }},
      {"corner left without an edge", [&](TvdFile& f) { o(f).edges.pop_back(); }},
      {"corner in two edges", [&](TvdFile& f) { o(f).edges.push_back(o(f).edges[0]); }},
      {"unknown designation", [&](TvdFile& f) { o(f).edges[3].designation = 3; }},
      {"image stream size beyond the bytes", [](TvdFile& f) { f.materials[0].image->sizeOverride = 1 << 20; }},
      {"negative image stream size", [](TvdFile& f) { f.materials[0].image->sizeOverride = -1; }},
      {"zero pattern scale", [](TvdFile& f) { f.sheet->scale = 0; }},
      {"negative pattern scale", [](TvdFile& f) { f.sheet->scale = -10; }},
      {"part of an unknown object", [](TvdFile& f) { f.sheet->parts[1].object = 1; }},
      {"pattern edge without half-edge A", [](TvdFile& f) { f.sheet->parts[0].edges[0].hasA = false; }},
      {"pattern edge corner not in its face", [](TvdFile& f) { f.sheet->parts[0].edges[0].vertexA = 3; }},
      {"pattern edge face out of range", [](TvdFile& f) { f.sheet->parts[0].edges[0].faceA = 9; }},
      {"corner in two pattern edges",
       [](TvdFile& f) { f.sheet->parts[0].edges.push_back(f.sheet->parts[0].edges[1]); }},
      {"corner of a part without a pattern edge", [](TvdFile& f) { f.sheet->parts[0].edges.pop_back(); }},
      {"pattern edge in the wrong part",
       [](TvdFile& f) { std::swap(f.sheet->parts[0].edges[0], f.sheet->parts[1].edges[0]); }},
      {"fold recorded as two outline edges",
       [](TvdFile& f) {
         // Splits the first fold record into two outline records, one per side. The copy takes
         // face and vertex A from the fold's B side, and the loop stops after one fold.
         for (TvdPatternEdge& e : f.sheet->parts[0].edges)
           if (e.hasB) {
             TvdPatternEdge other = e;
             other.faceA = e.faceB;
             other.vertexA = e.vertexB;
             other.hasB = false;
             e.hasB = false;
             f.sheet->parts[0].edges.push_back(other);
             break;
           }
       }},
      {"fold record over a cut edge",
       [&](TvdFile& f) {
         // Every mesh edge is made a cut edge while the part's fold records remain.
         for (TvdEdge& e : o(f).edges) e.joined = false;
       }},
      {"face in a part of another object",
       [](TvdFile& f) {
         // A copy of the object whose faces all name part 0, a part that belongs to the first
         // object.
         TvdObject second = f.objects[0];
         second.name = L"second";
         for (TvdFace& face : second.faces) face.part = 0;
         f.objects.push_back(second);
       }},
      {"boundary flap mode 4", [](TvdFile& f) { f.sheet->parts[0].edges[0].boundaryFlapMode = 4; }},
      {"line gap beyond an int", [](TvdFile& f) { f.sheet->texts[0].lineGap = 3e9; }},
      {"group is its own member", [](TvdFile& f) { f.sheet->groups[0].push_back(6); }},
      {"element with two parents", [](TvdFile& f) { f.sheet->groups[1].push_back(1); }},
      {"element twice in one group", [](TvdFile& f) { f.sheet->groups[0].push_back(1); }},
      {"groups nested in a cycle", [](TvdFile& f) { f.sheet->groups[0].push_back(7); }},
      {"group count beyond the bytes", [](TvdFile& f) { f.sheet->groupCountOverride = 1 << 29; }},
      {"unknown paper id", [](TvdFile& f) { f.settings.paperId = 12; }},
      {"negative paper id", [](TvdFile& f) { f.settings.paperId = -1; }},
      {"custom paper of zero width",
       [](TvdFile& f) {
         // A custom paper must have a width above zero.
         f.settings.paperId = 11;
         f.settings.customWidth = 0;
       }},
      {"margins wider than the paper", [](TvdFile& f) { f.settings.marginSide = 105; }},
      {"negative margin", [](TvdFile& f) { f.settings.marginTop = -1; }},
      {"unknown mountain line style", [](TvdFile& f) { f.settings.yama = 4; }},
      {"unknown valley line style", [](TvdFile& f) { f.settings.tani = -1; }},
      {"unknown cut line style", [](TvdFile& f) { f.settings.cut = 2; }},
      {"not-a-number dash", [](TvdFile& f) { f.settings.valleyDash[3] = std::nan(""); }},
      {"infinite flap width", [](TvdFile& f) { f.settings.defaultFlapWidth = INFINITY; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_->Clear();
    // Both globals are set to values the tetrahedron file would change. The checks below then
    // prove that a refused read changed no process-wide value.
    g_faceDisplayMode = 2;
    g_autoMergeFlaps = false;
    TvdFile f = MakeTetraFile();
    c.change(f);
    int result = -1;
    std::unique_ptr<PMdoc> doc = Read(f, result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(ui_->messages().empty());
    EXPECT_EQ(g_faceDisplayMode, 2);
    EXPECT_FALSE(g_autoMergeFlaps);
    // Nothing of the damaged file stays in the document: no objects, no materials and no sheet.
    EXPECT_TRUE(doc->model->objects.empty());
    EXPECT_TRUE(doc->model->materials.empty());
    EXPECT_EQ(doc->sheet, nullptr);
  }
}

// Values the reader accepts after bringing them into range, and indices it drops.
TEST_F(TvdReaderV4, TolerableValues) {
  TvdFile f = MakeTetraFile();
  // Material indices outside the list, above it or negative, both read as -1, as the checks below
  // show.
  f.objects[0].faces[1].material = 7;   // no such material: the default one
  f.objects[0].faces[2].material = -9;
  // Colour components are clamped to 0..1, and a NaN becomes 0: this one reads as {0, 1, 0}.
  f.objects[0].faces[0].corners[0].flapColor = {-1.0f, 2.0f, std::nanf("")};
  // Infinity clamps to 1 and minus infinity to 0.
  f.objects[0].faces[0].corners[0].edgeColor = {0.5f, INFINITY, -INFINITY};
  f.materials[0].ambient = {1.5f, -0.5f, 0.25f, 1.0f};
  // Clamped to 128, as checked below.
  f.materials[0].shininess = 1000.0f;
  // Dashes are taken in pairs, and a pair is kept only when both values are above zero; otherwise
  // both become -1. So mountain {1,1 | -1,0 | 5,0} reads {1,1,-1,-1,-1,-1}, and valley {0,2 | 3,4
  // | 5,-6} reads {-1,-1,3,4,-1,-1}.
  f.settings.mountainDash = {1, 1, -1, 0, 5, 0};
  f.settings.valleyDash = {0, 2, 3, 4, 5, -6};
  f.reservedDoubles = {1.0, 2.0};
  // An infinite model size reads as 0.
  f.size = -INFINITY;  // a model without visible vertices
  // In the first group, 1 and 8 are kept as children and 8 names the third group, which the checks
  // below confirm through `children[1]` and `parent`.
  f.sheet->groups = {{1, 0, -1, 99, 8}, {3}, {}};  // 0, -1 and 99 are skipped; 8 is the last group
  // Bytes after the end marker do not stop the read.
  f.trailing = "anything after the end marker";
  int result = -1;
  std::unique_ptr<PMdoc> doc = Read(f, result);
  ASSERT_EQ(result, 0);
  ASSERT_TRUE(tvtest::CheckModel(*doc->model));
  ASSERT_TRUE(tvtest::CheckPattern(*doc->sheet));
  const PMobject& ob = *doc->model->objects[0];
  EXPECT_EQ(ob.faces[0]->material, 0);
  EXPECT_EQ(ob.faces[1]->material, -1);
  EXPECT_EQ(ob.faces[2]->material, -1);
  // The corner on vertex 0 is found by its vertex rather than by its index, so the check does not
  // depend on where the ring starts after reading.
  const PMhalfedge* h = nullptr;
  for (const PMhalfedge* c : ob.faces[0]->corners)
    if (c->vertex == ob.vertices[0]) h = c;
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->flap.color[0], 0.0f);
  EXPECT_EQ(h->flap.color[1], 1.0f);
  EXPECT_EQ(h->flap.color[2], 0.0f);
  EXPECT_EQ(h->edgeColor[1], 1.0f);
  EXPECT_EQ(h->edgeColor[2], 0.0f);
  EXPECT_EQ(doc->model->materials[0]->ambient[0], 1.0f);
  EXPECT_EQ(doc->model->materials[0]->ambient[1], 0.0f);
  EXPECT_EQ(doc->model->materials[0]->shininess, 128.0f);
  const double mountain[6] = {1, 1, -1, -1, -1, -1};
  const double valley[6] = {-1, -1, 3, 4, -1, -1};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(doc->mountainDash[i], mountain[i]) << i;
    EXPECT_EQ(doc->valleyDash[i], valley[i]) << i;
  }
  EXPECT_EQ(doc->model->size, 0.0);
  const TKsheet& s = *doc->sheet;
  ASSERT_EQ(s.groups.size(), 3u);
  EXPECT_EQ(s.groups[0]->children.size(), 2u);
  EXPECT_EQ(s.groups[0]->children[1], s.groups[2]);
  EXPECT_EQ(s.groups[2]->parent, s.groups[0]);
}

// A material or picture whose image stream does not inflate still lets the document read (result
// 0); only its image is dropped.
TEST_F(TvdReaderV4, ImagesThatDoNotInflateGetNone) {
  TvdFile f = MakeTetraFile();
  // Three materials, so that three kinds of bad image can be checked side by side.
  f.materials.push_back(f.materials[0]);
  f.materials.push_back(f.materials[0]);
  // Flipping bits in byte 5 damages the compressed stream.
  f.materials[0].image->stream[5] ^= 0x5A;                 // damaged
  f.materials[1].image = TvdImage{0, 4, "abcdef", {}};     // width 0: skipped
  f.materials[2].image = TvdImage{-3, -3, "xyz", {}};      // negative sides
  // An empty 0 x 0 picture is the one case below that keeps an image, an empty one; a material of
  // width 0 gets none.
  f.sheet->picturesAbove[0].image = TvdImage{0, 0, "", {}};   // a 0 x 0 picture
  // Width 5 asks for more pixels than the stream inflates to, so this picture gets no image.
  f.sheet->picturesBelow[0].image.width = 5;               // stream too short for its size
  int result = -1;
  std::unique_ptr<PMdoc> doc = Read(f, result);
  ASSERT_EQ(result, 0);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(doc->model->materials[i]->sourceImage) << i;
  const PMmaterial* above = doc->sheet->imagesAbove[0]->texture;
  ASSERT_TRUE(above->sourceImage);
  EXPECT_EQ(above->sourceImage->width, 0);
  EXPECT_EQ(above->sourceImage->height, 0);
  EXPECT_FALSE(doc->sheet->imagesBelow[0]->texture->sourceImage);
}

TEST_F(TvdReaderV4, FaceWithoutPartKeepsNone) {
  TvdFile f = MakeTetraFile();
  // Only one part is left, so the faces that named part 1 are given -1 and no part.
  f.sheet->parts.pop_back();
  for (TvdFace& face : f.objects[0].faces)
    if (face.part == 1) face.part = -1;
  // Edges whose face A is 2 or 3, the faces now without a part, are marked not joined.
  for (TvdEdge& e : f.objects[0].edges)
    if (e.faceA >= 2) e.joined = false;
  // With one part left, element 2 is the text, as the last check shows.
  f.sheet->groups = {{1, 2}};  // the part and the text
  int result = -1;
  std::unique_ptr<PMdoc> doc = Read(f, result);
  ASSERT_EQ(result, 0);
  ASSERT_TRUE(tvtest::CheckPattern(*doc->sheet));
  EXPECT_EQ(doc->model->objects[0]->faces[2]->part, nullptr);
  EXPECT_EQ(doc->model->objects[0]->faces[3]->part, nullptr);
  EXPECT_EQ(doc->sheet->groups[0]->children[1], doc->sheet->texts[0]);
}

TEST_F(TvdReaderV4, InvisibleObjectsJoinNoPart) {
  TvdFile f = MakeTetraFile();
  // A hidden object with no parts and every edge cut. The read keeps `visible` clear but `shown`
  // set, and none of its faces joins a part.
  f.objects[0].visible = false;
  f.sheet->parts.clear();
  f.sheet->groups = {{1}};
  for (TvdEdge& e : f.objects[0].edges) e.joined = false;
  int result = -1;
  std::unique_ptr<PMdoc> doc = Read(f, result);
  ASSERT_EQ(result, 0);
  EXPECT_FALSE(doc->model->objects[0]->visible);
  EXPECT_TRUE(doc->model->objects[0]->shown);
  for (const PMface* face : doc->model->objects[0]->faces) EXPECT_EQ(face->part, nullptr);
}

// Documents that earlier versions wrote or that the format allows, which must open: the box of
// an empty sheet (not finite), texts below 1 point, and parts of an object whose visible flag
// is clear. Each is read, goes through the steps after loading, and is written and read again.
TEST_F(TvdReaderV4, DocumentsThatMustReopen) {
  // `check` runs twice: on the first read, and on the document after it goes through the steps
  // after loading and is written and read again.
  struct Case {
    const char* what;
    std::function<void(TvdFile&)> change;
    std::function<void(PMdoc&)> check;
  } cases[] = {
      {"box of an empty sheet as written before",
       [](TvdFile& f) { f.sheet->box = {DBL_MAX, DBL_MAX, -INFINITY, -INFINITY}; },
       [](PMdoc& d) { EXPECT_EQ(d.sheet->parts.size(), 2u); }},
      {"box not a number", [](TvdFile& f) { f.sheet->box = {0, std::nan(""), 5, 5}; },
       [](PMdoc& d) { EXPECT_EQ(d.sheet->parts.size(), 2u); }},
      {"empty sheet with an infinite box",
       [](TvdFile& f) {
         // A sheet with nothing on it: the parts, texts, pictures and groups are all cleared. The
         // faces are taken out of parts and the edges cut so that the mesh agrees with the empty
         // sheet.
         f.sheet->box = {DBL_MAX, DBL_MAX, -INFINITY, -INFINITY};
         f.sheet->parts.clear();
         f.sheet->texts.clear();
         f.sheet->picturesAbove.clear();
         f.sheet->picturesBelow.clear();
         f.sheet->groups.clear();
         for (TvdFace& face : f.objects[0].faces) face.part = -1;
         for (TvdEdge& e : f.objects[0].edges) e.joined = false;
       },
       [](PMdoc& d) { EXPECT_TRUE(d.sheet->parts.empty()); }},
      {"text of 0 points", [](TvdFile& f) { f.sheet->texts[0].pointSize = 0; },
       [](PMdoc& d) { EXPECT_EQ(d.sheet->texts[0]->size, 0); }},
      {"text of -3 points", [](TvdFile& f) { f.sheet->texts[0].pointSize = -3; },
       [](PMdoc& d) { EXPECT_EQ(d.sheet->texts[0]->size, -3); }},
      {"parts of a hidden object", [](TvdFile& f) { f.objects[0].visible = false; },
       [](PMdoc& d) {
         EXPECT_FALSE(d.model->objects[0]->visible);
         ASSERT_EQ(d.sheet->parts.size(), 2u);
         EXPECT_FALSE(d.sheet->parts[0]->edges.empty());
         for (const PMface* face : d.model->objects[0]->faces) EXPECT_EQ(face->part, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_->Clear();
    TvdFile f = MakeTetraFile();
    c.change(f);
    int result = -1;
    std::unique_ptr<PMdoc> doc = Read(f, result);
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(ui_->messages().empty());
    EXPECT_TRUE(tvtest::CheckPattern(*doc->sheet));
    c.check(*doc);
    // Whatever box the file stored, infinite or NaN, the sheet's position and size are finite
    // after the read.
    for (double v : {doc->sheet->x, doc->sheet->y, doc->sheet->width, doc->sheet->height})
      EXPECT_TRUE(std::isfinite(v));
    // The steps after loading, then the writer: an empty sheet's box is not finite again here.
    doc->sheet->UpdateBounds(true);
    // Classifying the pattern edges and updating the exploded view come before writing, so the
    // written document is the one the program would hold after opening.
    ClassifyPatternEdges(doc->sheet, doc.get());
    UpdateExplodedView(doc->model);
    int again = -1;
    // The document is written with EncodeV4 and read back; the reread must succeed and pass the
    // same check.
    std::unique_ptr<PMdoc> reread = ReadV4(EncodeV4(*doc), again);
    ASSERT_EQ(again, 0);
    c.check(*reread);
  }
}
