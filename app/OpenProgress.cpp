#include "app/OpenProgress.h"

#include <algorithm>
#include <chrono>

#include "platform/StringTable.h"
#include "platform/UiServices.h"

namespace {
constexpr unsigned kMsgReadingTitle = 129;  // "ファイルの読み込み"
// The bar: the file read up to this percent, the steps after loading up to the next mark, then
// the drawing.
constexpr int kReadPercent = 80;
constexpr int kDrawingPercent = 90;
// Events are looked at this often while the open runs: the Cancel button answers at once, and
// the open is not slowed by repainting.
constexpr double kPumpSeconds = 0.1;

const wchar_t kReadingText[] = L"「%s」を読み込み中...";
const wchar_t kDrawingText[] = L"「%s」を描画中...";

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

OpenProgress::OpenProgress(std::wstring name, Clock clock)
    : name_(std::move(name)), clock_(clock ? std::move(clock) : Clock(SteadySeconds)), start_(Now()) {
  // What the dialog that chose the file covered is painted again before the work begins.
  lastPump_ = start_;
  Ui().PaintPending();
}

OpenProgress::~OpenProgress() { Close(); }

double OpenProgress::Now() const { return clock_(); }

std::wstring OpenProgress::StageText(Stage stage, const std::wstring& name) {
  std::wstring text = stage == Stage::kReading ? kReadingText : kDrawingText;
  text.replace(text.find(L"%s"), 2, name);
  return text;
}

bool OpenProgress::Reading(std::uint64_t done, std::uint64_t total) {
  if (cancelled_) return false;
  // Documents are below 2 GiB: done x 80 cannot overflow.
  const int percent = total ? static_cast<int>(std::min(done, total) * kReadPercent / total) : 0;
  Update(Stage::kReading, percent, false);
  return !cancelled_;
}

bool OpenProgress::Building() {
  if (cancelled_) return false;
  buildPercent_ = std::clamp(buildPercent_ + 1, kReadPercent, kDrawingPercent - 1);
  Update(Stage::kReading, buildPercent_, false);
  return !cancelled_;
}

void OpenProgress::Drawing() {
  if (!installed_) {
    installed_ = true;
    if (window_) window_->DisableCancel();
  }
  Update(Stage::kDrawing, kDrawingPercent, true);
}

void OpenProgress::Close() { window_.reset(); }

void OpenProgress::Update(Stage stage, int percent, bool force) {
  const double now = Now();
  if (!window_) {
    if (asked_ || now - start_ < kDelaySeconds) {
      // Until the window comes the other windows are painted as they need it (one the window
      // manager maps or places meanwhile), with no input taken.
      if (now - lastPump_ >= kPumpSeconds) {
        lastPump_ = now;
        Ui().PaintPending();
      }
      return;
    }
    // Asked once: services without windows give none, and the open goes on without.
    asked_ = true;
    const std::wstring title = LoadResString(kMsgReadingTitle);
    window_ = Ui().CreateProgress(title, installed_);
    if (!window_) return;
    window_->BeginModal(title, true);
    window_->SetRange(0, 100, 1);
    window_->SetText(StageText(stage, name_));
    stage_ = stage;
    force = true;
  }
  if (percent != percent_) {
    percent_ = percent;
    window_->SetPos(percent);
  }
  if (stage != stage_) {
    stage_ = stage;
    window_->SetText(StageText(stage, name_));
    force = true;
  }
  if (!force && now - lastPump_ < kPumpSeconds) return;
  lastPump_ = now;
  window_->PumpMessages(true);
  if (!installed_ && window_->IsCancelled()) cancelled_ = true;
}
