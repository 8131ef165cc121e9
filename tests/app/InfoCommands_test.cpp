// The settings, help and information commands through the dispatcher: the reset of the settings
// file, the help pages found or missing, the home page, and the companion viewer, with every
// browser or program launch recorded instead of run.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/fileconf.h>

#include <filesystem>
#include <fstream>

#include "app/CModelviewerDoc.h"
#include "app/CommandDispatcher.h"
#include "app/InfoCommands.h"
#include "core/CMyFilePath.h"
#include "core/Settings.h"
#include "platform/StringTable.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"

namespace fs = std::filesystem;

namespace {

struct InfoCommandsTest : ::testing::Test {
  TempFolder dir{"info_commands"};
  ScopedUiRecorder ui;
  CModelviewerDoc hub;
  CommandTarget frame{CmdOwner::Frame};
  CommandDispatcher dispatcher;
  std::vector<std::wstring> browsed;
  std::vector<std::pair<std::wstring, std::wstring>> started;
  bool browserWorks = true, programStarts = true;
  std::vector<std::wstring> helpFolders;
  bool reset = g_settingsReset;
  std::wstring viewer = sViewerPath;
  wxConfigBase* store = nullptr;  // the running program's open store, when a case has one

  InfoCommandsTest() {
    InfoCommandHooks h;
    h.doc = &hub;
    h.openInBrowser = [this](const std::wstring& a) {
      browsed.push_back(a);
      return browserWorks;
    };
    h.startProgram = [this](const std::wstring& p, const std::wstring& d) {
      started.emplace_back(p, d);
      return programStarts;
    };
    h.settingsFile = [this] { return SettingsFile(); };
    h.settingsStore = [this] { return store; };
    h.helpFolders = [this] { return helpFolders; };
    ConnectInfoCommands(frame, h);
    dispatcher.SetRoute(nullptr, nullptr, &frame, nullptr);
    g_settingsReset = false;
  }
  ~InfoCommandsTest() override {
    g_settingsReset = reset;
    sViewerPath = viewer;
  }
  std::wstring Path(const std::string& name) { return Utf8ToWide((dir.path() / name).string()); }
  std::wstring SettingsFile() { return Path("config/settings.ini"); }
  bool Run(unsigned id) { return dispatcher.Execute(id, CurrentRuleInputs(false)); }
  void WriteFile(const std::string& name, const std::string& text, bool executable = false) {
    fs::create_directories((dir.path() / name).parent_path());
    std::ofstream(dir.path() / name) << text;
    if (executable) chmod((dir.path() / name).c_str(), 0755);
  }
};

TEST_F(InfoCommandsTest, ResetDropsOptionsToolbarLayoutAndPlacementAndKeepsTheRest) {
  {
    auto config = OpenSettingsFile(SettingsFile());
    config->Write(L"/MyOptions/iToolbarSize", 40L);
    config->Write(L"/MySettings/sViewerPath", L"/opt/viewer");
    config->Write(L"/ControlBars/State/Bars", 3L);
    config->Write(L"/Window/left", 10L);
    config->Write(L"/Settings/X", 5L);
    config->Write(L"/Recent File List/File1", L"/tmp/a.tvd");
    ASSERT_TRUE(config->Flush());
  }
  ui->QueueResult(IDOK);
  ASSERT_TRUE(Run(32859));
  EXPECT_TRUE(g_settingsReset);
  ASSERT_EQ(ui->texts(), std::vector<std::wstring>{LoadResString(173)});
  auto config = OpenSettingsFile(SettingsFile());
  EXPECT_FALSE(config->HasGroup(L"/MyOptions"));
  EXPECT_FALSE(config->HasGroup(L"/ControlBars"));
  EXPECT_FALSE(config->HasGroup(L"/Window"));
  EXPECT_EQ(config->Read(L"/MySettings/sViewerPath", L""), L"/opt/viewer");
  EXPECT_EQ(config->Read(L"/Settings/X", 0L), 5L);
  EXPECT_TRUE(config->HasEntry(L"/Recent File List/File1"));
}

TEST_F(InfoCommandsTest, ResetInTheRunningProgramIsNotUndoneByTheSaveAtExit) {
  {
    auto config = OpenSettingsFile(SettingsFile());
    config->Write(L"/MyOptions/iToolbarSize", 40L);
    config->Write(L"/Window/left", 10L);
    config->Write(L"/Settings/X", 5L);
    ASSERT_TRUE(config->Flush());
  }
  // The store the program read at start-up and writes again when it closes.
  std::unique_ptr<wxFileConfig> running = OpenSettingsFile(SettingsFile());
  store = running.get();
  ui->QueueResult(IDOK);
  ASSERT_TRUE(Run(32859));
  EXPECT_EQ(ui->texts(), std::vector<std::wstring>{LoadResString(173)});
  const bool firstLaunch = bFirstLaunch;
  EXPECT_TRUE(SaveSettings(*running));
  bFirstLaunch = firstLaunch;
  running.reset();
  store = nullptr;
  auto config = OpenSettingsFile(SettingsFile());
  EXPECT_FALSE(config->HasGroup(L"/MyOptions"));
  EXPECT_FALSE(config->HasGroup(L"/Window"));
  EXPECT_EQ(config->Read(L"/Settings/X", 0L), 5L);
}

TEST_F(InfoCommandsTest, ResetCallsOnlyAStoreThatCannotBeWrittenAFailure) {
  // Groups that were never written (the tool-bar layout never is) or that an earlier reset
  // removed are no failure; a settings path that is not a file the program may rewrite is.
  struct Case {
    const char* name;
    const char* ini;  // null: a folder stands where the settings file should be
    bool error;
  };
  const Case cases[] = {
      {"all three groups", "[MyOptions]\niToolbarSize=40\n[ControlBars]\nx=1\n[Window]\nleft=3\n", false},
      {"no tool-bar layout", "[MyOptions]\niToolbarSize=40\n[Window]\nleft=3\n[Settings]\nX=5\n", false},
      {"after an earlier reset", "[MySettings]\nsViewerPath=/opt/viewer\n", false},
      {"empty file", "", false},
      {"folder in the file's place", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.path() / "config");
    if (c.ini)
      WriteFile("config/settings.ini", c.ini);
    else
      fs::create_directories(dir.path() / "config/settings.ini");
    ui->Clear();
    g_settingsReset = false;
    ui->QueueResult(IDOK);
    ASSERT_TRUE(Run(32859));
    EXPECT_TRUE(g_settingsReset);
    std::vector<std::wstring> expected{LoadResString(173)};
    if (c.error) expected.push_back(LoadResString(227));
    EXPECT_EQ(ui->texts(), expected);
    if (!c.ini) continue;
    auto config = OpenSettingsFile(SettingsFile());
    for (const wchar_t* group : {L"/MyOptions", L"/ControlBars", L"/Window"}) EXPECT_FALSE(config->HasGroup(group));
  }
}

TEST_F(InfoCommandsTest, ResetCancelledChangesNothingAndWithoutAFileSaysNothing) {
  WriteFile("config/settings.ini", "[MyOptions]\niToolbarSize=40\n");
  ui->QueueResult(IDCANCEL);
  ASSERT_TRUE(Run(32859));
  EXPECT_FALSE(g_settingsReset);
  EXPECT_TRUE(OpenSettingsFile(SettingsFile())->HasGroup(L"/MyOptions"));
  fs::remove(dir.path() / "config/settings.ini");
  ui->Clear();
  ui->QueueResult(IDOK);
  ASSERT_TRUE(Run(32859));
  EXPECT_TRUE(g_settingsReset);
  EXPECT_EQ(ui->messages().size(), 1u);
  EXPECT_FALSE(fs::exists(dir.path() / "config/settings.ini"));
}

TEST_F(InfoCommandsTest, HelpPagesComeFromTheFirstFolderHoldingThemElseTheMissingMessage) {
  helpFolders = {Path("prog"), Path("share")};
  WriteFile("share/help/index.html", "<html></html>");
  WriteFile("prog/help_cut/index.html", "<html></html>");
  ASSERT_TRUE(Run(ID_HELP_OPEN));
  ASSERT_TRUE(Run(32884));
  EXPECT_EQ(browsed, (std::vector<std::wstring>{L"file://" + Path("share") + L"/help/index.html",
                                                L"file://" + Path("prog") + L"/help_cut/index.html"}));
  EXPECT_TRUE(ui->messages().empty());

  // A folder named like the page is not a page: the page is missing.
  fs::remove_all(dir.path() / "share/help");
  fs::create_directories(dir.path() / "share/help/index.html");
  ASSERT_TRUE(Run(ID_HELP_OPEN));
  EXPECT_EQ(ui->texts(), std::vector<std::wstring>{LoadResString(210)});
  EXPECT_EQ(browsed.size(), 2u);
}

// A page that is there but that no program on the desktop can show is not missing: the message
// says that nothing could show it and names the page's file, whole, as it is on disk.
TEST_F(InfoCommandsTest, HelpPageNoProgramCanShowIsNamedInTheMessage) {
  const struct {
    unsigned command;
    const char* folder;
    const char* page;
  } cases[] = {
      {ID_HELP_OPEN, "prog", "help/index.html"},
      {32884, "prog", "help_cut/index.html"},
      // Characters a file address encodes, and a "%s" of the path's own, are shown as they are.
      {ID_HELP_OPEN, "ヘルプ 100% %s#", "help/index.html"},
  };
  browserWorks = false;
  for (const auto& c : cases) {
    helpFolders = {Path(c.folder)};
    WriteFile(std::string(c.folder) + "/" + c.page, "<html></html>");
    ui->Clear();
    browsed.clear();
    ASSERT_TRUE(Run(c.command));
    const std::wstring file = Path(c.folder) + L"/" + Utf8ToWide(c.page);
    ASSERT_EQ(browsed, std::vector<std::wstring>{FileUrl(file)}) << c.page;
    ASSERT_EQ(ui->messages().size(), 1u) << c.page;
    const std::wstring text = ui->texts()[0];
    EXPECT_NE(text, LoadResString(210)) << "the page is not missing";
    const std::wstring lead = LoadResString(424).substr(0, LoadResString(424).find(L"%s"));
    EXPECT_EQ(text, lead + file) << WideToUtf8(text);
    EXPECT_EQ(ui->messages()[0].type & MB_ICONMASK, unsigned(MB_ICONWARNING));
  }
}

// The desktop's launcher answers before it starts anything: an address no program is
// registered for is a failure, not a silent success.
TEST(HelpPages, LauncherFailsForAnAddressNoProgramTakes) {
  EXPECT_FALSE(OpenWithDefaultBrowser(L"x-tavelund-no-such-scheme:help/index.html"));
}

// The browser gets a file address: the path's bytes outside the plain set are percent-encoded,
// so spaces, '#', '%', '?' and non-ASCII names reach the page itself.
TEST(HelpPages, FileAddressesArePercentEncoded) {
  const struct {
    const wchar_t* path;
    const wchar_t* url;
  } cases[] = {
      {L"/usr/share/tavelund-viewer/help/index.html", L"file:///usr/share/tavelund-viewer/help/index.html"},
      {L"/home/a b/x#1/50%/q?.html", L"file:///home/a%20b/x%231/50%25/q%3F.html"},
      {L"/tmp/ヘルプ/index.html", L"file:///tmp/%E3%83%98%E3%83%AB%E3%83%97/index.html"},
      {L"/a~b_c-d.e/f+g&h;i", L"file:///a~b_c-d.e/f%2Bg%26h%3Bi"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileUrl(c.path), c.url) << WideToUtf8(c.path);
}

// A program started from the build folder (scripts/run.sh) finds both help pages there.
TEST(HelpPages, FoundBesideTheProgramInTheBuildFolder) {
  const std::wstring program = CMyFilePath::GetModuleFolder();
  for (const char* page : {"help/index.html", "help_cut/index.html"}) {
    SCOPED_TRACE(page);
    const std::wstring found = FindHelpPage(DefaultHelpFolders(), Utf8ToWide(page));
    ASSERT_EQ(found, program + Utf8ToWide(page));
    std::ifstream in(WideToUtf8(found), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("</html>"), std::string::npos);
  }
}

TEST_F(InfoCommandsTest, OnlyWebAddressesReachTheBrowser) {
  ASSERT_TRUE(Run(32874));
  EXPECT_EQ(browsed, std::vector<std::wstring>{LoadResString(112)});
  struct Case {
    const wchar_t* address;
    bool web;
  };
  const Case cases[] = {{L"https://www.kelvoria.example/", true}, {L"HTTP://example.org", true},
                        {L"file:///etc/passwd", false},          {L"javascript:alert(1)", false},
                        {L"https://", false},                    {L"http:///x", false},
                        {L"https://a b", false},                 {L"--help", false},
                        {L"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsWebAddress(c.address), c.web) << WideToUtf8(c.address);
}

TEST_F(InfoCommandsTest, ViewerMissingAsksForItAndCancelEndsTheCommand) {
  sViewerPath = Path("nowhere/viewer");
  ui->QueueFile(L"");
  ASSERT_TRUE(Run(32956));
  EXPECT_EQ(ui->texts(), std::vector<std::wstring>{LoadResString(208)});
  ASSERT_EQ(ui->fileRequests().size(), 1u);
  EXPECT_EQ(ui->fileRequests()[0].title, LoadResString(219));
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(sViewerPath, Path("nowhere/viewer"));

  // A file that is not executable is not a program either; the one chosen is kept.
  WriteFile("viewer.txt", "text");
  WriteFile("bin/viewer", "#!/bin/sh\n", true);
  sViewerPath = Path("viewer.txt");
  ui->QueueFile(Path("bin/viewer"));
  ASSERT_TRUE(Run(32956));
  EXPECT_EQ(sViewerPath, Path("bin/viewer"));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, Path("bin/viewer"));
  EXPECT_EQ(started[0].second, L"");  // no model: no document
}

TEST_F(InfoCommandsTest, ViewerWithAnUnsavedDocumentOffersNoSaveAndKeepsTheChangesMarked) {
  WriteFile("bin/viewer", "#!/bin/sh\n", true);
  sViewerPath = Path("bin/viewer");
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  doc->path = L"/home/u/Model one.tvd";
  tvtest::InstalledDocument installed(doc.get());
  hub.SetModifiedFlag(true);

  ui->QueueResult(IDCANCEL);
  ASSERT_TRUE(Run(32956));
  EXPECT_TRUE(started.empty());
  ui->QueueResult(IDOK);
  ASSERT_TRUE(Run(32956));
  ASSERT_EQ(ui->messages().size(), 2u);
  EXPECT_EQ(ui->messages()[0].type & MB_TYPEMASK, static_cast<unsigned>(MB_OKCANCEL));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].second, L"/home/u/Model one.tvd");
  EXPECT_TRUE(hub.modified());

  // Saved documents go straight on; a program that does not start says so.
  hub.SetModifiedFlag(false);
  programStarts = false;
  ui->Clear();
  ASSERT_TRUE(Run(32956));
  EXPECT_EQ(ui->texts(), std::vector<std::wstring>{LoadResString(208)});
  EXPECT_EQ(started.size(), 2u);
}

TEST_F(InfoCommandsTest, DetachedLaunchReportsWhetherTheProgramStarted) {
  WriteFile("bin/ok", "#!/bin/sh\nexit 0\n", true);
  InfoCommandHooks h;
  CommandTarget target{CmdOwner::Frame};
  sViewerPath = Path("bin/ok");
  ConnectInfoCommands(target, h);
  CommandDispatcher d;
  d.SetRoute(nullptr, nullptr, &target, nullptr);
  ASSERT_TRUE(d.Execute(32956, CurrentRuleInputs(false)));
  EXPECT_TRUE(ui->messages().empty());
}

}  // namespace
