#include "app/CModelviewerApp.h"

#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/fileconf.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/button.h>
#include <wx/evtloop.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "app/BitmapExportCommands.h"
#include "app/CMainFrame.h"
#include "app/CModelviewerDoc.h"
#include "app/CProgressWnd.h"
#include "app/CSplashWnd.h"
#include "app/OutputCommands.h"
#include "app/ProgramLanguage.h"
#include "app/WxDocumentShell.h"
#include "app/ResourceImages.h"
#include "app/WxUiServices.h"
#include "core/CMyFilePath.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "platform/FileNames.h"
#include "platform/HeapTuning.h"
#include "platform/StringTable.h"
#include "platform/codepage.h"
#include "views/CModelviewerView.h"
#include "views/CTenkaizuView.h"
#include "views/UpdateHints.h"

namespace {
constexpr unsigned kRecentFiles = 10;
constexpr unsigned kMsgNoFile = 195;        // "ファイルが存在しません"
constexpr unsigned kMsgFolder = 406;        // a folder where a file was expected
constexpr unsigned kMsgReadFailed = 113;    // "モデルデータを読み込めませんでした"
constexpr unsigned kMsgNoPermission = 408;  // a file that may not be read
constexpr unsigned kMsgUnusableName = 426;  // a name the system cannot take, with the name
}  // namespace

bool IsTemporaryModelDocument(const std::wstring& path) {
  static const std::wstring kSuffix = L".tmp.6kt";
  std::wstring tail = path.size() > kSuffix.size() ? path.substr(path.size() - kSuffix.size()) : path;
  std::transform(tail.begin(), tail.end(), tail.begin(), [](wchar_t c) { return std::towlower(c); });
  return tail == kSuffix;
}

std::wstring CommandLineDocumentPath(const std::wstring& commandLine) {
  if (commandLine.empty() || commandLine[0] != L'"') return commandLine;
  if (commandLine.size() < 2) return {};
  return commandLine.substr(1, commandLine.size() - 2);
}

std::wstring CommandLineFullPath(const std::wstring& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(WideToUtf8(path)), ec);
  if (ec) return path;
  return FileNameToWide(full.lexically_normal().string());
}

unsigned CommandLineFileProblem(const std::wstring& path) {
  if (path.empty()) return kMsgNoFile;
  // The path as the file functions take it: as given, or with backslashes as folder marks when
  // only that names something.
  std::string native = WideToUtf8(path);
  struct stat st;
  int found = stat(native.c_str(), &st);
  if (found != 0 && path.find(L'\\') != std::wstring::npos) {
    const std::string other = WideToUtf8(CMyFilePath::ToNativePath(path));
    if (stat(other.c_str(), &st) == 0) {
      native = other;
      found = 0;
    }
  }
  // A folder on the way that may not be entered hides the file: that is a permission, too.
  if (found != 0) {
    if (errno == ENAMETOOLONG) return kMsgUnusableName;
    return errno == EACCES ? kMsgNoPermission : kMsgNoFile;
  }
  if (S_ISDIR(st.st_mode)) return kMsgFolder;
  // Opened as a reader would open it; without blocking, so that a pipe with no writer does not
  // hold the start-up (the document's open then refuses what is not a regular file).
  const int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES || errno == EPERM ? kMsgNoPermission : kMsgReadFailed;
  close(fd);
  return 0;
}

namespace {
// The arguments replaced by stand-ins before the toolkit saw them, by stand-in.
std::vector<std::pair<std::string, std::string>>& KeptArguments() {
  static std::vector<std::pair<std::string, std::string>> kept;
  return kept;
}
}  // namespace

void KeepArgumentBytes(int argc, char** argv) {
  auto& kept = KeptArguments();
  // Stand-ins live as long as the program: the toolkit keeps pointers to them.
  static std::vector<std::unique_ptr<char[]>> standIns;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (std::all_of(arg.begin(), arg.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) continue;
    const std::string standIn = "\x01tv-argument-" + std::to_string(kept.size());
    kept.emplace_back(standIn, std::string(arg));
    auto copy = std::make_unique<char[]>(standIn.size() + 1);
    std::copy(standIn.c_str(), standIn.c_str() + standIn.size() + 1, copy.get());
    argv[i] = copy.get();
    standIns.push_back(std::move(copy));
  }
}

