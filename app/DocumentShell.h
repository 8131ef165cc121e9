#pragma once
// What the document's open road asks of the windows around it, without the toolkit: the frame
// title, the recent files, the tool panels and the status bar, the dialogs it shows and the
// start of another program. The main frame installs the window implementation; tests install
// one that records. Every call has a do-nothing default, so a shell only implements what it has.

#include <functional>
#include <string>

class SizeSetModel;

class DocumentShell {
 public:
  virtual ~DocumentShell() = default;

  // The document title shown in the frame's caption.
  virtual void SetTitle(const std::wstring& /*title*/) {}
  virtual void AddToRecentFileList(const std::wstring& /*path*/) {}
  // Stops a running fold animation and hides its panel (the 2D tool goes back to 1).
  virtual void StopAnimation() {}
  // Hides the modeless tool dialogs, the object, material and parts lists and the drawing
  // settings, stops the frame's model-replacement timer and sets the drawing-settings panel
  // from the settings (its face mode from g_faceDisplayMode).
  virtual void ResetTools() {}
  // Starts (or restarts) the frame's model-replacement timer, 1000 ms.
  virtual void StartReloadTimer() {}
  // Rewrites the status bar's texts.
  virtual void RefreshStatusBar() {}
  // Draws the views now, what they were told to show, instead of at the next paint; calls
  // `beforeEach` before each view is drawn.
  virtual void PaintViews(const std::function<void()>& /*beforeEach*/) {}
  // The work information dialog, read only; nothing comes back.
  virtual void ShowWorkInfo(const std::wstring& /*author*/, const std::wstring& /*comment*/) {}
  // Runs the assembled-size dialog on `model`; true for OK (the model then holds the fields
  // as the user left them), false for any other end.
  virtual bool RunSizeSetDialog(SizeSetModel& /*model*/) { return false; }
  // Starts `program` with the one argument `document` (no shell, no waiting). False when it
  // could not be started.
  virtual bool StartProgram(const std::wstring& /*program*/, const std::wstring& /*document*/) { return false; }
};
