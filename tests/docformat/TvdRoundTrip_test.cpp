// Writing documents of sub-version 6 and reading them back.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TvdTestDocuments.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CLoaderWorkInfoV4.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "platform/AtomicFile.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/MeshChecker.h"
#include "support/PatternChecker.h"
#include "support/UiRecorder.h"

using namespace tvdtest;

namespace {

class TvdRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    // The next two values are what the document is encoded with, so a test can change them before
    // reading and then tell whether the read took them from the file.
    g_faceDisplayMode = 1;
    g_autoMergeFlaps = true;
    // Each test gets its own folder, named by process id and test name, so tests and parallel runs
    // never share files. TearDown removes the folder with everything in it.
    dir_ = std::filesystem::temp_directory_path() /
           ("tvd_roundtrip_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The save and load functions take wide paths, so the UTF-8 path of a file in the test folder is
  // widened here.
  std::wstring PathOf(const char* name) { return Utf8ToWide((dir_ / name).string()); }

  SavedGlobals globals_;
  ScopedUiRecorder ui_;
  std::filesystem::path dir_;
};

// Reads the whole file in binary. A file that cannot be opened gives an empty string, not an
// error.
std::string FileBytes(const std::wstring& path) {
  std::ifstream in(WideToUtf8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(TvdRoundTrip, RichDocumentReadsBackAndSavesByteIdentical) {
  std::unique_ptr<PMdoc> original = MakeRichDocument();
  const std::string first = EncodeV4(*original);
  ASSERT_FALSE(first.empty());

  // These settings are the opposite of those set in SetUp, so the expectations after the read can
  // only pass if the reader restored 1 and true from the bytes.
  g_faceDisplayMode = 2;
  g_autoMergeFlaps = false;
  int result = -1;
  // Result 0 is success. The document comes from the bytes alone and does not touch `original`.
  std::unique_ptr<PMdoc> doc = ReadV4(first, result);
  ASSERT_EQ(result, 0);
  EXPECT_TRUE(ui_->messages().empty());
  ASSERT_TRUE(tvtest::CheckModel(*doc->model));
  ASSERT_NE(doc->sheet, nullptr);
  ASSERT_TRUE(tvtest::CheckPattern(*doc->sheet));

  // The process-wide values come from the file.
  EXPECT_EQ(g_faceDisplayMode, 1);
  EXPECT_TRUE(g_autoMergeFlaps);

  const PMmodel& m = *doc->model;
  ASSERT_EQ(m.objects.size(), 2u);
  EXPECT_EQ(m.objects[1]->name, L"帯");
  EXPECT_EQ(m.objects[0]->faces.size(), 6u);
  EXPECT_EQ(m.objects[0]->edges.size(), 12u);
  EXPECT_EQ(m.objects[0]->faces[0]->material, 0);
  ASSERT_EQ(m.materials.size(), 2u);
  EXPECT_EQ(m.materials[0]->name, L"紙の色");
  ASSERT_TRUE(m.materials[0]->sourceImage);
  // The image pixels are compared with the source document, not with a constant, so the test does
  // not depend on how MakeRichDocument draws them.
  EXPECT_EQ(m.materials[0]->sourceImage->pixels, original->model->materials[0]->sourceImage->pixels);
  EXPECT_FALSE(m.materials[1]->sourceImage);
  EXPECT_EQ(m.objects[0]->edges[0]->designation, 1);
  EXPECT_TRUE(m.objects[0]->edges[2]->subdivMark);

  const TKsheet& s = *doc->sheet;
  ASSERT_EQ(s.parts.size(), 3u);
  EXPECT_TRUE(s.flipped);
  EXPECT_EQ(doc->patternScale, 10.0);
  ASSERT_EQ(s.texts.size(), 1u);
  EXPECT_EQ(s.texts[0]->lines[0], L"日本語のテキスト");
  EXPECT_EQ(s.texts[0]->font, L"ＭＳ 明朝");
  EXPECT_EQ(s.texts[0]->lineGap, 3);
  ASSERT_EQ(s.imagesAbove.size(), 1u);
  ASSERT_EQ(s.imagesBelow.size(), 1u);
  EXPECT_EQ(s.imagesBelow[0]->width, -12);
  ASSERT_TRUE(s.imagesBelow[0]->texture && s.imagesBelow[0]->texture->sourceImage);
  // A picture keeps its power-of-two image.
  EXPECT_EQ(s.imagesBelow[0]->texture->sourceImage->width, original->sheet->imagesBelow[0]->texture->glImage->width);
  ASSERT_EQ(s.groups.size(), 2u);
  EXPECT_EQ(s.groups[1]->children.size(), 2u);
  EXPECT_EQ(s.groups[1]->children[0], s.groups[0]);
  EXPECT_EQ(s.groups[0]->parent, s.groups[1]);
  EXPECT_EQ(s.parts[0]->parent, s.groups[0]);
  EXPECT_EQ(s.texts[0]->parent, s.groups[0]);

  // Only edges whose first halfedge has no twin are counted in `modes`, so the check below needs
  // every one of the four boundary flap modes on at least one boundary edge. Exactly one edge may
  // have a hidden fold.
  int hidden = 0, modes[4] = {0, 0, 0, 0}, flaps = 0;
  for (const TKpart* p : s.parts)
    for (const TKedge* e : p->edges) {
      hidden += e->foldHidden;
      if (!e->halfedgeA->twin) ++modes[e->boundaryFlapMode];
      flaps += e->halfedgeA->flap.present;
    }
  EXPECT_EQ(hidden, 1);
  for (int k = 0; k < 4; ++k) EXPECT_GT(modes[k], 0) << "boundary flap mode " << k;
  EXPECT_GT(flaps, 0);

  EXPECT_TRUE(doc->showAuthorInfo);
  EXPECT_EQ(doc->paper.id, kPaperCustom);
  EXPECT_EQ(doc->paper.customWidth, 300.0);
  EXPECT_EQ(doc->paper.marginTop, 12);
  EXPECT_EQ(doc->iTaniLineType, 3);
  EXPECT_EQ(doc->author, L"作者の名前");
  EXPECT_EQ(doc->comment, L"コメント\n二行目");
  EXPECT_EQ(doc->codePage, 932);

  // Encoding the read document must reproduce the first bytes exactly, so any field the reader
  // drops or changes shows up here.
  const std::string second = EncodeV4(*doc);
  EXPECT_TRUE(second == first) << "sizes " << first.size() << " and " << second.size();
}

TEST_F(TvdRoundTrip, ThroughTheFileSystem) {
  std::unique_ptr<PMdoc> original = MakeRichDocument();
  const std::wstring path = PathOf("rich.tvd");
  // Goes through the real file functions rather than memory. The file on disk must equal a fresh
  // encoding of what was loaded from it.
  ASSERT_EQ(SaveWorkInfoV4(path, original.get()), 0);
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  ASSERT_EQ(LoadWorkInfoV4(path, doc.get(), false), 0);
  EXPECT_EQ(FileBytes(path), EncodeV4(*doc));

  std::unique_ptr<PMdoc> other = tvtest::MakeDocument();
  // A missing file gives result 1 and, as checked next, shows no message.
  EXPECT_EQ(LoadWorkInfoV4(PathOf("missing.tvd"), other.get(), false), 1);
  EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(TvdRoundTrip, AFailedSaveLeavesThePreviousFile) {
  std::unique_ptr<PMdoc> doc = MakeRichDocument();
  const std::wstring path = PathOf("kept.tvd");
  {
    // The stream is a temporary, so it is closed and flushed before the save below runs.
    std::ofstream(WideToUtf8(path), std::ios::binary) << "previous contents";
  }
  // With the commit made to fail, the save reports 1 and the earlier file must still hold its old
  // bytes.
  atomic_file_testing::FailNextCommit();
  EXPECT_EQ(SaveWorkInfoV4(path, doc.get()), 1);
  EXPECT_EQ(FileBytes(path), "previous contents");
  EXPECT_EQ(SaveWorkInfoV4(PathOf("no such folder/x.tvd"), doc.get()), 1);
  // The version 3 writer accepts sub-version 5 and replaces the file, but refuses 6.
  EXPECT_EQ(SaveWorkInfoV3(path, doc.get(), 5), 0);
  EXPECT_NE(FileBytes(path), "previous contents");
  EXPECT_EQ(SaveWorkInfoV3(path, doc.get(), 6), 1);  // not a generation of this writer
}

TEST_F(TvdRoundTrip, AppendReadsModelAndPatternButNoSettings) {
  std::unique_ptr<PMdoc> original = MakeRichDocument();
  const std::string bytes = EncodeV4(*original);
  g_faceDisplayMode = 2;
  g_autoMergeFlaps = false;
  int result = -1;
  // The third argument reads in append mode. The model and the pattern arrive, but the
  // process-wide settings keep the values set just above, and the paper, line type, author and
  // flap width stay as a default-constructed PMdoc has them.
  std::unique_ptr<PMdoc> doc = ReadV4(bytes, result, true);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(doc->model->objects.size(), 2u);
  ASSERT_NE(doc->sheet, nullptr);
  EXPECT_EQ(doc->sheet->parts.size(), 3u);
  EXPECT_EQ(g_faceDisplayMode, 2);
  EXPECT_FALSE(g_autoMergeFlaps);
  PMdoc defaults;
  EXPECT_EQ(doc->paper.id, defaults.paper.id);
  EXPECT_EQ(doc->iTaniLineType, defaults.iTaniLineType);
  EXPECT_EQ(doc->author, L"");
  EXPECT_EQ(doc->defaultFlapWidth, defaults.defaultFlapWidth);
}

TEST_F(TvdRoundTrip, KeyFollowsTheFaceCount) {
  // The key sits right after the product text: 10 + 12 + 4 + 2 x (19 + 1) bytes in.
  const std::size_t keyAt = 10 + 12 + 4 + 40;
  struct Case {
    int quads;
    int key;
  } cases[] = {{0, 1}, {3, 4}, {254, 255}, {255, 1}};
  for (const Case& c : cases) {
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    if (c.quads) tvtest::AddOpenStrip(*doc->model, c.quads);
    tvtest::FinishModel(*doc->model);
    const std::string bytes = EncodeV4(*doc);
    // Keeps the read at `keyAt` inside the buffer for every case, including the empty model.
    ASSERT_GT(bytes.size(), keyAt + 4);
    EXPECT_EQ(static_cast<unsigned char>(bytes[keyAt]), c.key) << c.quads << " faces";
    int result = -1;
    std::unique_ptr<PMdoc> back = ReadV4(bytes, result);
    EXPECT_EQ(result, 0) << c.quads << " faces";
  }
}

TEST_F(TvdRoundTrip, MinorVersionAndAutoMergeFlag) {
  struct Case {
    bool sheet;
    bool autoMerge;
    int minor;
  } cases[] = {{true, true, 2}, {true, false, 1}, {false, true, 1}, {false, false, 1}};
  for (const Case& c : cases) {
    std::unique_ptr<PMdoc> doc = c.sheet ? MakeRichDocument() : tvtest::MakeDocument();
    g_autoMergeFlaps = c.autoMerge;
    const std::string bytes = EncodeV4(*doc);
    // The byte at offset 14 is 2 only when there is a sheet and automatic merging is on. Every
    // other combination writes 1.
    EXPECT_EQ(bytes[14], static_cast<char>(c.minor)) << c.sheet << c.autoMerge;
    // The flag is flipped before reading, so the check shows the reader sets it from the minor
    // version, to true exactly when the minor is 2.
    g_autoMergeFlaps = !c.autoMerge;
    int result = -1;
    std::unique_ptr<PMdoc> back = ReadV4(bytes, result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(g_autoMergeFlaps, c.minor == 2);
    EXPECT_EQ(EncodeV4(*back), bytes);
  }
}

TEST_F(TvdRoundTrip, GroupMemberOffTheSheetIsReportedAndLeftOut) {
  std::unique_ptr<PMdoc> doc = MakeRichDocument();
  TKstring stray;  // not on the sheet
  // `stray` is a local object that belongs to no list of the sheet, so the writer cannot give it a
  // number.
  doc->sheet->groups[0]->children.push_back(&stray);
  const std::string bytes = EncodeV4(*doc);
  // The pointer to the local is removed before anything else walks the group. The encoding has
  // already been made without it.
  doc->sheet->groups[0]->children.pop_back();
  // The writer reports the member once and still produces a file. That file reads back with only
  // the group's two real members and encodes to the same bytes.
  ASSERT_EQ(ui_->texts(), std::vector<std::wstring>{L"Error: no element"});
  int result = -1;
  std::unique_ptr<PMdoc> back = ReadV4(bytes, result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(back->sheet->groups[0]->children.size(), 2u);
  EXPECT_EQ(EncodeV4(*back), bytes);
}

TEST_F(TvdRoundTrip, ElementNumbersFollowFileOrder) {
  // Two parts, one text, no pictures, two groups: the groups are numbers 4 and 5, and a
  // group nested in a later group is written as a member number of the later one.
  std::unique_ptr<PMdoc> doc = MakeRichDocument();
  TKsheet& s = *doc->sheet;
  // The images are deleted and the lists cleared, so the sheet keeps no freed pointers and the
  // element numbers have no pictures among them.
  for (TKimage* i : s.imagesAbove) delete i;
  for (TKimage* i : s.imagesBelow) delete i;
  s.imagesAbove.clear();
  s.imagesBelow.clear();
  // Keep two parts: drop the strip's.
  TKpart* strip = s.parts[2];
  // Before the strip's part is deleted, its faces, their corners and the partner links of the
  // neighbouring twins are cleared, so nothing still points into it.
  for (PMface* f : strip->faces) {
    f->part = nullptr;
    for (PMhalfedge* h : f->corners) {
      h->tkedge = nullptr;
      h->partner = nullptr;
    }
  }
  for (PMface* f : strip->faces)
    for (PMhalfedge* h : f->corners)
      if (h->twin) h->twin->partner = nullptr;
  s.parts.pop_back();
  delete strip;
  const std::string bytes = EncodeV4(*doc);
  // The groups are the last records before the settings: count 2, then (2: 1, 3) and (2: 4, 2).
  std::string expected;
  // Each value is written as a 4-byte little-endian integer. Numbering starts at 1, so the parts
  // are 1 and 2, the text is 3 and the groups are 4 and 5. The first group holds part 1 and the
  // text, and the second holds group 4 and part 2.
  for (int v : {2, 2, 1, 3, 2, 4, 2}) {
    for (int b = 0; b < 4; ++b) expected.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
  }
  EXPECT_NE(bytes.find(expected), std::string::npos);
  int result = -1;
  std::unique_ptr<PMdoc> back = ReadV4(bytes, result);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(back->sheet->groups.size(), 2u);
  // After reading, the nesting and the member order come back as they were written.
  EXPECT_EQ(back->sheet->groups[1]->children[0], back->sheet->groups[0]);
  EXPECT_EQ(back->sheet->groups[0]->children[1], back->sheet->texts[0]);
}
