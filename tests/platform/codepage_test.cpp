#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

struct CodePageCase {
  unsigned codePage;
  std::wstring text;
  std::string bytes;
};

TEST(CodePage, KnownTextsConvertBothWays) {
  const CodePageCase cases[] = {
      {932, L"テスト", Bytes({0x83, 0x65, 0x83, 0x58, 0x83, 0x67})},
      {932, L"a\\~ｱ", Bytes({'a', '\\', '~', 0xB1})},
      {936, L"中文", Bytes({0xD6, 0xD0, 0xCE, 0xC4})},
      {949, L"한국", Bytes({0xC7, 0xD1, 0xB1, 0xB9})},
      {950, L"中文", Bytes({0xA4, 0xA4, 0xA4, 0xE5})},
      {1250, L"Łł", Bytes({0xA3, 0xB3})},
      {1251, L"Жж", Bytes({0xC6, 0xE6})},
      {1252, L"€é", Bytes({0x80, 0xE9})},
      {1253, L"Ωω", Bytes({0xD9, 0xF9})},
      {65001, L"日本", Bytes({0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_TRUE(IsSupportedCodePage(c.codePage));
    EXPECT_EQ(WideToMultiByte(c.codePage, c.text), c.bytes);
    EXPECT_EQ(MultiByteToWide(c.codePage, c.bytes), c.text);
  }
  EXPECT_FALSE(IsSupportedCodePage(437));
}

TEST(CodePage, LongJapaneseTextRoundTripsThrough932) {
  // Longer than one conversion chunk, with characters of every width.
  std::wstring text;
  for (int i = 0; i < 3000; ++i) text += L"展開図のパーツ①ＡBcｶﾅ\\~";
  std::string bytes = WideToMultiByte(932, text);
  EXPECT_EQ(bytes.find('?'), std::string::npos);
  EXPECT_EQ(MultiByteToWide(932, bytes), text);
}

TEST(CodePage, BrokenBytesBecomeReplacementCharacters) {
  const CodePageCase cases[] = {
      {932, L"a\uFFFD", Bytes({'a', 0x83})},               // lead byte cut off at the end
      {932, L"\uFFFD a", Bytes({0x81, ' ', 'a'})},         // lead byte with an invalid trail
      {936, L"\uFFFD", Bytes({0xD6})},
      {65001, L"a\uFFFDz", Bytes({'a', 0xFF, 'z'})},
      {65001, L"\uFFFD\uFFFD", Bytes({0xC0, 0xAF})},       // overlong
      {65001, L"\uFFFD\uFFFD\uFFFD", Bytes({0xED, 0xA0, 0x80})},  // encoded surrogate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(MultiByteToWide(c.codePage, c.bytes), c.text);
  }
  // A sequence cut off at the end: replacements only, nothing read past the end.
  std::wstring cut = MultiByteToWide(65001, Bytes({'x', 0xE3, 0x81}));
  ASSERT_GE(cut.size(), 2u);
  EXPECT_EQ(cut[0], L'x');
  EXPECT_EQ(cut.find_first_not_of(L'\uFFFD', 1), std::wstring::npos);
}

TEST(CodePage, CharactersMissingFromTheCodePageBecomeQuestionMarks) {
  EXPECT_EQ(WideToMultiByte(1252, L"a日b"), "a?b");
  EXPECT_EQ(WideToMultiByte(932, L"x\U0001F600y"), "x?y");
  std::wstring bad = L"a";
  bad += static_cast<wchar_t>(0xD800);  // not a character
  EXPECT_EQ(WideToMultiByte(932, bad), "a?");
  // An unsupported code page is treated as 1252.
  EXPECT_EQ(WideToMultiByte(437, L"é"), Bytes({0xE9}));
}

TEST(CodePage, Utf16LittleEndianBytes) {
  std::wstring text = L"A日\U0001F600";
  std::vector<std::uint8_t> bytes = WideToUtf16Le(text);
  std::vector<std::uint8_t> expected = {0x41, 0x00, 0xE5, 0x65, 0x3D, 0xD8, 0x00, 0xDE};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(Utf16LeToWide(bytes.data(), bytes.size()), text);
  // An odd last byte is ignored; a lone surrogate becomes U+FFFD.
  std::vector<std::uint8_t> odd = {0x41, 0x00, 0x3D, 0xD8, 0x42, 0x00, 0x43};
  EXPECT_EQ(Utf16LeToWide(odd.data(), odd.size()), L"A\uFFFDB");
  EXPECT_EQ(WideToUtf16(L"\U0001F600"), std::u16string(u"\xD83D\xDE00"));
  EXPECT_EQ(Utf16ToWide(u"\xDE00x"), L"\uFFFDx");
}

TEST(CodePage, CompareUtf16OrdersByCodeUnits) {
  // U+1F600 is the surrogate pair D83D DE00, which sorts below U+FF21 as UTF-16, although the
  // code point is larger.
  EXPECT_LT(CompareUtf16(L"\U0001F600", L"\uFF21"), 0);
  EXPECT_GT(CompareUtf16(L"\uFF21", L"\U0001F600"), 0);
  EXPECT_GT(std::wstring(L"\U0001F600").compare(L"\uFF21"), 0);
  EXPECT_LT(CompareUtf16(L"\U0001F600", L"\U0001F601"), 0);
  EXPECT_LT(CompareUtf16(L"ab", L"abc"), 0);
  EXPECT_GT(CompareUtf16(L"b", L"abc"), 0);
  EXPECT_EQ(CompareUtf16(L"パーツ#1", L"パーツ#1"), 0);
  EXPECT_EQ(CompareUtf16(L"", L""), 0);
  EXPECT_LT(CompareUtf16(L"", L"a"), 0);
}

TEST(CodePage, Utf8BothWays) {
  std::wstring text = L"päth/日本/\U0001F600";
  EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
  EXPECT_TRUE(MultiByteToWide(932, nullptr, 0).empty());
}

}  // namespace

TEST(CodePage, Cp932LeadBytesAndUtf8Validity) {
  for (int b = 0; b < 256; ++b) {
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(IsCp932LeadByte(static_cast<unsigned char>(b)), lead) << b;
  }
  // "ソ" in 932 is 83 5C: the lead byte keeps the '\' with it.
  EXPECT_TRUE(IsCp932LeadByte(0x83));
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"plain", true},
      {Bytes({0xE6, 0x97, 0xA5}), true},
      {Bytes({0xF0, 0x9F, 0x98, 0x80}), true},
      {Bytes({0x83, 0x65}), false},            // Shift-JIS "テ"
      {Bytes({0xC0, 0x80}), false},            // overlong NUL
      {Bytes({0xED, 0xA0, 0x80}), false},      // surrogate
      {Bytes({0xF4, 0x90, 0x80, 0x80}), false},  // past U+10FFFF
      {Bytes({0xE6, 0x97}), false},            // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes.data(), c.bytes.size()), c.valid) << c.bytes;
}
