#pragma once
// The settings, help and information commands' hooks as the main frame fills them: the
// information dialogs over the frame and the document hub's modified flag.

#include "app/InfoCommands.h"

class CMainFrame;

InfoCommandHooks FrameInfoHooks(CMainFrame& frame, CModelviewerDoc& doc);
