// The start-up as a user meets it: a file named on the command line that cannot be opened ends
// the program with its reason before any window; the main window closed while the first-start
// questions wait for it to be placed ends the start-up cleanly; the toolkit's own texts and the
// program's questions speak the program's language and carry its title.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/toplevel.h>
#include <wx/translation.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "app/CSplashWnd.h"
#include "app/WxUiServices.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "platform/StringTable.h"
#include "platform/TempFolder.h"
#include "platform/UiServices.h"
#include "platform/FileNames.h"
#include "platform/codepage.h"
#include "support/GuiPump.h"
#include "support/ReturningUser.h"

namespace fs = std::filesystem;

namespace {

using tvtest::Pump;
using tvtest::PumpUntil;

CModelviewerApp* App() { return dynamic_cast<CModelviewerApp*>(wxTheApp); }

// The program started with `args` after its name, for one test; the test program's own
// arguments come back afterwards.
class CommandLine {
 public:
  explicit CommandLine(const std::vector<std::string>& args) {
    for (int i = 0; i < wxTheApp->argc; ++i) saved_.push_back(wxTheApp->argv[i].ToStdString());
    std::vector<std::string> all{saved_.empty() ? std::string("tavelund-viewer") : saved_[0]};
    all.insert(all.end(), args.begin(), args.end());
    Set(all);
  }
  ~CommandLine() { Set(saved_); }

 private:
  static void Set(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    wxTheApp->argc = static_cast<int>(argv.size());
    wxTheApp->argv.Init(wxTheApp->argc, argv.data());
  }
  std::vector<std::string> saved_;
};

// A message box: what it said, under which title, and whether the main window stood then.
struct SeenMessage {
  std::wstring text, title;
  bool frameShown = false;
  int count = 0;
};

class SeeMessage : public wxExpectModalBase<wxMessageDialog, SeeMessage> {
 public:
  explicit SeeMessage(SeenMessage& seen, int answer = wxID_OK) : seen_(seen), answer_(answer) {}

 protected:
  int OnInvoked(wxMessageDialog* dlg) const override {
    seen_.text = dlg->GetMessage().ToStdWstring();
    seen_.title = dlg->GetTitle().ToStdWstring();
    CMainFrame* frame = App()->mainFrame();
    seen_.frameShown = frame && frame->IsShown();
    ++seen_.count;
    return answer_;
  }

 private:
  SeenMessage& seen_;
  int answer_;
};

// The save dialog as it is opened: whether it would ask about replacing a file itself. Closed
// with Cancel.
class NoteChooser : public wxExpectModalBase<wxFileDialog, NoteChooser> {
 public:
  explicit NoteChooser(bool& asks) : asks_(asks) {}

 protected:
  int OnInvoked(wxFileDialog* dlg) const override {
    asks_ = dlg->HasFlag(wxFD_OVERWRITE_PROMPT);
    return wxID_CANCEL;
  }

 private:
  bool& asks_;
};

// Ends a run that started.
void CloseProgram() {
  if (CMainFrame* f = App()->mainFrame()) {
    f->Close(true);
    Pump(100);
  }
  App()->OnExit();
}

bool NoWindowLeft() {
  Pump(50);
  return wxTopLevelWindows.empty();
}

TEST(StartUpGui, AFileThatCannotBeOpenedEndsTheProgramWithItsReasonBeforeAnyWindow) {
  TempFolder dir("startup_test");
  const fs::path folder = dir.path() / "a folder.tvd";
  fs::create_directories(folder);
  const fs::path locked = dir.path() / "locked.tvd";
  std::ofstream(locked) << "tvd";
  fs::permissions(locked, fs::perms::none);
  struct Case {
    fs::path path;
    unsigned message;
  };
  std::vector<Case> cases{{dir.path() / "missing.tvd", 195}, {folder, 406}};
  // The superuser reads whatever the permissions say.
  if (geteuid() != 0) cases.push_back({locked, 408});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    CommandLine line({c.path.string()});
    SeenMessage seen;
    bool started = true;
    wxTEST_DIALOG(started = App()->CallOnInit(), SeeMessage(seen));
    EXPECT_FALSE(started);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.text, LoadResString(c.message));
    EXPECT_EQ(seen.title, LoadResString(AFX_IDS_APP_TITLE));
    EXPECT_FALSE(seen.frameShown);
    EXPECT_EQ(App()->mainFrame(), nullptr);
    EXPECT_TRUE(NoWindowLeft());
    EXPECT_EQ(CModelviewerApp::StartUpExitStatus(), 1);
    App()->OnExit();
  }
  fs::permissions(locked, fs::perms::owner_all);
}

