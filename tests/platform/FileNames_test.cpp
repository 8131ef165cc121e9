// File names as bytes: a name that is not UTF-8 keeps its bytes through the program's path text,
// shows as well as it can, and is written into the settings file as text that reads back.
#include <gtest/gtest.h>

#include <string>

#include "platform/FileNames.h"
#include "platform/codepage.h"

namespace {

// "家" in Shift-JIS, as a Windows archive unpacks a Japanese name.
const std::string kSjisName = "sjis_\x89\xc6.tvd";

TEST(FileNames, EveryByteStringComesBackFromThePathText) {
  const std::string cases[] = {
      "/tmp/" + kSjisName,
      "/tmp/\xe5\xae\xb6.tvd",            // UTF-8 "家": taken as the character
      "/x/caf\xe9.tvd",                    // Latin-1
      "\xff\xfe\x80",                      // no UTF-8 at all
      "/a/\xed\xa0\x80/b",                 // an encoded surrogate
      "/a/\xe5\xae",                       // a character cut short at the end
      "/a/\xf4\x90\x80\x80",               // past U+10FFFF
      std::string("/a/\xc3\x28 b", 7),     // a lead byte without its continuation
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    const std::wstring path = FileNameToWide(bytes);
    EXPECT_EQ(WideToUtf8(path), bytes);
    EXPECT_EQ(HasUndecodedBytes(path), !IsValidUtf8(bytes.data(), bytes.size()));
  }
  EXPECT_EQ(FileNameToWide("/tmp/\xe5\xae\xb6.tvd"), L"/tmp/家.tvd");
  // Only the bytes that are not UTF-8 are held apart; the rest reads as text.
  const std::wstring mixed = FileNameToWide("/\xe5\xae\xb6/" + kSjisName);
  EXPECT_EQ(mixed.substr(0, 3), L"/家/");
  EXPECT_EQ(mixed.substr(mixed.size() - 4), L".tvd");
  // Text that never came from a file name still writes a lone surrogate as U+FFFD.
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

TEST(FileNames, ANameThatIsNotUtf8IsShownAsWellAsItCanBe) {
  struct Case {
    std::string bytes;
    std::wstring shown;
  };
  const Case cases[] = {
      {"/tmp/" + kSjisName, L"/tmp/sjis_家.tvd"},                               // Shift-JIS
      {"/\xe5\xae\xb6/" + kSjisName, L"/家/sjis_家.tvd"},                       // UTF-8 folder, Shift-JIS file
      {"/\x89\xc6\x8e\xae/x.tvd", L"/家式/x.tvd"},                              // a Shift-JIS folder
      {"/x/caf\xe9.tvd", L"/x/caf\uFFFD.tvd"},                                 // no Shift-JIS either
      {"/tmp/\xe5\xae\xb6.tvd", L"/tmp/家.tvd"},                                // UTF-8 as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::wstring shown = FileNameForDisplay(FileNameToWide(c.bytes));
    EXPECT_EQ(shown, c.shown);
    EXPECT_FALSE(HasUndecodedBytes(shown));
  }
}

TEST(FileNames, TheSettingsFileFormReadsBackToTheSameBytes) {
  const std::string cases[] = {
      "/tmp/" + kSjisName,
      "/tmp/a b%41&#?.tvd/" + kSjisName,   // characters that an address escapes
      "relative/\x89\xc6/",                 // a hand-written relative folder
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    const std::wstring stored = FileNameToStoredText(FileNameToWide(bytes));
    EXPECT_TRUE(IsValidUtf8(WideToUtf8(stored).data(), WideToUtf8(stored).size()));
    EXPECT_EQ(stored.rfind(L"file://", 0), 0u);
    EXPECT_EQ(WideToUtf8(FileNameFromStoredText(stored)), bytes);
  }
  EXPECT_EQ(FileNameToStoredText(FileNameToWide("/tmp/" + kSjisName)), L"file:///tmp/sjis_%89%C6.tvd");
  // A UTF-8 path is stored as it stands, as every earlier version stored it.
  EXPECT_EQ(FileNameToStoredText(L"/home/u/家 & co.tvd"), L"/home/u/家 & co.tvd");
  EXPECT_EQ(FileNameFromStoredText(L"/home/u/家 & co.tvd"), L"/home/u/家 & co.tvd");
  // A path that itself starts like the stored form is stored escaped, so it reads back.
  const std::wstring odd = L"file://not-an-address/x.tvd";
  EXPECT_NE(FileNameToStoredText(odd), odd);
  EXPECT_EQ(FileNameFromStoredText(FileNameToStoredText(odd)), odd);
  // A broken hand edit is kept as it was written.
  for (const std::wstring broken : {L"file:///x/%8", L"file:///x/%zz.tvd", L"file:///x/%00.tvd", L"file:///家.tvd"})
    EXPECT_EQ(FileNameFromStoredText(broken), broken);
}

TEST(FileNames, AnAddressGivesItsLocalFileOrNothing) {
  EXPECT_EQ(WideToUtf8(FileNameFromUri("file:///tmp/sjis_%89%C6.tvd")), "/tmp/" + kSjisName);
  EXPECT_EQ(FileNameFromUri("file:///tmp/%E5%AE%B6%20x.tvd"), L"/tmp/家 x.tvd");
  EXPECT_EQ(FileNameFromUri("file://localhost/tmp/a.tvd"), L"/tmp/a.tvd");
  EXPECT_EQ(FileNameFromUri("http://example.org/a.tvd"), L"");
  EXPECT_EQ(FileNameFromUri("file://elsewhere.example/tmp/a.tvd"), L"");
  EXPECT_EQ(FileNameFromUri("sftp://host/a.tvd"), L"");
  EXPECT_EQ(FileNameFromUri("not an address"), L"");
}

TEST(FileNames, ANameTooLongForTheSystemIsToldApartAndNamed) {
  EXPECT_TRUE(IsFileNameTooLong(L"/tmp/" + std::wstring(300, L'x') + L".tvd"));
  EXPECT_FALSE(IsFileNameTooLong(L"/tmp/not-there-at-all.tvd"));
  const std::wstring message = UnusableFileNameMessage(L"/tmp/sjis_家.tvd");
  EXPECT_NE(message.find(L"/tmp/sjis_家.tvd"), std::wstring::npos);
  EXPECT_EQ(message.find(L"%s"), std::wstring::npos);
}

}  // namespace
