// The output jobs as the user meets them in the running program, timed from the command to the
// window's new pixels (needs a display: run under xvfb-run). The program is started as from the
// desktop (the settings of a program that has run before) and the document opened from its
// file.
//
// The print preview, from the Print preview command until the preview's canvas has ended the
// paint that shows its first page and the X server has received it: the document of 200,000
// faces on 132 A4 pages (goal: at most 1 s) and a one-page pattern of 5,000 faces. The counter
// first_ms is the first preview of the program (run one benchmark per process to see it).
//
// The PDF export of the large document, from the command (the file chosen) until the progress
// window's text has first been painted and sent to the X server (goal: within 0.5 s), and the
// longest time its painted bar stands still from the start (goal: at most 1 s); the export is
// cancelled once page 3 is begun.

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/eventfilter.h>
#include <wx/print.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "OutputDocuments.h"
#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "app/CProgressWnd.h"
#include "app/CSplashWnd.h"
#include "app/CommandTable.h"
#include "app/OutputCommands.h"
#include "app/WxUiServices.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/ReturningUser.h"
#include "views/PatternPrintout.h"
#include "views/UpdateHints.h"

// Xlib's round trip; its header's macros (None, Bool, Status) would clash with our names.
extern "C" int XSync(struct _XDisplay* display, int discard);

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kExportPdf = 32955;  // File > PDF

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Waits until the X server has received everything sent so far (the copies of finished paints).
void SyncWithServer() {
  if (_XDisplay* x = wxGetX11Display()) XSync(x, 0);
}

// Notes the paints that reach a window: each wxEVT_PAINT of a window `watch` accepts, seen
// before the window handles it. The paint has ended once the toolkit's event processing that
// delivered it returns.
class PaintWatch : public wxEventFilter {
 public:
  explicit PaintWatch(std::function<bool(wxWindow*, const wxRegion&)> watch) : watch_(std::move(watch)) {
    wxEvtHandler::AddFilter(this);
  }
  ~PaintWatch() override { wxEvtHandler::RemoveFilter(this); }
  PaintWatch(const PaintWatch&) = delete;
  PaintWatch& operator=(const PaintWatch&) = delete;
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_PAINT)
      if (auto* w = dynamic_cast<wxWindow*>(event.GetEventObject()); w && watch_(w, w->GetUpdateRegion()))
        ++paints_;
    return Event_Skip;
  }
  // The paints seen since the last call.
  int Take() { return std::exchange(paints_, 0); }

 private:
  std::function<bool(wxWindow*, const wxRegion&)> watch_;
  int paints_ = 0;
};

// Runs the program's events until `done` holds or `seconds` have passed.
template <class Pred>
bool PumpUntil(Pred done, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() >= end) return false;
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The program, started once for all benchmarks of the process with settings of its own, and
// the two documents written to files.
class Program {
 public:
  static Program& Get() {
    static Program program;
    return program;
  }
  bool ok() const { return frame() != nullptr; }
  CMainFrame* frame() const { return app_ ? app_->mainFrame() : nullptr; }
  // Opens the document at `path` and lets both views paint it.
  void Open(const std::filesystem::path& path) {
    app_->OpenDocumentFile(Utf8ToWide(path.string()));
    PumpUntil([] { return false; }, 0.5);
  }
  void Menu(unsigned id) {
    wxCommandEvent event(wxEVT_MENU, CMainFrame::WindowIdOf(id));
    frame()->ProcessWindowEvent(event);
  }
  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  Program() : folder_("tv_bench_windows") {
    if (!std::getenv("DISPLAY")) return;
    tvtest::SeedReturningUserSettings(folder_.path());
    setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
    app_ = new CModelviewerApp;
    wxApp::SetInstance(app_);
    static char name[] = "bench_output_windows";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    if (!wxEntryStart(argc, argv) || !app_->CallOnInit()) {
      app_ = nullptr;
      return;
    }
    PumpUntil([this] { return frame() && frame()->IsPlaced(); }, 10);
    CSplashWnd::HideSplash();
  }
  TempFolder folder_;
  CModelviewerApp* app_ = nullptr;
};

