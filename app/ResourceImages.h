#pragma once
// The program's own pictures: the tool-bar images, the splash picture and the dialogs' icons,
// drawn as SVG in res/icons/ and built into the program (res/Icons.inc).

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
// A dialog's icon by its resource id (349 play, 352 stop, 168 paint, 162 take colour, 164 hide,
// 355 swap, 319 flap side, 316 flap shape, 373 the box with its three sizes) at size x size
// pixels; empty when there is none.
wxBitmapBundle DialogIcon(int id, int size);