std::wstring ArgumentText(const wxString& argument) {
  const std::string ascii = argument.ToStdString();
  for (const auto& [standIn, bytes] : KeptArguments())
    if (standIn == ascii) return FileNameToWide(bytes);
  return argument.ToStdWstring();
}

CModelviewerApp::CModelviewerApp() = default;

CModelviewerApp::~CModelviewerApp() = default;

bool CModelviewerApp::OnInit() {
  // The software renderer's frames take and give back large runs of the heap. Given back to the
  // system as soon as they were free, each frame of a large pattern faulted the same pages in
  // again (a wheel-zoom step at 200,000 faces took twice as long); some free memory at the
  // heap's top is kept for the next frame.
  KeepHeapTop(kKeptHeapTop);
  // 1. The splash, unless started for embedding or automation.
  bool splash = true;
  std::wstring commandLine;
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = ArgumentText(argv[i]);
    if (arg == L"-Embedding" || arg == L"/Embedding" || arg == L"-Automation" || arg == L"/Automation") {
      splash = false;
      continue;
    }
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += arg;
  }
  CSplashWnd::EnableSplash(splash);

  // 4. The user's locale, and the program's language for the toolkit's own texts.
  UseProgramLanguage();
  // The toolkit's own windows (its log dialogs) carry the program's title.
  SetAppDisplayName(wxString(LoadResString(AFX_IDS_APP_TITLE)));

  // The user interface reaches the libraries' messages and progress windows from here on.
  ui_ = std::make_unique<WxUiServices>();
  InstallUiServices(ui_.get());

  // The image formats the bitmap exports write.
  RegisterImageSaveHandlers();

  // 5. The settings file holds the profile sections as well.
  wxConfigBase::Set(OpenSettingsFile().release());

  // 6. Ten recent files.
  LoadRecentFileList();

  // The shell's own open of a file named on the command line comes before any window: a file
  // it cannot open at all ends the program, with the reason, before the main window is shown.
  // (An empty name is left to the document's open below, which reports it as missing.)
  const std::wstring path = CommandLineFullPath(CommandLineDocumentPath(commandLine));
  if (!path.empty()) {
    if (const unsigned problem = CommandLineFileProblem(path)) {
      if (problem == kMsgUnusableName)
        ShowMessage(UnusableFileNameMessage(FileNameForDisplay(path)), MB_OK);
      else
        ShowMessage(problem, MB_OK);
      startUpExitStatus_ = 1;
      EndStartUp();
      return false;
    }
  }

  // 7-8. The document, the main frame (which loads the settings) and both views.
  if (!g_pmdoc) CreateStartupDocument();
  doc_ = std::make_unique<CModelviewerDoc>();
  doc_->ConnectCommands();
  // Every open goes through the document's open road.
  if (!openFile) openFile = [](CModelviewerDoc& doc, const std::wstring& path) { doc.OpenFile(path); };
  commands_.Connect(ID_APP_ABOUT, [this] { OnAppAbout(); });
  // The printer set-up keeps its choice for the print jobs of the run.
  commands_.Connect(ID_FILE_PRINT_SETUP, [this] { RunPrinterSetup(frame_, printerSetupDialog); });
  commands_.Connect(ID_APP_EXIT, [this] {
    if (frame_) frame_->Close();
  });
  frame_ = new CMainFrame(*doc_, dispatcher_);
  if (!frame_->Create()) {
    frame_->Destroy();
    frame_ = nullptr;
    return false;
  }
  dispatcher_.SetRoute(nullptr, &doc_->commands(), &frame_->commands(), &commands_);
  shell_ = std::make_unique<WxDocumentShell>(*this);
  doc_->SetShell(shell_.get());
  frame_->UpdateRecentFileMenu(recent_);
  // A recent file opens through the document once the document can open files.
  if (openFile)
    for (unsigned i = 0; i < kRecentFiles; ++i)
      commands_.Connect(ID_FILE_MRU_FILE1 + i, [this, i] {
        if (i < recent_.size()) OpenDocumentFile(recent_[i]);
      });
  SetTopWindow(frame_);
  // The shell's own open of a named file only takes its name; the document reads it below.
  if (!path.empty()) doc_->SetPathName(path);

  // 9. Show the main window.
  frame_->Show();
  frame_->Update();
  std::shared_ptr<bool> benchmarkWaits;  // the benchmark's hook waits for the named document
  if (const char* benchmark = std::getenv("TV_EXIT_AFTER_FIRST_PAINT"); benchmark && *benchmark == '1') {
    // Once both views have painted after the start-up (the document named on the command line
    // is open by then), the start-up benchmark is told on the standard output and the program
    // closes. A named document's open lets the windows repaint while it reads: only the paints
    // after it is installed (or after the open has ended, when it fails) count.
    auto painted = std::make_shared<int>(0);
    auto waiting = std::make_shared<bool>(!commandLine.empty() && openFile);
    doc_->AddHintListener([painted, waiting](int hint) {
      if (hint != kHintNewDocument || !*waiting) return;
      *waiting = false;
      *painted = 0;
    });
    benchmarkWaits = waiting;
    auto afterPaint = [this, painted, waiting](int view) {
      if (*waiting || (*painted & view)) return;
      *painted |= view;
      if (*painted != 3) return;
      // The process's own peak memory goes with it: a parent's measure of a child started with
      // posix_spawn counts the parent's resident set as well (the child begins in its memory).
      if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
          if (std::strncmp(line, "VmHWM:", 6) == 0) std::fprintf(stdout, "peak %ld kB\n", std::atol(line + 6));
        std::fclose(status);
      }
      std::fputs("first paint\n", stdout);
      std::fflush(stdout);
      CallAfter([this] {
        // A picture painted while the open's progress window is still up (the open lets the
        // windows repaint as it ends) closes the program once the open has returned: the
        // open still holds its progress window and the settings it saves its place in.
        if (CProgressWnd::ModalCount() > 0)
          closeAfterStartUp_ = true;
        else
          CloseAfterFirstPaint();
      });
    };
    frame_->modelView()->SetAfterPaint([afterPaint] { afterPaint(1); });
    frame_->patternView()->SetAfterPaint([afterPaint] { afterPaint(2); });
  }

  // Paint first, then work: the start-up's own steps (the first-start questions, the named
  // document's open) wait until the window manager has placed the window and it has been painted
  // there. What they show then stands over the window where it is, and the window is not left
  // black while they work.
  const bool asks = (bFirstLaunch && checkForUpdate) || (iLengthUnitID == -1 && askLengthUnit);
  if (asks || (!commandLine.empty() && openFile)) WaitUntilFramePlaced();
  // The user closed the window while it was being placed: nothing is asked or opened, and the
  // program ends (the window saved the settings as it closed).
  if (!FrameAlive()) {
    startUpExitStatus_ = 0;
    EndStartUp();
    return false;
  }

  // 10. The first start asks about the update check.
  if (bFirstLaunch && checkForUpdate) {
    if (ShowMessage(362, MB_YESNO | MB_ICONQUESTION) == IDYES) {
      if (!checkForUpdate(true)) ShowMessage(364, MB_OK);
      if (ShowMessage(366, MB_YESNO | MB_ICONQUESTION) == IDYES) bCheckNewVersionAtStart = true;
    }
  }

  // 11. The length unit, when none has been chosen yet.
  if (iLengthUnitID == -1 && askLengthUnit) {
    iLengthUnitID = 0;
    iLengthUnitID = askLengthUnit();
    doc_->UpdateAllViews(kHintRedraw);
  }

  // 12. The document named on the command line.
  if (!commandLine.empty() && openFile) openFile(*doc_, path);
  if (benchmarkWaits) *benchmarkWaits = false;
  if (closeAfterStartUp_) CallAfter([this] { CloseAfterFirstPaint(); });

  // 13. The silent update check.
  if (bCheckNewVersionAtStart && !bFirstLaunch && checkForUpdate) checkForUpdate(false);
  return true;
}