// The document of `Doc`, written once to a file in the program's folder.
template <class Doc>
std::filesystem::path DocumentFile(const char* name) {
  const std::filesystem::path path = Program::Get().folder() / name;
  if (!std::filesystem::exists(path)) {
    Doc doc;
    SaveWorkInfoV4(Utf8ToWide(path.string()), doc.doc.get());
  }
  return path;
}

// The printout that draws the open preview's page, and its canvas; null while none is open.
wxPrintPreviewBase* OpenPreview() {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* p = dynamic_cast<wxPreviewFrame*>(w); p && !p->IsBeingDeleted() && p->GetControlBar())
      return p->GetControlBar()->GetPrintPreview();
  return nullptr;
}
PatternPrintout* OpenPreviewPrintout() {
  wxPrintPreviewBase* preview = OpenPreview();
  return preview ? dynamic_cast<PatternPrintout*>(preview->GetPrintout()) : nullptr;
}

void PreviewCommandToPixels(benchmark::State& state, const std::filesystem::path& document) {
  Program& program = Program::Get();
  if (!program.ok()) {
    state.SkipWithError("the program could not start (no display?)");
    return;
  }
  program.Open(document);
  // The paints of the preview's canvas, where its page is drawn and shown.
  PaintWatch canvasPaints([](wxWindow* w, const wxRegion&) {
    wxPrintPreviewBase* preview = OpenPreview();
    return preview && w == preview->GetCanvas();
  });
  double first = -1;
  for (auto _ : state) {
    canvasPaints.Take();
    const auto start = Clock::now();
    program.Menu(ID_FILE_PRINT_PREVIEW);
    // Done when a canvas paint has ended with a page drawn: that paint showed it.
    const bool painted = PumpUntil(
        [&] {
          if (canvasPaints.Take() == 0) return false;
          PatternPrintout* p = OpenPreviewPrintout();
          return p && p->pagesDrawn() > 0;
        },
        60);
    SyncWithServer();
    const double seconds = Seconds(start, Clock::now());
    state.SetIterationTime(seconds);
    if (first < 0) first = seconds;
    if (!painted) state.SkipWithError("the preview showed no page");
    RefreshOpenPreview(kHintNewDocument);
    PumpUntil([] { return OpenPreviewPrintout() == nullptr; }, 5);
    PumpUntil([] { return false; }, 0.3);
  }
  state.counters["first_ms"] = first * 1000;
}

