/*
 * Tests SizeLabelText. It rounds millimetres to whole mm for unit 0 and gives inches with two
 * decimals for unit 1. NaN and an unknown unit such as -1 fall back to mm, and values outside the
 * int range clamp to its limits.
 */
#include "views/SizeLabelText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(SizeLabelText, RoundedMillimetresOrInchesWithGuardedRange) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double mm;
    int unit;
    const wchar_t* text;
  } cases[] = {
      {100.0, 0, L"100mm"},  {99.5, 0, L"100mm"},        {99.49, 0, L"99mm"},
      {100.0, 1, L"3.94in"}, {0.0, -1, L"0mm"},          {std::nan(""), 0, L"0mm"},
      {inf, 0, L"2147483647mm"}, {1e300, 0, L"2147483647mm"}, {-inf, 0, L"-2147483648mm"},
  };
  for (const Case& c : cases) EXPECT_EQ(SizeLabelText(c.mm, c.unit), c.text) << c.mm << " " << c.unit;
  // A huge size in inches still fits: the text is long but complete.
  const std::wstring huge = SizeLabelText(1e300, 1);
  // 1e300 mm is about 3.9e298 inches, printed in full digits rather than clamped.
  EXPECT_GT(huge.size(), 290u);
  EXPECT_EQ(huge.substr(huge.size() - 2), L"in");
}
