#pragma once
// The eleven display colours that the views and the outputs draw with, and the colour type used
// by settings, dialogs and output records: COLORREF, 0x00BBGGRR.

#include <cstdint>

using COLORREF = std::uint32_t;

constexpr COLORREF RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr std::uint8_t GetRValue(COLORREF c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t GetGValue(COLORREF c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(COLORREF c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

// Indexes into g_colorTable. Entries 5 and 6 have no name: they are kept, reset and saved, but
// nothing draws with them.
enum : int {
  kColorNoMaterialFace = 0,   // faces without a material (the model's default material)
  kColorMountainEdge = 1,
  kColorValleyEdge = 2,
  kColorBoundaryEdge = 3,
  kColorCutEdge = 4,
  kColorBackgroundTop = 7,    // 3D view background, top edge
  kColorBackgroundBottom = 8, // 3D view background, bottom edge
  kColorEditElement = 9,      // highlighted and overlapping elements
  kColorEdgeNumber = 10,      // edge connection numbers and fold-angle labels
  kColorCount = 11,
};

inline constexpr COLORREF kDefaultColorTable[kColorCount] = {
    RGB(255, 255, 255), RGB(0, 0, 255),   RGB(0, 255, 255), RGB(255, 0, 0),
    RGB(255, 100, 0),   RGB(217, 217, 0), RGB(255, 0, 0),   RGB(255, 255, 255),
    RGB(220, 220, 200), RGB(255, 0, 0),   RGB(0, 0, 0),
};

// The current display colours; start as kDefaultColorTable.
extern COLORREF g_colorTable[kColorCount];
