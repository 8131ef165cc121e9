// tvdtool info: the JSON it prints for documents of each kind.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "core/Settings.h"
#include "core/pattern/Flaps.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/TvdByteBuilder.h"
#include "support/TvdTextBuilder.h"
#include "support/UiRecorder.h"
#include "tools/tvdtool/InfoCommand.cpp"

namespace {

// Each test gets a folder in the system temp directory named after the process id, which TearDown
// removes. It also gets a recorder installed as the UI services for the fixture's life.
class TvdtoolInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("tvdtool_info_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    // Restores both globals to their values when the fixture was built, so a change made during
    // the test does not reach later tests.
    g_faceDisplayMode = faceMode_;
    g_autoMergeFlaps = autoMerge_;
  }
  std::wstring Write(const char* name, const std::string& bytes) {
    // The temporary ofstream is flushed and closed at the end of this statement, before the path
    // is returned.
    std::ofstream((dir_ / name).string(), std::ios::binary) << bytes;
    return Utf8ToWide((dir_ / name).string());
  }
  std::string Info(const std::wstring& path, int expectedStatus) {
    std::ostringstream out;
    std::ostringstream err;
    // The exit status is checked on every call. Standard error is kept in errors_ for the test to
    // compare.
    EXPECT_EQ(tvdtool::RunInfo(path, out, err), expectedStatus);
    errors_ = err.str();
    return out.str();
  }

  std::filesystem::path dir_;
  std::string errors_;  // what the last Info wrote on standard error
  // Read at construction, before the test body runs.
  int faceMode_ = g_faceDisplayMode;
  bool autoMerge_ = g_autoMergeFlaps;
  ScopedUiRecorder ui_;
};

}  // namespace

TEST_F(TvdtoolInfo, CountsOfADocument) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  PMobject* cube = tvtest::AddCube(*doc->model);
  tvtest::AddOpenStrip(*doc->model, 3);
  tvtest::AddMaterial(*doc->model, L"m");
  tvtest::FinishModel(*doc->model);
  tvtest::LayOutObject(*doc, cube, {0, 0, 1, 1, 2, 2});
  doc->sheet->texts.push_back(new TKstring());
  doc->sheet->scale = 2.5;
  doc->paper.id = kPaperA3;
  doc->paper.landscape = 1;
  // Writes an empty file only to get its wide path. The quotes in the name check that the printed
  // path has them escaped.
  const std::wstring path = Write("doc \"quoted\".tvd", "");
  ASSERT_EQ(SaveWorkInfoV4(path, doc.get()), 0);
  const std::string json = Info(path, 0);
  // Fields are looked up one at a time, so their order is not checked here. The landscape A3 paper
  // is expected as 420 by 297.
  for (const char* field :
       {"\"result\": 0", "\"generation\": 4", "\"subVersion\": 6", "\"objects\": 2", "\"vertices\": 16",
        "\"faces\": 9", "\"edges\": 22", "\"materials\": 1", "\"parts\": 3", "\"texts\": 1", "\"pictures\": 0",
        "\"groups\": 0", "\"patternScale\": 2.5", "\"id\": 1, \"landscape\": 1, \"width\": 420, \"height\": 297",
        "doc \\\"quoted\\\".tvd\""})
    EXPECT_NE(json.find(field), std::string::npos) << field << " in\n" << json;
}

TEST_F(TvdtoolInfo, EveryGeneration) {
  tvdtest::TvdFile v4 = tvdtest::MakeTetraFile();
  v4.subVersion = 4;
  tvdtest::TvdFile v5 = tvdtest::MakeTetraFile();
  v5.subVersion = 5;
  // Each expectation spans a line break and two spaces, so it also checks that the two fields are
  // printed next to each other.
  struct Case {
    const char* name;
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"text.tvd", tvdtest::EncodeTextTvd(tvdtest::MakeTextSquareFile()), "\"generation\": 2,\n  \"objects\": 1"},
      {"v4.tvd", tvdtest::EncodeTvd(v4), "\"generation\": 3,\n  \"subVersion\": 4"},
      {"v5.tvd", tvdtest::EncodeTvd(v5), "\"generation\": 3,\n  \"subVersion\": 5"},
      {"v6.tvd", tvdtest::EncodeTvd(tvdtest::MakeTetraFile()), "\"generation\": 4,\n  \"subVersion\": 6"},
  };
  for (const Case& c : cases) {
    const std::string json = Info(Write(c.name, c.bytes), 0);
    EXPECT_NE(json.find("\"result\": 0"), std::string::npos) << c.name << ":\n" << json;
    EXPECT_NE(json.find(c.expected), std::string::npos) << c.name << ":\n" << json;
    // Every document that is read prints its counts, "faces" among them.
    EXPECT_NE(json.find("\"faces\""), std::string::npos) << c.name;
  }
}

