#include "core/Settings.h"

#include <sys/stat.h>

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <variant>

#include "core/CMyFilePath.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"

// ---- The globals ---------------------------------------------------------------------------

std::wstring sLastDataOpenedDir;
std::wstring sLastTextureOpenedDir;
std::wstring sViewerPath;

#define TV_SETTING(SECTION, TYPE, NAME, DEF, RULE, LO, HI, FLAGS) TYPE NAME = DEF;
#include "core/SettingsTable.inc"
#undef TV_SETTING

constinit COLORREF iCustomColors[kCustomColorCount] = {
    0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
    0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
};
int iCustomColorIndex = 0;

bool g_settingsReset = false;
bool g_resetToolbarLayout = false;
bool g_lastTextUsed = false;
bool g_softwareRenderingNextStart = false;
bool g_restoreToolbarLayout = true;

int g_faceDisplayMode = 0;
bool g_lighting = true;

RenderSettingSeeds g_renderSettingSeeds;

namespace {

// ---- The table -----------------------------------------------------------------------------

enum Section { kMain, kLastText, kCutter };
enum Rule { kAny, kClamp, kRange, kPositive };
enum Flags : unsigned { kReadOnly = 1, kLastTextSwitch = 2 };

using Target = std::variant<bool*, int*, double*, std::wstring*, COLORREF*>;
using Default = std::variant<bool, int, double, const wchar_t*, COLORREF>;

template <typename T> struct DefaultType { using type = T; };
template <> struct DefaultType<std::wstring> { using type = const wchar_t*; };

struct Entry {
  Section section;
  const char* name;
  Target target;
  Default value;
  Rule rule;
  double lo, hi;
  unsigned flags;
};

// The values held by the current document, while a load or save works on them.
DocumentHeldSettings g_docValues;

const Entry kEntries[] = {
#define TV_SETTING(SECTION, TYPE, NAME, DEF, RULE, LO, HI, FLAGS) \
  {SECTION, #NAME, &NAME, static_cast<DefaultType<TYPE>::type>(DEF), RULE, LO, HI, FLAGS},
#include "core/SettingsTable.inc"
#undef TV_SETTING
};

// Group "MySettings".
const Entry kFolderEntries[] = {
    {kMain, "sLastDataOpenedDir", &sLastDataOpenedDir, L"", kAny, 0, 0, 0},
    {kMain, "sLastTextureOpenedDir", &sLastTextureOpenedDir, L"", kAny, 0, 0, 0},
    {kMain, "sViewerPath", &sViewerPath, L"", kAny, 0, 0, 0},
};

// Read and written with the main options, into and out of the current document.
const Entry kDocumentEntries[] = {
    // The flap tool takes widths up to 1000 mm.
    {kMain, "dDefaultFlapHeightMM", &g_docValues.defaultFlapHeightMM, 3.0, kPositive, 0, 1000, 0},
    {kMain, "bOmitFlatEdge", &g_docValues.omitFlatEdge, true, kAny, 0, 0, 0},
    {kMain, "iFlatEdgeAngle", &g_docValues.flatEdgeAngle, 175, kRange, 0, 180, 0},
};

const char* const kMySettings = "/MySettings/";
const char* const kMyOptions = "/MyOptions/";
constexpr COLORREF kWhite = 0xFFFFFF;
// Longer text is not a path or a font name someone typed: keep the default.
constexpr std::size_t kMaxStringLength = 4096;

// ---- The document link ---------------------------------------------------------------------

std::function<DocumentHeldSettings()> g_readDocument;
std::function<void(const DocumentHeldSettings&)> g_writeDocument;
DocumentHeldSettings g_pendingDocument;
bool g_pendingLoaded = false;

DocumentHeldSettings CurrentDocumentValues() { return g_readDocument ? g_readDocument() : g_pendingDocument; }

void StoreDocumentValues(const DocumentHeldSettings& values) {
  if (g_writeDocument) {
    g_writeDocument(values);
  } else {
    g_pendingDocument = values;
    g_pendingLoaded = true;
  }
}

// ---- Reading and writing one value ---------------------------------------------------------

wxString Key(const char* group, const char* name) { return wxString(group) + wxString(name); }

bool ReadText(wxConfigBase& config, const wxString& key, std::string& out) {
  wxString value;
  if (!config.Read(key, &value)) return false;
  out = WideToUtf8(value.ToStdWstring());
  // wxFileConfig keeps surrounding blanks only when quoted; a hand edit may leave some.
  std::size_t b = out.find_first_not_of(" \t");
  std::size_t e = out.find_last_not_of(" \t");
  out = (b == std::string::npos) ? std::string() : out.substr(b, e - b + 1);
  return true;
}

// A hand edit may write a leading plus sign ("+20"); the number parsers take none.
const char* SkipPlus(const std::string& text) {
  const char* first = text.data();
  if (text.size() > 1 && first[0] == '+' && first[1] != '-' && first[1] != '+') ++first;
  return first;
}

bool ParseInteger(const std::string& text, long long& out) {
  if (text.empty()) return false;
  const char* first = SkipPlus(text);
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last;
}

bool ParseDouble(const std::string& text, double& out) {
  if (text.empty()) return false;
  const char* first = SkipPlus(text);
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last && std::isfinite(out);
}

bool Read(wxConfigBase& config, const wxString& key, const Entry& e) {
  if (auto p = std::get_if<std::wstring*>(&e.target)) {
    wxString value;
    if (!config.Read(key, &value)) return false;
    std::wstring text = value.ToStdWstring();
    if (text.size() > kMaxStringLength) return false;
    std::size_t nul = text.find(L'\0');
    if (nul != std::wstring::npos) text.resize(nul);
    **p = text;
    return true;
  }
  std::string text;
  if (!ReadText(config, key, text)) return false;
  if (auto p = std::get_if<bool*>(&e.target)) {
    long long v;
    if (!ParseInteger(text, v)) return false;
    **p = v != 0;
    return true;
  }
  if (auto p = std::get_if<COLORREF*>(&e.target)) {
    long long v;
    if (!ParseInteger(text, v) || v < 0 || v > 0xFFFFFF) return false;
    **p = static_cast<COLORREF>(v);
    return true;
  }
  if (auto p = std::get_if<int*>(&e.target)) {
    long long v;
    if (!ParseInteger(text, v) || v < INT_MIN || v > INT_MAX) return false;
    if (e.rule == kClamp) {
      v = std::max<long long>(static_cast<long long>(e.lo), std::min<long long>(v, static_cast<long long>(e.hi)));
    } else if (e.rule == kRange && (v < e.lo || v > e.hi)) {
      return false;
    } else if (e.rule == kPositive && v <= 0) {
      return false;
    }
    **p = static_cast<int>(v);
    return true;
  }
  if (auto p = std::get_if<double*>(&e.target)) {
    double v;
    if (!ParseDouble(text, v)) return false;
    if (e.rule == kRange && (v < e.lo || v > e.hi)) return false;
    if (e.rule == kPositive) {
      // Bounded too, so that no loop over grid lines or flap bands can run away on a huge or
      // tiny value.
      if (!(v > 0)) return false;
      if (e.hi > 0) v = std::min(v, e.hi);
      if (e.lo > 0) v = std::max(v, e.lo);
    }
    if (e.rule == kClamp) v = std::max(e.lo, std::min(v, e.hi));
    **p = v;
    return true;
  }
  return false;
}

std::string FormatInteger(long long v) {
  char buf[32];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, ptr);
}

std::string FormatDouble(double v) {
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);  // shortest text that reads back exactly
  return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}

