/*
 * Helps the GTK file dialog behind wxFileDialog cope with file names whose bytes are not valid
 * UTF-8. GTK functions are looked up by name at run time, and each is skipped when absent.
 * Byte-level custom rules are added to the dialog's filters in the same order as the wildcard's
 * patterns. A chosen path or start folder of such bytes goes to the toolkit directly.
 * DialogFilterLists runs one filter against a made-up file record, and FilterPatternsMatch with
 * GlobMatch give the ';'-separated, ASCII case-blind pattern test the rules use.
 */
#include "app/FileChooserNames.h"

#include <dlfcn.h>
#include <glib.h>
#include <wx/filedlg.h>

#include <memory>
#include <vector>

#include "platform/FileNames.h"
#include "platform/codepage.h"

namespace {

// The GTK 3 records the file chooser hands to a filter rule (the toolkit's headers are not
// among the program's build inputs; the library is reached by name, as elsewhere).
struct FilterInfo {
  // Bit flags (kFilterFileName and the two below) saying which of the following fields are filled.
  int contains;
  const char* filename;  // the full path, as bytes
  const char* uri;
  const char* displayName;
  const char* mimeType;
};
constexpr int kFilterFileName = 1 << 0;
constexpr int kFilterUri = 1 << 1;
constexpr int kFilterDisplayName = 1 << 2;
using FilterRule = int (*)(const FilterInfo*, void*);

template <class F>
F Gtk(const char* name) {
  // Looks the symbol up among the libraries already loaded. Null when it is not there, and every
  // caller checks for that. The callers keep the result in a static, so each name is looked up
  // once.
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// The dialog's native handle is passed to the GTK chooser functions as the chooser itself.
void* Chooser(wxFileDialog& dialog) { return dialog.GetHandle(); }

// The filters the chooser holds, in the order the toolkit added them.
std::vector<void*> Filters(wxFileDialog& dialog) {
  std::vector<void*> out;
  static const auto list = Gtk<GSList* (*)(void*)>("gtk_file_chooser_list_filters");
  if (!list || !Chooser(dialog)) return out;
  GSList* filters = list(Chooser(dialog));
  for (GSList* f = filters; f; f = f->next) out.push_back(f->data);
  // g_slist_free frees only the list nodes. The filters stay owned by the chooser.
  g_slist_free(filters);
  return out;
}

// The patterns of each filter of a wxWidgets wildcard ("text|*.a;*.b|text|*.c", or one pattern).
std::vector<std::string> PatternsOf(const std::wstring& wildcard) {
  std::vector<std::wstring> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = wildcard.find(L'|', start);
    // With no more bars, substr with npos takes the rest of the string.
    fields.push_back(wildcard.substr(start, bar == std::wstring::npos ? bar : bar - start));
    if (bar == std::wstring::npos) break;
    start = bar + 1;
  }
  std::vector<std::string> out;
  // A wildcard with no bar is taken as one pattern. Example: "*.tvd" gives {"*.tvd"}.
  if (fields.size() == 1) {
    out.push_back(WideToUtf8(fields[0]));
    return out;
  }
  // Only the odd fields are patterns. Example: "text|*.a;*.b|text|*.c" splits into four fields and
  // gives {"*.a;*.b", "*.c"}.
  for (std::size_t i = 1; i < fields.size(); i += 2) out.push_back(WideToUtf8(fields[i]));
  return out;
}

int MatchesBytes(const FilterInfo* info, void* data) {
  // A record without a file name never matches.
  if (!info || !(info->contains & kFilterFileName) || !info->filename) return 0;
  const std::string_view path(info->filename);
  const std::size_t slash = path.rfind('/');
  // Only the part after the last '/' is matched, so the folder's bytes play no part.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return FilterPatternsMatch(*static_cast<const std::string*>(data), name) ? 1 : 0;
}

// Frees the pattern copy made for each custom rule when the toolkit drops the rule.
void DeletePatterns(void* data) { delete static_cast<std::string*>(data); }

// Folds only ASCII letters. Other bytes, including the bytes of UTF-8 or raw names, are compared
// as they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool GlobMatch(std::string_view pattern, std::string_view name) {
  // The usual two-pointer match with one point to come back to after a '*'.
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool FilterPatternsMatch(std::string_view patterns, std::string_view name) {
  std::size_t start = 0;
  // `<=` lets a final empty piece be seen. Empty pieces, as in "*.a;;*.b" or a trailing ';', are
  // skipped and never match.
  while (start <= patterns.size()) {
    const std::size_t semicolon = patterns.find(';', start);
    const std::string_view one =
        patterns.substr(start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start);
    if (!one.empty() && GlobMatch(one, name)) return true;
    if (semicolon == std::string_view::npos) break;
    start = semicolon + 1;
  }
  return false;
}

void ListFileNamesByBytes(wxFileDialog& dialog, const std::wstring& wildcard) {
  static const auto addCustom =
      Gtk<void (*)(void*, int, FilterRule, void*, void (*)(void*))>("gtk_file_filter_add_custom");
  if (!addCustom) return;
  const std::vector<std::string> patterns = PatternsOf(wildcard);
  const std::vector<void*> filters = Filters(dialog);
  // Filter i gets pattern i. Extra filters or extra patterns on either side are left without a
  // rule.
  for (std::size_t i = 0; i < filters.size() && i < patterns.size(); ++i)
    addCustom(filters[i], kFilterFileName, &MatchesBytes, new std::string(patterns[i]), &DeletePatterns);
}

void OpenDialogInFolder(wxFileDialog& dialog, const std::wstring& folder) {
  // A folder whose name decodes fully is left to wxWidgets. Only a name with undecoded bytes is
  // set here, converted with WideToUtf8.
  if (!HasUndecodedBytes(folder)) return;
  static const auto setFolder = Gtk<int (*)(void*, const char*)>("gtk_file_chooser_set_current_folder");
  if (setFolder && Chooser(dialog)) setFolder(Chooser(dialog), WideToUtf8(folder).c_str());
}

std::wstring ChosenFilePath(wxFileDialog& dialog) {
  static const auto getFileName = Gtk<char* (*)(void*)>("gtk_file_chooser_get_filename");
  if (getFileName && Chooser(dialog)) {
    std::unique_ptr<char, decltype(&g_free)> bytes(getFileName(Chooser(dialog)), &g_free);
    // The toolkit's own path is empty for a name that is not UTF-8.
    if (bytes && !IsValidUtf8(bytes.get(), std::char_traits<char>::length(bytes.get())))
      return FileNameToWide(bytes.get());
  }
  return dialog.GetPath().ToStdWstring();
}

bool DialogFilterLists(wxFileDialog& dialog, int index, const std::string& folder, const std::string& name) {
  static const auto filter = Gtk<int (*)(void*, const FilterInfo*)>("gtk_file_filter_filter");
  const std::vector<void*> filters = Filters(dialog);
  // False when the GTK function is missing or `index` is outside the chooser's filters.
  if (!filter || index < 0 || static_cast<std::size_t>(index) >= filters.size()) return false;
  const std::string path = folder + "/" + name;
  // What GIO shows for a name that is not UTF-8.
  std::unique_ptr<char, decltype(&g_free)> shown(g_filename_display_name(name.c_str()), &g_free);
  // The display name is given the same " (invalid encoding)" suffix GIO adds, so the filter sees
  // what the chooser would show.
  const std::string display = std::string(shown ? shown.get() : "") + " (invalid encoding)";
  std::unique_ptr<char, decltype(&g_free)> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr), &g_free);
  const FilterInfo info{kFilterFileName | kFilterUri | kFilterDisplayName, path.c_str(), uri.get(), display.c_str(),
                        nullptr};
  // Runs the index-th filter on a record with path, URI and display name. Non-zero means the name
  // would be listed.
  return filter(filters[static_cast<std::size_t>(index)], &info) != 0;
}