// A file that is there but does not read as a document keeps the document's road: the window
// opens and the document's open says why.
TEST(StartUpGui, AFileThatDoesNotReadAsADocumentIsReportedWithTheWindowOpen) {
  TempFolder dir("startup_unreadable");
  const fs::path junk = dir.path() / "junk.tvd";
  std::ofstream(junk) << "not a document";
  CommandLine line({junk.string()});
  SeenMessage seen;
  bool started = false;
  wxTEST_DIALOG(started = App()->CallOnInit(), SeeMessage(seen));
  EXPECT_TRUE(started);
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.text, LoadResString(113));
  EXPECT_TRUE(seen.frameShown);
  EXPECT_NE(App()->mainFrame(), nullptr);
  CloseProgram();
}

// A document named by a path relative to the working folder is listed among the recent files,
// and remembered as the last folder, by its full path, as one chosen in the Open dialog: started
// again from another folder, the entry still opens it.
TEST(StartUpGui, ADocumentNamedRelativeToTheWorkingFolderIsRememberedByItsFullPath) {
  TempFolder dir("startup_relative");
  const fs::path source = fs::weakly_canonical(__FILE__).parent_path().parent_path().parent_path();
  fs::create_directories(dir.path() / "work" / "models");
  fs::copy_file(source / "sample_data" / "sample_house.tvd", dir.path() / "work" / "models" / "house.tvd");
  const fs::path before = fs::current_path();
  fs::current_path(dir.path() / "work");
  {
    CommandLine line({"./models/../models/house.tvd"});
    bool started = false;
    started = App()->CallOnInit();
    fs::current_path(before);
    ASSERT_TRUE(started);
    ASSERT_FALSE(App()->recentFiles().empty());
    const fs::path expected = fs::absolute(dir.path() / "work" / "models" / "house.tvd").lexically_normal();
    EXPECT_EQ(App()->recentFiles().front(), Utf8ToWide(expected.string()));
    EXPECT_EQ(sLastDataOpenedDir, Utf8ToWide(expected.parent_path().string()) + L"/");
    CloseProgram();
  }
}

// Closed through the window manager while the first-start questions wait for the window to be
// placed: nothing is asked, no freed window is touched, and the start-up ends with no window
// left and the settings saved as the window saved them.
TEST(StartUpGui, ClosingTheWindowWhileItIsPlacedEndsTheStartUp) {
  struct Case {
    bool firstLaunch;
    long unit;
  };
  for (const Case c : {Case{true, 0}, Case{false, -1}}) {
    SCOPED_TRACE(c.firstLaunch);
    {
      wxFileConfig config(wxString(), wxString(), wxString(SettingsFilePath()), wxString(), wxCONFIG_USE_LOCAL_FILE);
      config.Write("/MyOptions/bFirstLaunch", c.firstLaunch ? 1L : 0L);
      config.Write("/MyOptions/iLengthUnitID", c.unit);
      config.Flush();
    }
    int questions = 0;
    App()->checkForUpdate = [&](bool) {
      ++questions;
      return true;
    };
    App()->askLengthUnit = [&] {
      ++questions;
      return 0;
    };
    // The window manager's close request, as soon as events run.
    wxTheApp->CallAfter([] {
      if (CMainFrame* f = App()->mainFrame()) f->Close();
    });
    const bool started = App()->CallOnInit();
    App()->checkForUpdate = nullptr;
    App()->askLengthUnit = nullptr;
    EXPECT_FALSE(started);
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(App()->mainFrame(), nullptr);
    EXPECT_TRUE(NoWindowLeft());
    EXPECT_EQ(CModelviewerApp::StartUpExitStatus(), 0);
    App()->OnExit();
    // The window saved the settings as it closed.
    wxFileConfig saved(wxString(), wxString(), wxString(SettingsFilePath()), wxString(), wxCONFIG_USE_LOCAL_FILE);
    EXPECT_TRUE(saved.HasEntry("/Window/left"));
  }
  tvtest::SeedReturningUserSettings(std::getenv("XDG_CONFIG_HOME"));
}

