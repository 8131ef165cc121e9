#pragma once
// The program started as the application starts it, for the tests that drive its main frame:
// started, with the splash closed, before each test, and closed after it. Needs the display and
// the application object of the window tests.

#include <gtest/gtest.h>
#include <wx/app.h>

#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "app/CSplashWnd.h"
#include "support/GuiPump.h"

namespace tvtest {

class RunningFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = dynamic_cast<CModelviewerApp*>(wxTheApp);
    ASSERT_NE(app_, nullptr);
    ASSERT_TRUE(app_->CallOnInit());
    frame_ = app_->mainFrame();
    ASSERT_NE(frame_, nullptr);
    CSplashWnd::HideSplash();
    Pump(100);
  }
  void TearDown() override {
    if (frame_) {
      frame_->Close(true);
      Pump(100);
    }
    if (app_) app_->OnExit();
  }

  CModelviewerApp* app_ = nullptr;
  CMainFrame* frame_ = nullptr;
};

}  // namespace tvtest
