#pragma once
// The functions on the eleven display colours of g_colorTable (core/ColorTable.h). The table
// itself is loaded and saved by the settings store as "color_%d".

#include "core/ColorTable.h"

class CColorHolder {
 public:
  virtual ~CColorHolder() = default;
  CColorHolder() = delete;

  static COLORREF GetColor(int index);
  static COLORREF GetDefaultColor(int index);
  // Stores the colour; entry 0 also recolours the current model's default material at once.
  static void SetColor(int index, COLORREF colour);
  // Every entry back to its default, 0 to 10 in order (so the default material follows too).
  static void ResetColors();
  // The entry as the current OpenGL colour.
  static void GLColor(int index);
  static void GLColorAlpha(int index, unsigned char alpha);
};
