#include "app/OutputJob.h"

#include <wx/app.h>
#include <wx/utils.h>

namespace {
OutputJob* g_innermostJob = nullptr;
// What runs once the outermost job has returned (a close of the main window asked meanwhile).
std::function<void()> g_afterJobs;
}  // namespace

OutputJob::OutputJob(std::function<void()> cancel) : cancel_(std::move(cancel)), outer_(g_innermostJob) {
  g_innermostJob = this;
  // Every window there is now, the main window, the preview and the panels among them; a
  // progress window the job makes later stays usable.
  if (wxTheApp) disabler_ = std::make_unique<wxWindowDisabler>(true);
}

OutputJob::~OutputJob() {
  disabler_.reset();
  g_innermostJob = outer_;
  if (g_innermostJob || !g_afterJobs) return;
  std::function<void()> after = std::move(g_afterJobs);
  g_afterJobs = nullptr;
  // From the event loop, once the command that ran the job has returned.
  if (wxTheApp)
    wxTheApp->CallAfter(std::move(after));
  else
    after();
}

bool OutputJob::Running() { return g_innermostJob != nullptr; }

bool OutputJob::EndThenRun(std::function<void()> close) {
  if (!g_innermostJob) return false;
  g_afterJobs = std::move(close);
  for (OutputJob* job = g_innermostJob; job; job = job->outer_)
    if (job->cancel_) job->cancel_();
  return true;
}
