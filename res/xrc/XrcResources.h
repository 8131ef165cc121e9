#pragma once
// The dialog layouts compiled in from res/*.xrc, with the pictures they name. Call
// LoadDialogResources() before loading a layout (every dialog's constructor does); the first
// call registers the handlers and the layouts, later calls do nothing.

#include <vector>

class wxBitmap;
class wxColour;
class wxDialog;
class wxWindow;

void LoadDialogResources();

// Loads the layout named `name` into `dialog` (created with the default constructor) with the
// given parent. False when the layout is missing.
bool LoadDialogLayout(wxDialog& dialog, wxWindow* parent, const char* name);

// The pictures of the strip bitmap `name` (a top-level wxBitmap object of a layout), cut into
// cells `cellWidth` pixels wide from the left, with the colour `transparent` made see-through.
// Empty when there is no such bitmap.
std::vector<wxBitmap> LoadImageStrip(const char* name, int cellWidth, const wxColour& transparent);
