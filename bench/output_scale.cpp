// The output commands on documents of the size of real work, in the running program, timed as
// the user meets them. Needs a display (xvfb-run, or better a window manager under Xvfb).
//
// Documents: the four of bench/ScaleDocuments.h (a sphere cut into 2,500 strips, 25 and 100
// gores of 200,000 and 1,000,000 faces, a sphere of 5,000 faces 2 mm across), the three UV
// spheres of bench/UvSphereDocuments.h (5,000, 200,000 and 985,000 faces unfolded by the
// program's own import road, as users make them; TV_BENCH_DOCUMENTS keeps them all in a folder)
// and any document named on the command line after the benchmark's own flags:
//
//   bench_output_scale [--benchmark_filter=...] [FILE.tvd ...]
//
// Each benchmark's name ends with the document's file name. A document is opened once, through
// the program's own open road, and kept open for the benchmarks that follow on it.
//
// BM_Pdf: the PDF of the whole pattern (the exporter on the open document, into a temporary
// folder). Goals: at most 5 s at 200,000 faces and 20 s at 1,000,000; at most 0.5 s for a
// page of 5,000 faces whatever its size on paper. Counters: pages, cpu_s (the CPU time of the
// process, its compressing threads too) and main_cpu_s (of the thread that ran the export: the
// machine may be busy), file_MB, peak_MB (the process's peak).
//
// BM_PreviewNextPage: the print preview opened by its command, then its next-page button
// (back to the first page after the last), each timed from the button to the end of the
// canvas's paint that shows the page and the X server's receipt of it. Goals: at most 0.25 s
// at 200,000 faces and 1 s at 1,000,000. Counters: first_ms (from the command to the first
// page's pixels), slowest_ms (the slowest next-page step, the timed ones and those of showing
// every page once), close_ms (from the preview's close to its window's end and the main window's
// repaint; goal 0.25 s), added_MB (heap the open preview holds once every page was shown, above
// what was held before it opened; goal: at most page_pictures_MB, the pixels of a page at the
// preview's zoom, twice: the preview's picture and the tile it is drawn from), kept_MB (heap
// still held once it closed). A document of one page has no next page: its iterations show
// that page again (first page button).
//
// BM_PdfMenu: File > PDF to its end, the file chosen in a stand-in dialog over the main window,
// timed from the dialog's close (the user's Return) to the command's return; BM_Pdf on the same
// document is the tool's road for comparison. Watched on the X server from outside the program
// (bench/ScreenWatch.h): shown_ms, when the progress window was first mapped (goal 0.5 s);
// off_centre_px, the distance of its middle from the main window's; repaint_ms, when every point
// of the main window the dialog had covered was drawn again (no longer the dialog's pixels);
// percent_ms, when the title first showed a percentage; cpu_s and main_cpu_s as BM_Pdf.
//
// BM_PdfCancel: File > PDF with the file chosen, its Cancel button pressed 1.5 s after the
// command. Counters: button_ms (from the command until the progress window with its button has
// been painted and sent to the X server), still_max_ms (the longest time the program's windows
// went without an event pump, so without repaint or an answer to the button, from the command
// to its end), cancel_ms (from the press until the command has returned; goal 0.5 s), left
// (files left in the target's folder: goal 0).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/print.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ScaleDocuments.h"
#include "ScreenWatch.h"
#include "UvSphereDocuments.h"
#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "app/CProgressWnd.h"
#include "app/CSplashWnd.h"
#include "app/CommandTable.h"
#include "app/WxUiServices.h"
#include "core/PMdoc.h"
#include "output/ExporterPDF.h"
#include "output/PageList.h"
#include "platform/codepage.h"
#include "support/ReturningUser.h"
#include "views/PatternPrintout.h"

// Xlib's round trip; its header's macros (None, Bool, Status) would clash with our names.
extern "C" int XSync(struct _XDisplay* display, int discard);

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kExportPdf = 32955;  // File > PDF
constexpr std::uint32_t kDialogColour = 0xC000C0;  // the stand-in file dialog's

CModelviewerApp* g_app = nullptr;
std::filesystem::path g_folder;
std::filesystem::path g_openPath;  // the document open in the program

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

double CpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

double PeakMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// A line of /proc/self/status in MB (VmRSS, VmHWM).
double StatusMb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::strtod(line.c_str() + n, nullptr) / 1024.0;
  return 0;
}

// Starts the resident high-water mark again from what the process holds now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Bytes the heap has handed out and not had back (small blocks and mapped ones).
double HeapMb() {
  const struct mallinfo2 m = mallinfo2();
  return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

void SyncWithServer() {
  if (_XDisplay* x = wxGetX11Display()) XSync(x, 0);
}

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

// Counts the paints of the windows `watch` accepts, seen before the window handles them.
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
      if (auto* w = dynamic_cast<wxWindow*>(event.GetEventObject()); w && watch_(w, w->GetUpdateRegion())) ++paints_;
    return Event_Skip;
  }
  int Take() { return std::exchange(paints_, 0); }

 private:
  std::function<bool(wxWindow*, const wxRegion&)> watch_;
  int paints_ = 0;
};

CMainFrame* Frame() { return g_app ? g_app->mainFrame() : nullptr; }

void Menu(unsigned id) {
  wxCommandEvent event(wxEVT_MENU, CMainFrame::WindowIdOf(id));
  Frame()->ProcessWindowEvent(event);
}

// Opens `path` in the program unless it is open already; false when it could not be.
bool OpenInProgram(const std::filesystem::path& path) {
  if (!Frame()) return false;
  if (g_openPath == path && g_pmdoc && g_pmdoc->sheet) return true;
  g_openPath.clear();
  g_app->OpenDocumentFile(Utf8ToWide(path.string()));
  PumpUntil([] { return false; }, 1.0);
  if (!g_pmdoc || !g_pmdoc->sheet) return false;
  g_openPath = path;
  return true;
}

// ---------------------------------------------------------------------------------------------
// The PDF of the whole pattern.

void BM_Pdf(benchmark::State& state, std::filesystem::path document) {
  if (!OpenInProgram(document)) {
    state.SkipWithError("the document could not be opened (no display?)");
    return;
  }
  const std::filesystem::path out = g_folder / "whole.pdf";
  double cpu = 0, mainCpu = 0, bytes = 0;
  // What the open document holds, and the peak of the export alone above it.
  const double openMb = StatusMb("VmRSS:");
  ResetPeak();
  for (auto _ : state) {
    const double cpu0 = CpuSeconds(), main0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto start = Clock::now();
    ExporterPDF exporter(Utf8ToWide(out.string()), g_pmdoc);
    const int result = exporter.Write();
    state.SetIterationTime(Seconds(start, Clock::now()));
    cpu = CpuSeconds() - cpu0;
    mainCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0;
    if (result != 0) state.SkipWithError(("the export failed: " + exporter.Error()).c_str());
    std::error_code ec;
    bytes = double(std::filesystem::file_size(out, ec));
    std::filesystem::remove(out, ec);
  }
  BuildPrintPageList(g_pmdoc);
  state.counters["pages"] = g_printPageCount;
  state.counters["cpu_s"] = cpu;
  state.counters["main_cpu_s"] = mainCpu;
  state.counters["file_MB"] = bytes / (1024.0 * 1024.0);
  state.counters["peak_MB"] = PeakMb();
  state.counters["open_MB"] = openMb;
  state.counters["export_peak_MB"] = StatusMb("VmHWM:");
}

// ---------------------------------------------------------------------------------------------
// The print preview.

wxPreviewFrame* OpenPreviewFrame() {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* p = dynamic_cast<wxPreviewFrame*>(w); p && !p->IsBeingDeleted() && p->GetControlBar()) return p;
  return nullptr;
}

wxPrintPreviewBase* OpenPreview() {
  wxPreviewFrame* frame = OpenPreviewFrame();
  return frame ? frame->GetControlBar()->GetPrintPreview() : nullptr;
}

// Presses a button of the preview's control bar as a click does.
void PressPreviewButton(int id) {
  wxPreviewFrame* frame = OpenPreviewFrame();
  if (!frame) return;
  wxPreviewControlBar* bar = frame->GetControlBar();
  wxWindow* button = bar->FindWindow(id);
  wxCommandEvent event(wxEVT_BUTTON, id);
  event.SetEventObject(button ? button : bar);
  bar->ProcessWindowEvent(event);
}

