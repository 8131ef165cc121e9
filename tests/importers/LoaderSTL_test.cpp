// STL: binary and text readers, the format question, automatic detection, failures, cancel.

#include <gtest/gtest.h>

#include "ImportTestSupport.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "importers/LoaderSTL.h"
#include "platform/StringTable.h"
#include "support/MeshChecker.h"

using namespace imptest;

namespace {

class Stl : public ImportTest {};

// The same two triangles as kTwo in text form, the unit square cut along its diagonal, so the text
// and binary readers can be checked against one result.
const std::string kAsciiTwo =
    "solid box\n"
    " facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n   vertex 0 1 0\n  endloop\n endfacet\n"
    " facet normal 0 0 1\n  outer loop\n   vertex 1 0 0\n   vertex 1 1 0\n   vertex 0 1 0\n  endloop\n endfacet\n"
    "endsolid box\n";

// Each record is nine floats: three corners of x, y and z in file order.
const std::vector<std::array<float, 9>> kTwo = {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0, 0, 1, 0}};

TEST_F(Stl, ReadersTable) {
  struct Case {
    const char* what;
    std::string bytes;
    int choice;  // 0 binary, 1 text, 2 automatic
    // The status RunLoader must report: 0 where the file is read, 1 where the reader gives up.
    int status;
    int faces;   // -1: not checked
  };
  std::string upper = kAsciiTwo;
  // Only letters change, the numbers stay the same, so this case checks that keywords match in
  // either case; casting to unsigned char keeps std::toupper defined for bytes above 127.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A binary file is an 80-byte header, a 4-byte count and 50 bytes per record, so 84 + 50 keeps
  // one of two counted records and 60 stops inside the header. A second StlBinary argument sets
  // the count apart from the records: 1 reads one of two records, while 0xFFFFFFFF has far too few
  // records and fails.
  const Case cases[] = {
      {"binary, two records", StlBinary(kTwo), 0, 0, 2},
      {"binary, automatic", StlBinary(kTwo), 2, 0, 2},
      {"binary with a text header, automatic", StlBinary(kTwo, -1, "solid made by hand, not text"), 2, 0, 2},
      {"binary cut after the first record", StlBinary(kTwo).substr(0, 84 + 50), 0, 1, -1},
      {"binary cut inside the header", StlBinary(kTwo).substr(0, 60), 0, 1, -1},
      {"binary count 0", StlBinary({}), 0, 0, 0},
      {"binary bytes after the counted records", StlBinary(kTwo, 1), 0, 0, 1},
      {"binary count far above its records", StlBinary(kTwo, 0xFFFFFFFFll), 0, 1, -1},
      {"text, two facets", kAsciiTwo, 1, 0, 2},
      {"text, automatic", kAsciiTwo, 2, 0, 2},
      {"text keywords in capitals", upper, 1, 0, 2},
      {"text ends after the last numbers", "solid\nvertex 0 0 0 vertex 1 0 0 vertex 0 1 0", 1, 1, -1},
      {"text ends inside a vertex", "solid\nvertex 0 0", 1, 1, -1},
      {"text 'solid vertex' starts a triangle", "solid vertex 0 0 0 x 1 0 0 x 0 1 0 endloop", 1, 0, 1},
      {"binary read as text", StlBinary(kTwo), 1, 0, 0},
      {"empty file, binary", "", 0, 1, -1},
      {"empty file, text", "", 1, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing between cases means each run takes only its own queued option and records only its
    // own progress windows.
    ui_->Clear();
    ui_->QueueOption(c.choice);
    auto r = RunLoader(ImportSTL, Write("m.stl", c.bytes));
    EXPECT_EQ(r.status, c.status);
    if (c.faces >= 0) {
      ASSERT_EQ(r.model().objects.size(), 1u);
      EXPECT_EQ(r.model().objects[0]->faces.size(), static_cast<std::size_t>(c.faces));
      // Three vertices per face: the reader shares no corner between faces.
      EXPECT_EQ(r.model().objects[0]->vertices.size(), static_cast<std::size_t>(3 * c.faces));
      EXPECT_TRUE(r.model().materials.empty());
    }
  }
}

TEST_F(Stl, CornersKeepFileOrderAndPositions) {
  for (int choice : {0, 1}) {
    ui_->QueueOption(choice);
    auto r = RunLoader(ImportSTL, Write("m.stl", choice == 0 ? StlBinary(kTwo) : kAsciiTwo));
    ASSERT_EQ(r.status, 0);
    // The second record checks that corners keep file order and positions, with no texture
    // coordinate and no material.
    const PMface* f = r.model().objects[0]->faces[1];
    ASSERT_EQ(f->corners.size(), 3u);
    const double expected[3][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int k = 0; k < 3; ++k) {
      EXPECT_DOUBLE_EQ(f->corners[k]->vertex->x, expected[k][0]);
      EXPECT_DOUBLE_EQ(f->corners[k]->vertex->y, expected[k][1]);
      EXPECT_DOUBLE_EQ(f->corners[k]->vertex->z, expected[k][2]);
      EXPECT_EQ(f->corners[k]->u, 0.0);
    }
    EXPECT_EQ(f->material, -1);
  }
}

TEST_F(Stl, TextNumbersAreReadInTheCLocaleAndOddWordsGiveZero) {
  ui_->QueueOption(1);
  // Each corner takes the three words after a leading word. Here v[0] is +1.5e1 -2.25 abc, giving
  // 15, -2.25 and 0. v[1] is 7 8 nan, so z is 0. v[2] is inf 1,5 3, giving 0, 1 and 3.
  auto r = RunLoader(ImportSTL, Write("m.stl", "vertex +1.5e1 -2.25 abc x 7 8 nan y inf 1,5 3 endloop"));
  ASSERT_EQ(r.status, 0);
  const auto& v = r.model().objects[0]->vertices;
  ASSERT_EQ(v.size(), 3u);
  EXPECT_DOUBLE_EQ(v[0]->x, 15.0);
  EXPECT_DOUBLE_EQ(v[0]->y, -2.25);
  EXPECT_DOUBLE_EQ(v[0]->z, 0.0);
  EXPECT_DOUBLE_EQ(v[1]->x, 7.0);
  EXPECT_DOUBLE_EQ(v[1]->z, 0.0);  // not a finite number
  EXPECT_DOUBLE_EQ(v[2]->x, 0.0);
  EXPECT_DOUBLE_EQ(v[2]->y, 1.0);  // "1,5": the leading number
}

TEST_F(Stl, AutomaticDetectionLooksForControlBytes) {
  // A header of letters still counts as binary because the count and the floats hold zero bytes.
  EXPECT_TRUE(IsBinarySTL(W(Write("b.stl", StlBinary(kTwo, -1, std::string(80, 'a'))))));
  EXPECT_FALSE(IsBinarySTL(W(Write("t.stl", kAsciiTwo))));
  // One control byte in otherwise plain text is enough.
  EXPECT_TRUE(IsBinarySTL(W(Write("t8.stl", "solid \x08 x"))));
  EXPECT_FALSE(IsBinarySTL(W(Write("e.stl", ""))));
  EXPECT_FALSE(IsBinarySTL(W(folder_.path() / "none.stl")));
}

TEST_F(Stl, DialogClosedWithoutOkReadsNothing) {
  // Option -1 closes the dialog: the read fails before any progress window opens.
  ui_->QueueOption(-1);
  auto r = RunLoader(ImportSTL, Write("m.stl", StlBinary(kTwo)));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.model().objects.empty());
  EXPECT_TRUE(ui_->progresses().empty());
}