void BM_PreviewWindowBig(benchmark::State& state) {
  PreviewCommandToPixels(state, DocumentFile<BigDocument>("big.tvd"));
}
BENCHMARK(BM_PreviewWindowBig)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PreviewWindowOnePage5000(benchmark::State& state) {
  PreviewCommandToPixels(state, DocumentFile<OnePageDocument>("onepage.tvd"));
}
BENCHMARK(BM_PreviewWindowOnePage5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// What the PDF export's progress window showed, and when (seconds from the command).
struct ProgressTimes {
  Clock::time_point start;
  double firstText = -1;    // its text first painted and sent to the X server
  double longestStill = 0;  // the longest time the painted bar stood at one place
  double lastMove = 0;
};

// A progress window that notes when what it was told reached the screen: its text when the
// label's first paint with a text has ended and been sent to the X server, its bar at each pump
// (where the windows paint).
class TimedProgress : public IProgressWindow {
 public:
  TimedProgress(std::unique_ptr<IProgressWindow> window, ProgressTimes& times)
      : window_(std::move(window)), times_(times),
        labelPaints_([this](wxWindow* w, const wxRegion& region) { return LabelPainted(w, region); }) {}
  bool BeginModal(const std::wstring& title, bool smooth) override { return window_->BeginModal(title, smooth); }
  void SetRange(int lower, int upper, int step) override { window_->SetRange(lower, upper, step); }
  int SetPos(int pos) override {
    pos_ = pos;
    return window_->SetPos(pos);
  }
  int StepIt() override { return window_->StepIt(); }
  void SetText(const std::wstring& text) override {
    // "n / N ページ目を出力中...": the export ends once page 3 is begun.
    if (std::wcstol(text.c_str(), nullptr, 10) >= 3) stop_ = true;
    // Paints before the text are not its paints; a paint the new text brings at once is.
    labelPaints_.Take();
    window_->SetText(text);
    text_ = !text.empty();
  }
  void Clear() override { window_->Clear(); }
  void Show() override { window_->Show(); }
  void Hide() override { window_->Hide(); }
  void PumpMessages(bool cancelOnEsc) override {
    window_->PumpMessages(cancelOnEsc);
    if (labelPaints_.Take() > 0 && text_ && times_.firstText < 0) {
      SyncWithServer();
      times_.firstText = Seconds(times_.start, Clock::now());
    }
    const double now = Seconds(times_.start, Clock::now());
    if (pos_ != shownPos_) {
      times_.longestStill = std::max(times_.longestStill, now - times_.lastMove);
      times_.lastMove = now;
      shownPos_ = pos_;
    }
  }
  bool IsCancelled() const override { return stop_ || window_->IsCancelled(); }

 private:
  // The text line of the progress window.
  static wxWindow* FindLabel(wxWindow* w) {
    if (dynamic_cast<wxStaticText*>(w)) return w;
    for (wxWindow* child : w->GetChildren())
      if (wxWindow* found = FindLabel(child)) return found;
    return nullptr;
  }
  // A native label is drawn with the window it sits on: a paint of that window over the label's
  // place paints the label. The label is looked for at the first paint of the progress window,
  // which the export shows without going modal.
  bool LabelPainted(wxWindow* w, const wxRegion& region) {
    if (!label_)
      if (auto* p = dynamic_cast<CProgressWnd*>(window_.get()); p && p->window()) label_ = FindLabel(p->window());
    if (!label_) return false;
    if (w == label_) return true;
    if (w != label_->GetParent()) return false;
    return region.Contains(label_->GetRect()) != wxOutRegion;
  }

  std::unique_ptr<IProgressWindow> window_;
  ProgressTimes& times_;
  wxWindow* label_ = nullptr;
  PaintWatch labelPaints_;
  bool text_ = false;
  bool stop_ = false;
  int pos_ = 0, shownPos_ = 0;
};

// The program's own windows, with the save dialog answered and the progress timed.
class TimedUi : public UiServices {
 public:
  TimedUi(std::wstring path, ProgressTimes& times) : path_(std::move(path)), times_(times) {}
  int MessageBox(const std::wstring&, unsigned type) override { return DefaultButtonFor(type); }
  int MessageBoxWithCheckBox(const std::wstring&, bool, bool& checked) override {
    checked = false;
    return IDOK;
  }
  std::unique_ptr<IProgressWindow> CreateProgress(const std::wstring& title, bool cancelDisabled) override {
    return std::make_unique<TimedProgress>(windows_.CreateProgress(title, cancelDisabled), times_);
  }
  std::wstring ChooseFile(const FileChooserRequest&) override {
    times_.start = Clock::now();
    return path_;
  }
  void Refresh(UiRefresh) override {}
  void PaintPending() override { windows_.PaintPending(); }

 private:
  WxUiServices windows_;
  std::wstring path_;
  ProgressTimes& times_;
};

void BM_PdfProgressWindowBig(benchmark::State& state) {
  Program& program = Program::Get();
  if (!program.ok()) {
    state.SkipWithError("the program could not start (no display?)");
    return;
  }
  program.Open(DocumentFile<BigDocument>("big.tvd"));
  ProgressTimes times;
  TimedUi ui(Utf8ToWide((program.folder() / "pattern.pdf").string()), times);
  UiServices* previous = InstallUiServices(&ui);
  // The program runs its menu commands inside its main event loop, and the progress window
  // paints through the loop that is running: the command runs inside one here too.
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  for (auto _ : state) {
    times = ProgressTimes{};
    program.Menu(kExportPdf);
    state.SetIterationTime(Seconds(times.start, Clock::now()));
  }
  InstallUiServices(previous);
  state.counters["first_text_s"] = times.firstText;
  state.counters["bar_still_max_s"] = times.longestStill;
}
BENCHMARK(BM_PdfProgressWindowBig)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