void BM_PreviewNextPage(benchmark::State& state, std::filesystem::path document) {
  if (!OpenInProgram(document)) {
    state.SkipWithError("the document could not be opened (no display?)");
    return;
  }
  PumpUntil([] { return false; }, 0.5);
  const double heapBefore = HeapMb();
  PaintWatch canvasPaints([](wxWindow* w, const wxRegion&) {
    wxPrintPreviewBase* preview = OpenPreview();
    return preview && w == preview->GetCanvas();
  });
  // Until a paint of the canvas has ended showing `page`.
  auto shown = [&](int page, double seconds) {
    return PumpUntil(
        [&] {
          if (canvasPaints.Take() == 0) return false;
          wxPrintPreviewBase* preview = OpenPreview();
          return preview && preview->GetCurrentPage() == page;
        },
        seconds);
  };
  canvasPaints.Take();
  auto start = Clock::now();
  Menu(ID_FILE_PRINT_PREVIEW);
  if (!shown(1, 600)) {
    state.SkipWithError("the preview showed no page");
    return;
  }
  SyncWithServer();
  const double first = Seconds(start, Clock::now());
  wxPrintPreviewBase* preview = OpenPreview();
  const int pages = preview->GetMaxPage();
  double slowest = 0;  // of the next-page steps, timed and of the flip through every page
  for (auto _ : state) {
    const int current = OpenPreview()->GetCurrentPage();
    const bool wrap = current >= pages;
    canvasPaints.Take();
    start = Clock::now();
    PressPreviewButton(wrap ? wxID_PREVIEW_FIRST : wxID_PREVIEW_NEXT);
    if (pages == 1) OpenPreview()->GetCanvas()->Refresh();
    const bool ok = shown(wrap ? 1 : current + 1, 600);
    SyncWithServer();
    state.SetIterationTime(Seconds(start, Clock::now()));
    slowest = std::max(slowest, Seconds(start, Clock::now()));
    if (!ok) {
      state.SkipWithError("the next page was not shown");
      break;
    }
  }
  // Every page shown before the preview's memory is read: what it holds must not grow with
  // the pages seen.
  for (int k = 0; k < pages && pages > 1; ++k) {
    const int current = OpenPreview()->GetCurrentPage();
    if (current >= pages) break;
    canvasPaints.Take();
    start = Clock::now();
    PressPreviewButton(wxID_PREVIEW_NEXT);
    if (!shown(current + 1, 600)) break;
    SyncWithServer();
    slowest = std::max(slowest, Seconds(start, Clock::now()));
  }
  PumpUntil([] { return false; }, 0.3);
  const double heapOpen = HeapMb();
  // The page's pixels at the preview's zoom: its picture and the tile it is drawn from.
  const int zoom = OpenPreview()->GetZoom();
  const wxSize ppi = wxScreenDC().GetPPI();
  const double w = g_pmdoc->paper.GetWidth() / 25.4 * ppi.x * zoom / 100.0;
  const double h = g_pmdoc->paper.GetHeight() / 25.4 * ppi.y * zoom / 100.0;
  const double pagePictures = 2 * 4 * w * h / (1024.0 * 1024.0);
  // Closed as its close button does, until its window has gone and every paint it caused ended.
  PaintWatch anyPaint([](wxWindow*, const wxRegion&) { return true; });
  start = Clock::now();
  PressPreviewButton(wxID_PREVIEW_CLOSE);
  PumpUntil([] { return OpenPreviewFrame() == nullptr; }, 60);
  auto lastPaint = Clock::now();
  // Done once no paint has come for a while (the time up to the last paint counts).
  while (Seconds(lastPaint, Clock::now()) < 0.3) {
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
    if (anyPaint.Take() > 0) {
      SyncWithServer();
      lastPaint = Clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double close = Seconds(start, std::max(lastPaint, start));
  PumpUntil([] { return false; }, 0.3);
  state.counters["pages"] = pages;
  state.counters["first_ms"] = first * 1000;
  state.counters["slowest_ms"] = slowest * 1000;
  state.counters["close_ms"] = close * 1000;
  state.counters["added_MB"] = heapOpen - heapBefore;
  state.counters["kept_MB"] = HeapMb() - heapBefore;
  state.counters["page_pictures_MB"] = pagePictures;
}

// ---------------------------------------------------------------------------------------------
// The PDF command, cancelled.

struct CancelTimes {
  Clock::time_point start;      // the file chosen
  double pressAt = 1.5;         // seconds from the start
  double button = -1;           // the button painted
  double pressed = -1;          // when the press was made
  double percent = -1;          // the title first showed a percentage
  double lastPump = 0;
  double stillMax = 0;
};

// The progress window of the program, noting when its button reached the screen, how long
// the windows went without a pump, and pressing Cancel at the time set.
class TimedProgress : public IProgressWindow {
 public:
  TimedProgress(std::unique_ptr<IProgressWindow> window, CancelTimes& times)
      : window_(std::move(window)), times_(times),
        buttonPaints_([this](wxWindow* w, const wxRegion& region) { return ButtonPainted(w, region); }) {}
  bool BeginModal(const std::wstring& title, bool smooth) override {
    const bool begun = window_->BeginModal(title, smooth);
    NotePercent();
    return begun;
  }
  void SetRange(int lower, int upper, int step) override {
    window_->SetRange(lower, upper, step);
    NotePercent();
  }
  int SetPos(int pos) override {
    const int old = window_->SetPos(pos);
    NotePercent();
    return old;
  }
  int StepIt() override { return window_->StepIt(); }
  void SetText(const std::wstring& text) override { window_->SetText(text); }
  void Clear() override { window_->Clear(); }
  void Show() override { window_->Show(); }
  void Hide() override { window_->Hide(); }
  void PumpMessages(bool cancelOnEsc) override {
    const double now = Seconds(times_.start, Clock::now());
    times_.stillMax = std::max(times_.stillMax, now - times_.lastPump);
    times_.lastPump = now;
    if (times_.pressed < 0 && now >= times_.pressAt) {
      // The user pressed the button at the time set; the program sees it now.
      times_.pressed = times_.pressAt;
      if (wxWindow* button = Button()) {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->AddPendingEvent(click);
      }
    }
    window_->PumpMessages(cancelOnEsc);
    if (buttonPaints_.Take() > 0 && times_.button < 0) {
      SyncWithServer();
      times_.button = Seconds(times_.start, Clock::now());
    }
  }
  bool IsCancelled() const override { return window_->IsCancelled(); }

 private:
  // The first time the title shows how far the work has come.
  void NotePercent() {
    if (times_.percent >= 0) return;
    auto* p = dynamic_cast<CProgressWnd*>(window_.get());
    if (p && p->caption().find(L"%]") != std::wstring::npos) times_.percent = Seconds(times_.start, Clock::now());
  }
  wxWindow* Button() const {
    auto* p = dynamic_cast<CProgressWnd*>(window_.get());
    if (!p || !p->window()) return nullptr;
    std::function<wxWindow*(wxWindow*)> find = [&](wxWindow* w) -> wxWindow* {
      if (dynamic_cast<wxButton*>(w)) return w;
      for (wxWindow* child : w->GetChildren())
        if (wxWindow* found = find(child)) return found;
      return nullptr;
    };
    return find(p->window());
  }
  // A native button is drawn with the window it sits on: a paint of that window over the
  // button's place paints it.
  bool ButtonPainted(wxWindow* w, const wxRegion& region) {
    wxWindow* button = Button();
    if (!button) return false;
    if (w == button) return true;
    if (w != button->GetParent()) return false;
    return region.Contains(button->GetRect()) != wxOutRegion;
  }

  std::unique_ptr<IProgressWindow> window_;
  CancelTimes& times_;
  PaintWatch buttonPaints_;
};

class TimedUi : public UiServices {
 public:
  TimedUi(std::wstring path, CancelTimes& times) : path_(std::move(path)), times_(times) {}
  int MessageBox(const std::wstring&, unsigned type) override { return DefaultButtonFor(type); }
  int MessageBoxWithCheckBox(const std::wstring&, bool, bool& checked) override {
    checked = false;
    return IDOK;
  }
  std::unique_ptr<IProgressWindow> CreateProgress(const std::wstring& title, bool cancelDisabled) override {
    return std::make_unique<TimedProgress>(windows_.CreateProgress(title, cancelDisabled), times_);
  }
  std::wstring ChooseFile(const FileChooserRequest&) override {
    if (dialogClosed) dialogClosed(CloseADialogOverTheMainWindow());
    times_.start = Clock::now();
    return path_;
  }
  void Refresh(UiRefresh) override {}
  void PaintPending() override { windows_.PaintPending(); }

  // When set, the file is chosen in a dialog over the main window, which is told the screen
  // points the dialog covered over the main window as it closes.
  std::function<void(std::vector<std::pair<int, int>>)> dialogClosed;

 private:
  // A dialog of the file dialog's size, in a colour of its own, over the main window, closed
  // after a while as the user's Return closes the file dialog. Returns points of the main
  // window it covered, away from the middle where a progress window opens.
  static std::vector<std::pair<int, int>> CloseADialogOverTheMainWindow() {
    CMainFrame* frame = Frame();
    wxDialog dialog(frame, wxID_ANY, wxS("file"), wxDefaultPosition, wxSize(1000, 650));
    dialog.SetBackgroundColour(wxColour(kDialogColour >> 16, (kDialogColour >> 8) & 0xFF, kDialogColour & 0xFF));
    dialog.CentreOnParent();
    wxTimer close;
    close.Bind(wxEVT_TIMER, [&dialog](wxTimerEvent&) { dialog.EndModal(wxID_OK); });
    close.StartOnce(400);
    std::vector<std::pair<int, int>> points;
    dialog.Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
      e.Skip();
      if (!points.empty()) return;
      const wxRect both = dialog.GetScreenRect().Intersect(frame->GetScreenRect());
      for (const auto& [fx, fy] : {std::pair{0.1, 0.15}, {0.9, 0.15}, {0.1, 0.9}, {0.9, 0.9}})
        points.emplace_back(both.x + int(both.width * fx), both.y + int(both.height * fy));
    });
    dialog.ShowModal();
    return points;
  }

  WxUiServices windows_;
  std::wstring path_;
  CancelTimes& times_;
};

