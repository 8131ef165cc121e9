#pragma once
// The editing commands' hooks as the main frame fills them: the document hub's hints, the
// status bar, the 2D view's selection state and the questions the commands ask.

#include "app/EditCommands.h"
#include "app/EditCommands2D.h"

class CMainFrame;
class CModelviewerDoc;

EditCommandHooks FrameEditHooks(CMainFrame& frame, CModelviewerDoc& doc);

// The 2D view's element commands' hooks: the view's state and redraw, the document's modified
// flag, the text dialog and the picture-size dialog.
PatternElementHooks FramePatternElementHooks(CMainFrame& frame, CModelviewerDoc& doc);
