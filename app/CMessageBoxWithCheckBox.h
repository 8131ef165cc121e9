#pragma once
// Modal messages with a "do not show again" check box: the OK-only form and the OK/Cancel form.
// The caller sets the message, runs DoModal and reads the check box afterwards, whatever the
// answer; what the check box suppresses is the caller's business.

#include <string>

class wxWindow;

class CMessageBoxWithCheckBox {
 public:
  explicit CMessageBoxWithCheckBox(wxWindow* parent = nullptr) : parent_(parent) {}
  virtual ~CMessageBoxWithCheckBox() = default;

  // IDOK (1) or IDCANCEL (2); Esc counts as Cancel, in the OK-only form too.
  int DoModal();

  std::wstring m_message;
  bool m_check = false;

 protected:
  CMessageBoxWithCheckBox(wxWindow* parent, bool okCancel) : parent_(parent), okCancel_(okCancel) {}

 private:
  wxWindow* parent_;
  bool okCancel_ = false;
};

class CMessageBoxWithCheckBoxOKCancel : public CMessageBoxWithCheckBox {
 public:
  explicit CMessageBoxWithCheckBoxOKCancel(wxWindow* parent = nullptr) : CMessageBoxWithCheckBox(parent, true) {}
};