void BM_PdfCancel(benchmark::State& state, std::filesystem::path document) {
  if (!OpenInProgram(document)) {
    state.SkipWithError("the document could not be opened (no display?)");
    return;
  }
  PumpUntil([] { return false; }, 0.5);
  const std::filesystem::path folder = g_folder / "cancel";
  std::filesystem::create_directories(folder);
  CancelTimes times;
  TimedUi ui(Utf8ToWide((folder / "pattern.pdf").string()), times);
  UiServices* previous = InstallUiServices(&ui);
  double cancel = -1;
  int left = 0;
  {
    // The program runs its menu commands inside its main event loop.
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    for (auto _ : state) {
      times = CancelTimes{};
      Menu(kExportPdf);
      const auto end = Clock::now();
      state.SetIterationTime(Seconds(times.start, end));
      times.stillMax = std::max(times.stillMax, Seconds(times.start, end) - times.lastPump);
      cancel = times.pressed >= 0 ? Seconds(times.start, end) - times.pressed : -1;
      left = 0;
      for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++left;
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
    }
  }
  InstallUiServices(previous);
  state.counters["button_ms"] = times.button * 1000;
  state.counters["still_max_ms"] = times.stillMax * 1000;
  state.counters["cancel_ms"] = cancel * 1000;
  state.counters["left"] = left;
}

