#include "app/ProgramLanguage.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/translation.h>

#include <clocale>
#include <utility>

bool UseProgramLanguage() {
  // The user's locale for texts, but numbers stay in the C form everywhere: files and dialogs
  // parse and print them with a decimal point.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  // The catalogue is read by the toolkit itself, so it needs no Japanese locale to be
  // installed on the system.
  auto* translations = new wxTranslations;
  translations->SetLanguage(wxLANGUAGE_JAPANESE);
  const bool found = translations->AddStdCatalog();
  wxTranslations::Set(translations);
  return found;
}

void UseProgramButtonLabels(wxWindow& dialog) {
  for (const auto& [id, label] : {std::pair{wxID_OK, L"OK"}, std::pair{wxID_CANCEL, L"キャンセル"}})
    if (auto* button = wxDynamicCast(dialog.FindWindow(id), wxButton)) button->SetLabel(wxString(label));
}
