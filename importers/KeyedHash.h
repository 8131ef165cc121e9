#pragma once
// Hashes keyed afresh in every run of the program, for the tables a loader fills with what a file
// chooses: cells of its coordinates, names of its layers and materials. A hash anyone can compute
// can be inverted (a fixed multiply-and-mix for cells, the fixed-seed hash of the standard library
// for strings): a file could then put every key in one bucket and make each lookup walk all of
// them. With keys the file cannot know, what it chooses spreads over the buckets. (Which bucket a
// key lands in changes nothing but the time: every search looks a key up by its value.)

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string_view>

#include "core/geometry/ToleranceCells.h"

namespace keyed_hash {

inline const std::array<std::uint64_t, 2>& Keys() {
  static const std::array<std::uint64_t, 2> keys = [] {
    std::array<std::uint64_t, 2> k{};
    try {
      std::random_device device;
      for (std::uint64_t& v : k) v = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (...) {
      // No source of randomness: the clock and where the program was loaded still differ by run.
      std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           reinterpret_cast<std::uintptr_t>(&k);
      for (std::uint64_t& v : k) v = seed = MixBits(seed + 0x9E3779B97F4A7C15ull);
    }
    return k;
  }();
  return keys;
}

}  // namespace keyed_hash

// Each word is mixed in under the run's keys, so which words collide depends on keys the input
// never sees.
inline std::size_t KeyedHash(const std::uint64_t* words, std::size_t n) {
  const auto& k = keyed_hash::Keys();
  std::uint64_t h = k[0];
  for (std::size_t i = 0; i < n; ++i) h = MixBits((h ^ words[i]) + k[1]);
  return static_cast<std::size_t>(h);
}

// The bytes eight at a time, the last few and their number mixed in last.
inline std::size_t KeyedBytesHash(const void* data, std::size_t size) {
  const auto& k = keyed_hash::Keys();
  const auto* p = static_cast<const unsigned char*>(data);
  std::uint64_t h = k[0];
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = MixBits((h ^ w) + k[1]);
  }
  std::uint64_t tail = 0;
  if (size > i) std::memcpy(&tail, p + i, size - i);
  return static_cast<std::size_t>(MixBits((h ^ tail ^ (static_cast<std::uint64_t>(size) << 56)) + k[1]));
}

// For tables of names: strings and views of either width.
struct KeyedStringHash {
  std::size_t operator()(std::string_view s) const { return KeyedBytesHash(s.data(), s.size()); }
  std::size_t operator()(std::wstring_view s) const { return KeyedBytesHash(s.data(), s.size() * sizeof(wchar_t)); }
};
