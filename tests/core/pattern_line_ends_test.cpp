// The index of line ends the joining of a part's outlines reads: a part's outlines can be
// millions of lines, so filing them asks whether to go on, and stops when told no.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/pattern/PatternLine.h"
#include "core/pattern/PatternLineEnds.h"

namespace {

// A zigzag of `count` lines, each starting where the last ended.
std::vector<PatternLine> Zigzag(std::size_t count) {
  std::vector<PatternLine> lines(count);
  for (std::size_t i = 0; i < count; ++i) {
    lines[i].x1 = double(i), lines[i].y1 = double(i % 2);
    lines[i].x2 = double(i + 1), lines[i].y2 = double((i + 1) % 2);
  }
  return lines;
}

TEST(PatternLineEnds, FilingManyLinesAsksWhetherToGoOnAndStopsWhenToldNo) {
  const std::vector<PatternLine> lines = Zigzag(300000);
  std::vector<const PatternLine*> list;
  for (const PatternLine& l : lines) list.push_back(&l);
  const auto joinsAt = [](const Point2& p) {
    return [p](const Point2& a, const Point2& b) { return (a.x == p.x && a.y == p.y) || (b.x == p.x && b.y == p.y); };
  };

  int asked = 0;
  const PatternLineEnds filed(list, [&] { return ++asked > 0; });
  EXPECT_FALSE(filed.Stopped());
  EXPECT_GE(asked, 8) << "asked several times in each of its two passes over 300,000 lines";
  // Filed whole: the line after line k starts where it ends.
  for (std::uint32_t k : {0u, 65535u, 65536u, 299998u}) {
    const Point2 end(lines[k].x2, lines[k].y2);
    EXPECT_EQ(filed.First(k, Point2(end.x, end.y), joinsAt(end)), k) << "itself first";
    EXPECT_EQ(filed.First(k + 1, end, joinsAt(end)), k) << "the first line in list order with an end there";
  }

  for (int no : {1, 4}) {
    asked = 0;
    const PatternLineEnds stopped(list, [&] { return ++asked < no; });
    EXPECT_TRUE(stopped.Stopped()) << "told no at ask " << no;
    EXPECT_EQ(asked, no) << "not asked again once told no";
  }
  // Without a question it files them all.
  EXPECT_FALSE(PatternLineEnds(list).Stopped());
}

}  // namespace
