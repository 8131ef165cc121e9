#pragma once
// The main frame's settings, help and information commands: the settings sheet, the reset of
// the settings at the next start, the help pages, the maker's home page, the document's author,
// pattern and model information, the companion viewer and the update check. Everything that
// leaves the program (browser, other programs, dialogs, the settings file) goes through hooks,
// so the commands run headless in tests.

#include <functional>
#include <string>
#include <vector>

class CommandTarget;
class CModelviewerDoc;
class wxConfigBase;

struct InfoCommandHooks {
  // The document hub (title, modified flag); may be null.
  CModelviewerDoc* doc = nullptr;
  // Opens an http(s) or file address with the user's default browser; false when no program
  // could show it. Default: OpenWithDefaultBrowser.
  std::function<bool(const std::wstring& address)> openInBrowser;
  // Starts `program` with `document` as its one argument (none when empty); false on failure.
  std::function<bool(const std::wstring& program, const std::wstring& document)> startProgram;
  // The settings file; SettingsFilePath() when empty.
  std::function<std::wstring()> settingsFile;
  // The settings store the running program keeps open (and writes at exit); the reset works on
  // it so that the exit does not write the dropped groups back. Empty or null: the reset opens
  // the settings file for itself.
  std::function<wxConfigBase*()> settingsStore;
  // Folders searched for the help pages, in order; DefaultHelpFolders() when empty.
  std::function<std::vector<std::wstring>()> helpFolders;
  // The dialogs; nothing happens for an empty one.
  std::function<void()> settingsSheet;
  std::function<void()> authorInfo;
  std::function<void()> patternInfo;
  std::function<void()> modelInfo;
  // The update check (interactive when true).
  std::function<void(bool interactive)> checkForUpdate;
};

// Connects 32778, 32859, 32780, 32884, 32874, 32925, 32847, 32834, 32956 and 32888.
void ConnectInfoCommands(CommandTarget& frame, InfoCommandHooks hooks = {});

// The reset of the settings: asks first; drops the saved options, tool-bar layout and window
// placement from `store` (the program's open settings store) or, without one, from
// `settingsFile`; says so when the file cannot be written (a group that is not there is no
// failure); the running program keeps its settings and saves none of them at exit.
void ResetSettings(const std::wstring& settingsFile, wxConfigBase* store = nullptr);

// The folders searched for the help pages: the program's folder (a build folder holds a copy),
// the share folder beside the program's bin folder, and the share folder it was built for.
std::vector<std::wstring> DefaultHelpFolders();

// The file address of an absolute path, every byte of its UTF-8 form other than letters,
// digits, "-._~" and "/" percent-encoded.
std::wstring FileUrl(const std::wstring& path);

// The first of `folders` holding `page` ("help/index.html") as a regular file; empty when none.
std::wstring FindHelpPage(const std::vector<std::wstring>& folders, const std::wstring& page);

// True for an address the browser may be given: http or https with a host.
bool IsWebAddress(const std::wstring& address);

// The default browser launcher: the program the desktop registers for the address (its file's
// type, or its scheme), started with the address; false when there is none or it cannot start.
bool OpenWithDefaultBrowser(const std::wstring& address);
