#include "views/CModelviewerView.h"

#include <GL/gl.h>

#include "core/material/PMmaterial.h"
#include "views/CColorHolder.h"

void CModelviewerView::InitGL() {
  // Texture images are tightly packed RGB rows, and their size is bounded by this context.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  UpdateMaxTextureSizeFromContext();
}

void CModelviewerView::Render() {
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Background: colour 7 at the top edge shading into colour 8 at the bottom.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glBegin(GL_QUADS);
  CColorHolder::GLColor(kColorBackgroundBottom);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  CColorHolder::GLColor(kColorBackgroundTop);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
}