// A failed write is not looked at: the flush at the end tells whether the file was written.
void WriteString(wxConfigBase& config, const wxString& key, const std::string& ascii) {
  config.Write(key, wxString::FromAscii(ascii.c_str()));
}

void Write(wxConfigBase& config, const wxString& key, const Target& target) {
  if (auto p = std::get_if<bool*>(&target)) WriteString(config, key, **p ? "1" : "0");
  else if (auto p = std::get_if<int*>(&target)) WriteString(config, key, FormatInteger(**p));
  else if (auto p = std::get_if<COLORREF*>(&target)) WriteString(config, key, FormatInteger(**p));
  else if (auto p = std::get_if<double*>(&target)) WriteString(config, key, FormatDouble(**p));
  else if (auto p = std::get_if<std::wstring*>(&target)) config.Write(key, wxString(**p));
}

void WriteColor(wxConfigBase& config, const wxString& key, COLORREF c) {
  WriteString(config, key, FormatInteger(c & 0xFFFFFF));
}

void ReadColor(wxConfigBase& config, const wxString& key, COLORREF& c) {
  Entry e{kMain, "", &c, COLORREF(0), kAny, 0, 0, 0};
  Read(config, key, e);
}

void RestoreDefault(const Entry& e) {
  std::visit(
      [&](auto* target) {
        using T = std::remove_pointer_t<decltype(target)>;
        if constexpr (std::is_same_v<T, std::wstring>) *target = std::get<const wchar_t*>(e.value);
        else *target = std::get<T>(e.value);
      },
      e.target);
}

