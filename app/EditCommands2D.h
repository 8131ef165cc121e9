#pragma once
// The 2D view's element commands: deleting, restacking and resizing the first selected picture,
// editing, deleting and duplicating the first selected text, aligning and turning the
// selection, and the flap settings of the edge a tool picked. They reach the view's state
// (selection picks, tool edge, page grid) through PatternViewCore and ask their questions
// through hooks, so they run without a window.

#include <functional>

#include "views/ElementDialogLogic.h"

class CommandTarget;
class PatternViewCore;
class TKstring;

struct PatternElementHooks {
  // The 2D view's state; the commands do nothing while it is null.
  std::function<PatternViewCore*()> view;
  std::function<void()> invalidate;
  std::function<void()> setModified;
  // The text dialog on an existing text (the view's EditText).
  std::function<void(TKstring* text, int x, int y)> editText;
  // The picture-size dialog over `fields`, sizes in inches in inch mode (false: cancelled).
  std::function<bool(bool inchMode, ImageSizeFields& fields)> askImageSize;
};

// Connects every element command to the 2D view's map.
void ConnectPatternElementCommands(CommandTarget& view, PatternElementHooks hooks);
