/*
 * Builds the modal dialogs of the editing commands from XRC layouts and moves values between their
 * controls and the caller's field structs. The checks themselves come from the dialog logic.
 * RunCheckedDialog lets a dialog's OK button close it only when a check passes; otherwise the
 * message is shown and the typed values are kept. The caller's struct changes only on OK. A layout
 * that fails to load, or a missing control, returns false just like Cancel.
 */
#include "app/EditDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <functional>
#include <string>

#include "app/ColourChoice.h"
#include "app/OwnerDrawnButtons.h"
#include "res/xrc/XrcResources.h"
#include "platform/DialogNumber.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "views/ElementDialogLogic.h"

namespace {

// Shows `dialog` modally. Its OK button closes it only when `refusal` gives no message; a
// refusal is shown and the dialog stays open with what was typed.
bool RunCheckedDialog(wxDialog& dialog, const std::function<std::wstring()>& refusal) {
  // The handler binds to the OK button only. Leaving without Skip stops wx from ending the modal
  // loop. Skip passes the event on to the default handler, which closes the dialog with wxID_OK.
  dialog.Bind(
      wxEVT_BUTTON,
      [&](wxCommandEvent& event) {
        const std::wstring message = refusal();
        if (!message.empty()) {
          ShowMessage(message, MB_OK | MB_ICONWARNING);
          return;
        }
        event.Skip();
      },
      wxID_OK);
  // The check runs on every OK press, so it can fill output values as a side effect of passing.
  dialog.Fit();
  dialog.CentreOnParent();
  return dialog.ShowModal() == wxID_OK;
}

}  // namespace


bool AskDiscardPattern(wxWindow* parent, int textCount, DiscardChoice& choice) {
  wxDialog dialog;
  if (!LoadDialogLayout(dialog, parent, "CUnfoldUndoDialog")) return false;
  auto* reuse = XRCCTRL(dialog, "1001", wxCheckBox);
  auto* carry = XRCCTRL(dialog, "1002", wxCheckBox);
  if (!reuse || !carry) return false;
  // Both boxes start ticked. A disabled reuse box keeps its tick and is still read on OK.
  reuse->SetValue(true);
  carry->SetValue(true);
  reuse->Enable(ReuseTextsEnabled(textCount));
  dialog.Fit();
  dialog.CentreOnParent();
  if (dialog.ShowModal() != wxID_OK) return false;
  choice.reuseTexts = reuse->GetValue();
  choice.carryCuts = carry->GetValue();
  return true;
}

bool AskJoinDistance(wxWindow* parent, double& distance) {
  wxDialog dialog;
  if (!LoadDialogLayout(dialog, parent, "CEdgeMergeEPSInputDialog")) return false;
  auto* text = XRCCTRL(dialog, "1190", wxTextCtrl);
  if (!text) return false;
  text->SetValue(wxString(FormatDialogNumber("%.2f", distance)));
  // AcceptMergeDistance writes the parsed value here on each OK press. `distance` takes it only
  // after the dialog has closed with OK.
  double accepted = distance;
  const bool ok = RunCheckedDialog(dialog, [&]() -> std::wstring {
    const DialogVerdict v = AcceptMergeDistance(text->GetValue().ToStdWstring(), &accepted);
    return v.accepted ? std::wstring() : LoadResString(v.messageId);
  });
  if (!ok) return false;
  distance = accepted;
  return true;
}

