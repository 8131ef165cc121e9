#pragma once
// Private to output/: the lengths the PDF export's files share.

// PDF points from millimetres and back.
inline constexpr double kPointsPerMm = 2.834645669291339;  // 72 / 25.4
inline constexpr double kMmPerPoint = 0.352777778;
