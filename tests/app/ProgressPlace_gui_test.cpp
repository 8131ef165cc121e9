// Where a progress window stands: over its owner as the owner stands now, following the owner
// while the window manager still places it; a place the user dragged a progress to is used again
// only while it lies over the owner. The caption says how far the work has come from the start.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/frame.h>

#include <cmath>
#include <memory>

#include "app/CProgressWnd.h"
#include "platform/TempFolder.h"
#include "support/GuiPump.h"

namespace {

using tvtest::Pump;
using tvtest::PumpUntil;

// An owner window shown at `place`, and a settings store of the test's own for the progress's
// kept place.
class ProgressPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = new wxFileConfig(wxString(), wxString(), wxString((folder_.path() / "settings.ini").string()),
                               wxString(), wxCONFIG_USE_LOCAL_FILE);
    previous_ = wxConfigBase::Set(config_);
    owner_ = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(100, 80), wxSize(800, 600));
    owner_->Show();
    ASSERT_TRUE(PumpUntil([&] { return owner_->IsShownOnScreen(); }));
    Pump(100);
  }
  void TearDown() override {
    owner_->Destroy();
    Pump(50);
    delete wxConfigBase::Set(previous_);
  }
  static double Distance(const wxRect& a, const wxRect& b) {
    const wxPoint ca(a.x + a.width / 2, a.y + a.height / 2), cb(b.x + b.width / 2, b.y + b.height / 2);
    return std::hypot(ca.x - cb.x, ca.y - cb.y);
  }

  TempFolder folder_{"progress_place"};
  wxConfigBase* config_ = nullptr;
  wxConfigBase* previous_ = nullptr;
  wxFrame* owner_ = nullptr;
};

TEST_F(ProgressPlace, OpensOverItsOwnerAndGoesWithIt) {
  CProgressWnd progress(owner_, L"展開図作成", true, false);
  ASSERT_NE(progress.window(), nullptr);
  // The percent is shown from the first moment, before any position is set.
  EXPECT_EQ(progress.caption(), L"展開図作成 [0%]");
  EXPECT_LE(Distance(progress.window()->GetScreenRect(), owner_->GetScreenRect()), 2.0);
  // The window manager places the owner elsewhere after the work began: the progress follows.
  owner_->Move(400, 300);
  PumpUntil([&] { return Distance(progress.window()->GetScreenRect(), owner_->GetScreenRect()) <= 2.0; });
  EXPECT_LE(Distance(progress.window()->GetScreenRect(), owner_->GetScreenRect()), 2.0);
  owner_->SetSize(600, 400);
  PumpUntil([&] { return Distance(progress.window()->GetScreenRect(), owner_->GetScreenRect()) <= 2.0; });
  EXPECT_LE(Distance(progress.window()->GetScreenRect(), owner_->GetScreenRect()), 2.0);
}

TEST_F(ProgressPlace, AKeptPlaceIsUsedOnlyWhileItLiesOverTheOwner) {
  struct Case {
    const char* what;
    long x, y;
    bool kept;
  };
  const wxRect owner = owner_->GetScreenRect();
  for (const Case& c : {Case{"inside the owner", owner.x + 20, owner.y + 30, true},
                        Case{"where the owner stood before it was placed", 0, 0, false},
                        Case{"half outside the owner", owner.GetRight() - 50, owner.y + 30, false},
                        Case{"off the screen", -1, -1, false}}) {
    SCOPED_TRACE(c.what);
    config_->Write("/Settings/X", c.x);
    config_->Write("/Settings/Y", c.y);
    CProgressWnd progress(owner_, L"展開図作成", true, false);
    ASSERT_NE(progress.window(), nullptr);
    const wxRect place = progress.window()->GetScreenRect();
    if (c.kept)
      EXPECT_EQ(place.GetPosition(), wxPoint(c.x, c.y));
    else
      EXPECT_LE(Distance(place, owner), 2.0);
  }
}

}  // namespace
