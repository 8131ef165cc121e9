#pragma once
// The dialog layouts compiled in from res/*.xrc. Call LoadDialogResources() before loading a
// layout (every dialog's constructor does); the first call registers the handlers and the
// layouts, later calls do nothing.

class wxDialog;
class wxWindow;

void LoadDialogResources();

// Loads the layout named `name` into `dialog` (created with the default constructor) with the
// given parent. False when the layout is missing.
bool LoadDialogLayout(wxDialog& dialog, wxWindow* parent, const char* name);
