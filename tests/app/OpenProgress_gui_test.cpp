// The progress of an open in the running program: a slow open puts the program's own progress
// window over the main window, naming the file and the stage, with the main window disabled while
// it is up; both views have drawn the new document before the open ends, and the window is gone
// then. A quick open shows none.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "app/CModelviewerDoc.h"
#include "app/CProgressWnd.h"
#include "core/PMdoc.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/GuiPump.h"
#include "support/PatternBuilder.h"
#include "support/RunningFrame.h"
#include "views/CModelviewerView.h"
#include "views/CTenkaizuView.h"

namespace {

using tvtest::PumpUntil;

// The program's own windows, with what each progress window showed noted as it was told: its
// text line and whether it stood on the screen with the main window disabled.
class WatchedProgress : public UiServices {
 public:
  struct Seen {
    std::wstring text;
    bool shown = false;
    bool mainDisabled = false;
  };
  WatchedProgress(UiServices& windows, wxWindow* main) : windows_(windows), main_(main) {}
  int MessageBox(const std::wstring& text, unsigned type) override { return windows_.MessageBox(text, type); }
  int MessageBoxWithCheckBox(const std::wstring& text, bool okCancel, bool& checked) override {
    return windows_.MessageBoxWithCheckBox(text, okCancel, checked);
  }
  std::unique_ptr<IProgressWindow> CreateProgress(const std::wstring& title, bool cancelDisabled) override {
    ++made;
    return std::make_unique<Window>(windows_.CreateProgress(title, cancelDisabled), *this);
  }
  std::wstring ChooseFile(const FileChooserRequest& request) override { return windows_.ChooseFile(request); }
  void Refresh(UiRefresh what) override { windows_.Refresh(what); }

  int made = 0;
  std::vector<Seen> seen;

 private:
  class Window : public IProgressWindow {
   public:
    Window(std::unique_ptr<IProgressWindow> w, WatchedProgress& owner) : w_(std::move(w)), owner_(owner) {}
    bool BeginModal(const std::wstring& title, bool smooth) override { return w_->BeginModal(title, smooth); }
    void SetRange(int lower, int upper, int step) override { w_->SetRange(lower, upper, step); }
    int SetPos(int pos) override { return w_->SetPos(pos); }
    int StepIt() override { return w_->StepIt(); }
    void SetText(const std::wstring& text) override {
      w_->SetText(text);
      // What the window's own text line holds now, as the user sees it.
      Seen s;
      if (auto* real = dynamic_cast<CProgressWnd*>(w_.get()); real && real->window()) {
        s.shown = real->window()->IsShown();
        for (wxWindow* panel : real->window()->GetChildren())
          for (wxWindow* child : panel->GetChildren())
            if (auto* line = dynamic_cast<wxStaticText*>(child)) s.text = line->GetLabel().ToStdWstring();
      }
      s.mainDisabled = !owner_.main_->IsEnabled();
      owner_.seen.push_back(s);
    }
    void Clear() override { w_->Clear(); }
    void Show() override { w_->Show(); }
    void Hide() override { w_->Hide(); }
    void PumpMessages(bool cancelOnEsc) override { w_->PumpMessages(cancelOnEsc); }
    bool IsCancelled() const override { return w_->IsCancelled(); }
    void DisableCancel() override { w_->DisableCancel(); }

   private:
    std::unique_ptr<IProgressWindow> w_;
    WatchedProgress& owner_;
  };
  UiServices& windows_;
  wxWindow* main_;
};

// A textured grid of 4 x 4 squares in rows of two parts with flaps, saved as a file to open.
std::filesystem::path WriteGridDocument() {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::AddPartRowsPattern(*doc, 4, 2, 10.0, 3.0);
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("tv_open_progress_" + std::to_string(::getpid()) + ".tvd");
  return SaveWorkInfoV4(Utf8ToWide(path.string()), doc.get()) == 0 ? path : std::filesystem::path();
}

class OpenProgressGui : public tvtest::RunningFrame {
 protected:
  void SetUp() override {
    path_ = WriteGridDocument();
    ASSERT_FALSE(path_.empty());
    RunningFrame::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PumpUntil([this] { return frame_->IsPlaced(); }));
    frame_->modelView()->SetAfterPaint([this] { ++paints3d_; });
    frame_->patternView()->SetAfterPaint([this] { ++paints2d_; });
    watch_ = std::make_unique<WatchedProgress>(Ui(), frame_);
    previous_ = InstallUiServices(watch_.get());
  }
  void TearDown() override {
    if (watch_) InstallUiServices(previous_);
    if (frame_) {
      frame_->modelView()->SetAfterPaint({});
      frame_->patternView()->SetAfterPaint({});
      app_->document()->SetOpenClock({});
    }
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    RunningFrame::TearDown();
  }

  std::filesystem::path path_;
  std::unique_ptr<WatchedProgress> watch_;
  UiServices* previous_ = nullptr;
  int paints3d_ = 0, paints2d_ = 0;
};

TEST_F(OpenProgressGui, ASlowOpenShowsTheFileAndTheStageOverTheDisabledMainWindow) {
  // Every look at the clock finds it 0.3 s later: the window comes up at the second look.
  auto now = std::make_shared<double>(0.0);
  app_->document()->SetOpenClock([now] { return *now += 0.3; });
  const std::wstring name = Utf8ToWide(path_.filename().string());
  app_->OpenDocumentFile(Utf8ToWide(path_.string()));
  ASSERT_EQ(g_pmdoc->path, Utf8ToWide(path_.string()));
  EXPECT_EQ(watch_->made, 1);
  ASSERT_EQ(watch_->seen.size(), 2u);
  EXPECT_EQ(watch_->seen[0].text, L"「" + name + L"」を読み込み中...");
  EXPECT_EQ(watch_->seen[1].text, L"「" + name + L"」を描画中...");
  for (const WatchedProgress::Seen& s : watch_->seen) {
    EXPECT_TRUE(s.shown);
    EXPECT_TRUE(s.mainDisabled);
  }
  // Drawn within the open, with the window up; afterwards the window is gone.
  EXPECT_GE(paints3d_, 1);
  EXPECT_GE(paints2d_, 1);
  EXPECT_EQ(CProgressWnd::ModalCount(), 0);
  EXPECT_TRUE(frame_->IsEnabled());
}

TEST_F(OpenProgressGui, AQuickOpenShowsNoWindowAndStillDrawsWithinTheOpen) {
  app_->document()->SetOpenClock([] { return 1.0; });
  app_->OpenDocumentFile(Utf8ToWide(path_.string()));
  ASSERT_EQ(g_pmdoc->path, Utf8ToWide(path_.string()));
  EXPECT_EQ(watch_->made, 0);
  EXPECT_GE(paints3d_, 1);
  EXPECT_GE(paints2d_, 1);
}

}  // namespace
