#pragma once
// The settings sheet's values without windows: filled from the settings, written back with
// their conversions and limits, and the dash-pattern editor's reading of its six fields.

#include <string>

struct SettingsSheetValues {
  // Colours are written by the colour page directly.
  std::wstring edgeNumberSize;  // "%d" points
  bool edgeNumberInside = false;  // bInvertEdgeID
  std::wstring overlapWidth;    // "%.2f" in the chosen unit
  bool hardwareRendering = false;
  bool textureSmooth = false;
  bool mipmapForPrint = false;
  bool zoomWheelInvert = false;
  bool checkNewVersionAtStart = false;
  bool paintFlapWithNeighbour = false;
  bool animateFaceCheck = false;
};

// The fields as the settings and the current document give them.
SettingsSheetValues FillSettingsSheet();
// Writes the fields back (OK); returns the hint the views get (14 when the texture smoothing
// changed, else 0). Shows the rendering-mode message when the mode for the next start changes.
int ApplySettingsSheet(const SettingsSheetValues& values);

// The edge-number size typed: an integer held to 4..50 (no number gives 4).
int EdgeNumberSizeFromText(const std::wstring& text);
// The overlap-paint width typed in the chosen unit (1 inch, else mm), as mm held to 0.1..100
// (no number gives 0.1).
double OverlapWidthFromText(const std::wstring& text, int lengthUnit);
std::wstring OverlapWidthText(double mm, int lengthUnit);

// The dash editor's six texts read into `pattern` (up to three dash, gap pairs in mm). Values
// above 100 become 100 and each is rounded to one decimal before it is checked, so a pair
// stands only when both rounded values are above 0; the first pair that does not stand ends
// the pattern (-1 from there on). When no pair stands, the default pattern of `valley` is
// restored.
void ReadDashTexts(const std::wstring (&texts)[6], double (&pattern)[6], bool valley);
