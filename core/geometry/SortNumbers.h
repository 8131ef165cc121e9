// Sorting the item numbers a grid gives for a question.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

// Sorts numbers ascending: many by their digits of 11 bits, lowest first (a question about a
// page of a large part gives hundreds of thousands of them, which a comparison sort takes
// several times as long over), few by comparison.
inline void SortNumbers(std::vector<std::uint32_t>& v) {
  constexpr std::size_t kFew = 2048;
  if (v.size() < kFew) {
    std::sort(v.begin(), v.end());
    return;
  }
  std::uint32_t top = 0;
  for (std::uint32_t x : v) top |= x;
  const unsigned bits = static_cast<unsigned>(std::bit_width(top));
  std::vector<std::uint32_t> other(v.size());
  for (unsigned shift = 0; shift < bits; shift += 11) {
    std::size_t count[2049] = {};
    for (std::uint32_t x : v) ++count[((x >> shift) & 2047) + 1];
    for (std::size_t d = 1; d <= 2048; ++d) count[d] += count[d - 1];
    for (std::uint32_t x : v) other[count[(x >> shift) & 2047]++] = x;
    v.swap(other);
  }
}
