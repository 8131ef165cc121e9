#include <wx/app.h>

#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "app/InfoDialogs.h"
#include "app/UpdateCheckWx.h"
#include "platform/HeapTuning.h"

wxIMPLEMENT_APP_NO_MAIN(CModelviewerApp);

int main(int argc, char** argv) {
  // Before anything else: this may start the program again, with the same arguments.
  StartWithTunedHeap(argv);
  // The program's own start-up parts; tests that start the application leave them unset.
  auto* app = new CModelviewerApp;
  app->askLengthUnit = [app] { return AskLengthUnit(app->mainFrame()); };
  app->checkForUpdate = [](bool interactive) { return AppCheckForUpdate(interactive); };
  wxApp::SetInstance(app);
  // A file name that is not text in the locale reaches the program, not the toolkit's warning.
  KeepArgumentBytes(argc, argv);
  const int status = wxEntry(argc, argv);
  // A start-up that ended before the main loop reports its own status (the toolkit's is -1).
  return status == -1 ? CModelviewerApp::StartUpExitStatus() : status;
}
