#pragma once
// The output dialogs: print settings (the viewer's and the editing edition's full paper
// dialog), cutter marks, the shrink for cutting, the page of a direct cut and the line kinds
// it cuts. Each is a window over the window-free fields of output/OutputDialogFields.h; the
// layouts come from res/<ClassName>.xrc.

#include <wx/dialog.h>

#include "output/OutputDialogFields.h"

class CPaper;

class CConfigPaperAndPrintDailog_ZENTA : public wxDialog {
 public:
  CConfigPaperAndPrintDailog_ZENTA(wxWindow* parent, PrintSettingsFields& fields);
  // True on OK with the fields read back.
  bool DoModal();

 private:
  void Read();
  void Enable();
  PrintSettingsFields& fields_;
  bool loaded_ = false;
};

class CConfigCutTombo : public wxDialog {
 public:
  CConfigCutTombo(wxWindow* parent, CutMarkFields& fields, bool inch);
  bool DoModal();

 private:
  CutMarkFields& fields_;
  bool inch_ = false;
  bool loaded_ = false;
};

// The percentage (50..100) the pattern is shrunk to for cutting, with a spin control.
class CScaleForZENTADialog : public wxDialog {
 public:
  CScaleForZENTADialog(wxWindow* parent, int percent);
  // True on OK; percent() then holds the accepted value.
  bool DoModal();
  int percent() const { return percent_; }
  // What OK does: checks the field; says why and returns false when it is refused.
  bool TryOk();

 private:
  int percent_ = 100;
  bool loaded_ = false;
};

// The line kinds a direct cut sends. The straight-fold check is usable only while a fold
// kind is ticked; OK needs at least one of cut lines, mountain and valley folds.
class CSelectCutLineTypeDialogZENTA : public wxDialog {
 public:
  CSelectCutLineTypeDialogZENTA(wxWindow* parent, CutLineTypeFields& fields);
  bool DoModal();
  bool TryOk();

 private:
  void Read();
  void Enable();
  CutLineTypeFields& fields_;
  bool loaded_ = false;
};

// The page of the page list a direct cut sends ("1".."N"), and the button that chooses the
// line kinds (stored in the cut settings on its OK). An empty list cannot be confirmed.
class CCutPageDialog : public wxDialog {
 public:
  CCutPageDialog(wxWindow* parent, int pageCount);
  // True on OK; pageIndex() is then the zero-based page chosen.
  bool DoModal();
  int pageIndex() const { return pageIndex_; }
  bool TryOk();
  // The line-kind button: the cut-line dialog over the cut settings.
  void OnLineKinds();

 private:
  int pageCount_ = 0;
  int pageIndex_ = 0;
  bool loaded_ = false;
};

// The editing edition's paper and print dialog: paper (with a custom size), orientation,
// margins, line printing, page numbers, alignment marks and the bitmap resolution.
class CConfigPaperAndPrintDialog : public wxDialog {
 public:
  // `paper` gives the custom size shown for "その他" and is the base OK checks against.
  CConfigPaperAndPrintDialog(wxWindow* parent, PaperDialogFields& fields, const CPaper& paper, bool inch);
  bool DoModal();
  bool TryOk();
  // A paper chosen in the list: its size shown, the size fields editable for the custom one.
  void OnPaperChosen();

 private:
  void Read();
  void Write();
  PaperDialogFields& fields_;
  const CPaper& paper_;
  bool inch_ = false;
  bool loaded_ = false;
};
