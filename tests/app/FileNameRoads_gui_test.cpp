// A document whose file name is not UTF-8 (Shift-JIS, as a Windows archive unpacks it) opens by
// every road a user takes: the Open dialog (which lists it), a drop, the recent files, the
// recent files saved and read back at the next start, with the title and the list showing the
// name and the last folder kept by its bytes.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <dlfcn.h>
#include <glib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "app/CModelviewerDoc.h"
#include "app/CSplashWnd.h"
#include "app/CommandTable.h"
#include "app/FileChooserNames.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "platform/FileNames.h"
#include "platform/StringTable.h"
#include "platform/TempFolder.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"
#include "support/GuiPump.h"

namespace fs = std::filesystem;

namespace {

using tvtest::Pump;
using tvtest::PumpUntil;

CModelviewerApp* App() { return dynamic_cast<CModelviewerApp*>(wxTheApp); }

// The sample document copied into a folder and a file both named in Shift-JIS ("家式", "家").
class SjisDocument {
 public:
  SjisDocument() : dir_("sjis_roads") {
    const fs::path source = fs::weakly_canonical(__FILE__).parent_path().parent_path().parent_path();
    folder = dir_.path().string() + "/\x89\xc6\x8e\xae";
    file = folder + "/sjis_\x89\xc6.tvd";
    fs::create_directories(fs::path(folder));
    fs::copy_file(source / "sample_data" / "sample_house.tvd", fs::path(file));
  }
  std::wstring path() const { return FileNameToWide(file); }
  std::string folder, file;  // bytes

