#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "importers/StringSeparator.h"

namespace {

std::vector<std::string> Tokens(const StringSeparator& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.TokenCount(); ++i) out.emplace_back(s.Token(i));
  return out;
}

struct FileDeleter {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileDeleter>;

// A stream over a copy of the bytes (fmemopen keeps pointing into its buffer).
struct MemStream {
  explicit MemStream(std::string bytes) : data(std::move(bytes)) {
    file.reset(fmemopen(data.empty() ? nullptr : data.data(), data.size(), "rb"));
    if (!file) file.reset(std::tmpfile());
  }
  std::string data;
  File file;
};

TEST(StringSeparator, SplitsByClassesAndQuotes) {
  const struct {
    std::string line;
    std::vector<std::string> tokens;
  } cases[] = {
      {"", {}},
      {" \t  \t", {}},
      {"Object \"my obj\" {", {"Object", "my obj", "{"}},
      {"V(0 1 2)", {"V", "(", "0", "1", "2", ")"}},
      {"\"\"", {""}},
      {"a\"\"b", {"a", "", "b"}},
      {"\"na{me}\" {", {"na{me}", "{"}},
      {"word 12 {", {"word", "12", "{"}},
      {"\"open quote to the end", {"open quote to the end"}},
      {"a b\r\nc", {"a", "b"}},
      {"col(1,2)", {"col", "(", "1", ",", "2", ")"}},
  };
  StringSeparator s;
  for (const auto& c : cases) {
    EXPECT_EQ(s.Split(c.line.c_str()), static_cast<int>(c.tokens.size())) << c.line;
    EXPECT_EQ(Tokens(s), c.tokens) << c.line;
  }
}

TEST(StringSeparator, KeepingOnlyTheEndTokensGivesThoseOfTheWholeSplit) {
  // Whatever the line, a split that keeps only its first and last tokens counts them all and
  // gives those it keeps exactly as a split keeping every token does, the others empty.
  const struct {
    std::string line;
    int encoding;
  } lines[] = {
      {"", StringSeparator::kEncodingAnsi},
      {"a", StringSeparator::kEncodingAnsi},
      {"Object \"my obj\" { x y z w v ] 12 [ 96 ]", StringSeparator::kEncodingAnsi},
      {"1 2 3 4 5 6 7 8 9 10 11 12", StringSeparator::kEncodingAnsi},
      {"a\"\"b \"q r\" c(d,e) f", StringSeparator::kEncodingAnsi},
      {"\x83\x5B\x83\x7B x \x83\x22 y {", StringSeparator::kEncodingAnsi},
      {"\xE6\x97\xA5[x \xE6\x97\xA5\xE6\x97\xA5 ] z", StringSeparator::kEncodingUtf8},
      {"drop~ped wo~rd~s a~ ~b c", StringSeparator::kEncodingAnsi},  // '~' is dropped below
      {"\"open quote to the end", StringSeparator::kEncodingAnsi},
  };
  const std::pair<int, int> keeps[] = {{4, 4}, {0, 3}, {2, 0}, {1, 1}, {9, 9}};
  for (const auto& l : lines) {
    StringSeparator all;
    all.SetEncoding(l.encoding);
    all.SetCharClass('~', 3);
    const int count = all.Split(l.line.c_str());
    for (const auto& [first, last] : keeps) {
      StringSeparator ends;
      ends.SetEncoding(l.encoding);
      ends.SetCharClass('~', 3);
      ends.KeepOnlyEndTokens(first, last);
      SCOPED_TRACE(l.line + " keeping " + std::to_string(first) + " and " + std::to_string(last));
      ASSERT_EQ(ends.Split(l.line.c_str()), count);
      const int f = std::min(first, StringSeparator::kMaxEndTokens), k = std::min(last, StringSeparator::kMaxEndTokens);
      for (int i = -1; i <= count; ++i) {
        const bool kept = i >= 0 && i < count && (i < f || i >= count - k);
        EXPECT_EQ(ends.Token(i), kept ? all.Token(i) : std::string_view()) << i;
      }
    }
  }
  // Back to every token.
  StringSeparator s;
  s.KeepOnlyEndTokens(1, 1);
  s.KeepOnlyEndTokens(0, 0);
  ASSERT_EQ(s.Split("a b c"), 3);
  EXPECT_EQ(s.Token(1), "b");
}

TEST(StringSeparator, TokensCostASmallMultipleOfTheirLine) {
  // A megabyte of one-letter words, and of one-character tokens without separators: every token
  // costs its bytes and one offset, however many there are; kept at the ends, nearly nothing.
  for (const char* unit : {"a ", "("}) {
    std::string line;
    while (line.size() < (1u << 20)) line += unit;
    StringSeparator all;
    ASSERT_GT(all.Split(line.c_str()), 500000) << unit;
    EXPECT_LE(all.TokenStorageBytes(), 5 * line.size() + 1024) << unit;
    StringSeparator ends;
    ends.KeepOnlyEndTokens(StringSeparator::kMaxEndTokens, StringSeparator::kMaxEndTokens);
    EXPECT_EQ(ends.Split(line.c_str()), all.TokenCount()) << unit;
    EXPECT_LE(ends.TokenStorageBytes(), 1024u) << unit;
  }
}

TEST(StringSeparator, DoubleByteTrailBytesNeverSplit) {
  // 0x83 0x5B, 0x83 0x7B and 0x83 0x22 are characters whose trail byte is '[', '{' and '"'.
  const std::string name = "\x83\x5B\x83\x7B\x83\x22";
  StringSeparator s;
  ASSERT_EQ(s.Split(("Object " + name + " {").c_str()), 3);
  EXPECT_EQ(s.Token(1), name);
  // In UTF-8 mode a whole sequence is one character; in plain-byte mode the '[' splits.
  s.SetEncoding(StringSeparator::kEncodingUtf8);
  EXPECT_EQ(s.Split("\xE6\x97\xA5[x"), 3);
  s.SetEncoding(7);
  EXPECT_EQ(s.Split(name.c_str()), 5);
  // A lead byte at the very end of the line reads nothing past the terminator.
  s.SetEncoding(StringSeparator::kEncodingAnsi);
  ASSERT_EQ(s.Split("ab\x83"), 1);
  EXPECT_EQ(s.Token(0), "ab\x83");
}

TEST(StringSeparator, TokenQueriesAndNumbers) {
  StringSeparator s;
  s.Split("Vertex 1.5e1 -7 1f 0x10 .5x");
  EXPECT_TRUE(s.FirstTokenIs("vertex", 6));
  EXPECT_FALSE(s.FirstTokenIs("vertex", 7));
  EXPECT_TRUE(s.TokenIs(0, "VERTEX"));
  EXPECT_FALSE(s.TokenIs(9, "VERTEX"));
  EXPECT_DOUBLE_EQ(s.TokenAsDouble(1), 15.0);
  EXPECT_EQ(s.TokenAsInt(2), -7);
  EXPECT_EQ(s.TokenAsHex(3), 0x1Fu);
  EXPECT_EQ(s.TokenAsHex(4), 0x10u);
  EXPECT_DOUBLE_EQ(s.TokenAsDouble(5), 0.5);
  EXPECT_EQ(s.TokenAsInt(40), 0);
  EXPECT_EQ(s.TokenAsDouble(40), 0.0);
  s.Split("x");
  EXPECT_FALSE(s.FirstTokenIs("x", 2));
}

TEST(StringSeparator, CNumberRules) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"  +3.25abc", 3.25}, {"-0.5", -0.5}, {"abc", 0.0}, {"--1", 0.0}, {"1e3", 1000.0}, {"0x1p4", 16.0},
      {"7.", 7.0},          {"", 0.0},      {"1,5", 1.0}, {"\t\n2", 2.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(CAtof(c.text), c.value) << c.text;
  EXPECT_TRUE(std::isinf(CAtof("1e999")));
  EXPECT_EQ(CAtoi("99999999999"), 2147483647);
  EXPECT_EQ(CAtoi("-99999999999"), -2147483647 - 1);
  EXPECT_EQ(CAtoi(" 42x"), 42);
  EXPECT_EQ(CAtoll("-9223372036854775809"), -9223372036854775807LL - 1);
  double v[4];
  EXPECT_EQ(CScanDoubles("1 0 0 abc", v, 4), 3);
  EXPECT_EQ(CScanDoubles("1 0 0 0.5 9", v, 4), 4);
  EXPECT_DOUBLE_EQ(v[3], 0.5);
}