// The toolkit's own windows (the print preview's buttons and page counter among them) speak
// Japanese, whatever the user's locale; every message box carries the program's title, the
// question before a file is replaced included.
TEST(StartUpGui, TheToolkitSpeaksJapaneseAndEveryQuestionCarriesTheTitle) {
  ASSERT_TRUE(App()->CallOnInit());
  CSplashWnd::HideSplash();
  EXPECT_EQ(wxGetTranslation("Close").ToStdWstring(), L"閉じる");
  EXPECT_EQ(wxString::Format(wxGetTranslation("Page %d of %d"), 1, 2).ToStdWstring(), L"1ページ (2ページ中)");
  EXPECT_EQ(wxTheApp->GetAppDisplayName().ToStdWstring(), LoadResString(AFX_IDS_APP_TITLE));

  SeenMessage seen;
  wxTEST_DIALOG(ShowMessage(195, MB_OK), SeeMessage(seen));
  EXPECT_EQ(seen.title, LoadResString(AFX_IDS_APP_TITLE));

  // Saving over a file that is there asks first, in the program's own message box: the file
  // chooser is not left to ask with its own untitled one.
  TempFolder dir("startup_overwrite");
  const fs::path there = dir.path() / "there.pdf";
  std::ofstream(there) << "%PDF";
  FileChooserRequest request;
  request.save = true;
  request.title = L"PDFファイルへの出力";
  request.filter = L"PDF ファイル(*.pdf)|*.pdf||";
  request.defaultExtension = L"pdf";
  request.addFilterExtension = true;
  bool chooserAsks = true;
  wxTEST_DIALOG(Ui().ChooseFile(request), NoteChooser(chooserAsks));
  EXPECT_FALSE(chooserAsks);
  struct Case {
    std::wstring typed;
    int answer;
    std::wstring result;
    int questions;
  };
  const std::wstring therePath = Utf8ToWide(there.string());
  const std::wstring stem = Utf8ToWide((dir.path() / "there").string());
  const std::wstring fresh = Utf8ToWide((dir.path() / "fresh.pdf").string());
  for (const Case& c : {Case{therePath, wxID_YES, therePath, 1}, Case{therePath, wxID_NO, L"", 1},
                        Case{stem, wxID_YES, therePath, 1},  // completed with the type's extension, then asked
                        Case{fresh, wxID_YES, fresh, 0}}) {
    SeenMessage asked;
    std::wstring result = L"unset";
    if (c.questions) {
      wxTEST_DIALOG(result = AcceptSavePath(nullptr, request, c.typed, 0), SeeMessage(asked, c.answer));
    } else {
      result = AcceptSavePath(nullptr, request, c.typed, 0);
    }
    EXPECT_EQ(result, c.result) << c.typed;
    EXPECT_EQ(asked.count, c.questions) << c.typed;
    if (!c.questions) continue;
    EXPECT_EQ(asked.title, LoadResString(AFX_IDS_APP_TITLE));
    EXPECT_NE(asked.text.find(therePath), std::wstring::npos);
  }
  // A name longer than the folder can hold is refused with the reason and the name, before any
  // work; the longest it holds is taken.
  const long longest = pathconf(dir.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 8);
  const std::wstring tooLong = Utf8ToWide((dir.path() / (std::string(longest - 3, 'x') + ".pdf")).string());
  const std::wstring fits = Utf8ToWide((dir.path() / (std::string(longest - 4, 'x') + ".pdf")).string());
  SeenMessage refused;
  std::wstring result = L"unset";
  wxTEST_DIALOG(result = AcceptSavePath(nullptr, request, tooLong, 0), SeeMessage(refused));
  EXPECT_TRUE(result.empty());
  EXPECT_EQ(refused.count, 1);
  EXPECT_EQ(refused.text, TooLongToSaveMessage(tooLong));
  EXPECT_EQ(AcceptSavePath(nullptr, request, fits, 0), fits);
  CloseProgram();
}