 private:
  TempFolder dir_;
};

// The program started with no document, its splash closed; closed at the end, saving its settings.
class Running {
 public:
  Running() {
    started = App()->CallOnInit();
    if (started) CSplashWnd::HideSplash();
  }
  ~Running() {
    if (CMainFrame* f = App()->mainFrame()) {
      f->Close(true);
      Pump(100);
    }
    App()->OnExit();
  }
  CMainFrame* frame() const { return App()->mainFrame(); }
  void Command(unsigned id) const {
    wxCommandEvent event(wxEVT_MENU, CMainFrame::WindowIdOf(id));
    frame()->ProcessWindowEvent(event);
  }
  bool started = false;
};

std::string OpenedBytes() { return g_pmdoc ? WideToUtf8(g_pmdoc->path) : std::string(); }

std::wstring RecentMenuLabel(CMainFrame* f) {
  wxMenuItem* item = f->GetMenuBar()->FindItem(CMainFrame::WindowIdOf(ID_FILE_MRU_FILE1));
  return item ? item->GetItemLabel().ToStdWstring() : std::wstring();
}

void ForgetRecentFiles() {
  wxFileConfig config(wxString(), wxString(), wxString(SettingsFilePath()), wxString(), wxCONFIG_USE_LOCAL_FILE);
  config.DeleteGroup("/Recent File List");
  config.DeleteEntry("/MySettings/sLastDataOpenedDir");
  config.Flush();
}

template <class F>
F Gtk(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// The Open dialog as the user meets it: it opens in the last folder, its filter lists the
// document, and the user picks the document. What the chooser returns is read by its bytes.
class PickInDialog : public wxExpectModalBase<wxFileDialog, PickInDialog> {
 public:
  PickInDialog(const SjisDocument& doc, std::string& openedIn, bool& listed, bool& otherListed, bool& picked)
      : doc_(doc), openedIn_(openedIn), listed_(listed), otherListed_(otherListed), picked_(picked) {}

 protected:
  int OnInvoked(wxFileDialog* dlg) const override {
    void* chooser = dlg->GetHandle();
    const auto currentFolder = Gtk<char* (*)(void*)>("gtk_file_chooser_get_current_folder");
    const auto setFileName = Gtk<int (*)(void*, const char*)>("gtk_file_chooser_set_filename");
    const auto getFileName = Gtk<char* (*)(void*)>("gtk_file_chooser_get_filename");
    if (!chooser || !currentFolder || !setFileName || !getFileName) return wxID_CANCEL;
    // The chooser reads the folder as events run.
    PumpUntil([&] {
      std::unique_ptr<char, decltype(&g_free)> folder(currentFolder(chooser), &g_free);
      openedIn_ = folder ? folder.get() : "";
      return !openedIn_.empty();
    }, tvtest::kHangGuardMs);
    listed_ = DialogFilterLists(*dlg, 0, doc_.folder, "sjis_\x89\xc6.tvd");
    otherListed_ = DialogFilterLists(*dlg, 0, doc_.folder, "sjis_\x89\xc6.txt");
    setFileName(chooser, doc_.file.c_str());
    picked_ = PumpUntil([&] {
      std::unique_ptr<char, decltype(&g_free)> chosen(getFileName(chooser), &g_free);
      return chosen && doc_.file == chosen.get();
    }, tvtest::kHangGuardMs);
    return picked_ ? wxID_OK : wxID_CANCEL;
  }

 private:
  const SjisDocument& doc_;
  std::string& openedIn_;
  bool& listed_;
  bool& otherListed_;
  bool& picked_;
};

class SeeMessage : public wxExpectModalBase<wxMessageDialog, SeeMessage> {
 public:
  explicit SeeMessage(std::wstring& text) : text_(text) {}

 protected:
  int OnInvoked(wxMessageDialog* dlg) const override {
    text_ = dlg->GetMessage().ToStdWstring();
    return wxID_OK;
  }

 private:
  std::wstring& text_;
};

TEST(FileNameRoadsGui, AShiftJisNamedDocumentOpensByTheDialogADropAndTheRecentFilesOfTheNextStart) {
  SjisDocument doc;
  const std::wstring title = L"sjis_家 - " + LoadResString(AFX_IDS_APP_TITLE);
  {
    Running run;
    ASSERT_TRUE(run.started);
    // The Open dialog starts in the last folder, itself named in Shift-JIS.
    sLastDataOpenedDir = FileNameToWide(doc.folder + "/");
    std::string openedIn;
    bool listed = false, otherListed = true, picked = false;
    wxTEST_DIALOG(run.Command(ID_FILE_OPEN), PickInDialog(doc, openedIn, listed, otherListed, picked));
    EXPECT_EQ(openedIn, doc.folder);
    EXPECT_TRUE(listed) << "the filter lists the document by its bytes";
    EXPECT_FALSE(otherListed);
    ASSERT_TRUE(picked);
    EXPECT_EQ(OpenedBytes(), doc.file);
    ASSERT_NE(g_pmdoc->sheet, nullptr);
    EXPECT_EQ(run.frame()->GetTitle().ToStdWstring(), title);
    ASSERT_FALSE(App()->recentFiles().empty());
    EXPECT_EQ(WideToUtf8(App()->recentFiles().front()), doc.file);
    EXPECT_NE(RecentMenuLabel(run.frame()).find(FileNameForDisplay(doc.path())), std::wstring::npos)
        << wxString(RecentMenuLabel(run.frame())).utf8_str();
    EXPECT_EQ(WideToUtf8(sLastDataOpenedDir), doc.folder + "/");

    // Dropped from a file manager, as a "text/uri-list" whose escapes hold the bytes.
    PMdoc* before = g_pmdoc;
    std::unique_ptr<char, decltype(&g_free)> uri(g_filename_to_uri(doc.file.c_str(), nullptr, nullptr), &g_free);
    ASSERT_NE(uri, nullptr);
    run.frame()->OpenDroppedFiles(std::string("# from a file manager\r\n") + uri.get() + "\r\n");
    EXPECT_NE(g_pmdoc, before) << "opened again";
    EXPECT_EQ(OpenedBytes(), doc.file);
    EXPECT_EQ(run.frame()->GetTitle().ToStdWstring(), title);
  }
  // The next start reads the list and the folder back from the settings file, which holds text.
  {
    std::ifstream in(fs::path(WideToUtf8(SettingsFilePath())), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(IsValidUtf8(text.data(), text.size()));
    EXPECT_NE(text.find("File1=file://" + doc.folder.substr(0, doc.folder.rfind('/')) + "/%89%C6%8E%AE/sjis_%89%C6.tvd"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("sLastDataOpenedDir=file://"), std::string::npos) << text;
  }
  {
    Running run;
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(App()->recentFiles().empty());
    EXPECT_EQ(WideToUtf8(App()->recentFiles().front()), doc.file);
    EXPECT_EQ(WideToUtf8(sLastDataOpenedDir), doc.folder + "/");
    EXPECT_NE(RecentMenuLabel(run.frame()).find(L"sjis_家.tvd"), std::wstring::npos);
    PMdoc* before = g_pmdoc;
    run.Command(ID_FILE_MRU_FILE1);
    EXPECT_NE(g_pmdoc, before);
    EXPECT_EQ(OpenedBytes(), doc.file);
    EXPECT_EQ(run.frame()->GetTitle().ToStdWstring(), title);
  }
  ForgetRecentFiles();
}

// What truly cannot be opened is said in the program's words, naming it: a dropped address of
// another machine, a name longer than the system takes. Nothing else changes.
TEST(FileNameRoadsGui, ANameThatCannotBeUsedIsNamedInTheProgramsOwnMessage) {
  Running run;
  ASSERT_TRUE(run.started);
  PMdoc* before = g_pmdoc;
  std::wstring said;
  wxTEST_DIALOG(run.frame()->OpenDroppedFiles("sftp://elsewhere.example/models/sjis_%89%C6.tvd\r\n"), SeeMessage(said));
  EXPECT_EQ(g_pmdoc, before);
  EXPECT_EQ(said, UnusableFileNameMessage(L"sftp://elsewhere.example/models/sjis_%89%C6.tvd"));

  const std::wstring tooLong = L"/tmp/" + std::wstring(300, L'x') + L".tvd";
  said.clear();
  wxTEST_DIALOG(App()->OpenDocumentFile(tooLong), SeeMessage(said));
  EXPECT_EQ(g_pmdoc, before);
  EXPECT_EQ(said, UnusableFileNameMessage(tooLong));
  EXPECT_TRUE(App()->recentFiles().empty() || App()->recentFiles().front() != tooLong);
  ForgetRecentFiles();
}


// The name a save dialog offers is text the user edits: a document named in Shift-JIS offers its
// name as it is shown.
class NoteOfferedName : public wxExpectModalBase<wxFileDialog, NoteOfferedName> {
 public:
  explicit NoteOfferedName(std::string& name) : name_(name) {}

 protected:
  int OnInvoked(wxFileDialog* dlg) const override {
    const auto currentName = Gtk<char* (*)(void*)>("gtk_file_chooser_get_current_name");
    if (currentName && dlg->GetHandle()) {
      std::unique_ptr<char, decltype(&g_free)> name(currentName(dlg->GetHandle()), &g_free);
      name_ = name ? name.get() : "";
    }
    return wxID_CANCEL;
  }

 private:
  std::string& name_;
};

TEST(FileNameRoadsGui, ASaveDialogOffersTheDocumentsNameAsItIsShown) {
  Running run;
  ASSERT_TRUE(run.started);
  FileChooserRequest request;
  request.save = true;
  request.filter = L"PDF (*.pdf)|*.pdf||";
  request.defaultExtension = L"pdf";
  request.defaultName = FileNameToWide("sjis_\x89\xc6");
  std::string offered;
  wxTEST_DIALOG(Ui().ChooseFile(request), NoteOfferedName(offered));
  EXPECT_EQ(offered, "sjis_\xe5\xae\xb6.pdf");  // "sjis_家.pdf" in UTF-8
}

}  // namespace
