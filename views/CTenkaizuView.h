#pragma once
// The 2D pattern view (right pane). Its pages, parts and tools come with their own files; here is
// the frame it draws through.

#include "views/GlViewWindow.h"

class CTenkaizuView : public GlViewWindow {
 public:
  using GlViewWindow::GlViewWindow;

 protected:
  void InitGL() override;
  void Render() override;
};
