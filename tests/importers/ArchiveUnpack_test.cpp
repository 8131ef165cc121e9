/*
 * Tests for unpacking zip and 7z archives into a folder. They cover name sanitizing, keeping or
 * flattening the folder tree, refusing entries that would escape or link out, decoding code-page
 * names, and the caps on entries, bytes, folder depth, free space and budgeted work. Each test
 * writes its archives into a TempFolder with tvtest::WriteArchive, unpacks each run into a fresh
 * TempFolder made inside it, and then checks the returned UnpackResult, the list of written names
 * and the files on disk. The last tests go through the MQOZ, KMZ and ReadModelFile import paths.
 * They point TMPDIR at a private folder with ScopedTmpDir so that any leftover working folder
 * would show.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>

#include "ArchiveTestSupport.h"
#include "HostileLoopFixtures.h"
#include "core/ImportBudget.h"
#include "importers/ArchiveUnpack.h"
#include "importers/LoaderKML.h"
#include "importers/LoaderMQOZ.h"
#include "importers/ReadModelFile.h"
#include "importers/TextImportSupport.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/UiRecorder.h"

namespace {

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, because the
// failed stream's iterator equals the end iterator at once.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Both slash and backslash split a name, and parts that are empty, "." or ".." are dropped, as is
// a leading root or drive, so nothing can climb out of the target folder. A name that is only ".."
// or empty leaves no parts at all.
TEST(ArchiveUnpack, SanitizedNames) {
  const struct {
    const char* stored;
    std::vector<std::string> parts;
  } cases[] = {
      {"a/b.txt", {"a", "b.txt"}},       {"a\\b.txt", {"a", "b.txt"}},     {"../../etc/passwd", {"etc", "passwd"}},
      {"/abs/x", {"abs", "x"}},          {"C:\\win\\x", {"win", "x"}},     {"./a//./b", {"a", "b"}},
      {"..", {}},                        {"", {}},
  };
  // Streaming the stored name into the expectation shows which case failed.
  for (const auto& c : cases) EXPECT_EQ(SanitizedNameParts(c.stored), c.parts) << c.stored;
}

TEST(ArchiveUnpack, KeepsOrFlattensTreesAndRefusesWhatIsUnsafe) {
  TempFolder work("unpacktest");
  const auto zip = work.path() / "a.zip";
  // Five entries: a plain file, a nested file, one climbing out with "..", an entry named link
  // that carries a third field, and a second entry of the first name whose content must win.
  ASSERT_TRUE(tvtest::WriteArchive(zip, "zip",
                                   {{"model.mqo", "M"},
                                    {"tex/sub/wood.png", "W"},
                                    {"../escape.txt", "E"},
                                    {"link", "", "/etc/passwd"},
                                    {"model.mqo", "second"}}));
  // The same archive is unpacked once keeping the tree and once flattened, each time into its own
  // fresh folder.
  for (bool flatten : {false, true}) {
    SCOPED_TRACE(flatten);
    // The output folder sits inside the work folder, so an escaping entry would land in
    // work.path(), which is checked below.
    TempFolder out("unpacked", work.path());
    std::vector<std::string> written;
    ASSERT_EQ(UnpackArchive(tvtest::W(zip), out.path(), flatten, &written), UnpackResult::Ok);
    const std::vector<std::string> expected =
        flatten ? std::vector<std::string>{"model.mqo", "wood.png", "escape.txt"}
                : std::vector<std::string>{"model.mqo", "tex/sub/wood.png", "escape.txt"};
    // Written names keep archive order, a repeated name is listed only once, and the link entry is
    // absent from the list.
    EXPECT_EQ(written, expected);
    EXPECT_EQ(ReadAll(out.path() / "model.mqo"), "second");  // the last of two equal names is kept
    // expected[1] is the wood picture's path for the current mode: nested when kept, bare when
    // flattened.
    EXPECT_EQ(ReadAll(out.path() / expected[1]), "W");
    EXPECT_TRUE(std::filesystem::exists(out.path() / "escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(work.path() / "escape.txt"));
    // symlink_status is used so that a dangling symbolic link would still count as existing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(out.path() / "link")));
  }
}

TEST(ArchiveUnpack, ZipNamesWithoutUtf8FlagAreCodePage932) {
  TempFolder work("unpacktest");
  const auto zip = work.path() / "sjis.zip";
  const std::string sjis = "\x83\x65\x83\x58\x83\x67.mqo";  // "テスト.mqo"
  ASSERT_TRUE(tvtest::WriteArchive(zip, "zip", {{sjis, "x", "", true}, {"\xE6\x97\xA5.png", "y"}}));
  // The fixture must really lack the UTF-8 flag (bit 11 of the local header's flags).
  const std::string bytes = ReadAll(zip);
  ASSERT_GT(bytes.size(), 8u);
  // Byte 7 is the high byte of the little-endian flags at offset 6 of the first local header, so
  // mask 0x08 there is flag bit 11; the first entry is the unflagged one.
  ASSERT_EQ(static_cast<unsigned char>(bytes[7]) & 0x08, 0);
  TempFolder out("unpacked", work.path());
  std::vector<std::string> written;
  ASSERT_EQ(UnpackArchive(tvtest::W(zip), out.path(), true, &written), UnpackResult::Ok);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.mqo");
  EXPECT_EQ(written[1], "\xE6\x97\xA5.png");  // flagged UTF-8 names stay UTF-8
  // u8path turns the UTF-8 name into the platform's path encoding before the existence check.
  EXPECT_TRUE(std::filesystem::exists(out.path() / std::filesystem::u8path(written[0])));
}

TEST(ArchiveUnpack, LimitsAndBadInput) {
  TempFolder work("unpacktest");
  const auto zip = work.path() / "many.zip";
  // Three entries of 4, 4 and 1 bytes.
  ASSERT_TRUE(tvtest::WriteArchive(zip, "zip", {{"a", "1234"}, {"b", "5678"}, {"c", "9"}}));
  TempFolder out("unpacked", work.path());
  UnpackLimits fewEntries;
  fewEntries.maxEntries = 2;
  // Three entries exceed maxEntries 2, so the whole unpack is refused.
  EXPECT_EQ(UnpackArchive(tvtest::W(zip), out.path(), true, nullptr, fewEntries), UnpackResult::TooManyEntries);
  TempFolder out2("unpacked", work.path());
  UnpackLimits fewBytes;
  fewBytes.maxBytes = 6;
  // The first entry's 4 bytes fit within maxBytes 6, but adding the second gives 8, which passes
  // the cap.
  EXPECT_EQ(UnpackArchive(tvtest::W(zip), out2.path(), true, nullptr, fewBytes), UnpackResult::TooLarge);
  TempFolder out3("unpacked", work.path());
  tvtest::WriteFile(work.path() / "junk.zip", "not an archive at all");
  EXPECT_EQ(UnpackArchive(tvtest::W(work.path() / "junk.zip"), out3.path(), true), UnpackResult::NotReadable);
  // Passing a folder instead of a file is reported the same way as bytes that are not an archive.
  EXPECT_EQ(UnpackArchive(tvtest::W(work.path()), out3.path(), true), UnpackResult::NotReadable);  // a folder
  // A truncated archive.
  const std::string whole = ReadAll(zip);
  // Only the first 40 bytes are kept, which cuts into the first entry; any result other than Ok is
  // accepted.
  tvtest::WriteFile(work.path() / "cut.zip", whole.substr(0, 40));
  EXPECT_NE(UnpackArchive(tvtest::W(work.path() / "cut.zip"), out3.path(), true), UnpackResult::Ok);
}

// Bytes of the regular files under a folder, and their number.
std::pair<std::uint64_t, int> FilesUnder(const std::filesystem::path& folder) {
  std::uint64_t bytes = 0;
  int files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    // Folders and other non-regular entries add neither bytes nor files.
    if (!e.is_regular_file()) continue;
    bytes += e.file_size();
    ++files;
  }
  return {bytes, files};
}

// Each case gives an upper bound on the bytes the unpack may leave on disk, including after a
// refusal. A bound of zero also demands that no file was made, so the refusal came before writing.
TEST(ArchiveUnpack, SizesAreWeighedBeforeAndWhileWriting) {
  TempFolder work("unpacktest");
  // A 64 KiB run, 65536 bytes, used as the large entry throughout.
  const std::string run(64 * 1024, 'A');
  auto archive = [&](const std::string& name, const std::string& format, const std::vector<tvtest::ArchiveItem>& items) {
    const auto p = work.path() / name;
    EXPECT_TRUE(tvtest::WriteArchive(p, format, items));
    return p;
  };
  // Copies a zip with its declared entry size replaced by `declared`; the value goes into the file
  // name so each copy has its own path.
  auto rewritten = [&](const std::filesystem::path& zip, std::uint32_t declared) {
    const auto p = zip.parent_path() / ("declared_" + std::to_string(declared) + ".zip");
    tvtest::WriteFile(p, tvtest::WithDeclaredZipSize(ReadAll(zip), declared));
    return p;
  };
  const auto zip = archive("run.zip", "zip", {{"run.mqo", run}});
  const auto sevenZip = archive("run.7z", "7zip", {{"run.mqo", run}});
  const auto twoEntries = archive("two.zip", "zip", {{"small.mqo", "abc"}, {"run.mqo", run}});
  const auto sameName = archive("same.7z", "7zip", {{"run.mqo", "abc"}, {"run.mqo", run}});
  const auto sameTwice = archive("twice.7z", "7zip", {{"run.mqo", "abc"}, {"run.mqo", run}, {"run.mqo", run}});
  UnpackLimits oneAndAHalf;  // each entry passed over fits, the two together do not
  // With 98304 bytes allowed, one run of 65536 fits, but sameTwice inflates 3 + 65536 + 65536 =
  // 131075 bytes, so it is refused.
  oneAndAHalf.maxBytes = run.size() + run.size() / 2;
  UnpackLimits passedOver;
  passedOver.maxPassedOverBytes = run.size() + run.size() / 2;
  UnpackLimits small;
  small.maxBytes = 1000;
  UnpackLimits exact;
  exact.maxBytes = run.size();
  UnpackLimits noRoom;
  // Keeping the largest possible amount free leaves no room at all, so even the first entry is
  // refused before it is written.
  noRoom.keepFree = std::numeric_limits<std::uint64_t>::max();
  const struct {
    const char* why;
    std::filesystem::path archive;
    UnpackLimits limits;
    UnpackResult result;
    std::uint64_t mostBytes;
  } cases[] = {
      {"zip entry above the cap", zip, small, UnpackResult::TooLarge, 0},
      {"7z entry above the cap", sevenZip, small, UnpackResult::TooLarge, 0},
      {"second entry above what the first left", twoEntries, small, UnpackResult::TooLarge, 3},
      {"a later entry of an equal name, above the cap", sameName, small, UnpackResult::TooLarge, 3},
      {"entries of an equal name, above the cap together", sameTwice, oneAndAHalf, UnpackResult::TooLarge, run.size()},
      // Bytes a later entry of an equal name replaces count against the whole cap only.
      {"entries of an equal name, above the cap of those passed over", sameTwice, passedOver, UnpackResult::Ok, run.size()},
      {"an entry of an equal name, within the cap", sameName, passedOver, UnpackResult::Ok, run.size()},
      {"an entry as large as the cap", zip, exact, UnpackResult::Ok, run.size()},
      {"declares 3 GiB", rewritten(zip, 0xC0000000u), {}, UnpackResult::TooLarge, 0},
      {"declares 2 GiB", rewritten(zip, 0x80000000u), {}, UnpackResult::TooLarge, 0},
      {"declares less than it holds", rewritten(zip, 100), {}, UnpackResult::Damaged, 100},
      {"no free space", zip, noRoom, UnpackResult::TooLarge, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder out("unpacked", work.path());
    EXPECT_EQ(UnpackArchive(tvtest::W(c.archive), out.path(), true, nullptr, c.limits), c.result);
    const auto [bytes, files] = FilesUnder(out.path());
    // Partial output of a refused unpack may remain, but never more than the case allows.
    EXPECT_LE(bytes, c.mostBytes);
    if (c.mostBytes == 0) {
      EXPECT_EQ(files, 0);  // refused before a file of the entry was made
    }
  }
}

TEST(ArchiveUnpack, FilesDeeperThanTheRemovalWalksArePassedOver) {
  TempFolder work("unpacktest");
  std::string deep, tooDeep;
  // 64 levels of "d/": deep.txt sits 64 folders down and deeper.txt 65.
  for (std::size_t i = 0; i < 64; ++i) deep += "d/";
  // far.txt lies one folder deeper than kMaxRemovableFolderDepth.
  for (std::size_t i = 0; i < kMaxRemovableFolderDepth + 1; ++i) tooDeep += "d/";
  const auto zip = work.path() / "deep.zip";
  ASSERT_TRUE(tvtest::WriteArchive(zip, "zip", {{"top.txt", "T"}, {deep + "deep.txt", "D"}, {deep + "d/deeper.txt", "X"}, {tooDeep + "far.txt", "F"}}));
  const struct {
    bool flatten;
    UnpackLimits limits;
    std::vector<std::string> written;
  } cases[] = {
      {false, {}, {"top.txt", deep + "deep.txt"}},
      {true, {}, {"top.txt", "deep.txt", "deeper.txt", "far.txt"}},  // flattened, no folder is made
  };
  for (const auto& c : cases) {
    TempFolder out("unpacked", work.path());
    std::vector<std::string> written;
    ASSERT_EQ(UnpackArchive(tvtest::W(zip), out.path(), c.flatten, &written, c.limits), UnpackResult::Ok);
    EXPECT_EQ(written, c.written) << c.flatten;
    // Whatever was made must stay shallow enough for TempFolder::Remove to walk it.
    EXPECT_TRUE(out.Remove()) << c.flatten;  // whatever was made can be removed
  }
  // A deeper limit never passes what the removal walks.
  UnpackLimits deeper;
  // Asking for a far larger depth lets deeper.txt through, but far.txt is still passed over, so
  // three files are written.
  deeper.maxFolderDepth = 100000;
  TempFolder out("unpacked", work.path());
  std::vector<std::string> written;
  ASSERT_EQ(UnpackArchive(tvtest::W(zip), out.path(), false, &written, deeper), UnpackResult::Ok);
  EXPECT_EQ(written.size(), 3u);
  EXPECT_TRUE(out.Remove());
}

TEST(ArchiveUnpack, TheCapFollowsTheFreeSpace) {
  TempFolder work("unpacktest");
  UnpackLimits limits;
  limits.maxBytes = 1000;
  limits.keepFree = 0;
  // With keepFree 0, the 1000-byte limit is the smaller value, assuming the disk has at least that
  // much free.
  EXPECT_EQ(UnpackByteCap(work.path(), limits), 1000u);  // some free space is always there
  limits.keepFree = std::numeric_limits<std::uint64_t>::max();
  // Keeping the maximum free leaves nothing, so the cap is 0 whatever maxBytes says.
  EXPECT_EQ(UnpackByteCap(work.path(), limits), 0u);
  // Without a byte limit, the free space (less what is kept free) is the cap.
  limits.maxBytes = std::numeric_limits<std::uint64_t>::max();
  limits.keepFree = 0;
  const std::uint64_t all = UnpackByteCap(work.path(), limits);
  limits.keepFree = all / 2;
  const std::uint64_t half = UnpackByteCap(work.path(), limits);
  EXPECT_LT(half, all);
  // Other processes change the free space between calls, hence a tolerance of 512 MiB.
  EXPECT_NEAR(static_cast<double>(half), static_cast<double>(all / 2), 512.0 * 1024 * 1024);  // the disk is shared
  // When the free space of a missing folder cannot be read, the cap falls back to maxBytes alone.
  EXPECT_EQ(UnpackByteCap(work.path() / "missing", limits), limits.maxBytes);  // unknown free space
}

// TMPDIR pointed at a folder of its own for the time of a test, so that what the loaders leave
// in the temporary folder can be seen.
class ScopedTmpDir {
 public:
  // Saves TMPDIR and whether it was set at all, so the destructor can restore an empty value as
  // well as unset a missing one. folder_ is built before this body runs, so its path is ready to
  // install.
  ScopedTmpDir() {
    if (const char* old = std::getenv("TMPDIR")) previous_ = old;
    had_ = std::getenv("TMPDIR") != nullptr;
    setenv("TMPDIR", folder_.path().c_str(), 1);
  }
  // This body runs before folder_ is destroyed, so TMPDIR is restored before the private folder is
  // removed.
  ~ScopedTmpDir() {
    if (had_) {
      setenv("TMPDIR", previous_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  // True when nothing, not even an empty folder, is left in the private temporary folder.
  bool Empty() const { return std::filesystem::is_empty(folder_.path()); }

 private:
  TempFolder folder_{"tmpdir"};
  std::string previous_;
  bool had_ = false;
};

TEST(ArchiveUnpack, RefusedArchivesLeaveNoWorkingFolder) {
  ScopedUiRecorder ui;
  TempFolder work("unpacktest");
  // The 64 KiB of trailing spaces makes the model far larger than the 10 bytes a rewritten header
  // will declare.
  const std::string mqo =
      "Metasequoia Document\nFormat Text Ver 1.0\nObject \"a\" {\n vertex 3 {\n  0 0 0\n  1 0 0\n  1 1 0\n }\n"
      " face 1 {\n  3 V(0 1 2)\n }\n}\n" + std::string(64 * 1024, ' ') + "\n";
  // The href names m.dae, which none of these archives holds; this gives the "link to nothing"
  // case.
  const std::string kml = "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark><Model><Link><href>m.dae</href></Link></Model></Placemark></kml>" +
                          std::string(64 * 1024, ' ');
  const auto one = [&](const std::string& name, const std::string& entry, const std::string& data) {
    const auto p = work.path() / name;
    EXPECT_TRUE(tvtest::WriteArchive(p, "zip", {{entry, data}}));
    return ReadAll(p);
  };
  const std::string mqoZip = one("m.zip", "m.mqo", mqo);
  const std::string kmlZip = one("k.zip", "doc.kml", kml);
  // An href that climbs out of the archive is rejected with status 1 and no message shown.
  const std::string outside = one("o.zip", "doc.kml", "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark><Model><Link><href>"
                                                     "../../../etc/passwd</href></Link></Model></Placemark></kml>");
  const struct {
    const char* why;
    bool kmz;
    std::string bytes;
    int status;
    const wchar_t* message;  // null: the import road's message (status 1)
  } cases[] = {
      {"model declares 3 GiB", false, tvtest::WithDeclaredZipSize(mqoZip, 0xC0000000u), 3, L"Error: Failed to unzip"},
      {"model declares less than it holds", false, tvtest::WithDeclaredZipSize(mqoZip, 10), 3, L"Error: Failed to unzip"},
      {"not an archive", false, "junk", 3, L"Error: Failed to unzip"},
      {"no model inside", false, kmlZip, 3, L"Error: Can not find MQO file in the MQOZ."},
      {"the model does not read", false, one("bad.zip", "m.mqo", "Metasequoia Document\nFormat Text Ver 9\n"), 1, nullptr},
      {"doc.kml declares 3 GiB", true, tvtest::WithDeclaredZipSize(kmlZip, 0xC0000000u), 3, L"Error: Failed to unzip"},
      {"doc.kml declares less than it holds", true, tvtest::WithDeclaredZipSize(kmlZip, 10), 3, L"Error: Failed to unzip"},
      {"no doc.kml", true, mqoZip, 3, L"Error: Can not find doc.kml"},
      {"a link out of the archive", true, outside, 1, nullptr},
      {"a link to nothing", true, kmlZip, 3, L"KML_MISSING"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The extension chooses the KMZ or MQOZ road, as the call below also does.
    const auto path = tvtest::WriteFile(work.path() / (c.kmz ? "a.kmz" : "a.mqoz"), c.bytes);
    // A fresh private TMPDIR for each case, made after the input is written, so only the import's
    // own leftovers could appear in it.
    ScopedTmpDir tmp;
    ui->Clear();
    auto doc = tvtest::NewImportDoc();
    EXPECT_EQ(c.kmz ? ImportKMZ(tvtest::W(path), doc.get()) : ImportMQOZ(tvtest::W(path), doc.get()), c.status);
    // KML_MISSING stands for the message KmlModelMissingMessage builds for m.dae; a null message
    // means the UI must show nothing.
    const std::wstring want = c.message && std::wstring(c.message) == L"KML_MISSING" ? KmlModelMissingMessage(L"m.dae") : (c.message ? c.message : L"");
    EXPECT_EQ(ui->texts(), c.message ? std::vector<std::wstring>{want} : std::vector<std::wstring>{});
    // Every case, refused or failing, must remove its working folder.
    EXPECT_TRUE(tmp.Empty());
  }
}

TEST(ArchiveUnpack, EqualNamesKeepTheLastAndCountEveryByte) {
  TempFolder work("unpacktest");
  for (const char* format : {"zip", "7zip"}) {
    SCOPED_TRACE(format);
    // The same path without an extension is reused for both formats.
    const auto arc = work.path() / "woods";
    ASSERT_TRUE(tvtest::WriteArchive(arc, format,
                                     {{"a/wood.png", "first"}, {"m.mqo", "M"}, {"b/wood.png", "second"}, {"c/wood.png", "third!"}}));
    // Flattened, the three pictures share a name: the last one stays, listed once.
    TempFolder flat("unpacked", work.path());
    std::vector<std::string> written;
    ImportBudget budget;
    {
      ImportBudgetScope scope(budget);
      ASSERT_EQ(UnpackArchive(tvtest::W(arc), flat.path(), true, &written), UnpackResult::Ok);
    }
    // Flattened, the picture is listed once, at the place its name first appeared.
    EXPECT_EQ(written, (std::vector<std::string>{"wood.png", "m.mqo"}));
    EXPECT_EQ(ReadAll(flat.path() / "wood.png"), "third!");
    // The replaced pictures are still charged: 5 + 1 + 6 + 6 = 18 inflated bytes.
    EXPECT_EQ(budget.used(ImportCount::InflatedBytes), 5u + 1 + 6 + 6);  // every byte inflated
    // Kept in their folders, each stays.
    TempFolder tree("unpacked", work.path());
    ASSERT_EQ(UnpackArchive(tvtest::W(arc), tree.path(), false), UnpackResult::Ok);
    EXPECT_EQ(ReadAll(tree.path() / "a" / "wood.png"), "first");
    EXPECT_EQ(ReadAll(tree.path() / "c" / "wood.png"), "third!");
  }
}

TEST(ArchiveUnpack, SevenZipArchivesAreRead) {
  TempFolder work("unpacktest");
  const auto arc = work.path() / "m.mqoz";
  ASSERT_TRUE(tvtest::WriteArchive(arc, "7zip", {{"dir/model.mqo", "hello"}}));
  TempFolder out("unpacked", work.path());
  std::vector<std::string> written;
  ASSERT_EQ(UnpackArchive(tvtest::W(arc), out.path(), true, &written), UnpackResult::Ok);
  EXPECT_EQ(written, std::vector<std::string>{"model.mqo"});
  EXPECT_EQ(ReadAll(out.path() / "model.mqo"), "hello");
}

// Every folder the unpacking makes counts as one more entry against the cap, however the names
// nest: a few entries cannot make thousands of folders. Folders that already stand cost nothing.
TEST(ArchiveUnpack, FoldersMadeCountAsEntries) {
  TempFolder work("unpacktest");
  // The cap is files plus folders made: 20 files in their own folders is 20 + 20 = 40, five chains
  // of ten is 5 + 50 = 55, one shared chain is 20 + 10 = 30, and flattened it is the 20 files
  // alone.
  const struct {
    const char* why;
    int entries, depth;
    bool shared, flatten;
    std::size_t cap;
    UnpackResult result;
  } cases[] = {
      {"each file in a folder of its own", 20, 1, false, false, 40, UnpackResult::Ok},
      {"each file in a folder of its own, one folder past the cap", 20, 1, false, false, 39, UnpackResult::TooManyEntries},
      {"chains of ten folders", 5, 10, false, false, 55, UnpackResult::Ok},
      {"chains of ten folders, one past the cap", 5, 10, false, false, 54, UnpackResult::TooManyEntries},
      {"one chain of ten folders shared", 20, 10, true, false, 30, UnpackResult::Ok},
      {"one chain of ten folders shared, one past the cap", 20, 10, true, false, 29, UnpackResult::TooManyEntries},
      {"flattened, no folder is made", 20, 10, false, true, 20, UnpackResult::Ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const auto zip = work.path() / "folders.zip";
    ASSERT_TRUE(tvtest::WriteArchive(zip, "zip", tvtest::FilesInFolders(c.entries, c.depth, c.shared)));
    TempFolder out("unpacked", work.path());
    UnpackLimits limits;
    limits.maxEntries = c.cap;
    std::vector<std::string> written;
    EXPECT_EQ(UnpackArchive(tvtest::W(zip), out.path(), c.flatten, &written, limits), c.result);
    if (c.result == UnpackResult::Ok) {
      ASSERT_EQ(written.size(), static_cast<std::size_t>(c.entries));
      // Each file FilesInFolders makes holds "x", wherever it lands.
      for (const std::string& name : written) EXPECT_EQ(ReadAll(out.path() / name), "x") << name;
    }
    // Removal must succeed after a refusal too, with whatever partial tree remains.
    EXPECT_TRUE(out.Remove());
  }
}

// The folders of a file are opened from those of the file before where their paths agree: files
// listed apart from their folder's other files, or in a folder beside it, still land in it.
TEST(ArchiveUnpack, FilesListedApartFromTheirFolderLandInIt) {
  TempFolder work("unpacktest");
  const auto zip = work.path() / "apart.zip";
  ASSERT_TRUE(tvtest::WriteArchive(zip, "zip",
                                   {{"a/b/c/1", "1"}, {"x/2", "2"}, {"a/b/c/3", "3"}, {"a/b/d/4", "4"}, {"a/5", "5"}, {"6", "6"},
                                    {"a/b/c/7", "7"}, {"a/b/c", "a file where a folder stands"}, {"x/2/8", "a folder where a file stands"}}));
  TempFolder out("unpacked", work.path());
  std::vector<std::string> written;
  ASSERT_EQ(UnpackArchive(tvtest::W(zip), out.path(), false, &written), UnpackResult::Ok);
  EXPECT_EQ(written, (std::vector<std::string>{"a/b/c/1", "x/2", "a/b/c/3", "a/b/d/4", "a/5", "6", "a/b/c/7"}));
  // Each file holds the last character of its own name.
  for (const std::string& name : written) EXPECT_EQ(ReadAll(out.path() / name), name.substr(name.size() - 1)) << name;
  EXPECT_TRUE(out.Remove());
}

// Making a folder or a file, and removing it with the working folder, is work charged to the
// import before it is done, a folder far more than a file: an archive of a few kilobytes listing
// many folders runs out of its work long before the entry cap, and the refusal names the work.
TEST(ArchiveUnpack, FoldersAndFilesAreChargedAsWorkBeforeTheyAreMade) {
  TempFolder work("unpacktest");
  const auto shared = work.path() / "shared.zip";
  const auto own = work.path() / "own.zip";
  ASSERT_TRUE(tvtest::WriteArchive(shared, "zip", tvtest::FilesInFolders(40, 1, true)));
  // Forty files, either all in one folder or each in a folder of its own.
  ASSERT_TRUE(tvtest::WriteArchive(own, "zip", tvtest::FilesInFolders(40, 1, false)));
  // The work of the files in one folder, with room to spare.
  std::uint64_t sharedWork = 0;
  {
    TempFolder out("unpacked", work.path());
    ImportBudget budget;
    ImportBudgetScope scope(budget);
    ASSERT_EQ(UnpackArchive(tvtest::W(shared), out.path(), false), UnpackResult::Ok);
    // The work charged for the shared layout, with default sizes, sets the yardstick for the next
    // run.
    sharedWork = budget.used(ImportCount::Work);
    EXPECT_GT(sharedWork, 0u);
  }
  ImportBudgetSizes sizes = kImportBudgetSizes;
  // Twice the shared layout's work suffices for it again, but not for forty separate folders.
  sizes.work = 2 * sharedWork;
  for (const auto& [archive, refused] : {std::pair{shared, false}, std::pair{own, true}}) {
    SCOPED_TRACE(archive.filename().string());
    TempFolder out("unpacked", work.path());
    ImportBudget budget(sizes);
    ImportBudgetScope scope(budget);
    if (!refused) {
      EXPECT_EQ(UnpackArchive(tvtest::W(archive), out.path(), false), UnpackResult::Ok);
      continue;
    }
    // Running out of work throws ImportBudgetExceeded rather than returning an UnpackResult.
    EXPECT_THROW(UnpackArchive(tvtest::W(archive), out.path(), false), ImportBudgetExceeded);
    EXPECT_EQ(budget.exhausted(), ImportCount::Work);
    // Refused before the folder it could not pay for was made.
    int folders = 0;
    // Counts the folders made at the top level; fewer than 40 shows the unpack stopped before the
    // folder it could not pay for.
    for (const auto& e : std::filesystem::directory_iterator(out.path())) folders += e.is_directory();
    EXPECT_LT(folders, 40);
    EXPECT_TRUE(out.Remove());
  }
}

// Through the import road, an archive of many folders is refused for its work and leaves nothing
// in the temporary folder; the same files in one folder import.
TEST(ArchiveUnpack, KmzOfManyFoldersIsRefusedForItsWork) {
  ScopedUiRecorder ui;
  TempFolder work("unpacktest");
  ScopedTmpDir tmp;
  const auto many = work.path() / "many.kmz";
  const auto one = work.path() / "one.kmz";
  ASSERT_TRUE(tvtest::WriteKmzWithFolders(many, 300, 1));
  ASSERT_TRUE(tvtest::WriteKmzWithFolders(one, 300, 1, true));
  // A tenth of the road's work, for a test that runs in moments.
  ImportBudgetSizes sizes = kImportBudgetSizes;
  sizes.work /= 10;
  for (const auto& [path, refused] : {std::pair{many, true}, std::pair{one, false}}) {
    SCOPED_TRACE(path.filename().string());
    ImportBudget budget(sizes);
    ImportBudgetScope scope(budget);
    // A refusal shows as a null doc, with exhausted naming the count and the message holding the
    // budget's refusal line for it.
    const ModelReadResult r = ReadModelFile(tvtest::W(path));
    EXPECT_EQ(r.doc == nullptr, refused) << WideToUtf8(r.message);
    if (refused) {
      EXPECT_EQ(r.exhausted, ImportCount::Work);
      EXPECT_NE(r.message.find(ImportBudgetRefusalLine(ImportCount::Work, budget.size(ImportCount::Work))), std::wstring::npos)
          << WideToUtf8(r.message);
    }
    // Whether refused or imported, the road must leave the temporary folder empty.
    EXPECT_TRUE(tmp.Empty());
  }
}

TEST(ArchiveUnpack, ChoosesTheModelBySortedCaseInsensitiveMatch) {
  // A name equal to the wanted one, ignoring case, wins over the others.
  EXPECT_EQ(ChooseUnpackedModel({"b.mqo", "A.MQO", "m.Mqo"}, "M.mqo", ".mqo"), "m.Mqo");
  // Without such a name, the first name in sorted order whose extension matches, ignoring case, is
  // chosen.
  EXPECT_EQ(ChooseUnpackedModel({"b.mqo", "A.MQO", "x.png"}, "m.mqo", ".mqo"), "A.MQO");
  // A bare "mqo" lacks the dot, so nothing matches and the result is empty.
  EXPECT_EQ(ChooseUnpackedModel({"x.png", "mqo"}, "m.mqo", ".mqo"), "");
}

}  // namespace