TEST(AsciiFileString, ReadsLinesMarksAndLongLines) {
  std::string longWord(20000, 'x');
  MemStream in("\xEF\xBB\xBFMetasequoia Document\r\n\xEF\xBB\xBFsecond\n" + longWord + " {\nlast line no end");
  AsciiFileString r(in.file.get());
  ASSERT_EQ(r.ReadLine(), 2);
  EXPECT_EQ(r.Token(0), "Metasequoia");  // the mark is not part of the first token
  EXPECT_EQ(r.GetEncoding(), StringSeparator::kEncodingUtf8);
  ASSERT_EQ(r.ReadLine(), 1);
  EXPECT_EQ(r.Token(0), "\xEF\xBB\xBFsecond");  // later marks are ordinary bytes
  ASSERT_EQ(r.ReadLine(), 2);
  EXPECT_EQ(r.Token(0).size(), longWord.size());
  ASSERT_EQ(r.ReadLine(), 4);  // a last line without its line end is returned
  EXPECT_EQ(r.Token(3), "end");
  EXPECT_EQ(r.ReadLine(), -1);
  EXPECT_EQ(r.TokenCount(), -1);
  EXPECT_EQ(r.LinesRead(), 5);
}

TEST(AsciiFileString, CarriageReturnOnlyFileIsOneLine) {
  MemStream in("a b\rc d\r");
  AsciiFileString r(in.file.get());
  EXPECT_EQ(r.ReadLine(), 2);
  EXPECT_EQ(r.ReadLine(), -1);
}

