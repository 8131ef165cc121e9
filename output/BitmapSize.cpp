/*
 * Sizes a pattern bitmap from its content in millimetres. The proposal is taken at 72 pixels per
 * inch, and when a side exceeds the maximum minus its borders, both sides shrink together and the
 * resolution is recomputed. BitmapSizeFields starts from a proposal's basePoints and aspect and
 * keeps the width, height and resolution texts consistent as each one is typed. CheckOk checks the
 * bounds, and PlanBitmapTiles covers a size with square tiles.
 */
#include "output/BitmapSize.h"

#include <cmath>
#include <cwchar>

#include "platform/StringTable.h"

namespace {

// Adds 0.5 and truncates toward zero, clamped to ±2e9: 2.5 gives 3 and -2.7 gives -2; a non-finite
// value gives 0.
int Round(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::trunc(std::fmin(std::fmax(v + 0.5, -2.0e9), 2.0e9)));
}

std::wstring Text(int v) { return std::to_wstring(v); }

int ParseInt(const std::wstring& text) {
  wchar_t* end = nullptr;
  const long v = std::wcstol(text.c_str(), &end, 10);
  // Trailing text is ignored ("12px" gives 12); no digits or a value past ±1e9 gives 0, which the
  // handlers treat as no size.
  if (end == text.c_str() || v > 1000000000L || v < -1000000000L) return 0;
  return static_cast<int>(v);
}

double ParseDouble(const std::wstring& text) {
  wchar_t* end = nullptr;
  const double v = std::wcstod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(v)) return 0;
  return v;
}

}  // namespace

std::optional<BitmapSizeProposal> ProposeBitmapSize(double widthMm, double heightMm, int maximum, int bx, int by) {
  // !(x > 0) also rejects NaN.
  if (!(widthMm > 0) || !(heightMm > 0) || !std::isfinite(widthMm) || !std::isfinite(heightMm)) return std::nullopt;
  if (maximum - 2 * bx < 2 || maximum - 2 * by < 2) return std::nullopt;
  BitmapSizeProposal p;
  const double aspect = widthMm / heightMm;
  // 25.4 mm per inch at 72 px per inch: 210 mm gives trunc(595.27) = 595.
  double pw = std::trunc(widthMm / 25.4 * 72), ph = std::trunc(heightMm / 25.4 * 72);
  int r = 72;
  // Example: maximum 500 with borders 10, content 210 x 297 mm. Width becomes 480, height 678 and
  // r = 58. The height check then gives width 339, height 480 and r = Round(41.003) = 41.
  if (maximum - 2 * bx < pw) {
    pw = maximum - 2 * bx;
    ph = std::trunc(pw / aspect);
    r = Round(pw / widthMm * 25.4);
  }
  if (maximum - 2 * by < ph) {
    pw = std::trunc((maximum - 2 * by) * aspect);
    ph = maximum - 2 * by;
    r = Round(pw / widthMm * 25.4);
  }
  p.width = 2 * bx + static_cast<int>(pw);
  p.height = 2 * by + static_cast<int>(ph);
  p.resolution = r;
  // The unclamped content width at 72 ppi, which the fields use to convert a resolution to pixels.
  p.basePoints = static_cast<int>(std::fmin(std::trunc(widthMm / 25.4 * 72), 2.0e9));
  // Stored as height/width, the inverse of the local ratio.
  p.aspect = 1.0 / aspect;
  return p;
}

BitmapSizeFields::BitmapSizeFields(const BitmapSizeProposal& proposal, int maximum, int border)
    : width(proposal.width),
      height(proposal.height),
      widthText(Text(proposal.width)),
      heightText(Text(proposal.height)),
      resolutionText(Text(proposal.resolution)),
      base_(proposal.basePoints),
      aspect_(proposal.aspect),
      maximum_(maximum),
      border_(border) {}

void BitmapSizeFields::WriteBack(int w, int h, int r) {
  widthText = Text(w);
  heightText = Text(h);
  resolutionText = Text(r);
}

void BitmapSizeFields::OnWidthText(const std::wstring& text) {
  widthText = text;
  const int w = ParseInt(text);
  // Invalid input is stored anyway (as 0), so CheckOk refuses it.
  width = w;
  if (w < 1) return;
  const int b = border_;
  height = 2 * b + Round((w - 2 * b) * aspect_);
  // The width text is rewritten as well, so "0500" becomes "500"; the resolution comes from the
  // whole width, borders included.
  WriteBack(w, height, base_ > 0 ? Round(double(w) / base_ * 72) : 0);
}

void BitmapSizeFields::OnHeightText(const std::wstring& text) {
  heightText = text;
  const int h = ParseInt(text);
  height = h;
  if (h < 1) return;
  const int b = border_;
  width = aspect_ > 0 ? 2 * b + Round((h - 2 * b) / aspect_) : 0;
  WriteBack(width, h, base_ > 0 ? Round(double(width) / base_ * 72) : 0);
}

void BitmapSizeFields::OnResolutionText(const std::wstring& text) {
  resolutionText = text;
  const double r = ParseDouble(text);
  // A non-positive or unparsed resolution leaves the sizes and the other texts unchanged.
  if (!(r > 0)) return;
  const int b = border_;
  // E.g. base 595 at 144 ppi gives 2*b + 1190.
  width = 2 * b + Round(base_ * r / 72);
  height = 2 * b + Round(base_ * aspect_ * r / 72);
  widthText = Text(width);
  heightText = Text(height);
}

std::wstring BitmapSizeFields::CheckOk() const {
  // A bitmap no wider than its two borders would have no pattern in it (and divide by 0).
  const int low = 2 * border_;
  if (width > low && width <= maximum_ && height > low && height <= maximum_) return {};
  std::wstring format = LoadResString(199);
  wchar_t buffer[256];
  // The message from string 199 receives the maximum and is cut to 256 characters.
  std::swprintf(buffer, 256, format.c_str(), maximum_);
  return buffer;
}

std::vector<BitmapTile> PlanBitmapTiles(int width, int height, int side) {
  std::vector<BitmapTile> tiles;
  if (width < 1 || height < 1 || side < 1) return tiles;
  // Ceiling division: 1000 x 600 with side 256 gives 4 columns and 3 rows, the last column 232
  // wide and the last row 88 high.
  const int nc = (width + side - 1) / side, nr = (height + side - 1) / side;
  for (int i = 0; i < nr; ++i)
    for (int j = 0; j < nc; ++j) {
      BitmapTile t;
      t.column = j;
      t.row = i;
      t.x = j * side;
      t.y = i * side;
      // An exact multiple gives a full-side last tile.
      t.width = j == nc - 1 && width % side ? width % side : side;
      t.height = i == nr - 1 && height % side ? height % side : side;
      tiles.push_back(t);
    }
  return tiles;
}
