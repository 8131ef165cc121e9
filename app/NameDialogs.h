#pragma once
// The two rename dialogs of the object and parts lists: one name for one object or part
// (CInputObjNameDialog, at most 32 characters) and one name for every selected part
// (CPartsNameChangeDialog, where "#" stands for the running number). Each is filled with the
// current name and hands the entered one back on OK; neither changes the document.

#include <string>

class wxWindow;

// One object's or part's name. Typing stops at 32 characters; a longer name given to the
// dialog is shown whole, and OK with more than 32 characters is refused with a message while
// the dialog stays open. False when cancelled.
bool AskObjectName(wxWindow* parent, std::wstring& name);

// The name for the selected parts, filled with `name` (the proposal). False when cancelled.
bool AskPartsName(wxWindow* parent, std::wstring& name);
