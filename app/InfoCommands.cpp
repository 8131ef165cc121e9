#include "app/InfoCommands.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/fileconf.h>

#include <cerrno>
#include <cwctype>
#include <filesystem>
#include <memory>

#include "app/CModelviewerDoc.h"
#include "app/CommandDispatcher.h"
#include "core/CMyFilePath.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"

namespace {

enum : unsigned {
  IDS_HOME_PAGE = 112,
  IDS_RESET_QUESTION = 173,
  IDS_VIEWER_FAILED = 208,
  IDS_HELP_MISSING = 210,
  IDS_VIEWER_TITLE = 219,
  IDS_VIEWER_FILTER = 220,
  IDS_SETTINGS_ERROR = 227,
  IDS_VIEWER_UNSAVED = 386,
  IDS_HELP_NOT_SHOWN = 424,
};

// Starts argv detached (its own session, never waited for); true once exec succeeded.
bool SpawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return false;
  }
  if (child == 0) {
    setsid();
    const pid_t grandchild = fork();
    if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execvp(args[0], args.data());
    const int err = errno;
    (void)!write(pipeFds[1], &err, sizeof err);
    _exit(127);
  }
  close(pipeFds[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  while ((n = read(pipeFds[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  close(pipeFds[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

bool IsExecutableFile(const std::wstring& path) {
  std::error_code ec;
  const std::string p = WideToUtf8(path);
  return !p.empty() && std::filesystem::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

bool StartProgramDefault(const std::wstring& program, const std::wstring& document) {
  // Only an executable regular file is started, with the document as its one argument: no
  // shell sees either text.
  if (!IsExecutableFile(program)) return false;
  std::vector<std::string> argv{WideToUtf8(program)};
  if (!document.empty()) argv.push_back(WideToUtf8(document));
  return SpawnDetached(argv);
}

std::wstring Replace(std::wstring text, const std::wstring& what, const std::wstring& with) {
  if (auto at = text.find(what); at != std::wstring::npos) text.replace(at, what.size(), with);
  return text;
}

class Handlers {
 public:
  explicit Handlers(InfoCommandHooks h) : h_(std::move(h)) {
    if (!h_.openInBrowser) h_.openInBrowser = OpenWithDefaultBrowser;
    if (!h_.startProgram) h_.startProgram = StartProgramDefault;
    if (!h_.helpFolders) h_.helpFolders = DefaultHelpFolders;
    if (!h_.settingsFile) h_.settingsFile = SettingsFilePath;
  }

  void Call(const std::function<void()>& f) const {
    if (f) f();
  }

  void Help(const wchar_t* page) const {
    const std::wstring file = FindHelpPage(h_.helpFolders(), page);
    if (file.empty()) {
      ShowMessage(IDS_HELP_MISSING, MB_OK);
      return;
    }
    // The page is there but nothing on this desktop shows it: say so, and where it is, so that
    // it can be opened by hand.
    if (!h_.openInBrowser(FileUrl(file)))
      ShowMessage(Replace(LoadResString(IDS_HELP_NOT_SHOWN), L"%s", file), MB_OK | MB_ICONWARNING);
  }

  void HomePage() const {
    const std::wstring address = LoadResString(IDS_HOME_PAGE);
    if (IsWebAddress(address)) h_.openInBrowser(address);
  }

  void OpenInViewer() const {
    if (!IsExecutableFile(sViewerPath)) {
      ShowMessage(IDS_VIEWER_FAILED, MB_OK);
      FileChooserRequest request;
      request.title = LoadResString(IDS_VIEWER_TITLE);
      request.filter = LoadResString(IDS_VIEWER_FILTER);
      request.initialFolder = CMyFilePath::GetModuleFolder();
      const std::wstring chosen = Ui().ChooseFile(request);
      if (chosen.empty()) return;
      sViewerPath = chosen;
    }
    std::wstring document;
    if (g_pmdoc && g_pmdoc->model) {
      // This edition cannot save a document, so nothing is offered that would pretend to:
      // the viewer shows the file as it is on disk, and the changes stay marked as unsaved.
      if (h_.doc && h_.doc->modified()) {
        const std::wstring text = Replace(LoadResString(IDS_VIEWER_UNSAVED), L"%s", h_.doc->title());
        if (ShowMessage(text, MB_OKCANCEL | MB_ICONWARNING) != IDOK) return;
      }
      document = g_pmdoc->path;
    }
    if (!h_.startProgram(sViewerPath, document)) ShowMessage(IDS_VIEWER_FAILED, MB_OK);
  }

  const InfoCommandHooks& hooks() const { return h_; }

 private:
  InfoCommandHooks h_;
};

}  // namespace

bool IsWebAddress(const std::wstring& address) {
  std::wstring lower;
  for (wchar_t c : address) lower += static_cast<wchar_t>(std::towlower(c));
  for (const wchar_t* scheme : {L"http://", L"https://"}) {
    const std::wstring s(scheme);
    if (lower.compare(0, s.size(), s) == 0) {
      const std::wstring rest = lower.substr(s.size());
      if (rest.empty() || rest[0] == L'/' || rest[0] == L'@' || rest[0] == L':') return false;
      for (wchar_t c : address)
        if (c <= 0x20 || c == 0x7f) return false;  // no spaces or control characters
      return true;
    }
  }
  return false;
}

std::vector<std::wstring> DefaultHelpFolders() { return CMyFilePath::GetDataFolders(); }

std::wstring FileUrl(const std::wstring& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : WideToUtf8(path)) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return Utf8ToWide(url);
}

std::wstring FindHelpPage(const std::vector<std::wstring>& folders, const std::wstring& page) {
  for (std::wstring folder : folders) {
    if (folder.empty()) continue;
    if (folder.back() != L'/') folder += L'/';
    std::error_code ec;
    const std::wstring file = folder + page;
    if (std::filesystem::is_regular_file(WideToUtf8(file), ec)) return file;
  }
  return {};
}

bool OpenWithDefaultBrowser(const std::wstring& address) {
  // The program the desktop has chosen for the address (by its type for a file), started with
  // the address as its argument. The answer comes before anything is started: when no program
  // is registered for it, this is false, where an opener run in the background (xdg-open)
  // would only fail after it had been told to go.
  GError* error = nullptr;
  const bool started = g_app_info_launch_default_for_uri(WideToUtf8(address).c_str(), nullptr, &error);
  if (error) g_error_free(error);
  return started;
}

void ResetSettings(const std::wstring& settingsFile, wxConfigBase* store) {
  if (ShowMessage(IDS_RESET_QUESTION, MB_OKCANCEL) != IDOK) return;
  // A group that is not there (never written, or gone with an earlier reset) is already what
  // the reset wants; only a store that cannot be written is a failure.
  auto drop = [](wxConfigBase& config) {
    bool ok = true;
    for (const wchar_t* group : {L"/MyOptions", L"/ControlBars", L"/Window"})
      if (config.HasGroup(group) && !config.DeleteGroup(group)) ok = false;
    return config.Flush() && ok;
  };
  bool ok = true;
  std::error_code ec;
  if (store) {
    // The store read at start-up is written again at exit: the groups must leave it, not only
    // the file, or the exit would bring them back.
    ok = drop(*store);
  } else if (std::filesystem::exists(WideToUtf8(settingsFile), ec)) {
    std::unique_ptr<wxFileConfig> config = OpenSettingsFile(settingsFile);
    ok = config && drop(*config);
  }
  if (!ok) ShowMessage(IDS_SETTINGS_ERROR, MB_OK);
  g_settingsReset = true;
}

void ConnectInfoCommands(CommandTarget& frame, InfoCommandHooks hooks) {
  auto h = std::make_shared<Handlers>(std::move(hooks));
  frame.Connect(32778, [h] { h->Call(h->hooks().settingsSheet); });
  frame.Connect(32859, [h] {
    ResetSettings(h->hooks().settingsFile(), h->hooks().settingsStore ? h->hooks().settingsStore() : nullptr);
  });
  frame.Connect(ID_HELP_OPEN, [h] { h->Help(L"help/index.html"); });
  frame.Connect(32884, [h] { h->Help(L"help_cut/index.html"); });
  frame.Connect(32874, [h] { h->HomePage(); });
  frame.Connect(32925, [h] { h->Call(h->hooks().authorInfo); });
  frame.Connect(32847, [h] { h->Call(h->hooks().patternInfo); });
  frame.Connect(32834, [h] { h->Call(h->hooks().modelInfo); });
  frame.Connect(32956, [h] { h->OpenInViewer(); });
  frame.Connect(32888, [h] {
    if (h->hooks().checkForUpdate) h->hooks().checkForUpdate(true);
  });
}