TEST_F(TvdtoolInfo, FilesThatAreNotRead) {
  tvdtest::TvdFile v5 = tvdtest::MakeTetraFile();
  v5.subVersion = 5;
  v5.writeEndMarker = false;
  tvdtest::TvdFile broken = tvdtest::MakeTetraFile();
  broken.writeEndMarker = false;
  tvdtest::TvdFile badCorner = tvdtest::MakeTetraFile();
  badCorner.objects[0].faces[1].corners[2].vertex = 99;
  // The old.tvd bytes are given with their length, 14, because the zero bytes after "version 3\n"
  // would end a plain C string.
  struct Case {
    const char* name;
    std::string bytes;
    const char* expected;
    const char* why;  // what standard error says after the viewer's own message
  } cases[] = {
      {"empty.tvd", "", "\"result\": 1,\n  \"generation\": 0\n}", "the file is empty"},
      {"text.tvd", "version 1\n", "\"result\": 1,\n  \"generation\": 2\n}", "the file has no \"version 2\""},
      {"v5.tvd", tvdtest::EncodeTvd(v5), "\"result\": 1,\n  \"generation\": 3,\n  \"subVersion\": 5",
       "the document ends early"},
      {"broken.tvd", tvdtest::EncodeTvd(broken), "\"result\": 1,\n  \"generation\": 4,\n  \"subVersion\": 6,\n  \"minorVersion\": 2\n}",
       "the document ends early"},
      {"corner.tvd", tvdtest::EncodeTvd(badCorner), "\"result\": 1", "a corner's vertex index is out of range"},
      {"old.tvd", std::string("version 3\n\3\0\0\0", 14), "\"result\": 1", "sub-version 3 is older than any document this program reads"},
  };
  for (const Case& c : cases) {
    const std::wstring path = Write(c.name, c.bytes);
    const std::string json = Info(path, 1);
    // Where an expectation ends in "}", nothing may follow those fields in the JSON.
    EXPECT_NE(json.find(c.expected), std::string::npos) << c.name << ":\n" << json;
    // A document that is not read prints no counts.
    EXPECT_EQ(json.find("\"faces\""), std::string::npos) << c.name;
    // The viewer's message for a document it cannot read, and why, on one line.
    EXPECT_EQ(errors_, "tvdtool info: " + WideToUtf8(path) + ": モデルデータを読み込めませんでした (" + c.why + ")\n")
        << c.name;
  }
  // A path that does not exist reports generation 0. Its reason is matched only by its start,
  // since the text goes on after it.
  const std::string missing = Info(Utf8ToWide((dir_ / "missing.tvd").string()), 1);
  EXPECT_NE(missing.find("\"generation\": 0"), std::string::npos);
  EXPECT_NE(errors_.find("モデルデータを読み込めませんでした (the file cannot be read"), std::string::npos) << errors_;
}

// A refusal has shown its own message (standard error, without windows); nothing is added.
TEST_F(TvdtoolInfo, RefusedFilesSayNothingMore) {
  // Sub-version 7 is refused with result 3 and nothing on standard error. The recorder holds
  // exactly the one message the refusal showed.
  tvdtest::TvdFile newer = tvdtest::MakeTetraFile();
  newer.subVersion = 7;
  const std::string json = Info(Write("newer.tvd", tvdtest::EncodeTvd(newer)), 1);
  EXPECT_NE(json.find("\"result\": 3"), std::string::npos) << json;
  EXPECT_EQ(errors_, "");
  ASSERT_EQ(ui_->messages().size(), 1u);
}
