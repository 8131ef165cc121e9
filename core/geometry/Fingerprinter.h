#pragma once
// A running 64-bit fingerprint of a sequence of values, for telling cheaply whether what
// something was made from has changed since it was made. Four lanes of multiply-rotate steps, so
// a long run of values is hashed about as fast as it is read. Each step is one-to-one in its
// lane for a fixed value, so a change in any single value always changes the result.

#include <bit>
#include <cstdint>

#include "core/geometry/Geometry2D.h"

class Fingerprinter {
 public:
  void Add(std::uint64_t v) {
    std::uint64_t& l = lane_[n_++ & 3];
    l = std::rotl((l ^ v) * 0x9E3779B97F4A7C15ull, 27);
  }
  void Add(double d) { Add(std::bit_cast<std::uint64_t>(d)); }
  void Add(const void* p) { Add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p))); }
  void Add(const Point2& p) {
    Add(p.x);
    Add(p.y);
  }
  // A colour's three channels.
  void Add(const float c[3]) {
    Add((static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(c[0])) << 32) | std::bit_cast<std::uint32_t>(c[1]));
    Add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(c[2])));
  }
  std::uint64_t Result() const {
    std::uint64_t h = n_;
    for (std::uint64_t l : lane_) h = std::rotl((h ^ l) * 0xC2B2AE3D27D4EB4Full, 31);
    return h;
  }

 private:
  std::uint64_t lane_[4] = {1, 2, 3, 4};
  std::uint64_t n_ = 0;
};
