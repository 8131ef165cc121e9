#pragma once
// The colour dialog as the settings sheet and the text dialog open it: fully opened, the current
// colour preselected, and the sixteen custom colours of the settings offered and kept.

#include "core/ColorTable.h"

class wxWindow;

// Opens the colour dialog over `parent` with `colour` chosen. On OK `colour` takes the choice
// and true is returned. The custom colours are written back into iCustomColors whatever the
// answer, as the dialog shows them.
bool ChooseColourWithCustomColours(wxWindow* parent, COLORREF& colour);