TEST(FileStringSeparator, AcceptsEveryLineEndAndKeepsCharactersWhole) {
  MemStream in("a b\rc\r\nd e f\n\x83\n" "g");
  MacFileString r(in.file.get());
  EXPECT_EQ(r.ReadLine(), 2);
  EXPECT_EQ(r.ReadLine(), 1);
  EXPECT_EQ(r.ReadLine(), 3);
  EXPECT_EQ(r.ReadLine(), 1);  // a lead byte cut by LF ends its line
  EXPECT_EQ(r.Token(0), "\x83");
  EXPECT_EQ(r.ReadLine(), 1);
  EXPECT_EQ(r.Token(0), "g");
  EXPECT_EQ(r.ReadLine(), -1);
}

// A lead byte near the end of the line buffer (4096 bytes at first) still finds room for its
// whole sequence and the terminator, whatever length it announces.
TEST(FileStringSeparator, WholeSequencesNearTheBufferEnd) {
  const struct {
    int encoding;
    unsigned char lead;
    int length;
  } leads[] = {
      {StringSeparator::kEncodingUtf8, 0xC3, 2}, {StringSeparator::kEncodingUtf8, 0xE3, 3},
      {StringSeparator::kEncodingUtf8, 0xF0, 4}, {StringSeparator::kEncodingUtf8, 0xF8, 5},
      {StringSeparator::kEncodingUtf8, 0xFC, 6}, {StringSeparator::kEncodingUtf8, 0xFF, 6},
      {StringSeparator::kEncodingAnsi, 0x83, 2},
  };
  for (const auto& l : leads) {
    for (std::size_t before = 4080; before <= 4100; ++before) {
      SCOPED_TRACE(::testing::Message() << std::hex << int(l.lead) << std::dec << " after " << before);
      const std::string word = std::string(1, static_cast<char>(l.lead)) + std::string(static_cast<std::size_t>(l.length - 1), '\x80');
      const std::string line = std::string(before, 'a') + word;
      MemStream in(line + "\nnext\n");
      MacFileString r(in.file.get());
      r.SetEncoding(l.encoding);
      ASSERT_EQ(r.ReadLine(), 1);
      EXPECT_EQ(r.Token(0), line);
      ASSERT_EQ(r.ReadLine(), 1);
      EXPECT_EQ(r.Token(0), "next");
    }
  }
}

TEST(StringSeparator, SettersAndConversions) {
  StringSeparator s;
  s.SetCharClass('-', StringSeparator::kOwnToken);
  s.SetCharClass(200, 2);  // ignored above 127
  EXPECT_EQ(s.GetCharClass(200), 0);
  s.SetQuote('\'');
  EXPECT_EQ(s.Split("a-b 'c d'"), 4);
  EXPECT_EQ(s.Token(3), "c d");
  s.SetToken(5, "five");
  s.SetTokenFromWide(1, L"テ");
  EXPECT_EQ(s.Token(1), "\x83\x65");
  EXPECT_EQ(AnsiToWide("\x83\x65"), L"テ");
  EXPECT_EQ(AnsiToWide(nullptr), L"");
  EXPECT_EQ(CodePageToWide("\xE9", 1252), L"é");
  EXPECT_EQ(Utf8ToAnsi("\xE3\x83\x86"), "\x83\x65");
  EXPECT_EQ(AnsiToUtf8("\x83\x65"), "\xE3\x83\x86");
  EXPECT_EQ(WideToCodePage(L"é", 65001), "\xC3\xA9");
  EXPECT_EQ(Utf8OrAnsiToWide("\xE3\x83\x86"), L"テ");
  EXPECT_EQ(Utf8OrAnsiToWide("\x83\x65"), L"テ");
  const int lengths[][2] = {{0x00, 0}, {0x41, 1}, {0x80, 1}, {0xC3, 2}, {0xE3, 3}, {0xF0, 4}, {0xF8, 5}, {0xFC, 6}};
  for (const auto& l : lengths) EXPECT_EQ(Utf8SequenceLength(static_cast<unsigned char>(l[0])), l[1]) << l[0];
}

}  // namespace