// ---------------------------------------------------------------------------------------------
// The PDF command to its end, as the user meets it.

void BM_PdfMenu(benchmark::State& state, std::filesystem::path document) {
  if (!OpenInProgram(document)) {
    state.SkipWithError("the document could not be opened (no display?)");
    return;
  }
  PumpUntil([] { return false; }, 0.5);
  screenwatch::ScreenWatch screen(getpid());
  if (!screen.ok()) {
    state.SkipWithError("no display");
    return;
  }
  const std::filesystem::path folder = g_folder / "menu";
  std::filesystem::create_directories(folder);
  CancelTimes times;
  TimedUi ui(Utf8ToWide((folder / "pattern.pdf").string()), times);
  ui.dialogClosed = [&screen](std::vector<std::pair<int, int>> points) {
    screen.WatchPixels(std::move(points), kDialogColour);
  };
  UiServices* previous = InstallUiServices(&ui);
  const std::wstring title = CommandTitle(kExportPdf);
  double cpu = 0, mainCpu = 0, shown = -1, off = -1, repainted = -1, bytes = 0;
  {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    for (auto _ : state) {
      times = CancelTimes{};
      times.pressAt = 1e9;
      const double cpu0 = CpuSeconds(), main0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      Menu(kExportPdf);
      const auto end = Clock::now();
      state.SetIterationTime(Seconds(times.start, end));
      cpu = CpuSeconds() - cpu0;
      mainCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0;
      // Where and when the server showed the progress window, over the main window.
      shown = off = repainted = -1;
      screenwatch::ShownWindow progress;
      for (const screenwatch::ShownWindow& w : screen.Windows())
        if (w.name.rfind(WideToUtf8(title), 0) == 0 && w.first >= times.start && progress.id == 0) progress = w;
      const wxRect f(Frame()->ClientToScreen(wxPoint(0, 0)), Frame()->GetClientSize());
      if (progress.id) {
        shown = Seconds(times.start, progress.first) * 1000;
        off = std::hypot(progress.place.CentreX() - (f.x + f.width / 2.0), progress.place.CentreY() - (f.y + f.height / 2.0));
      }
      Clock::time_point changed;
      if (screen.Changed(changed)) repainted = Seconds(times.start, changed) * 1000;
      std::error_code ec;
      bytes = double(std::filesystem::file_size(folder / "pattern.pdf", ec));
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
    }
  }
  InstallUiServices(previous);
  state.counters["cpu_s"] = cpu;
  state.counters["main_cpu_s"] = mainCpu;
  state.counters["file_MB"] = bytes / (1024.0 * 1024.0);
  state.counters["shown_ms"] = shown;
  state.counters["off_centre_px"] = off;
  state.counters["repaint_ms"] = repainted;
  state.counters["percent_ms"] = times.percent * 1000;
  state.counters["still_max_ms"] = times.stillMax * 1000;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::filesystem::path> documents;
  for (int w = 0; w < scaledocs::kCount; ++w) documents.push_back(scaledocs::ScaleDocumentFile(scaledocs::Which(w)));
  for (int w = 0; w < spheredocs::kCount; ++w)
    documents.push_back(spheredocs::UvSphereDocumentFile(spheredocs::Which(w)));
  for (int i = 1; i < argc; ++i) documents.emplace_back(argv[i]);
  char dir[] = "/tmp/tv_bench_output_scale_XXXXXX";
  if (!mkdtemp(dir)) return 2;
  g_folder = dir;
  setenv("XDG_CONFIG_HOME", dir, 1);
  // A program that has run before: no first-start question waits for an answer.
  tvtest::SeedReturningUserSettings(g_folder);
  int wxArgc = 1;
  g_app = new CModelviewerApp;
  wxApp::SetInstance(g_app);
  if (!std::getenv("DISPLAY") || !wxEntryStart(wxArgc, argv) || !g_app->CallOnInit()) {
    std::fprintf(stderr, "the program could not start (no display?)\n");
    return 2;
  }
  delete wxLog::SetActiveTarget(new wxLogStderr);
  PumpUntil([] { return Frame() && Frame()->IsPlaced(); }, 10);
  CSplashWnd::HideSplash();
  for (const std::filesystem::path& d : documents) {
    if (d.empty()) continue;
    const std::string name = d.filename().string();
    benchmark::RegisterBenchmark(("BM_Pdf/" + name).c_str(), BM_Pdf, d)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark(("BM_PreviewNextPage/" + name).c_str(), BM_PreviewNextPage, d)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark(("BM_PdfMenu/" + name).c_str(), BM_PdfMenu, d)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark(("BM_PdfCancel/" + name).c_str(), BM_PdfCancel, d)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::RunSpecifiedBenchmarks();
  if (CMainFrame* f = Frame()) {
    f->Close(true);
    wxTheApp->Yield(true);
  }
  g_app->OnExit();
  wxEntryCleanup();
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
  benchmark::Shutdown();
  return 0;
}