// Reads and writes with environment variables left as written: "$HOME" in a path is text.
class KeepVariables {
 public:
  explicit KeepVariables(wxConfigBase& c) : config_(c), old_(c.IsExpandingEnvVars()) { c.SetExpandEnvVars(false); }
  ~KeepVariables() { config_.SetExpandEnvVars(old_); }

 private:
  wxConfigBase& config_;
  bool old_;
};

// ---- The settings file ---------------------------------------------------------------------

// The lines of a hand-editable file that the parser may see. The file is read whole and line
// by line as UTF-8: a line with a NUL byte or that is not valid UTF-8 is left out (decoding the
// whole file as Latin-1 for one such byte garbled every Japanese value at the next save, and
// a NUL ended the file there), and so is a value line with an empty key, which the parser
// refuses with an assertion and would write back. Every other line is kept as it stands.
std::string CleanSettingsText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;  // a byte-order mark
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (line.find('\0') != std::string_view::npos) continue;
    if (!IsValidUtf8(line.data(), line.size())) continue;
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string_view::npos && line[first] == '=') continue;
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

// A wxFileConfig that is written through the atomic writer: the new text goes to a temporary
// file beside the old one and replaces it only when it is complete on disk.
class SettingsFileConfig final : public wxFileConfig {
 public:
  SettingsFileConfig(wxInputStream& in, std::filesystem::path path, bool mayWrite)
      : wxFileConfig(in, wxConvUTF8), path_(std::move(path)), mayWrite_(mayWrite) {
    SetExpandEnvVars(false);
  }
  // Unsaved changes are written on destruction, unless a flush has already failed: that
  // failure was reported and the old file must stay as it is.
  ~SettingsFileConfig() override {
    if (dirty_ && !failed_) Flush();
  }

  bool Flush(bool = false) override {
    bool ok = WriteFile();
    failed_ = !ok;
    return ok;
  }

  bool RenameEntry(const wxString& o, const wxString& n) override { return Mark(wxFileConfig::RenameEntry(o, n)); }
  bool RenameGroup(const wxString& o, const wxString& n) override { return Mark(wxFileConfig::RenameGroup(o, n)); }
  bool DeleteEntry(const wxString& key, bool groupIfEmpty = true) override {
    return Mark(wxFileConfig::DeleteEntry(key, groupIfEmpty));
  }
  bool DeleteGroup(const wxString& key) override { return Mark(wxFileConfig::DeleteGroup(key)); }
  bool DeleteAll() override { return Mark(wxFileConfig::DeleteAll()); }

 protected:
  bool DoWriteString(const wxString& key, const wxString& value) override {
    return Mark(wxFileConfig::DoWriteString(key, value));
  }
  bool DoWriteLong(const wxString& key, long value) override { return Mark(wxFileConfig::DoWriteLong(key, value)); }
#if wxUSE_BASE64
  bool DoWriteBinary(const wxString& key, const wxMemoryBuffer& buf) override {
    return Mark(wxFileConfig::DoWriteBinary(key, buf));
  }
#endif

 private:
  bool WriteFile() {
    if (!mayWrite_) return false;
    if (!dirty_) return true;
    wxMemoryOutputStream out;
    if (!Save(out, wxConvUTF8)) return false;
    std::string text(static_cast<std::size_t>(out.GetLength()), '\0');
    out.CopyTo(text.data(), text.size());
    std::error_code ec;
    std::filesystem::path folder = path_.parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
      std::filesystem::create_directories(folder, ec);
      if (!ec) std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    }
    if (!WriteFileAtomically(path_, text)) return false;
    dirty_ = false;
    return true;
  }

  bool Mark(bool changed) {
    if (changed) dirty_ = true;
    return changed;
  }

  std::filesystem::path path_;
  bool mayWrite_;
  bool dirty_ = false;
  bool failed_ = false;
};

