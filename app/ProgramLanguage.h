#pragma once
// The language the program speaks. Its own menus, dialogs and messages are Japanese; the
// toolkit's own windows and texts (the print preview's buttons and page counter, the log
// dialogs, the standard button labels) are made to speak Japanese as well, from the toolkit's
// Japanese catalogue, whatever the user's locale. The C library takes the user's locale, so
// that the system's own dialogs (file chooser, print dialog) follow the user's desktop, as they
// do for every program; numbers stay in the C form.

// Sets the locale and loads the toolkit's Japanese catalogue. True when the catalogue was
// found (without it the toolkit's texts stay in English).
bool UseProgramLanguage();

class wxWindow;
// The OK and Cancel buttons that the toolkit made for `dialog` (standard buttons, which take
// the desktop's language) labelled as the program's own dialogs label them: "OK", "キャンセル".
void UseProgramButtonLabels(wxWindow& dialog);
