#pragma once
// The 3D model view (left pane). Its camera, drawing and picking come with their own files; here
// is the frame it draws through and its background.

#include "views/GlViewWindow.h"

class CModelviewerView : public GlViewWindow {
 public:
  using GlViewWindow::GlViewWindow;

 protected:
  void InitGL() override;
  void Render() override;
};
