#include "app/InfoDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/SizeSetModel.h"
#include "res/xrc/XrcResources.h"
#include "platform/DialogNumber.h"
#include "platform/UiServices.h"

namespace {
template <class T>
T* Control(wxWindow& dialog, const char* name) {
  return dynamic_cast<T*>(dialog.FindWindow(XRCID(name)));
}

void SetText(wxWindow& dialog, const char* name, const std::wstring& text) {
  if (auto* t = Control<wxTextCtrl>(dialog, name)) t->ChangeValue(wxString(text));
}

// Paints a line sample across a panel: solid, dashed by the pattern (mm, 4 pixels each), or
// the word for none.
void BindLineSample(wxWindow& dialog, const char* name, const LineSample& sample) {
  auto* panel = Control<wxPanel>(dialog, name);
  if (!panel) return;
  panel->Bind(wxEVT_PAINT, [panel, sample](wxPaintEvent&) {
    wxPaintDC dc(panel);
    const wxSize size = panel->GetClientSize();
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const int y = size.y / 2;
    if (sample.mode == LineSample::kNone) {
      dc.DrawText(wxString::FromUTF8("無し"), 4, std::max(0, y - dc.GetCharHeight() / 2));
      return;
    }
    dc.SetPen(wxPen(*wxBLACK, 2));
    if (sample.mode == LineSample::kSolid) {
      dc.DrawLine(4, y, size.x - 4, y);
      return;
    }
    constexpr double kPixelsPerMM = 4.0;
    int x = 4;
    for (int guard = 0; x < size.x - 4 && guard < 1000; ++guard) {
      for (int i = 0; i < 6 && x < size.x - 4; i += 2) {
        if (!(sample.dash[i] >= 0.01)) break;
        const int dash = std::max(1, static_cast<int>(sample.dash[i] * kPixelsPerMM));
        dc.DrawLine(x, y, std::min(x + dash, size.x - 4), y);
        x += dash;
        const double gap = (i + 1 < 6 && sample.dash[i + 1] >= 0.01) ? sample.dash[i + 1] : 0.0;
        x += std::max(1, static_cast<int>(gap * kPixelsPerMM));
      }
    }
  });
}
}  // namespace

CDialogLineInfo::CDialogLineInfo(wxWindow* parent, const LineInfoFields& fields) : fields_(fields) {
  LoadDialogLayout(*this, parent, "CDialogLineInfo");
  BindLineSample(*this, "1099", fields_.cut);
  BindLineSample(*this, "1102", fields_.mountain);
  BindLineSample(*this, "1105", fields_.valley);
  SetText(*this, "1170", fields_.paperType);
  SetText(*this, "1014", FormatDialogInt(fields_.faceCount));
  SetText(*this, "1178", FormatDialogInt(fields_.partCount));
  Fit();
}

CPropertyDialog::CPropertyDialog(wxWindow* parent, const std::wstring& author, const std::wstring& comment) {
  LoadDialogLayout(*this, parent, "CPropertyDialog");
  SetText(*this, "1056", author);
  SetText(*this, "1061", comment);
  Fit();
}

CModelInfoDialog::CModelInfoDialog(wxWindow* parent, const ModelInfoFields& f) {
  LoadDialogLayout(*this, parent, "CModelInfoDialog");
  SetText(*this, "1014", FormatDialogInt(f.faceCount));
  SetText(*this, "1019", FormatDialogInt(f.vertexCount));
  SetText(*this, "1023", FormatDialogInt(f.materialCount));
  SetText(*this, "1035", FormatDialogInt(f.objectCount));
  SetText(*this, "1028", f.uvText);
  SetText(*this, "1031", FormatDialogInt(f.textureImageCount));
  Fit();
}

CLengthUnitDialog::CLengthUnitDialog(wxWindow* parent, int unit) {
  LoadDialogLayout(*this, parent, "CLengthUnitDialog");
  if (auto* mm = Control<wxRadioButton>(*this, "1276")) mm->SetValue(unit != 1);
  if (auto* in = Control<wxRadioButton>(*this, "1182")) in->SetValue(unit == 1);
  Fit();
}

int CLengthUnitDialog::Unit() const {
  auto* in = dynamic_cast<wxRadioButton*>(FindWindow(XRCID("1182")));
  return in && in->GetValue() ? 1 : 0;
}

int AskLengthUnit(wxWindow* parent) {
  CLengthUnitDialog dialog(parent, 0);
  return dialog.ShowModal() == wxID_OK ? dialog.Unit() : 0;
}

namespace {
const char* const kSizeFieldNames[4] = {"1040", "1038", "1238", "1020"};  // height, width, depth, scale
// Window ids stop at 32767: larger ids are named with "id" in front.
const char* const kUnitLabelNames[4] = {"id32959", "id32961", "id32963", "id32965"};
}  // namespace

CSizeSetDialog::CSizeSetDialog(wxWindow* parent, SizeSetModel& model) : model_(model) {
  LoadDialogLayout(*this, parent, "CSizeSetDialog");
  for (int f = 0; f < 4; ++f) {
    fields_[f] = Control<wxTextCtrl>(*this, kSizeFieldNames[f]);
    if (!fields_[f]) continue;
    fields_[f]->SetMaxLength(SizeSetModel::MaxLength(static_cast<SizeSetModel::Field>(f)));
    fields_[f]->Bind(wxEVT_TEXT, [this, f](wxCommandEvent&) { OnFieldEdited(f); });
  }
  for (const char* name : kUnitLabelNames)
    if (auto* label = Control<wxStaticText>(*this, name)) label->SetLabel(model_.UnitLabel());
  if (auto* check = Control<wxCheckBox>(*this, "1154")) {
    check->Show(model_.showFontSizeCheck);
    check->SetValue(model_.changeFontSize);
  }
  WriteFields(-1);
  Bind(wxEVT_BUTTON, &CSizeSetDialog::OnOk, this, wxID_OK);
  Fit();
}

void CSizeSetDialog::WriteFields(int except) {
  // ChangeValue raises no change event: writing a field never starts another update.
  for (int f = 0; f < 4; ++f)
    if (f != except && fields_[f]) fields_[f]->ChangeValue(wxString(model_.Text(static_cast<SizeSetModel::Field>(f))));
}

void CSizeSetDialog::OnFieldEdited(int field) {
  if (!fields_[field]) return;
  if (model_.Edit(static_cast<SizeSetModel::Field>(field), fields_[field]->GetValue().ToStdWstring())) WriteFields(field);
}

void CSizeSetDialog::OnOk(wxCommandEvent&) {
  if (!model_.SizesAcceptable()) {
    ShowMessage(SizeSetModel::kMsgSizeRange, MB_OK);
    return;
  }
  if (auto* check = Control<wxCheckBox>(*this, "1154")) model_.changeFontSize = check->IsShown() && check->GetValue();
  EndModal(wxID_OK);
}
