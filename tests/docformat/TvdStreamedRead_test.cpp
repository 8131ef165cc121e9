// Documents read from their files a window at a time: every window size gives the document that
// reading the whole file in memory gives, the progress report counts the file's bytes and can
// stop the read (leaving nothing behind), and a file that shrinks while it is read is refused.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TvdTestDocuments.h"
#include "core/Settings.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CLoaderWorkInfoV3.h"
#include "docformat/CLoaderWorkInfoV4.h"
#include "docformat/OpenTvdFile.h"
#include "docformat/TvdLayout.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/UiRecorder.h"

using namespace tvdtest;

namespace {

class StreamedRead : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("streamed_read_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The document read from `path` through a window of `window` bytes by the reader of
  // `subVersion`, with `progress` told of every window; `result` gets the reader's result.
  static std::unique_ptr<PMdoc> ReadFile(const std::filesystem::path& path, int subVersion, std::size_t window,
                                         int& result, tvd::ReadProgress progress = {}) {
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    const std::unique_ptr<tvd::ByteReader> in = tvd::ByteReader::OpenFile(Utf8ToWide(path.string()), window);
    if (!in) {
      result = -1;
      return doc;
    }
    in->SetProgress(std::move(progress));
    if (subVersion == 6) {
      CLoaderWorkInfoV4 loader(Utf8ToWide(path.string()), doc.get(), false);
      result = loader.LoadFrom(*in);
    } else {
      CLoaderWorkInfoV3 loader(Utf8ToWide(path.string()), doc.get(), false);
      result = loader.LoadFrom(*in);
    }
    return doc;
  }

  static bool Empty(const PMdoc& doc) {
    return doc.model->objects.empty() && doc.model->materials.empty() && doc.sheet == nullptr;
  }

  SavedGlobals globals_;
  ScopedUiRecorder ui_;
  std::filesystem::path dir_;
};

TEST_F(StreamedRead, EveryWindowGivesTheDocumentOfTheWholeFile) {
  std::unique_ptr<PMdoc> rich = MakeRichDocument();
  for (int subVersion : {6, 5, 4}) {
    SCOPED_TRACE(subVersion);
    const std::string bytes = EncodeAs(*rich, subVersion);
    ASSERT_FALSE(bytes.empty());
    const std::filesystem::path path = Write("rich" + std::to_string(subVersion) + ".tvd", bytes);
    // What the reader makes of the bytes in memory, written back.
    int kind = 0;
    std::unique_ptr<PMdoc> whole = tvtest::MakeDocument();
    ASSERT_EQ(OpenTvdFromMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), whole.get(),
                                false, kind),
              0);
    const std::string expected = EncodeAs(*whole, subVersion);
    // Windows of a byte and of a few bytes put every field and the image across their ends; the
    // largest holds the whole file.
    for (std::size_t window : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{64}, std::size_t{1000},
                               tvd::ByteReader::kWindowBytes}) {
      SCOPED_TRACE(window);
      int result = -1;
      std::unique_ptr<PMdoc> doc = ReadFile(path, subVersion, window, result);
      ASSERT_EQ(result, 0);
      EXPECT_EQ(EncodeAs(*doc, subVersion), expected);
    }
  }
  EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(StreamedRead, ProgressCountsTheFileAndCanStopTheRead) {
  std::unique_ptr<PMdoc> rich = MakeRichDocument();
  const std::string bytes = EncodeV4(*rich);
  const std::filesystem::path path = Write("rich.tvd", bytes);
  constexpr std::size_t kWindow = 256;

  std::vector<std::uint64_t> done;
  int result = -1;
  std::unique_ptr<PMdoc> doc = ReadFile(path, 6, kWindow, result, [&](std::uint64_t d, std::uint64_t total) {
    EXPECT_EQ(total, bytes.size());
    done.push_back(d);
    return true;
  });
  ASSERT_EQ(result, 0);
  ASSERT_GE(done.size(), bytes.size() / kWindow);
  for (std::size_t i = 1; i < done.size(); ++i) EXPECT_GT(done[i], done[i - 1]);
  EXPECT_EQ(done.back(), bytes.size());

  // Stopped at the third window, or at the last: nothing of the file stays in the document and
  // the process-wide options keep their values.
  for (std::size_t stopAt : {std::size_t{3}, done.size()}) {
    SCOPED_TRACE(stopAt);
    g_faceDisplayMode = 2;
    g_autoMergeFlaps = true;
    std::size_t calls = 0;
    std::unique_ptr<PMdoc> stopped =
        ReadFile(path, 6, kWindow, result, [&](std::uint64_t, std::uint64_t) { return ++calls < stopAt; });
    EXPECT_EQ(result, CLoaderWorkInfoV4::kCancelled);
    EXPECT_EQ(calls, stopAt);
    EXPECT_TRUE(Empty(*stopped));
    EXPECT_EQ(g_faceDisplayMode, 2);
    EXPECT_TRUE(g_autoMergeFlaps);
  }
  EXPECT_TRUE(ui_->messages().empty());

  // Through the open function: stopped at once, before any reader ran.
  int kind = 0;
  std::unique_ptr<PMdoc> refused = tvtest::MakeDocument();
  TvdReadOptions options;
  options.progress = [](std::uint64_t, std::uint64_t) { return false; };
  EXPECT_EQ(OpenTvdFile(Utf8ToWide(path.string()), refused.get(), false, kind, options), kTvdReadCancelled);
  EXPECT_TRUE(Empty(*refused));
}

TEST_F(StreamedRead, AFileThatShrinksWhileItIsReadIsRefused) {
  std::unique_ptr<PMdoc> rich = MakeRichDocument();
  const std::string bytes = EncodeV4(*rich);
  const std::filesystem::path path = Write("shrinking.tvd", bytes);
  int result = -1;
  bool cut = false;
  std::unique_ptr<PMdoc> doc = ReadFile(path, 6, 128, result, [&](std::uint64_t, std::uint64_t) {
    // Once the reader is under way the file loses its second half.
    if (!cut) std::filesystem::resize_file(path, bytes.size() / 2);
    cut = true;
    return true;
  });
  EXPECT_EQ(result, CLoaderWorkInfoV4::kFailed);
  EXPECT_TRUE(Empty(*doc));
}

TEST_F(StreamedRead, TheMirrorPairingCanBeLeftToTheCaller) {
  // A model symmetric across x = 0: its edges have mirror partners.
  std::unique_ptr<PMdoc> cube = tvtest::MakeDocument();
  PMobject* box = tvtest::AddCube(*cube->model, 2.0);
  for (PMvertex* v : box->vertices) v->x -= 1.0;
  tvtest::FinishModel(*cube->model);
  const std::filesystem::path path = Write("cube.tvd", EncodeV4(*cube));
  auto linked = [](const PMdoc& doc) {
    int n = 0;
    for (const PMobject* o : doc.model->objects)
      for (const PMedge* e : o->edges) n += e->linked != nullptr;
    return n;
  };
  for (bool pair : {true, false}) {
    SCOPED_TRACE(pair);
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    int kind = 0;
    TvdReadOptions options;
    options.pairMirrorEdges = pair;
    ASSERT_EQ(OpenTvdFile(Utf8ToWide(path.string()), doc.get(), false, kind, options), 0);
    if (pair)
      EXPECT_GT(linked(*doc), 0);
    else
      EXPECT_EQ(linked(*doc), 0);
  }
}

}  // namespace
