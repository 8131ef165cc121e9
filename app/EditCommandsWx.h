#pragma once
// The editing commands' hooks as the main frame fills them: the document hub's hints, the
// status bar, the 2D view's selection state and the questions the commands ask.

#include "app/EditCommands.h"

class CMainFrame;
class CModelviewerDoc;

EditCommandHooks FrameEditHooks(CMainFrame& frame, CModelviewerDoc& doc);
