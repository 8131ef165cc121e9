#pragma once
// The settings sheet of the viewer: the general page over SettingsSheetValues (filled from the
// settings, written back on OK with their limits).

#include "app/SettingsSheetLogic.h"

class wxWindow;

// Runs the sheet; true on OK (the values then hold what the user left).
bool RunSettingsSheet(wxWindow* parent, SettingsSheetValues& values);
