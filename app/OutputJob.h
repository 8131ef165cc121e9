#pragma once
// A job that runs the toolkit's event loop while it draws from the document (a print, a cutter
// print, the PDF export) owns what it draws until it ends. While one runs, no window of the
// program takes input but the job's own progress window: the main window runs no command,
// whatever its source (menu, key, button, recent file), and takes no dropped file, so nothing
// frees or changes the document, the page list, the paper or a setting under the job. A close
// of the main window meanwhile ends the job first and closes the window once the job has
// returned.

#include <functional>
#include <memory>

class wxWindowDisabler;

class OutputJob {
 public:
  // `cancel` ends the job early: it stops at its next page or tile and returns.
  explicit OutputJob(std::function<void()> cancel = {});
  ~OutputJob();
  OutputJob(const OutputJob&) = delete;
  OutputJob& operator=(const OutputJob&) = delete;

  void SetCancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }

  // True while a job runs.
  static bool Running();
  // Ends the running jobs and runs `close` once the outermost one has returned to the event
  // loop. False (and nothing done) when no job runs.
  static bool EndThenRun(std::function<void()> close);

 private:
  std::function<void()> cancel_;
  std::unique_ptr<wxWindowDisabler> disabler_;
  OutputJob* outer_ = nullptr;
};
