#pragma once
// Invariants of a pattern sheet, for tests: every fold inside a part is covered by exactly one
// TKedge whose two corners are mutual pattern partners; every outline corner has its own
// TKedge; every face of a part points back at it and lies in no other part; corner and flap
// positions are finite; groups form a forest whose links agree both ways. Returns the first
// violation found.

#include <gtest/gtest.h>

class TKsheet;

namespace tvtest {

::testing::AssertionResult CheckPattern(const TKsheet& sheet);

}  // namespace tvtest
