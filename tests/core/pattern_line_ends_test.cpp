// The index of line ends the joining of a part's outlines reads: a part's outlines can be
// millions of lines, so filing them asks whether to go on, and stops when told no.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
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

// Every question answered as a walk over the whole list answers it: ends on cell borders, a line
// whose two ends share a cell, an end that is not a number, lines of other parts and colours on
// the same points, and lines taken out.
TEST(PatternLineEnds, TheFirstLineNearAPointIsTheOneAWalkOverTheListFinds) {
  const double border = 1e-4 * 12345;  // a cell border, with ends a little either side of it
  const Point2 points[] = {{border - 4e-7, 2.0}, {border + 4e-7, 2.0}, {border, 2.0 + 1e-4}, {5.0, 5.0},
                           {5.0 + 3e-7, 5.0 - 3e-7}, {7.0, 1.0}, {NAN, 1.0}, {border, 3.0}};
  const std::size_t n = std::size(points);
  TKpart* parts[2] = {reinterpret_cast<TKpart*>(0x1000), reinterpret_cast<TKpart*>(0x2000)};
  std::vector<PatternLine> lines;
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = 0; b < n; ++b)
      for (int look = 0; look < 3; ++look) {
        if ((a * 7 + b * 3 + look) % 4 == 0) continue;  // not every pair in every look
        PatternLine l;
        l.x1 = points[a].x, l.y1 = points[a].y, l.x2 = points[b].x, l.y2 = points[b].y;
        l.part = parts[look == 2 ? 1 : 0];
        l.red = look == 1 ? 255 : 0;
        lines.push_back(l);
      }
  std::vector<const PatternLine*> list;
  for (const PatternLine& l : lines) list.push_back(&l);
  PatternLineEnds filed(list);
  std::vector<bool> removed(lines.size(), false);
  auto near = [](const Point2& p, const Point2& q) { return std::hypot(p.x - q.x, p.y - q.y) < 1e-6; };
  auto check = [&] {
    for (std::uint32_t like = 0; like < lines.size(); ++like)
      for (const Point2& p : points) {
        auto joins = [&](const Point2& a, const Point2& b) { return near(p, a) || near(p, b); };
        auto expected = static_cast<std::uint32_t>(lines.size());
        if (std::isfinite(p.x))
          for (std::uint32_t i = 0; i < lines.size() && expected == lines.size(); ++i) {
            const PatternLine& o = lines[i];
            if (!removed[i] && o.part == lines[like].part && o.red == lines[like].red &&
                joins(Point2(o.x1, o.y1), Point2(o.x2, o.y2)))
              expected = i;
          }
        ASSERT_EQ(filed.First(like, p, joins), expected) << "line " << like << " at " << p.x << ", " << p.y;
      }
  };
  check();
  for (std::uint32_t i = 0; i < lines.size(); i += 3) {
    filed.Remove(i);
    removed[i] = true;
  }
  check();
}

}  // namespace
