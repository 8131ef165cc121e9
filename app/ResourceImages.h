#pragma once
// The program's own pictures: the tool-bar images and the splash picture, drawn as SVG in
// res/icons/ and built into the program (res/Icons.inc).

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>

#include <span>

struct EmbeddedSvg {
  const char* name;
  const char* text;
};
std::span<const EmbeddedSvg> EmbeddedPictures();

// Tool-bar image `index` (0..16) at size x size pixels.
wxBitmapBundle ToolbarImage(int index, int size);
// The splash picture, 520 x 316, with the application title on it.
wxBitmap SplashBitmap();
