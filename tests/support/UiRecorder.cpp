/*
 * Implements the recording UiServices. Each call is logged in the recorder and answered from the
 * front of its queue, or with a fixed default when that queue is empty. Progress windows are
 * RecordingProgress objects that write everything into a Progress record shared with the recorder,
 * so a test can still read it after the caller destroys the window.
 */
#include "support/UiRecorder.h"

namespace {

class RecordingProgress final : public IProgressWindow {
 public:
  explicit RecordingProgress(std::shared_ptr<UiRecorder::Progress> p) : p_(std::move(p)) {}
  // The record outlives the window through the shared pointer, and this flag shows the window was
  // released.
  ~RecordingProgress() override { p_->destroyed = true; }

  bool BeginModal(const std::wstring& title, bool) override {
    // The title given at creation wins; BeginModal's title is kept only when creation gave none.
    if (p_->title.empty()) p_->title = title;
    p_->modal = true;
    return true;
  }
  void SetRange(int lower, int upper, int step) override {
    p_->lower = lower;
    p_->upper = upper;
    p_->step = step;
  }
  int SetPos(int pos) override {
    int old = p_->pos;
    p_->pos = pos;
    p_->positions.push_back(pos);
    return old;
  }
  // Goes through SetPos so steps are recorded in positions too and the old position is returned.
  int StepIt() override { return SetPos(p_->pos + p_->step); }
  void SetText(const std::wstring& text) override { p_->texts.push_back(text); }
  // Resets only position and cancel state; positions, texts and pumps are kept.
  void Clear() override {
    p_->pos = 0;
    p_->cancelled = false;
  }
  void Show() override {}
  void Hide() override {}
  void PumpMessages(bool) override {
    ++p_->pumps;
    // Pumps are counted first, so cancelAfterPumps 2 cancels on the second pump and 0 on the
    // first. Once set, cancelled stays true until Clear, even if cancel is disabled afterwards.
    if (!p_->cancelDisabled && p_->cancelAfterPumps >= 0 && p_->pumps >= p_->cancelAfterPumps) p_->cancelled = true;
  }
  bool IsCancelled() const override { return p_->cancelled; }
  void DisableCancel() override { p_->cancelDisabled = true; }

 private:
  std::shared_ptr<UiRecorder::Progress> p_;
};

}  // namespace

std::vector<std::wstring> UiRecorder::texts() const {
  std::vector<std::wstring> out;
  for (const Message& m : messages_) out.push_back(m.text);
  return out;
}

void UiRecorder::Clear() {
  messages_.clear();
  progresses_.clear();
  fileRequests_.clear();
  refreshes_.clear();
  results_.clear();
  checks_.clear();
  files_.clear();
  options_.clear();
  optionDialogs_.clear();
  cancelAfterPumps_ = -1;
}

int UiRecorder::MessageBox(const std::wstring& text, unsigned type) {
  Message m;
  m.text = text;
  m.type = type;
  // results_ is shared with MessageBoxWithCheckBox, so queued answers are used in call order
  // across both kinds.
  if (!results_.empty()) {
    m.result = results_.front();
    results_.pop_front();
  } else {
    m.result = DefaultButtonFor(type);
  }
  messages_.push_back(m);
  return m.result;
}

int UiRecorder::MessageBoxWithCheckBox(const std::wstring& text, bool okCancel, bool& checked) {
  Message m;
  m.text = text;
  m.type = okCancel ? MB_OKCANCEL : MB_OK;
  m.withCheckBox = true;
  if (!results_.empty()) {
    m.result = results_.front();
    results_.pop_front();
  } else {
    m.result = IDOK;
  }
  // With an empty check queue checked stays false, and that false is also handed back to the
  // caller.
  if (!checks_.empty()) {
    m.checked = checks_.front();
    checks_.pop_front();
  }
  checked = m.checked;
  messages_.push_back(m);
  return m.result;
}

std::unique_ptr<IProgressWindow> UiRecorder::CreateProgress(const std::wstring& title, bool cancelDisabled) {
  auto p = std::make_shared<Progress>();
  p->title = title;
  p->cancelDisabled = cancelDisabled;
  // The threshold is copied now, so a later CancelProgressAfter leaves existing windows alone.
  p->cancelAfterPumps = cancelAfterPumps_;
  progresses_.push_back(p);
  return std::make_unique<RecordingProgress>(p);
}

int UiRecorder::ChooseOption(unsigned dialogId, const std::wstring&, const std::vector<std::wstring>&, int initial) {
  optionDialogs_.push_back(dialogId);
  if (options_.empty()) return initial;
  const int choice = options_.front();
  options_.pop_front();
  return choice;
}

std::wstring UiRecorder::ChooseFile(const FileChooserRequest& request) {
  fileRequests_.push_back(request);
  if (files_.empty()) return {};
  std::wstring f = files_.front();
  files_.pop_front();
  return f;
}
