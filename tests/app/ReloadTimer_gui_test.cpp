// The main frame's model-file watch timer in the running program: an import starts it, opening
// a document stops it.
#include <gtest/gtest.h>
#include <wx/app.h>

#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "app/CModelviewerDoc.h"
#include "core/PMdoc.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/TvdByteBuilder.h"
#include "support/UiRecorder.h"

namespace {

void Pump(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A binary STL of one closed tetrahedron.
std::string Tetrahedron() {
  const std::vector<std::array<float, 9>> t = {{0, 0, 0, 0, 1, 0, 1, 0, 0},
                                               {0, 0, 0, 1, 0, 0, 0, 0, 1},
                                               {0, 0, 0, 0, 0, 1, 0, 1, 0},
                                               {1, 0, 0, 0, 1, 0, 0, 0, 1}};
  std::string s(80, ' ');
  auto put32 = [&s](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  put32(static_cast<std::uint32_t>(t.size()));
  for (const auto& tri : t) {
    s.append(12, '\0');
    for (float f : tri) {
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      put32(bits);
    }
    s.append(2, '\0');
  }
  return s;
}

TEST(ReloadTimerGui, ImportStartsTheWatchAndOpeningADocumentStopsIt) {
  auto* app = dynamic_cast<CModelviewerApp*>(wxTheApp);
  ASSERT_NE(app, nullptr);
  ASSERT_TRUE(app->CallOnInit());
  CMainFrame* frame = app->mainFrame();
  ASSERT_NE(frame, nullptr);
  Pump(100);
  {
    // Messages go to a recorder instead of dialogs nobody closes.
    ScopedUiRecorder ui;
    TempFolder folder{"reload_timer"};
    const auto stl = folder.path() / "model.stl";
    std::ofstream(stl, std::ios::binary) << Tetrahedron();
    const auto tvd = folder.path() / "design.tvd";
    std::ofstream(tvd, std::ios::binary) << tvdtest::EncodeTvd(tvdtest::MakeTetraFile());

    EXPECT_FALSE(frame->IsReloadTimerRunning());
    app->document()->ImportModelFile(Utf8ToWide(stl.string()), false);
    ASSERT_NE(g_pmdoc->model, nullptr);
    EXPECT_EQ(g_pmdoc->importedModelPath, Utf8ToWide(stl.string()));
    EXPECT_TRUE(frame->IsReloadTimerRunning());
    // The ticks go unhandled; the program carries on.
    Pump(1200);
    EXPECT_TRUE(frame->IsReloadTimerRunning());

    app->OpenDocumentFile(Utf8ToWide(tvd.string()));
    EXPECT_EQ(g_pmdoc->path, Utf8ToWide(tvd.string()));
    EXPECT_FALSE(frame->IsReloadTimerRunning());
  }
  frame->Close(true);
  Pump(100);
  app->OnExit();
}

}  // namespace
