#pragma once
// Colours of the drawing layer. Two encodings meet here: the 0x00BBGGRR value that settings,
// documents and the line-drawing calls use, and 0xAARRGGBB for the anti-aliased calls that
// carry an alpha channel.

#include <cstdint>

namespace gdi {

using GdiColor = std::uint32_t;  // 0x00BBGGRR
using Argb = std::uint32_t;      // 0xAARRGGBB

constexpr GdiColor Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return GdiColor(r) | (GdiColor(g) << 8) | (GdiColor(b) << 16);
}
constexpr std::uint8_t GetRValue(GdiColor c) { return std::uint8_t(c & 0xFF); }
constexpr std::uint8_t GetGValue(GdiColor c) { return std::uint8_t((c >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(GdiColor c) { return std::uint8_t((c >> 16) & 0xFF); }

constexpr Argb MakeArgb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (Argb(a) << 24) | (Argb(r) << 16) | (Argb(g) << 8) | Argb(b);
}
constexpr std::uint8_t ArgbA(Argb c) { return std::uint8_t(c >> 24); }
constexpr std::uint8_t ArgbR(Argb c) { return std::uint8_t((c >> 16) & 0xFF); }
constexpr std::uint8_t ArgbG(Argb c) { return std::uint8_t((c >> 8) & 0xFF); }
constexpr std::uint8_t ArgbB(Argb c) { return std::uint8_t(c & 0xFF); }

constexpr Argb ArgbFromGdi(GdiColor c, std::uint8_t alpha = 255) {
  return MakeArgb(alpha, GetRValue(c), GetGValue(c), GetBValue(c));
}
constexpr GdiColor GdiFromArgb(Argb c) { return Rgb(ArgbR(c), ArgbG(c), ArgbB(c)); }

constexpr GdiColor kBlack = Rgb(0, 0, 0);
constexpr GdiColor kWhite = Rgb(255, 255, 255);

}  // namespace gdi