TEST_F(Stl, CancelStopsBothReaders) {
  std::vector<std::array<float, 9>> many(400, kTwo[0]);
  std::string text = "solid\n";
  for (int i = 0; i < 400; ++i) text += "vertex 0 0 0 vertex 1 0 0 vertex 0 1 0 endloop\n";
  struct Case {
    int choice;
    std::string bytes;
    int status;
  };
  // A cancelled binary read reports 1 and a cancelled text read reports 2. Both still leave an
  // object, holding fewer than all 400 faces.
  for (const Case& c : {Case{0, StlBinary(many), 1}, Case{1, text, 2}}) {
    ui_->Clear();
    ui_->QueueOption(c.choice);
    ui_->CancelProgressAfter(3);
    auto r = RunLoader(ImportSTL, Write("m.stl", c.bytes));
    EXPECT_EQ(r.status, c.status);
    ASSERT_EQ(ui_->progresses().size(), 1u);
    const auto& p = *ui_->progresses()[0];
    // Exactly three pumps: each reader stops at the first cancel it sees.
    EXPECT_EQ(p.pumps, 3);
    EXPECT_TRUE(p.destroyed);
    EXPECT_EQ(p.title, LoadResString(129));
    EXPECT_LT(r.model().objects[0]->faces.size(), 400u);
  }
}

TEST_F(Stl, ProgressShowsEachWholePercentOnce) {
  std::vector<std::array<float, 9>> many(1000, kTwo[0]);
  ui_->QueueOption(0);
  auto r = RunLoader(ImportSTL, Write("m.stl", StlBinary(many)));
  ASSERT_EQ(r.status, 0);
  const auto& p = *ui_->progresses()[0];
  // With 1000 records, each whole percent from 1 to 99 is shown once, not once per record.
  EXPECT_EQ(p.positions.size(), 99u);  // 1 .. 99
  EXPECT_EQ(p.texts.front(), LoadResString(131));
  EXPECT_EQ(p.texts.back(), LoadResString(133));
}

}  // namespace
