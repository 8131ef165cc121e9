// Font files found by samples of their data and through the installed font list, compared with
// what fc-match picks; samples of small, equal-sized and unreadable files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "export_readers.h"
#include "output/FontFiles.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "platform/gdi/FontResolver.h"
#include "support/UiRecorder.h"

namespace fs = std::filesystem;

namespace {

// g_fontSamples is global, so it is emptied before and after each test to keep scans from leaking
// between tests.
struct FontSamplesTest : ::testing::Test {
  TempFolder dir{"font_test"};
  FontSamplesTest() { g_fontSamples.clear(); }
  ~FontSamplesTest() override { g_fontSamples.clear(); }
  // Writes a file of the given size whose bytes step by 7 from the seed, so files with different
  // seeds differ everywhere, and returns its wide path.
  std::wstring Make(const std::string& name, std::size_t size, unsigned char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7);
    exporttest::WriteFile(dir.path() / name, bytes);
    return Utf8ToWide((dir.path() / name).string());
  }
};

// Two paths count as one font when the filesystem reports them as the same file or, for a
// non-empty path, when their contents are equal; the error code keeps equivalent from throwing on
// a missing file.
bool SameFile(const std::wstring& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(fs::path(WideToUtf8(a)), fs::path(b), ec) ||
         (!a.empty() && exporttest::ReadFile(WideToUtf8(a)) == exporttest::ReadFile(b));
}

// Needs fc-match on the path and these four families installed: each face must resolve to the same
// font as fc-match and the resolver report.
TEST_F(FontSamplesTest, FindsTheFileFcMatchAndTheResolverPick) {
  ScopedUiRecorder ui;
  ScanFontsFolder();
  ASSERT_FALSE(g_fontSamples.empty());
  for (const char* face : {"Liberation Sans", "Liberation Serif", "Nimbus Roman", "IPAMincho"}) {
    const exporttest::ToolRun match = exporttest::Run({"fc-match", "-f", "%{file}", face});
    ASSERT_TRUE(match.ok) << face;
    const std::wstring found = FindFontFile(Utf8ToWide(face));
    EXPECT_TRUE(SameFile(found, match.output)) << face << ": " << WideToUtf8(found) << " vs " << match.output;
    EXPECT_TRUE(SameFile(found, gdi::ResolveFont(Utf8ToWide(face)).file)) << face;
  }
  EXPECT_TRUE(ui->messages().empty());  // no size or error notes for the user
}

TEST_F(FontSamplesTest, SmallEqualSizedAndUnreadableFiles) {
  const std::wstring a = Make("a.bin", 1000, 1), b = Make("b.bin", 1000, 2);
  const std::wstring exact = Make("exact.bin", 256, 3), small = Make("small.bin", 255, 4);
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Seven candidates go in, but the 255-byte file, the FIFO, the folder and the missing path are
  // expected to leave no sample.
  for (const std::wstring& p : {a, b, exact, small, Utf8ToWide(fifo), Utf8ToWide(dir.path().string()),
                                Utf8ToWide((dir.path() / "missing").string())})
    AddFontSample(p);
  // g_fontSamples is a multimap keyed by file size, so the two 1000-byte files share one key.
  ASSERT_EQ(g_fontSamples.size(), 3u);
  // Both files of one size, in insertion order, with samples inside the file.
  auto [begin, end] = g_fontSamples.equal_range(1000);
  ASSERT_EQ(std::distance(begin, end), 2);
  EXPECT_EQ(begin->second->path, a);
  EXPECT_EQ(std::next(begin)->second->path, b);
  for (auto it = begin; it != end; ++it) {
    EXPECT_GE(it->second->offset, 0);
    // A 256-byte sample must fit inside the file, so its offset lies in 0..744 for a 1000-byte
    // file; a 256-byte file can only be sampled at offset 0.
    EXPECT_LE(it->second->offset, 1000 - 256);
    const std::string bytes = exporttest::ReadFile(WideToUtf8(it->second->path));
    EXPECT_EQ(std::memcmp(bytes.data() + it->second->offset, it->second->sample.data(), 256), 0);
  }
  ASSERT_EQ(g_fontSamples.count(256), 1u);
  EXPECT_EQ(g_fontSamples.find(256)->second->offset, 0);
  // No sample of the resolver's file: nothing is found, and nothing is shown.
  EXPECT_EQ(FindFontFile(L"Liberation Sans"), L"");
}

// Lookup goes by whole family names, matched exactly and case-sensitively; "Arial" must not hit
// "Arial Black", and any listed family name, not only the first, matches.
TEST(FontList, WholeFamilyNamesMatchNotPrefixes) {
  const std::vector<FontFileEntry> list = {
      {L"Arial Black Regular", {L"Arial Black"}, L"/f/ariblk.ttf"},
      {L"Arial Bold", {L"Arial"}, L"/f/arialbd.ttf"},
      {L"Arial Regular", {L"Arial"}, L"/f/arial.ttf"},
      {L"IPAGothic Regular", {L"IPAGothic", L"IPAゴシック"}, L"/f/ipag.ttf"},
  };
  struct Case {
    const wchar_t* face;
    const wchar_t* file;
  };
  // "Arial" yields the bold file because it is the first entry with that family in list order;
  // lower case, a prefix and the empty name find nothing.
  for (const Case c : {Case{L"Arial", L"/f/arialbd.ttf"}, Case{L"Arial Black", L"/f/ariblk.ttf"},
                       Case{L"IPAゴシック", L"/f/ipag.ttf"}, Case{L"arial", L""}, Case{L"Ari", L""},
                       Case{L"", L""}})
    EXPECT_EQ(FindFontFileInList(list, c.face), c.file) << WideToUtf8(c.face);
}

// The installed list is ordered by name, then by file for equal names, and two calls must return
// the same files in the same order.
TEST(FontList, InstalledListIsSortedStableAndNamesFamilyAndStyle) {
  const std::vector<FontFileEntry> list = InstalledFontFiles();
  ASSERT_FALSE(list.empty());
  for (std::size_t i = 1; i < list.size(); ++i)
    EXPECT_TRUE(list[i - 1].name < list[i].name ||
                (list[i - 1].name == list[i].name && list[i - 1].file <= list[i].file));
  const std::vector<FontFileEntry> again = InstalledFontFiles();
  ASSERT_EQ(again.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(again[i].file, list[i].file);
  // "Nimbus Sans" is its own family, not the first "Nimbus Sans Narrow" entry.
  const std::wstring sans = FindRegistryFontFile(L"Nimbus Sans");
  // The family must be found at all before its file can be checked for "Narrow".
  ASSERT_FALSE(sans.empty());
  EXPECT_EQ(WideToUtf8(sans).find("Narrow"), std::string::npos);
  EXPECT_NE(WideToUtf8(FindRegistryFontFile(L"Nimbus Sans Narrow")).find("Narrow"), std::string::npos);
}

}  // namespace
