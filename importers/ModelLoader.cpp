/*
 * Implements the loaders' shared progress window and two helpers for text taken from model files.
 * Update turns a count into a whole percentage for UpdatePercent, which pushes it and polls Cancel
 * only on a change; once cancelled, every later call returns false.
 */
#include "importers/ModelLoader.h"

#include "platform/StringTable.h"
#include "platform/codepage.h"

ImportProgress::ImportProgress() : window_(Ui().CreateProgress(LoadResString(129), false)) {
  window_->BeginModal(LoadResString(129), true);
  window_->SetRange(0, 100, 1);
  window_->SetText(LoadResString(131));
}

ImportProgress::~ImportProgress() = default;

bool ImportProgress::Update(std::uint64_t done, std::uint64_t total) {
  int percent = 0;
  if (total > 0) {
    if (done > total) done = total;
    // done x 100 cannot overflow for any file below 2^57 bytes; larger counts are scaled first.
    percent = done < (1ull << 57) ? static_cast<int>(done * 100 / total) : static_cast<int>(done / (total / 100 + 1));
  }
  return UpdatePercent(percent);
}

bool ImportProgress::UpdatePercent(int percent) {
  if (cancelled_) return false;
  // lastPercent_ starts at 0, so calls that stay at 0 % return true without pumping messages or
  // polling Cancel.
  if (percent == lastPercent_) return true;
  window_->SetPos(percent);
  window_->PumpMessages(true);
  if (window_->IsCancelled()) {
    cancelled_ = true;
    return false;
  }
  lastPercent_ = percent;
  return true;
}

void ImportProgress::Building() { window_->SetText(LoadResString(133)); }

std::wstring AnsiName(const std::string& bytes) { return MultiByteToWide(932, bytes); }

std::wstring QuotedInMessage(const std::wstring& text, std::size_t most) {
  if (text.size() <= most || most < 8) return text;
  // With most 240: the tail is 80 characters, the head 159, and the ellipsis 1, for 240 in all.
  const std::size_t tail = most / 3;
  const std::size_t head = most - tail - 1;
  return text.substr(0, head) + L"\u2026" + text.substr(text.size() - tail);
}
