/*
 * Writes a settings file where the program itself would look for a given config folder, marking
 * the program as started before.
 */
#include "support/ReturningUser.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "core/Settings.h"
#include "platform/codepage.h"

namespace tvtest {

std::filesystem::path SeedReturningUserSettings(const std::filesystem::path& configHome) {
  // The file's name is the program's own rule, read with the folder in place.
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // The value is copied because a later setenv may invalidate the pointer getenv returned; a
  // variable that was unset is unset again afterwards.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
  const std::filesystem::path file(WideToUtf8(SettingsFilePath()));
  if (saved)
    setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "[MyOptions]\nbFirstLaunch=0\nbCheckNewVersionAtStart=0\niLengthUnitID=0\n";
  return file;
}

}  // namespace tvtest
