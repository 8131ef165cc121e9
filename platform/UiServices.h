#pragma once
// The one road from the libraries below views/ to the user: message boxes, progress windows,
// file choosers and the refreshes the core asks of the windows. The application installs the
// wx implementation at start-up; tests install a recorder; with nothing installed a headless
// implementation answers every question with its default button and prints the text to stderr.

#include <memory>
#include <string>
#include <vector>

// Message box styles and results, with the values callers and stored answers already know.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_TYPEMASK = 0xF,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// A long operation's popup: text line, bar, Cancel button. Pumping lets the main window
// repaint while the operation runs on the user-interface thread.
class IProgressWindow {
 public:
  virtual ~IProgressWindow() = default;
  virtual bool BeginModal(const std::wstring& title, bool smooth) = 0;
  virtual void SetRange(int lower, int upper, int step) = 0;
  virtual int SetPos(int pos) = 0;
  virtual int StepIt() = 0;
  virtual void SetText(const std::wstring& text) = 0;
  virtual void Clear() = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void PumpMessages(bool cancelOnEsc) = 0;
  virtual bool IsCancelled() const = 0;
  // From now on the operation can no longer be stopped: the Cancel button is disabled and Esc
  // does nothing. (Windows made with cancel disabled have no button at all.)
  virtual void DisableCancel() {}
};

struct FileChooserRequest {
  bool save = false;                 // save dialog (with overwrite prompt) or open dialog
  bool overwritePrompt = true;       // save dialogs: ask before an existing file is replaced
  bool addFilterExtension = false;   // save dialogs: a name typed without extension gets the chosen type's
  std::wstring title;
  std::wstring filter;               // "Text (*.x)|*.x||" form
  std::wstring defaultExtension;     // without the dot
  std::wstring defaultName;
  std::wstring initialFolder;
};

// Refreshes of windows that the core and the readers ask for without knowing the windows.
enum class UiRefresh {
  PartsListSelection,   // the parts list follows the document's selection list
  PartsList,            // the parts list is rebuilt
  ObjectList,
  MaterialList,
  StatusText,
};

class UiServices {
 public:
  virtual ~UiServices() = default;

  // Shows text with the buttons and icon of `type`; returns the IDxxx of the button pressed.
  virtual int MessageBox(const std::wstring& text, unsigned type) = 0;

  // A message with a "do not show again" check box; okCancel selects the OK/Cancel variant.
  // Returns IDOK or IDCANCEL (Esc is IDCANCEL); `checked` receives the box's state.
  virtual int MessageBoxWithCheckBox(const std::wstring& text, bool okCancel, bool& checked) = 0;

  // A new progress window (not yet shown unless the implementation shows it at creation).
  virtual std::unique_ptr<IProgressWindow> CreateProgress(const std::wstring& title, bool cancelDisabled) = 0;

  // Empty result when the user cancels.
  virtual std::wstring ChooseFile(const FileChooserRequest& request) = 0;

  virtual void Refresh(UiRefresh what) = 0;

  // A small modal dialog (resource `dialogId`) with `caption`, one radio button per option and
  // an OK button; `initial` is selected when it opens. Returns the index chosen with OK, or -1
  // when the dialog was closed another way (Esc, close box). Without windows: `initial`.
  virtual int ChooseOption(unsigned dialogId, const std::wstring& caption,
                           const std::vector<std::wstring>& options, int initial) {
    (void)dialogId;
    (void)caption;
    (void)options;
    return initial;
  }

  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
  // Lets the windows paint what a long operation on the user-interface thread has left
  // unpainted meanwhile (the place of a dialog that just closed, a window the window manager
  // mapped or moved), taking no input: nothing the user does runs while the operation holds its
  // data. Cheap when nothing waits; the operation calls it every few hundredths of a second
  // until it shows a progress window. Without windows: nothing.
  virtual void PaintPending() {}
};

// The installed implementation (never null: a headless one when none was installed).
UiServices& Ui();
// Installs `services` (not owned; null restores the headless one). Returns the previous one.
UiServices* InstallUiServices(UiServices* services);

// Conveniences over Ui().MessageBox.
int ShowMessage(const std::wstring& text, unsigned type = MB_OK);
int ShowMessage(unsigned stringId, unsigned type = MB_OK);

// The button a headless answer takes for `type`: the default button of that set.
int DefaultButtonFor(unsigned type);

// Scoped wait cursor.
class WaitCursor {
 public:
  WaitCursor() { Ui().BeginWaitCursor(); }
  ~WaitCursor() { Ui().EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};
