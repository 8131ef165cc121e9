#include <gtest/gtest.h>

#include <fstream>

#include "ArchiveTestSupport.h"
#include "importers/ArchiveUnpack.h"
#include "importers/LoaderMQOZ.h"
#include "importers/TextImportSupport.h"

namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(ArchiveUnpack, SanitizedNames) {
  const struct {
    const char* stored;
    std::vector<std::string> parts;
  } cases[] = {
      {"a/b.txt", {"a", "b.txt"}},       {"a\\b.txt", {"a", "b.txt"}},     {"../../etc/passwd", {"etc", "passwd"}},
      {"/abs/x", {"abs", "x"}},          {"C:\\win\\x", {"win", "x"}},     {"./a//./b", {"a", "b"}},
      {"..", {}},                        {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizedNameParts(c.stored), c.parts) << c.stored;
}

TEST(ArchiveUnpack, KeepsOrFlattensTreesAndRefusesWhatIsUnsafe) {
  TempFolder work("unpacktest");
  const auto zip = work.path() / "a.zip";
  ASSERT_TRUE(tvtest::WriteArchive(zip, "zip",
                                   {{"model.mqo", "M"},
                                    {"tex/sub/wood.png", "W"},
                                    {"../escape.txt", "E"},
                                    {"link", "", "/etc/passwd"},
                                    {"model.mqo", "second"}}));
  for (bool flatten : {false, true}) {
    SCOPED_TRACE(flatten);
    TempFolder out("unpacked", work.path());
    std::vector<std::string> written;
    ASSERT_EQ(UnpackArchive(tvtest::W(zip), out.path(), flatten, &written), UnpackResult::Ok);
    const std::vector<std::string> expected =
        flatten ? std::vector<std::string>{"model.mqo", "wood.png", "escape.txt"}
                : std::vector<std::string>{"model.mqo", "tex/sub/wood.png", "escape.txt"};
    EXPECT_EQ(written, expected);
    EXPECT_EQ(ReadAll(out.path() / "model.mqo"), "M");  // the first of two equal names stays
    EXPECT_EQ(ReadAll(out.path() / expected[1]), "W");
    EXPECT_TRUE(std::filesystem::exists(out.path() / "escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(work.path() / "escape.txt"));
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
  ASSERT_EQ(static_cast<unsigned char>(bytes[7]) & 0x08, 0);
  TempFolder out("unpacked", work.path());
  std::vector<std::string> written;
  ASSERT_EQ(UnpackArchive(tvtest::W(zip), out.path(), true, &written), UnpackResult::Ok);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.mqo");
  EXPECT_EQ(written[1], "\xE6\x97\xA5.png");  // flagged UTF-8 names stay UTF-8
  EXPECT_TRUE(std::filesystem::exists(out.path() / std::filesystem::u8path(written[0])));
}

TEST(ArchiveUnpack, LimitsAndBadInput) {
  TempFolder work("unpacktest");
  const auto zip = work.path() / "many.zip";
  ASSERT_TRUE(tvtest::WriteArchive(zip, "zip", {{"a", "1234"}, {"b", "5678"}, {"c", "9"}}));
  TempFolder out("unpacked", work.path());
  UnpackLimits fewEntries;
  fewEntries.maxEntries = 2;
  EXPECT_EQ(UnpackArchive(tvtest::W(zip), out.path(), true, nullptr, fewEntries), UnpackResult::TooManyEntries);
  TempFolder out2("unpacked", work.path());
  UnpackLimits fewBytes;
  fewBytes.maxBytes = 6;
  EXPECT_EQ(UnpackArchive(tvtest::W(zip), out2.path(), true, nullptr, fewBytes), UnpackResult::TooLarge);
  TempFolder out3("unpacked", work.path());
  tvtest::WriteFile(work.path() / "junk.zip", "not an archive at all");
  EXPECT_EQ(UnpackArchive(tvtest::W(work.path() / "junk.zip"), out3.path(), true), UnpackResult::NotReadable);
  EXPECT_EQ(UnpackArchive(tvtest::W(work.path()), out3.path(), true), UnpackResult::NotReadable);  // a folder
  // A truncated archive.
  const std::string whole = ReadAll(zip);
  tvtest::WriteFile(work.path() / "cut.zip", whole.substr(0, 40));
  EXPECT_NE(UnpackArchive(tvtest::W(work.path() / "cut.zip"), out3.path(), true), UnpackResult::Ok);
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

TEST(ArchiveUnpack, ChoosesTheModelBySortedCaseInsensitiveMatch) {
  EXPECT_EQ(ChooseUnpackedModel({"b.mqo", "A.MQO", "m.Mqo"}, "M.mqo", ".mqo"), "m.Mqo");
  EXPECT_EQ(ChooseUnpackedModel({"b.mqo", "A.MQO", "x.png"}, "m.mqo", ".mqo"), "A.MQO");
  EXPECT_EQ(ChooseUnpackedModel({"x.png", "mqo"}, "m.mqo", ".mqo"), "");
}

}  // namespace
