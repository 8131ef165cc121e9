#pragma once
// The values behind the print settings, cutter-mark, shrink, cut-page and paper dialogs,
// without windows: what each dialog shows, what it enables, and what OK stores.

#include <optional>
#include <string>
#include <vector>

class CPaper;

// Print settings: lines, darkness, line width, page numbers and bitmap resolution.
struct PrintSettingsFields {
  int noLines = 0;
  int pageNumbers = 0;
  int resolution = 0;   // list selection, -1 none
  int lineWidth = 0;    // list selection, -1 none
  int lineMode = 0;     // 0 vector lines, 1 lines in the bitmap
  int darkness = 0;     // 0..10

  static PrintSettingsFields FromGlobals();
  // Stores the print settings and makes `paper` the default for new documents.
  void StoreToGlobals(const CPaper& paper) const;

  bool DarknessEnabled() const { return lineMode == 1 && !noLines; }
  bool LineChoicesEnabled() const { return !noLines; }  // both radios and the width list
};

// Cutter registration marks: type and five distances as typed.
struct CutMarkFields {
  int type = 0;  // list selection: 0 off, 1, 2; -1 none
  std::wstring size, top, bottom, left, right;

  // Texts in the length unit (inch mode: "%.3f" inches, else whole millimetres).
  static CutMarkFields FromGlobals(bool inch);
  // The type held to 0..2, the size to 1..50 mm, the distances to 1..500 mm; a text that is
  // not a number reads as 0 and a value that does not compare as the upper bound.
  void StoreToGlobals(bool inch) const;
};

// The shrink percentage typed: the value when it is a whole number from 50 to 100, else the
// message that keeps the dialog open.
struct ShrinkCheck {
  std::optional<int> percent;
  std::wstring message;
};
ShrinkCheck CheckShrinkPercent(const std::wstring& text);

// The cut-page list ("1".."N"); an empty list cannot be confirmed.
std::vector<std::wstring> CutPageChoices(int pageCount);
bool CutPageCanConfirm(int pageCount, int selection);

// The full paper dialog's OK: a custom size from 50 to 5000 mm (texts in the length unit) and
// margins that leave a printable area. Empty when OK may close, else the message.
std::wstring CheckPaperDialog(const CPaper& paper, bool custom, const std::wstring& widthText,
                              const std::wstring& heightText, bool inch);
