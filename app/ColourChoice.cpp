/*
 * Bridges COLORREF values and the toolkit's colour dialog, converting channel by channel both ways
 * and carrying the shared custom colour table into and out of the dialog.
 */
#include "app/ColourChoice.h"

#include <wx/colordlg.h>

#include "core/Settings.h"

namespace {
wxColour ToWx(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF FromWx(const wxColour& c) { return RGB(c.Red(), c.Green(), c.Blue()); }
}  // namespace

bool ChooseColourWithCustomColours(wxWindow* parent, COLORREF& colour) {
  wxColourData data;
  data.SetChooseFull(true);
  data.SetColour(ToWx(colour));
  for (int i = 0; i < kCustomColorCount; ++i) data.SetCustomColour(i, ToWx(iCustomColors[i]));
  wxColourDialog dialog(parent, &data);
  const bool ok = dialog.ShowModal() == wxID_OK;
  const wxColourData& out = dialog.GetColourData();
  // Only slots the dialog reports as valid overwrite the table; any other slot keeps its old
  // colour.
  for (int i = 0; i < kCustomColorCount; ++i)
    if (out.GetCustomColour(i).IsOk()) iCustomColors[i] = FromWx(out.GetCustomColour(i));
  if (ok) colour = FromWx(out.GetColour());
  return ok;
}
