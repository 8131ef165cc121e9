// Opening a document: the reader chosen by the first line and the sub-version, the result and
// kind passed back, and the files refused before any reader runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "TvdTestDocuments.h"
#include "core/Settings.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CSaverWorkInfoV3.h"
#include "docformat/OpenTvdFile.h"
#include "platform/StringTable.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/TvdByteBuilder.h"
#include "support/TvdTextBuilder.h"
#include "support/UiRecorder.h"

#define TV_FUZZ_NO_ENTRY
#include "fuzz/tvd_open.cpp"

using namespace tvdtest;

namespace {

// The version line can be replaced so the dispatch table can test first lines that almost match;
// for sub-versions 4 and 5 the groups are cleared before encoding.
std::string Binary(int subVersion, const std::string& versionLine = "version 3\n") {
  TvdFile f = MakeTetraFile();
  f.versionLine = versionLine;
  f.subVersion = subVersion;
  if (subVersion == 4 || subVersion == 5) f.sheet->groups.clear();
  return EncodeTvd(f);
}

std::string Text() { return EncodeTextTvd(MakeTextSquareFile()); }

class OpenTvd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test name, so concurrent test processes and
    // different tests never share a folder; TearDown removes it.
    dir_ = std::filesystem::temp_directory_path() /
           ("open_tvd_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::wstring Write(const std::string& bytes) {
    // Each call writes a new numbered file, so cases within one test never overwrite each other.
    const std::filesystem::path path = dir_ / ("doc" + std::to_string(++files_) + ".tvd");
    std::ofstream(path, std::ios::binary) << bytes;
    return Utf8ToWide(path.string());
  }

  SavedGlobals globals_;
  ScopedUiRecorder ui_;
  std::filesystem::path dir_;
  int files_ = 0;
};

}  // namespace

// Kind 2 is the text reader, 3 sub-versions 4 and 5, and 4 sub-version 6. Any first line that is
// not exactly "version 3" (a byte-order mark, a leading blank, "versio", "Version 3") goes to the
// text reader and fails with 1. Junk too short to hold a sub-version fails with 1 silently, while
// longer junk gives 3 and string 207, as sub-version 7 does.
TEST_F(OpenTvd, DispatchTable) {
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    int kind;             // -1: left unchanged
    bool newerMessage;    // string 207 shown
  } cases[] = {
      {"empty file", "", 1, -1, false},
      {"text generation", Text(), 0, 2, false},
      {"text without version 2", "model 1 1 1 0 0 0\nend\n", 1, 2, false},
      {"sub-version 4", Binary(4), 0, 3, false},
      {"sub-version 5", Binary(5), 0, 3, false},
      {"sub-version 6", Binary(6), 0, 4, false},
      {"more after version 3 on its line", Binary(6, "version 3 and more\r\n"), 0, 4, false},
      {"version 3 alone", "version 3\n", 1, -1, false},
      {"junk after version 3 shorter than a sub-version", "version 3\nxyz", 1, -1, false},
      {"junk after version 3", "version 3\nxyzw and so on", 3, -1, true},
      {"byte-order mark before version 3", "\xEF\xBB\xBF" + Binary(6), 1, 2, false},
      {"blank before version 3", " " + Binary(6), 1, 2, false},
      {"versio", "versio", 1, 2, false},
      {"Version 3", Binary(6, "Version 3\n"), 1, 2, false},
      {"sub-version 3", Binary(3), 1, -1, false},
      {"sub-version -1", Binary(-1), 1, -1, false},
      {"sub-version 7", Binary(7), 3, -1, true},
      {"sub-version 7, nothing after it", Binary(7).substr(0, 14), 3, -1, true},
      {"sub-version 6 cut short", Binary(6).substr(0, 40), 1, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_->Clear();
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    int kind = -1;
    EXPECT_EQ(OpenTvdFile(Write(c.bytes), doc.get(), false, kind), c.result);
    EXPECT_EQ(kind, c.kind);
    if (c.newerMessage) {
      ASSERT_EQ(ui_->messages().size(), 1u);
      EXPECT_EQ(ui_->messages()[0].text, LoadResString(207));
      EXPECT_EQ(ui_->messages()[0].type, static_cast<unsigned>(MB_OK));
    } else {
      EXPECT_TRUE(ui_->messages().empty());
    }
    // A failed open must leave the document with no objects, no materials and no sheet.
    if (c.result != 0) {
      EXPECT_TRUE(doc->model->objects.empty() && doc->model->materials.empty() && !doc->sheet);
    } else {
      EXPECT_FALSE(doc->model->objects.empty());
    }
  }
}

TEST_F(OpenTvd, MissingFile) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  // Kind 7 appears in no case above, so an unchanged 7 shows that the open failed before any
  // reader set the kind.
  int kind = 7;
  EXPECT_EQ(OpenTvdFile(Utf8ToWide((dir_ / "none.tvd").string()), doc.get(), false, kind), 1);
  EXPECT_EQ(kind, 7);
}

// The append flag reaches every reader: none of them changes the face display mode.
TEST_F(OpenTvd, AppendReachesTheReaders) {
  TextFile text = MakeTextSquareFile();
  text.info.push_back({"bUseMaterial", "0"});
  std::unique_ptr<PMdoc> rich = MakeRichDocument();
  std::string v5;
  CSaverWorkInfoV3(L"(memory)", rich.get(), 5).Encode(v5);
  // The three readers are reached through the text generation (carrying an info entry bUseMaterial
  // 0), sub-version 5 from CSaverWorkInfoV3, and EncodeV4.
  for (const std::string& bytes : {EncodeTextTvd(text), v5, EncodeV4(*rich)}) {
    g_faceDisplayMode = 2;
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    int kind = -1;
    EXPECT_EQ(OpenTvdFile(Write(bytes), doc.get(), true, kind), 0);
    EXPECT_NE(kind, -1);
    EXPECT_EQ(g_faceDisplayMode, 2);
  }
}

TEST_F(OpenTvd, FuzzSeedsReplay) {
  std::vector<std::pair<std::string, std::string>> seeds = {
      {"text", Text()}, {"v4", Binary(4)}, {"v5", Binary(5)}, {"v6", Binary(6)}, {"v7", Binary(7)}};
  // TV_FUZZ_SEED_DIR=<folder> writes the generated seeds there to start a fuzzing run.
  const char* seedDir = std::getenv("TV_FUZZ_SEED_DIR");
  for (const auto& [name, bytes] : seeds) {
    if (seedDir) std::ofstream(std::filesystem::path(seedDir) / (name + ".tvd"), std::ios::binary) << bytes;
    int kind = -1;
    const int result = TvdOpenFuzzOne(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), kind);
    // This matches DispatchTable: sub-version 7 gives 3, and the other seeds open with 0.
    EXPECT_EQ(result, name == "v7" ? 3 : 0) << name;
  }
  // Three levels up from this file's folder, tests/docformat, is the source root that holds fuzz/.
  const std::filesystem::path source = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  const std::filesystem::path corpus = source / "fuzz" / "corpus" / "tvd_open";
  // The corpus is optional, and its files are replayed with no expected result: each only has to
  // be opened and returned from.
  if (std::filesystem::is_directory(corpus)) {
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      int kind = -1;
      TvdOpenFuzzOne(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), kind);
    }
  }
}
