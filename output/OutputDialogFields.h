#pragma once
// The values behind the print settings, cutter-mark, shrink, cut-page, cut-line and paper
// dialogs, without windows: what each dialog shows, what it enables, and what OK stores.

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

// The line kinds a direct cut sends to the cutter: cut lines, mountain and valley folds, and
// whether folds go as plain straight cuts.
struct CutLineTypeFields {
  int cut = 0;
  int mountain = 0;
  int straight = 0;
  int valley = 0;

  static CutLineTypeFields FromGlobals();
  void StoreToGlobals() const;

  // The straight-fold choice matters only while a fold kind is sent.
  bool StraightEnabled() const { return mountain != 0 || valley != 0; }
  // Empty when OK may close; otherwise the message (nothing would be cut).
  std::wstring CheckOk() const;
};

// The full paper and print dialog of the editing edition: paper, orientation, margins and the
// print options. Texts are as typed; sizes in the length unit, margins in millimetres.
struct PaperDialogFields {
  int paperIndex = 0;   // list position 0..11, 11 = custom ("その他")
  int orientation = 0;  // 0 portrait, 1 landscape
  std::wstring widthText, heightText;
  std::wstring sideMarginText, topMarginText;
  double customWidth = 0, customHeight = 0;  // mm of the custom paper (set by OK)
  int lineMode = 0;
  int darkness = 0;
  int pageNumbers = 0;
  int alignmentMarks = 0;
  int resolution = 0;
  int lineWidth = 0;

  // The paper's fields and the print settings; the size texts of the chosen paper.
  static PaperDialogFields From(const CPaper& paper, bool inch);
  // A new paper choice: the size texts of that paper (the custom size of `paper` for position
  // 11), editable only for the custom paper.
  void ChoosePaper(int index, const CPaper& paper, bool inch);
  bool SizeEditable() const { return paperIndex == kCustomIndex; }
  bool DarknessEnabled() const { return lineMode == 1; }

  // Empty when OK may close (custom size 50..5000 mm, margins of 0 or more that leave a
  // printable area), else the message. On success fills customWidth / customHeight.
  std::wstring CheckOk(const CPaper& paper, bool inch);
  // Writes the choice into `paper` (after CheckOk succeeded) and the print settings.
  void StoreTo(CPaper& paper) const;

  static constexpr int kCustomIndex = 11;
};

// List position (0..11) <-> paper id; positions follow the dialog's list ("A4", "A3", "A2",
// "A1", "Letter", "legal", "B5".."B1", "その他").
int PaperIdOfListIndex(int index);
int ListIndexOfPaperId(int id);
// A paper length as the size fields show it: "%d" of whole millimetres, or "%.2f" inches.
// The fields show the portrait size; the orientation is chosen apart.
std::wstring PaperSizeText(double mm, bool inch);
