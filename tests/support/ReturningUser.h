#pragma once
// The settings of a program that has run before. A fresh settings store makes the program ask
// its first-start questions (the update check, the length unit), which no scripted start can
// answer: every test, benchmark or tool that starts the program writes these first.

#include <filesystem>

namespace tvtest {

// Writes the settings file that the program finds with XDG_CONFIG_HOME set to `configHome`:
// started before, the update check answered (off), millimetres chosen. Returns its path.
std::filesystem::path SeedReturningUserSettings(const std::filesystem::path& configHome);

}  // namespace tvtest