// A settings file larger than this is not ours: read nothing and never overwrite it.
constexpr std::uintmax_t kMaxSettingsFileSize = 16u << 20;

}  // namespace

// ---- Public functions ----------------------------------------------------------------------

void SetDocumentSettingsLink(std::function<DocumentHeldSettings()> read,
                             std::function<void(const DocumentHeldSettings&)> write) {
  g_readDocument = std::move(read);
  g_writeDocument = std::move(write);
  if (g_writeDocument && g_pendingLoaded) {
    g_writeDocument(g_pendingDocument);
    g_pendingLoaded = false;
  }
}

void SetSettingsToDefaults() {
  sLastDataOpenedDir.clear();
  sLastTextureOpenedDir.clear();
  sViewerPath.clear();
  for (const Entry& e : kEntries) RestoreDefault(e);
  for (int i = 0; i < kColorCount; ++i) g_colorTable[i] = kDefaultColorTable[i];
  for (COLORREF& c : iCustomColors) c = kWhite;
  iCustomColorIndex = 0;
  g_settingsReset = false;
  g_resetToolbarLayout = false;
  g_lastTextUsed = false;
  g_softwareRenderingNextStart = false;
  g_restoreToolbarLayout = true;
  g_faceDisplayMode = 0;
  g_lighting = true;
  g_renderSettingSeeds = RenderSettingSeeds();
  g_pendingDocument = DocumentHeldSettings();
  g_pendingLoaded = false;
}

void LoadSettings(wxConfigBase& config) {
  KeepVariables keep(config);

  // 1-2. The folder strings: defaults in the program's folder, then what the file holds.
  std::wstring module = CMyFilePath::GetModuleFolder();
  // The sample documents stand beside the program in a build folder and in the share folder of
  // an installed one.
  sLastDataOpenedDir = CMyFilePath::FindDataFolder(L"sample_data");
  sLastTextureOpenedDir = sLastDataOpenedDir;
  sViewerPath = CMyFilePath::MakeAbsolute(module, L"../viewer/tavelund_viewer4");
  // The settings file holds UTF-8 text: a folder whose name is not UTF-8 is stored as an address.
  for (const Entry& e : kFolderEntries)
    if (Read(config, Key(kMySettings, e.name), e)) {
      std::wstring& folder = *std::get<std::wstring*>(e.target);
      folder = FileNameFromStoredText(folder);
    }

  // 4. The main options, in order, with the values the current document holds.
  g_docValues = CurrentDocumentValues();
  for (const Entry& e : kEntries) {
    if (e.section != kMain) continue;
    bool read = Read(config, Key(kMyOptions, e.name), e);
    if (e.target == Target(&iToolbarSize) && !read) g_restoreToolbarLayout = false;
    if (e.target == Target(&bSoftwareRendering)) g_softwareRenderingNextStart = bSoftwareRendering;
  }
  for (const Entry& e : kDocumentEntries) Read(config, Key(kMyOptions, e.name), e);
  StoreDocumentValues(g_docValues);

  // 5. The last text element, only when the switch says it was saved.
  if (bLoadLastTextInfo) {
    for (const Entry& e : kEntries)
      if (e.section == kLastText) Read(config, Key(kMyOptions, e.name), e);
  }

  // 6. Display colours 1 to 10; colour 0 always starts from its default.
  for (int i = 1; i < kColorCount; ++i)
    ReadColor(config, Key(kMyOptions, ("color_" + std::to_string(i)).c_str()), g_colorTable[i]);

  // 7. The cutter.
  for (const Entry& e : kEntries)
    if (e.section == kCutter) Read(config, Key(kMyOptions, e.name), e);

  // 8. The drawing-settings dialog starts from the loaded values.
  g_renderSettingSeeds.seeded = true;
  g_renderSettingSeeds.faceMode = g_faceDisplayMode;
  g_renderSettingSeeds.edgeMode = bUseEdgeColor ? 0 : 1;
  g_renderSettingSeeds.lighting = g_lighting ? 0 : 1;
  g_renderSettingSeeds.fieldOfView = iModelViewParsSlide;
  g_renderSettingSeeds.separation = iPartsSeparateIndex;
}

