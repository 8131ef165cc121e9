#include <wx/app.h>

#include "app/CModelviewerApp.h"

wxIMPLEMENT_APP_NO_MAIN(CModelviewerApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
