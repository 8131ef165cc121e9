// The saved window rectangle brought onto the display's work area.

#include <gtest/gtest.h>

#include "app/CMainFrame.h"
#include "app/WindowStacking.h"

namespace {

TEST(WindowRect, FitsTheWorkArea) {
  const wxRect area(0, 30, 1280, 994);  // a 1280 x 1024 screen below a 30-pixel panel
  const struct {
    const char* what;
    long left, top, right, bottom;
    wxRect expected;
  } cases[] = {
      {"inside stays", 100, 100, 900, 700, wxRect(100, 100, 800, 600)},
      {"huge is the work area", -50000, -50000, 2000000000, 2000000000, wxRect(0, 30, 1280, 994)},
      {"far right is moved back", 100000, 200, 100800, 800, wxRect(480, 200, 800, 600)},
      {"far up-left is moved in", -9000, -9000, -8200, -8400, wxRect(0, 30, 800, 600)},
      {"wider than the area, on it", 200, 100, 3000, 500, wxRect(0, 100, 1280, 400)},
      {"beyond the long range", -2147483647L, 0, 2147483647L, 400, wxRect(0, 30, 1280, 400)},
  };
  for (const auto& c : cases) {
    const wxRect r = FitWindowRect(c.left, c.top, c.right, c.bottom, area);
    EXPECT_EQ(r, c.expected) << c.what << ": " << r.x << "," << r.y << " " << r.width << "x" << r.height;
    EXPECT_TRUE(area.Contains(r)) << c.what;
  }
}

// A window opened over another (the print preview over its main window): centred on it, moved
// into the work area as little as it takes, shrunk to the area when larger.
TEST(WindowRect, CentredOverItsOwnerWithinTheWorkArea) {
  const wxRect area(0, 30, 1280, 994);
  const struct {
    const char* what;
    wxRect owner;
    wxSize size;
    wxRect expected;
  } cases[] = {
      {"centred on the owner", wxRect(300, 300, 600, 400), wxSize(400, 200), wxRect(400, 400, 400, 200)},
      {"owner in the lower right corner", wxRect(900, 700, 360, 300), wxSize(1152, 894), wxRect(128, 130, 1152, 894)},
      {"owner in the upper left corner", wxRect(0, 30, 200, 100), wxSize(600, 400), wxRect(0, 30, 600, 400)},
      {"owner partly off the screen", wxRect(1200, -300, 400, 400), wxSize(300, 300), wxRect(980, 30, 300, 300)},
      {"larger than the area", wxRect(100, 100, 100, 100), wxSize(3000, 2000), wxRect(0, 30, 1280, 994)},
  };
  for (const auto& c : cases) {
    const wxRect r = CentredOver(c.owner, c.size, area);
    EXPECT_EQ(r, c.expected) << c.what << ": " << r.x << "," << r.y << " " << r.width << "x" << r.height;
    EXPECT_TRUE(area.Contains(r)) << c.what;
  }
}

}  // namespace
