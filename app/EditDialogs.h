#pragma once
// The modal questions of the editing commands: whether (and how) to discard the pattern and the
// distance within which near edges are joined. Their checks live in the wx-free logic
// (views/ElementDialogLogic.h); these windows only carry the fields.

#include <string>
#include <vector>

#include "app/PatternEditLogic.h"
#include "views/ElementDialogLogic.h"

class wxWindow;

// The discard question; `textCount` 0 disables the reuse-texts box (it stays ticked). False when
// cancelled.
bool AskDiscardPattern(wxWindow* parent, int textCount, DiscardChoice& choice);
// The joining distance, filled with `distance`; a value outside 0..10 is refused with its
// message and the dialog stays open. False when cancelled.
bool AskJoinDistance(wxWindow* parent, double& distance);

// The text-element dialog over `fields`, with `fontNames` in its font list and `title` as its
// caption; a size outside 5..100 is refused with its message and the dialog stays open. On OK
// the fields hold the user's text, font (an unknown one replaced), size, spacing and colour.
bool AskTextInput(wxWindow* parent, const std::wstring& title,
                  const std::vector<std::wstring>& fontNames, bool inchMode,
                  TextInputFields& fields);

// The picture-size dialog over `fields`: the caller fills the picture's pixel sizes, the two
// size texts (in the unit of `inchMode`) and the keep-ratio box; with the box ticked each typed
// size sets the other from the picture's proportions. OK with a width or height of 0 or less
// (or a text that is no number) is refused with a message and the dialog stays open. On OK the
// fields hold the two texts and their values (placedWidth, placedHeight, in the unit shown).
// False when cancelled.
bool AskImageSize(wxWindow* parent, bool inchMode, ImageSizeFields& fields);
