#pragma once
// The application object: the start-up sequence, the splash's first look at input, the recent
// files, the shell's opens (recent files, dropped files) and the About box.

#include <wx/app.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandDispatcher.h"

class CModelviewerDoc;
class DocumentShell;
class CMainFrame;
class WxUiServices;
class wxPageSetupDialogData;

class CModelviewerApp : public wxApp {
 public:
  CModelviewerApp();
  ~CModelviewerApp() override;

  bool OnInit() override;   // the start-up sequence
  // The exit status when OnInit has ended the start-up before the main loop: 0 when the user
  // closed the window while it was being placed, 1 when the named file cannot be opened.
  static int StartUpExitStatus() { return startUpExitStatus_; }
  int OnExit() override;
  int FilterEvent(wxEvent& event) override;

  // A recent-file entry, a dropped file or the shell's open. Before the main window exists it
  // only records the path; afterwards the document opens it.
  CModelviewerDoc* OpenDocumentFile(const std::wstring& path);
  // Adds a path to the recent files unless it is an unpacked model's temporary document.
  void AddToRecentFileList(const std::wstring& path);
  const std::vector<std::wstring>& recentFiles() const { return recent_; }
  void SaveRecentFileList() const;

  void OnAppAbout();

  CModelviewerDoc* document() const { return doc_.get(); }
  // Null once the main window is gone (closed during start-up or at exit).
  CMainFrame* mainFrame() const { return frame_.get(); }
  CommandDispatcher& dispatcher() { return dispatcher_; }
  CommandTarget& commands() { return commands_; }

  // The parts that later stages of start-up call into; each stays unused until it is set.
  std::function<void(CModelviewerDoc&, const std::wstring&)> openFile;  // the document's open road
  std::function<bool(bool interactive)> checkForUpdate;                 // the update check
  std::function<int()> askLengthUnit;                                   // the unit dialog: 0 mm, 1 inch
  // The printer set-up's dialog; the toolkit's page set-up when unset.
  std::function<bool(wxWindow*, wxPageSetupDialogData&)> printerSetupDialog;

 private:
  // Runs events until the window manager has placed the main window (at most two seconds), so
  // that the first-start questions stand over it. The user may close the window meanwhile.
  void WaitUntilFramePlaced();
  // True while the main window exists and is not being closed.
  bool FrameAlive() const;
  // Undoes what the start-up built when it ends before the main loop (the toolkit calls no
  // OnExit then): the main window if it is still there, the document, the settings file.
  void EndStartUp();
  void LoadRecentFileList();
  // The start-up benchmark's end: the program closes after its first complete picture.
  void CloseAfterFirstPaint();

  std::unique_ptr<WxUiServices> ui_;
  std::unique_ptr<CModelviewerDoc> doc_;
  std::unique_ptr<DocumentShell> shell_;
  // Cleared by the toolkit when the window is deleted, whoever deletes it.
  wxWeakRef<CMainFrame> frame_;
  CommandDispatcher dispatcher_;
  CommandTarget commands_{CmdOwner::Application};
  std::vector<std::wstring> recent_;
  bool closeAfterStartUp_ = false;  // a first picture came while the named document opened
  static inline int startUpExitStatus_ = 1;
};

// The toolkit turns each argument of the program into text by the locale and drops, with a
// warning of its own, one that does not convert: a file name in Shift-JIS from a Windows archive.
// Called before the toolkit starts, KeepArgumentBytes puts a stand-in in place of every argument
// that is not plain ASCII, and ArgumentText gives an argument the toolkit passes on as the
// program's path text, with the bytes of the argument it stands for.
void KeepArgumentBytes(int argc, char** argv);
std::wstring ArgumentText(const wxString& argument);

// True when `path` ends in ".tmp.6KT" in any letter case (such documents are never listed).
bool IsTemporaryModelDocument(const std::wstring& path);
// The document path of a command-line text: a leading double quote drops the first and the last
// character.
std::wstring CommandLineDocumentPath(const std::wstring& commandLine);
// A document path named on the command line as a full path against the working folder, as the
// Open dialog gives one: the recent files and the last folder still name the document when the
// program is started from another folder. An empty path stays empty.
std::wstring CommandLineFullPath(const std::wstring& path);
// Why the file named on the command line cannot be opened at all, as the message to show:
// 195 when nothing is there, 406 for a folder, 408 when it may not be read, 426 for a name too
// long for the system (the caller names the file); 0 when it can be
// opened for reading (whether it reads as a document is for the document's open to say).
unsigned CommandLineFileProblem(const std::wstring& path);
