#pragma once
// A UiServices for tests: records every message and what was asked of the user interface, and
// answers from scripted queues (or with the default button when a queue is empty).

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/UiServices.h"

class UiRecorder : public UiServices {
 public:
  struct Message {
    std::wstring text;
    unsigned type = 0;       // MB_ flags; for check-box messages MB_OKCANCEL or MB_OK
    bool withCheckBox = false;
    int result = 0;          // the answer given
    bool checked = false;    // check-box messages: the state answered
  };

  // What one progress window was told. Shared with the window, so it outlives it.
  struct Progress {
    std::wstring title;
    bool cancelDisabled = false;      // made without Cancel, or told so later (DisableCancel)
    bool modal = false;
    bool destroyed = false;
    int lower = 0, upper = 100, step = 1;
    int pos = 0;
    std::vector<std::wstring> texts;  // every SetText
    std::vector<int> positions;       // every SetPos (StepIt included)
    int pumps = 0;
    // The window reports cancelled once it has been pumped this many times (-1: never).
    int cancelAfterPumps = -1;
    bool cancelled = false;
  };

  // Answers for MessageBox and MessageBoxWithCheckBox, used in order.
  void QueueResult(int result) { results_.push_back(result); }
  // Check-box states for MessageBoxWithCheckBox, used in order (false when empty).
  void QueueChecked(bool checked) { checks_.push_back(checked); }
  // Answers for ChooseFile (empty = cancelled), used in order.
  void QueueFile(std::wstring path) { files_.push_back(std::move(path)); }
  // Answers for ChooseOption (an index, or -1 for a dialog closed without OK), used in order;
  // when empty the initial choice is taken.
  void QueueOption(int choice) { options_.push_back(choice); }
  // Progress windows created from now on report cancelled after `pumps` pumps.
  void CancelProgressAfter(int pumps) { cancelAfterPumps_ = pumps; }

  const std::vector<Message>& messages() const { return messages_; }
  const std::vector<std::shared_ptr<Progress>>& progresses() const { return progresses_; }
  const std::vector<FileChooserRequest>& fileRequests() const { return fileRequests_; }
  const std::vector<UiRefresh>& refreshes() const { return refreshes_; }
  // The dialog ids of every ChooseOption, in order.
  const std::vector<unsigned>& optionDialogs() const { return optionDialogs_; }
  int waitCursorDepth() const { return waitCursorDepth_; }
  int waitCursorUses() const { return waitCursorUses_; }
  // Texts of all messages, in order.
  std::vector<std::wstring> texts() const;
  void Clear();

  int MessageBox(const std::wstring& text, unsigned type) override;
  int MessageBoxWithCheckBox(const std::wstring& text, bool okCancel, bool& checked) override;
  std::unique_ptr<IProgressWindow> CreateProgress(const std::wstring& title, bool cancelDisabled) override;
  std::wstring ChooseFile(const FileChooserRequest& request) override;
  int ChooseOption(unsigned dialogId, const std::wstring& caption, const std::vector<std::wstring>& options,
                   int initial) override;
  void Refresh(UiRefresh what) override { refreshes_.push_back(what); }
  void BeginWaitCursor() override {
    ++waitCursorDepth_;
    ++waitCursorUses_;
  }
  void EndWaitCursor() override { --waitCursorDepth_; }
  void PaintPending() override { ++paintPendings_; }
  // How often the windows were let paint what waited.
  int paintPendings() const { return paintPendings_; }

 private:
  std::vector<Message> messages_;
  std::vector<std::shared_ptr<Progress>> progresses_;
  std::vector<FileChooserRequest> fileRequests_;
  std::vector<UiRefresh> refreshes_;
  std::deque<int> results_;
  std::deque<bool> checks_;
  std::deque<std::wstring> files_;
  std::deque<int> options_;
  std::vector<unsigned> optionDialogs_;
  int cancelAfterPumps_ = -1;
  int waitCursorDepth_ = 0;
  int waitCursorUses_ = 0;
  int paintPendings_ = 0;
};

// Installs a recorder for the life of the object and puts the previous services back after.
class ScopedUiRecorder {
 public:
  ScopedUiRecorder() : previous_(InstallUiServices(&recorder_)) {}
  ~ScopedUiRecorder() { InstallUiServices(previous_); }
  ScopedUiRecorder(const ScopedUiRecorder&) = delete;
  ScopedUiRecorder& operator=(const ScopedUiRecorder&) = delete;

  UiRecorder& operator*() { return recorder_; }
  UiRecorder* operator->() { return &recorder_; }
  UiRecorder& get() { return recorder_; }

 private:
  UiRecorder recorder_;
  UiServices* previous_;
};
