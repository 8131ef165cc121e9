#pragma once
// The pixel size of a pattern bitmap: the proposal at 72 pixels per inch held under a maximum,
// the linked width / height / resolution fields of the size dialog, the check on OK, and the
// tiles of a bitmap too large to hold at once.

#include <optional>
#include <string>
#include <vector>

struct BitmapSizeProposal {
  int width = 0, height = 0;  // including the border on each side
  int resolution = 72;        // pixels per inch of the content
  int basePoints = 0;         // content width in points (1/72 inch)
  double aspect = 1.0;        // content height / width
};

// The proposal for a content of widthMm x heightMm within `maximum` pixels per side with a
// border of bx, by pixels; nothing for an empty or non-finite content.
std::optional<BitmapSizeProposal> ProposeBitmapSize(double widthMm, double heightMm, int maximum, int bx,
                                                   int by);

// The size dialog's fields without windows. Each On...Text reads the typed text and updates
// the other two fields as the user types.
class BitmapSizeFields {
 public:
  BitmapSizeFields(const BitmapSizeProposal& proposal, int maximum, int border);

  void OnWidthText(const std::wstring& text);
  void OnHeightText(const std::wstring& text);
  void OnResolutionText(const std::wstring& text);

  // Empty when OK may close the dialog, else the message to show: the width and height must
  // be above twice the border and at most the maximum.
  std::wstring CheckOk() const;

  int width = 0, height = 0;
  std::wstring widthText, heightText, resolutionText;

 private:
  void WriteBack(int w, int h, int r);
  int base_ = 0;
  double aspect_ = 1.0;
  int maximum_ = 0;
  int border_ = 0;
};

// Tiles of at most `side` pixels covering width x height, rows outer, columns inner.
struct BitmapTile {
  int column = 0, row = 0;
  int x = 0, y = 0, width = 0, height = 0;
};
std::vector<BitmapTile> PlanBitmapTiles(int width, int height, int side);