bool AskTextInput(wxWindow* parent, const std::wstring& title,
                  const std::vector<std::wstring>& fontNames, bool inchMode,
                  TextInputFields& fields) {
  wxDialog dialog;
  if (!LoadDialogLayout(dialog, parent, "CTextInputDialog")) return false;
  auto* text = XRCCTRL(dialog, "1017", wxTextCtrl);
  auto* font = XRCCTRL(dialog, "1118", wxComboBox);
  auto* size = XRCCTRL(dialog, "1137", wxComboBox);
  auto* spacing = XRCCTRL(dialog, "1000", wxTextCtrl);
  auto* unit = XRCCTRL(dialog, "unit1000", wxStaticText);
  // The colour swatch: the colour dialog it opens offers the custom colours of the run and
  // keeps what the user leaves in them.
  auto* colour = new CColorButton(&dialog, wxID_ANY, dialog.FromDIP(wxSize(48, 20)), "1121");
  // The swatch is created in code and put in the place of the layout's unknown control "1121". If
  // that fails, the swatch is destroyed here because no parent holds it.
  if (!wxXmlResource::Get()->AttachUnknownControl("1121", colour, &dialog)) {
    colour->Destroy();
    return false;
  }
  // This check comes after the attach. An early return here leaves the swatch to the dialog, which
  // destroys its children.
  if (!text || !font || !size || !spacing || !unit) return false;
  dialog.SetTitle(wxString(title));
  for (const std::wstring& name : fontNames) font->Append(wxString(name));
  // The GTK text control shows a carriage return as a character: lines are shown split at line
  // feeds only (the text is split the same way on OK).
  wxString shown(fields.text);
  shown.Replace(wxT("\r\n"), wxT("\n"));
  text->SetValue(shown);
  font->SetValue(wxString(fields.fontName));
  size->SetValue(wxString(fields.sizeText));
  spacing->SetValue(wxString(fields.lineSpacingText));
  unit->SetLabel(wxString(TextSpacingUnitLabel(inchMode ? 1 : 0)));
  // Only the low 24 bits (the RGB part) reach the swatch.
  colour->color = static_cast<COLORREF>(fields.color) & 0xFFFFFF;
  colour->Bind(wxEVT_BUTTON, [colour, &dialog](wxCommandEvent&) {
    COLORREF chosen = colour->color;
    // A cancelled colour dialog leaves the swatch's colour as it was.
    if (!ChooseColourWithCustomColours(&dialog, chosen)) return;
    colour->color = chosen;
    colour->Refresh();
  });
  TextInputFields result;
  const bool ok = RunCheckedDialog(dialog, [&]() -> std::wstring {
    // The text is taken with the line feeds the control shows. No carriage returns are put back.
    result.text = text->GetValue().ToStdWstring();
    result.fontName = font->GetValue().ToStdWstring();
    result.sizeText = size->GetValue().ToStdWstring();
    result.lineSpacingText = spacing->GetValue().ToStdWstring();
    result.color = colour->color;
    const DialogVerdict v = AcceptTextInput(result, fontNames);
    return v.accepted ? std::wstring() : LoadResString(v.messageId);
  });
  if (!ok) return false;
  // On OK the whole struct is replaced by what was read on the last accepted press.
  fields = result;
  return true;
}

bool AskImageSize(wxWindow* parent, bool inchMode, ImageSizeFields& fields) {
  wxDialog dialog;
  if (!LoadDialogLayout(dialog, parent, "CImageSizeDialog")) return false;
  auto* sourceWidth = XRCCTRL(dialog, "1026", wxTextCtrl);
  auto* sourceHeight = XRCCTRL(dialog, "1030", wxTextCtrl);
  auto* keepRatio = XRCCTRL(dialog, "1152", wxCheckBox);
  auto* width = XRCCTRL(dialog, "1016", wxTextCtrl);
  auto* height = XRCCTRL(dialog, "1021", wxTextCtrl);
  auto* widthUnit = XRCCTRL(dialog, "id32959", wxStaticText);
  auto* heightUnit = XRCCTRL(dialog, "id32961", wxStaticText);
  if (!sourceWidth || !sourceHeight || !keepRatio || !width || !height || !widthUnit || !heightUnit)
    return false;
  ImageSizeFields f = fields;
  sourceWidth->ChangeValue(FormatDialogInt(f.sourceWidth));
  sourceHeight->ChangeValue(FormatDialogInt(f.sourceHeight));
  keepRatio->SetValue(f.keepRatio);
  // Both size fields are limited to kImageSizeTextMax characters.
  width->SetMaxLength(kImageSizeTextMax);
  height->SetMaxLength(kImageSizeTextMax);
  width->ChangeValue(wxString(f.widthText));
  height->ChangeValue(wxString(f.heightText));
  const wxString unit(LengthUnitLabel(inchMode ? 1 : 0));
  widthUnit->SetLabel(unit);
  heightUnit->SetLabel(unit);

  // One size typed: with the ratio kept the other follows (written without a change event, so
  // the two fields do not chase each other).
  auto read = [&] {
    f.keepRatio = keepRatio->GetValue();
    f.widthText = width->GetValue().ToStdWstring();
    f.heightText = height->GetValue().ToStdWstring();
  };
  auto widthChanged = [&](wxCommandEvent&) {
    read();
    ImageSizeWidthChanged(f);
    // ChangeValue sends no wxEVT_TEXT. This keeps the height handler from firing and writing the
    // width back in turn.
    height->ChangeValue(wxString(f.heightText));
  };
  // Ticking or unticking the box also reruns the width rule, so the height follows the current
  // width.
  keepRatio->Bind(wxEVT_CHECKBOX, widthChanged);
  width->Bind(wxEVT_TEXT, widthChanged);
  height->Bind(wxEVT_TEXT, [&](wxCommandEvent&) {
    read();
    ImageSizeHeightChanged(f);
    width->ChangeValue(wxString(f.widthText));
  });
  const bool ok = RunCheckedDialog(dialog, [&]() -> std::wstring {
    read();
    // A picture of no size (or of a size that is no number) cannot be placed.
    if (!ReadImageSize(f, &f.placedWidth, &f.placedHeight)) return L"横幅と縦幅には0より大きな値を指定してください";
    return {};
  });
  if (!ok) return false;
  // The fields are read once more after closing, so `f` holds the final texts and placed values
  // before it replaces the caller's struct.
  read();
  if (!ReadImageSize(f, &f.placedWidth, &f.placedHeight)) return false;
  fields = f;
  return true;
}
