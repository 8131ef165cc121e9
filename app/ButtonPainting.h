#pragma once
// What the owner-drawn buttons paint, without windows: the dash sample's period and the dashes
// it draws across its width, and the grey levels of the colour button's frame rings.

#include <utility>
#include <vector>

// A dash pattern as the sample holds it: up to three (dash, gap) pairs in mm.
struct DotLinePattern {
  double pattern[6] = {-1, -1, -1, -1, -1, -1};
  double sum = 0.0;  // length of one period, mm
  int count = 0;     // entries in use: 0, 2, 4 or 6
};

// Copies `pattern` and computes its period: the pairs up to the first one with a negative
// entry.
DotLinePattern MakeDotLinePattern(const double (&pattern)[6]);

// The dashes (start x, end x) of the sample across `width` pixels: two periods and the first
// dash fill the width; dashes are cut at the width and the walk ends at the first segment that
// reaches past it. Nothing for an empty pattern or one of no length.
std::vector<std::pair<double, double>> DotLineDashes(const DotLinePattern& p, double width);

// Grey levels (0..255) of ring `ring` (from 0, outermost) of a frame of `rings` rings (a
// negative count is a sunken frame of that many rings): one ring is white and grey 0x80;
// ring i of several is (63 / (i + 1) - 64) modulo 256 light and 255 / (i + 2) dark.
struct FrameRingGreys {
  int light = 255;
  int dark = 128;
};
FrameRingGreys FrameRingGreyLevels(int rings, int ring);