void CModelviewerApp::CloseAfterFirstPaint() {
  CSplashWnd::HideSplash();
  if (frame_) frame_->Close(true);
}

bool CModelviewerApp::FrameAlive() const {
  return frame_ && !frame_->IsBeingDeleted() && !IsScheduledForDestruction(frame_.get());
}

void CModelviewerApp::WaitUntilFramePlaced() {
  if (!FrameAlive()) return;
  // Start-up runs before the main loop; a loop of its own lets the paint and move events in.
  std::unique_ptr<wxGUIEventLoop> own;
  std::unique_ptr<wxEventLoopActivator> active;
  if (!wxEventLoopBase::GetActive()) {
    own = std::make_unique<wxGUIEventLoop>();
    active = std::make_unique<wxEventLoopActivator>(own.get());
  }
  // The window takes no command meanwhile: the steps that follow come first.
  frame_->SetStarting(true);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (FrameAlive() && !frame_->IsPlaced() && std::chrono::steady_clock::now() < end) {
    wxEventLoopBase::GetActive()->Yield(true);
    ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (FrameAlive()) frame_->SetStarting(false);
}

void CModelviewerApp::EndStartUp() {
  // A window closed but not yet deleted goes now, while the document it refers to is alive.
  DeletePendingObjects();
  if (frame_) delete frame_.get();
  OnExit();
}

int CModelviewerApp::OnExit() {
  frame_ = nullptr;
  dispatcher_.SetRoute(nullptr, nullptr, nullptr, nullptr);
  doc_.reset();
  shell_.reset();
  delete wxConfigBase::Set(nullptr);
  InstallUiServices(nullptr);
  ui_.reset();
  return wxApp::OnExit();
}

int CModelviewerApp::FilterEvent(wxEvent& event) {
  if (CSplashWnd::FilterInputMessage(event)) return Event_Processed;
  return Event_Skip;
}

CModelviewerDoc* CModelviewerApp::OpenDocumentFile(const std::wstring& requested) {
  if (!doc_) return nullptr;
  // The open works on a copy of its own: the path given may be an entry of the recent files,
  // which the open rearranges (its path goes to the top) while it still reads the path.
  const std::wstring path = requested;
  if (!frame_) {
    doc_->SetPathName(path);
    return doc_.get();
  }
  doc_->SetModifiedFlag(false);
  if (openFile) openFile(*doc_, path);
  return doc_.get();
}

void CModelviewerApp::AddToRecentFileList(const std::wstring& given) {
  // A copy: the path given may be an entry of the list, which changes below.
  const std::wstring path = given;
  if (IsTemporaryModelDocument(path)) return;
  recent_.erase(std::remove(recent_.begin(), recent_.end(), path), recent_.end());
  recent_.insert(recent_.begin(), path);
  if (recent_.size() > kRecentFiles) recent_.resize(kRecentFiles);
  if (frame_) frame_->UpdateRecentFileMenu(recent_);
}

void CModelviewerApp::LoadRecentFileList() {
  recent_.clear();
  wxConfigBase* config = wxConfigBase::Get(false);
  if (!config) return;
  for (std::size_t i = 1; i <= kRecentFiles; ++i) {
    wxString value;
    if (config->Read(wxString::Format(wxS("/Recent File List/File%zu"), i), &value) && !value.empty())
      recent_.push_back(FileNameFromStoredText(value.ToStdWstring()));
  }
}

void CModelviewerApp::SaveRecentFileList() const {
  wxConfigBase* config = wxConfigBase::Get(false);
  if (!config) return;
  config->DeleteGroup(wxS("/Recent File List"));
  for (std::size_t i = 0; i < recent_.size(); ++i)
    config->Write(wxString::Format(wxS("/Recent File List/File%zu"), i + 1), wxString(FileNameToStoredText(recent_[i])));
}

void CModelviewerApp::OnAppAbout() {
  const wxString title(LoadResString(AFX_IDS_APP_TITLE));
  wxDialog dlg(frame_, wxID_ANY, title);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticBitmap(&dlg, wxID_ANY, SplashBitmap()), 0, wxALL, 8);
  sizer->Add(new wxStaticText(&dlg, wxID_ANY, title + wxS(" Ver.4.2.4")), 0, wxLEFT | wxRIGHT, 8);
  auto* ok = new wxButton(&dlg, wxID_OK, wxS("OK"));
  ok->SetDefault();
  sizer->Add(ok, 0, wxALIGN_RIGHT | wxALL, 8);
  dlg.SetSizerAndFit(sizer);
  dlg.CentreOnParent();
  dlg.ShowModal();
}
