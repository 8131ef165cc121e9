// The stream reader of the text formats: read from a file through its own buffer it gives what
// the same reader gives walking the whole text in memory, wherever a word, line or run of line
// ends falls against the buffer's refills; lines passed over cost no buffer, and what a word or
// line needs whole is charged to the import budget before it is taken.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ImportBudget.h"
#include "importers/TextStream.h"
#include "importers/TextImportSupport.h"
#include "platform/TempFolder.h"

namespace {

// The reader's first buffer: a file is read by blocks of this size.
constexpr std::size_t kBlock = std::size_t{64} << 10;

enum class Op { Word, WordOnLine, RestOfLine, Line, LineAnyEnd, SkipLine };

// What a script of reads gives, each read with the position after it.
std::vector<std::string> ReadAll(TextStream& in, const std::vector<Op>& script) {
  std::vector<std::string> out;
  for (std::size_t i = 0; !in.AtEnd() && i < 100000; ++i) {
    std::string_view v;
    bool ok = true;
    switch (script[i % script.size()]) {
      case Op::Word: ok = in.NextWord(v); break;
      case Op::WordOnLine: ok = in.NextWordOnLine(v); break;
      case Op::RestOfLine: v = in.RestOfLine(); break;
      case Op::Line: ok = in.NextLine(v); break;
      case Op::LineAnyEnd: ok = in.NextLineAnyEnd(v); break;
      case Op::SkipLine: in.SkipLine(); break;
    }
    out.push_back((ok ? "" : "-") + std::string(v) + "@" + std::to_string(in.pos()));
  }
  return out;
}

class TextStreamTest : public ::testing::Test {
 protected:
  std::vector<std::string> FromFile(const std::string& text, const std::vector<Op>& script) {
    const auto path = tvtest::WriteFile(folder_.path() / "t.txt", text);
    TextStream in;
    EXPECT_EQ(in.Open(tvtest::W(path)), ModelFileResult::Ok);
    EXPECT_EQ(in.size(), text.size());
    return ReadAll(in, script);
  }
  static std::vector<std::string> FromMemory(const std::string& text, const std::vector<Op>& script) {
    TextStream in(text.data(), text.size());
    return ReadAll(in, script);
  }
  TempFolder folder_{"tv_textstream_test"};
};

TEST_F(TextStreamTest, AFileReadsAsTheSameTextInMemoryWhereverItsBlocksEnd) {
  // Pieces that straddle the end of the first block by a few bytes either way: words, lines of
  // every ending, runs of carriage returns with and without an LF after them, a line longer than
  // a block, and a last line without its end.
  const std::string pieces[] = {
      "word other\nnext line\r\n",
      "a\rb\r\rc\r\r\r\nd\n\re",
      "\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\rx",
      "\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\n",
      "  f 1 2 3 \\\n 4 5 6\n",
      std::string(3 * kBlock, 'L') + "\n" + std::string(kBlock + 7, 'w') + " tail",
      "last line without end",
  };
  const std::vector<std::vector<Op>> scripts = {
      {Op::Word},
      {Op::LineAnyEnd},
      {Op::Word, Op::RestOfLine},
      {Op::WordOnLine},
      {Op::Line, Op::Word, Op::SkipLine},
      {Op::Word, Op::WordOnLine, Op::WordOnLine, Op::LineAnyEnd},
  };
  for (const std::string& piece : pieces) {
    for (std::size_t before = kBlock - 6; before <= kBlock + 2; ++before) {
      const std::string text = std::string(before - 2, ' ') + "w\n" + piece;
      for (std::size_t s = 0; s < scripts.size(); ++s) {
        SCOPED_TRACE("piece at " + std::to_string(before) + ", script " + std::to_string(s));
        ASSERT_EQ(FromFile(text, scripts[s]), FromMemory(text, scripts[s]));
      }
    }
  }
}

TEST_F(TextStreamTest, LinesPassedOverCostNoBufferAndLinesReadWholeAreCharged) {
  const std::string longLine(10 * kBlock, 'x');
  const auto path = tvtest::WriteFile(folder_.path() / "long.txt", longLine + "\nword\n" + longLine + "\nend\n");
  ImportBudgetSizes sizes = kImportBudgetSizes;
  sizes.textBytes = 4 * kBlock;
  sizes.textBytesPerInputByte = 0;  // the text held bounded by its size alone, whatever the file's
  {
    ImportBudget budget(sizes);
    ImportBudgetScope scope(budget);
    TextStream in;
    ASSERT_EQ(in.Open(tvtest::W(path)), ModelFileResult::Ok);
    in.SkipLine();
    std::string_view word;
    ASSERT_TRUE(in.NextWord(word));
    EXPECT_EQ(word, "word");
    in.SkipLine();
    in.SkipLine();
    ASSERT_TRUE(in.NextWord(word));
    EXPECT_EQ(word, "end");
    EXPECT_EQ(in.BufferBytes(), kBlock);
    EXPECT_EQ(budget.used(ImportCount::TextBytes), kBlock);
  }
  {
    // A line read whole needs a buffer of its length: past the text the budget allows, it is
    // refused before the buffer grows.
    ImportBudget budget(sizes);
    ImportBudgetScope scope(budget);
    TextStream in;
    ASSERT_EQ(in.Open(tvtest::W(path)), ModelFileResult::Ok);
    EXPECT_THROW(in.RestOfLine(), ImportBudgetExceeded);
    ASSERT_TRUE(budget.exhausted());
    EXPECT_EQ(*budget.exhausted(), ImportCount::TextBytes);
    EXPECT_LE(in.BufferBytes(), 4 * kBlock);
  }
  // All that was held is given back with the reader.
  ImportBudget budget(sizes);
  {
    ImportBudgetScope scope(budget);
    TextStream in;
    ASSERT_EQ(in.Open(tvtest::W(path)), ModelFileResult::Ok);
    in.SkipLine();
    EXPECT_GT(budget.used(ImportCount::TextBytes), 0u);
  }
  EXPECT_EQ(budget.used(ImportCount::TextBytes), 0u);
}

TEST_F(TextStreamTest, AFileIsReadAsItWasWhenOpened) {
  const auto path = tvtest::WriteFile(folder_.path() / "grows.txt", "one two\n");
  TextStream in;
  ASSERT_EQ(in.Open(tvtest::W(path)), ModelFileResult::Ok);
  tvtest::WriteFile(path, "one two three four\n");  // rewritten, longer, while open
  std::vector<std::string> words;
  for (std::string_view w; in.NextWord(w);) words.emplace_back(w);
  EXPECT_EQ(words.size(), 2u);
  TextStream folder;
  EXPECT_EQ(folder.Open(tvtest::W(folder_.path())), ModelFileResult::NotRegular);
  EXPECT_EQ(folder.Open(tvtest::W(folder_.path() / "none.txt")), ModelFileResult::NotFound);
}

}  // namespace
