#include "views/CTenkaizuView.h"

#include <GL/gl.h>

void CTenkaizuView::InitGL() { glPixelStorei(GL_UNPACK_ALIGNMENT, 1); }

void CTenkaizuView::Render() {
  glClearColor(0.82f, 0.82f, 0.82f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