bool SaveSettings(wxConfigBase& config) {
  KeepVariables keep(config);
  bFirstLaunch = false;

  for (const Entry& e : kFolderEntries)
    config.Write(Key(kMySettings, e.name), wxString(FileNameToStoredText(*std::get<std::wstring*>(e.target))));

  if (g_resetToolbarLayout) config.DeleteGroup("/ControlBars");

  if (!g_settingsReset) {
    g_docValues = CurrentDocumentValues();
    for (const Entry& e : kEntries) {
      if (e.section != kMain || (e.flags & (kReadOnly | kLastTextSwitch))) continue;
      if (e.target == Target(&bSoftwareRendering)) {
        WriteString(config, Key(kMyOptions, e.name), g_softwareRenderingNextStart ? "1" : "0");
        continue;
      }
      Write(config, Key(kMyOptions, e.name), e.target);
    }
    for (const Entry& e : kDocumentEntries) Write(config, Key(kMyOptions, e.name), e.target);

    if (g_lastTextUsed) {
      WriteString(config, Key(kMyOptions, "bLoadLastTextInfo"), "1");
      for (const Entry& e : kEntries)
        if (e.section == kLastText) Write(config, Key(kMyOptions, e.name), e.target);
    }

    for (int i = 0; i < kColorCount; ++i)
      WriteColor(config, Key(kMyOptions, ("color_" + std::to_string(i)).c_str()), g_colorTable[i]);
    for (int i = 0; i < kCustomColorCount; ++i)
      WriteColor(config, Key(kMyOptions, ("iCustomColors" + std::to_string(i)).c_str()), iCustomColors[i]);
    WriteString(config, Key(kMyOptions, "iCustomColorIndex"), FormatInteger(iCustomColorIndex));

    for (const Entry& e : kEntries)
      if (e.section == kCutter) Write(config, Key(kMyOptions, e.name), e.target);
  }
  return config.Flush();
}

std::wstring SettingsFilePath() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && home[0] == '/' ? home : "/tmp") + "/.config";
  }
  std::wstring title = LoadResString(57344);
  if (title.empty()) title = L"TavelundViewer4";
  for (wchar_t& c : title)
    if (c == L'/' || c == L'\0') c = L'_';
  return Utf8ToWide(base) + L"/kelvoria/" + title + L".ini";
}

std::unique_ptr<wxFileConfig> OpenSettingsFile() { return OpenSettingsFile(SettingsFilePath()); }

std::unique_ptr<wxFileConfig> OpenSettingsFile(const std::wstring& path) {
  std::filesystem::path file(WideToUtf8(path));
  std::string text;
  bool mayWrite = true;
  std::error_code ec;
  struct stat st;
  if (stat(file.c_str(), &st) == 0) {
    std::ifstream in(file, std::ios::binary);
    if (!S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > kMaxSettingsFileSize || !in) {
      mayWrite = false;
    } else {
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad()) {
        text.clear();
        mayWrite = false;
      }
    }
  }
  // Lines the parser does not understand are dropped quietly: the file is hand-editable.
  wxLogNull quiet;
  text = CleanSettingsText(text);
  wxMemoryInputStream stream(text.data(), text.size());
  return std::make_unique<SettingsFileConfig>(stream, file, mayWrite);
}

void LoadSettings() {
  if (wxConfigBase* config = wxConfigBase::Get(false)) {
    LoadSettings(*config);
    return;
  }
  std::unique_ptr<wxFileConfig> file = OpenSettingsFile();
  LoadSettings(*file);
}

bool SaveSettings() {
  bool ok;
  if (wxConfigBase* config = wxConfigBase::Get(false)) {
    ok = SaveSettings(*config);
  } else {
    std::unique_ptr<wxFileConfig> file = OpenSettingsFile();
    ok = SaveSettings(*file);
  }
  if (!ok) ShowMessage(227, MB_OK | MB_ICONERROR);
  return ok;
}
