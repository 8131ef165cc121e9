/*
 * Sends every user-facing request to the installed UiServices or, when none is installed, to a
 * built-in headless one. Ui() picks g_ui when it is set and otherwise the static headless object.
 * InstallUiServices swaps the pointer and returns the previous one so a caller can put it back.
 * The headless side prints messages to stderr as UTF-8 and answers with the button
 * DefaultButtonFor derives from the style bits, and its progress windows never report
 * cancellation.
 */
#include "platform/UiServices.h"

#include <cstdio>

#include "platform/StringTable.h"
#include "platform/codepage.h"

namespace {

// Keeps a position so SetPos and StepIt can return the previous one; StepIt moves by one whatever
// step SetRange was given.
class NullProgress final : public IProgressWindow {
 public:
  bool BeginModal(const std::wstring&, bool) override { return true; }
  void SetRange(int lower, int upper, int) override { lower_ = lower; upper_ = upper; }
  int SetPos(int pos) override { int old = pos_; pos_ = pos; return old; }
  int StepIt() override { return SetPos(pos_ + 1); }
  void SetText(const std::wstring&) override {}
  void Clear() override { pos_ = 0; }
  void Show() override {}
  void Hide() override {}
  void PumpMessages(bool) override {}
  bool IsCancelled() const override { return false; }

 private:
  int pos_ = 0, lower_ = 0, upper_ = 100;
};

// No windows: every question gets its default answer and the text goes to stderr so that a
// command-line tool still tells its user what happened.
class HeadlessUi final : public UiServices {
 public:
  int MessageBox(const std::wstring& text, unsigned type) override {
    std::fprintf(stderr, "%s\n", WideToUtf8(text).c_str());
    return DefaultButtonFor(type);
  }
  // The box is reported unchecked and OK is returned even for the OK/Cancel variant.
  int MessageBoxWithCheckBox(const std::wstring& text, bool, bool& checked) override {
    checked = false;
    std::fprintf(stderr, "%s\n", WideToUtf8(text).c_str());
    return IDOK;
  }
  std::unique_ptr<IProgressWindow> CreateProgress(const std::wstring&, bool) override {
    return std::make_unique<NullProgress>();
  }
  std::wstring ChooseFile(const FileChooserRequest&) override { return {}; }
  void Refresh(UiRefresh) override {}
};

HeadlessUi g_headless;
UiServices* g_ui = nullptr;

}  // namespace

UiServices& Ui() { return g_ui ? *g_ui : g_headless; }

UiServices* InstallUiServices(UiServices* services) {
  UiServices* old = g_ui;
  g_ui = services;
  return old;
}

// For MB_YESNOCANCEL | MB_DEFBUTTON2 (0x103) the set is 3 and second is 1, giving IDNO; in
// three-button sets DEFBUTTON3 wins when both bits are set, and MB_OK or an unknown set gives
// IDOK.
int DefaultButtonFor(unsigned type) {
  int second = (type & MB_DEFBUTTON2) != 0;
  int third = (type & MB_DEFBUTTON3) != 0;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return second ? IDCANCEL : IDOK;
    case MB_ABORTRETRYIGNORE: return third ? IDIGNORE : second ? IDRETRY : IDABORT;
    case MB_YESNOCANCEL: return third ? IDCANCEL : second ? IDNO : IDYES;
    case MB_YESNO: return second ? IDNO : IDYES;
    case MB_RETRYCANCEL: return second ? IDCANCEL : IDRETRY;
    default: return IDOK;
  }
}

int ShowMessage(const std::wstring& text, unsigned type) { return Ui().MessageBox(text, type); }

int ShowMessage(unsigned stringId, unsigned type) { return Ui().MessageBox(LoadResString(stringId), type); }