// The sample document in a temporary folder under a Shift-JIS name ("家"), as a Windows archive
// unpacks it: a name the toolkit cannot turn into text.
class SjisNamedSample {
 public:
  SjisNamedSample() : dir_("startup_sjis") {
    const fs::path source = fs::weakly_canonical(__FILE__).parent_path().parent_path().parent_path();
    file = dir_.path().string() + "/sjis_\x89\xc6.tvd";
    fs::copy_file(source / "sample_data" / "sample_house.tvd", fs::path(file));
  }
  const fs::path& folder() const { return dir_.path(); }
  std::string file;  // bytes

 private:
  TempFolder dir_;
};

// The argument as the toolkit passes it on after the program's own start kept its bytes.
TEST(StartUpGui, AShiftJisNameOnTheCommandLineOpensWithItsNameShown) {
  SjisNamedSample sample;
  std::string program = "tavelund-viewer", argument = sample.file;
  char* argv[] = {program.data(), argument.data(), nullptr};
  KeepArgumentBytes(2, argv);
  EXPECT_TRUE(wxString(argv[1]).IsAscii()) << "the toolkit gets a stand-in it can convert";
  EXPECT_EQ(WideToUtf8(ArgumentText(wxString(argv[1]))), sample.file);
  CommandLine line({argv[1]});
  SeenMessage seen;
  bool started = false;
  wxTEST_DIALOG(started = App()->CallOnInit(), SeeMessage(seen).Optional());
  ASSERT_TRUE(started);
  EXPECT_EQ(seen.count, 0) << wxString(seen.text).utf8_str();
  ASSERT_NE(g_pmdoc, nullptr);
  EXPECT_EQ(WideToUtf8(g_pmdoc->path), sample.file);
  EXPECT_NE(g_pmdoc->sheet, nullptr);
  EXPECT_EQ(App()->mainFrame()->GetTitle().ToStdWstring(), L"sjis_家 - " + LoadResString(AFX_IDS_APP_TITLE));
  ASSERT_FALSE(App()->recentFiles().empty());
  EXPECT_EQ(WideToUtf8(App()->recentFiles().front()), sample.file);
  CloseProgram();
  wxFileConfig config(wxString(), wxString(), wxString(SettingsFilePath()), wxString(), wxCONFIG_USE_LOCAL_FILE);
  config.DeleteGroup("/Recent File List");
  config.Flush();
}

#ifdef TAVELUND_VIEWER_PATH
// The program itself, started from a shell on a Shift-JIS name: it opens the document (and lists
// it among the recent files it saves) with no word from the toolkit about the argument.
TEST(StartUpGui, TheProgramStartedOnAShiftJisNameOpensItWithoutTheToolkitsWarning) {
  SjisNamedSample sample;
  const fs::path configHome = sample.folder() / "config";
  const fs::path settings = tvtest::SeedReturningUserSettings(configHome);
  const fs::path out = sample.folder() / "out.txt", err = sample.folder() / "err.txt";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v(*e);
    if (v.rfind("XDG_CONFIG_HOME=", 0) != 0 && v.rfind("TV_EXIT_AFTER_FIRST_PAINT=", 0) != 0) env.push_back(v);
  }
  env.push_back("XDG_CONFIG_HOME=" + configHome.string());
  env.push_back("TV_EXIT_AFTER_FIRST_PAINT=1");
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = TAVELUND_VIEWER_PATH, argument = sample.file;
  char* argv[] = {program.data(), argument.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0);
  int status = -1;
  // The program starts itself again with its own heap settings: it is still listed by its name.
  std::string listedAs;
  const bool ended = PumpUntil(
      [&] {
        if (std::ifstream comm("/proc/" + std::to_string(pid) + "/comm"); comm) {
          std::string name;
          if (std::getline(comm, name) && !name.empty()) listedAs = name;
        }
        return waitpid(pid, &status, WNOHANG) == pid;
      },
      tvtest::kHangGuardMs);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended);
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string said = read(err);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EXPECT_NE(read(out).find("first paint"), std::string::npos) << said;
  EXPECT_EQ(said.find("converted"), std::string::npos) << said;
  EXPECT_EQ(listedAs, fs::path(TAVELUND_VIEWER_PATH).filename().string().substr(0, 15));
  // The document was opened: it heads the recent files the program saved as it closed.
  const std::string saved = read(settings);
  EXPECT_NE(saved.find("File1=" + WideToUtf8(FileNameToStoredText(FileNameToWide(sample.file)))), std::string::npos)
      << saved;
}
#endif

}  // namespace
