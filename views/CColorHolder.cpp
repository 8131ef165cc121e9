/*
 * Keeps the display colours of g_colorTable: reads an entry or its default, stores one, resets
 * all, and sends one to OpenGL, opaque or with alpha. Storing the no-material-face entry also
 * recolours the loaded model's default material.
 */
#include "views/CColorHolder.h"

#include <GL/gl.h>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"

COLORREF CColorHolder::GetColor(int index) { return g_colorTable[index]; }

COLORREF CColorHolder::GetDefaultColor(int index) { return kDefaultColorTable[index]; }

void CColorHolder::SetColor(int index, COLORREF colour) {
  g_colorTable[index] = colour;
  if (index == kColorNoMaterialFace && g_pmdoc && g_pmdoc->model)
    g_pmdoc->model->defaultMaterial.SetColor(GetRValue(colour) / 255.0f, GetGValue(colour) / 255.0f,
                                             GetBValue(colour) / 255.0f);
}

void CColorHolder::ResetColors() {
  for (int i = 0; i < kColorCount; ++i) SetColor(i, kDefaultColorTable[i]);
}

void CColorHolder::GLColor(int index) {
  const COLORREF c = g_colorTable[index];
  glColor3ub(GetRValue(c), GetGValue(c), GetBValue(c));
}

void CColorHolder::GLColorAlpha(int index, unsigned char alpha) {
  const COLORREF c = g_colorTable[index];
  glColor4ub(GetRValue(c), GetGValue(c), GetBValue(c), alpha);
}
