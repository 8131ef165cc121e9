#pragma once
// What the user sees while a document opens. A quick open shows nothing. Once the open has taken
// half a second, a progress window comes up with the file's name and the stage: the file being
// read (with the share of it read, and the steps after loading), then the document being drawn.
// While the document is read its Cancel button (or Esc) stops the open, and the current document
// stays as it was; once the new document is installed the open can no longer be stopped. Before
// the window comes, the other windows are let paint what they need (the place of the dialog that
// chose the file first of all), taking no input.
//
// The window is made through the user-interface services, so the open road runs headless as
// before; the clock is given, so that a test makes an open as slow as it needs.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IProgressWindow;

class OpenProgress {
 public:
  // Seconds on a steady clock.
  using Clock = std::function<double()>;
  // How long an open runs before the window comes up.
  static constexpr double kDelaySeconds = 0.5;

  enum class Stage { kReading, kDrawing };

  // `name`: the file's name as it is shown. `clock` null: the steady clock.
  OpenProgress(std::wstring name, Clock clock);
  ~OpenProgress();
  OpenProgress(const OpenProgress&) = delete;
  OpenProgress& operator=(const OpenProgress&) = delete;

  // The reader's report: `done` of `total` bytes read. False once the user has cancelled.
  bool Reading(std::uint64_t done, std::uint64_t total);
  // Between the steps after loading. False once the user has cancelled.
  bool Building();
  // The new document is installed and is about to be drawn; from now on nothing cancels.
  // Called again between the views' paints, so that a long drawing brings the window up.
  void Drawing();
  // The open has ended: the window goes (before any dialog the open shows afterwards).
  void Close();

  // The text shown for a stage: the file's name in corner brackets and what is being done.
  static std::wstring StageText(Stage stage, const std::wstring& name);
  bool shown() const { return window_ != nullptr; }

 private:
  // Brings the window up once the delay has passed, shows the stage and the percent, and lets
  // the windows repaint (and the Cancel button answer) every few hundredths of a second.
  void Update(Stage stage, int percent, bool force);
  double Now() const;

  std::wstring name_;
  Clock clock_;
  double start_;
  double lastPump_ = -1.0;
  std::unique_ptr<IProgressWindow> window_;
  bool asked_ = false;       // the window was asked for (services without windows give none)
  bool cancelled_ = false;
  bool installed_ = false;
  Stage stage_ = Stage::kReading;
  int percent_ = -1;         // shown in the window
  int buildPercent_ = 0;     // the steps after loading, counted on from the end of the read
};
