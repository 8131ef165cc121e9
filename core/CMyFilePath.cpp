/*
 * Splits paths written with '/' or '\' and an optional "X:" drive into drive, folder, name and
 * extension as plain text, without touching the disk. Path arithmetic (GetFolder, MakeAbsolute,
 * MakeRelative) works only on those parts. Disk queries go through OnDisk, which turns backslashes
 * into '/' only when the path as written does not exist. The data folders are found from the
 * program's own path, read from /proc/self/exe.
 */
#include "core/CMyFilePath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cwctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/TempFolder.h"
#include "platform/codepage.h"

#ifndef TV_SHARE_DIR
// Used as the last data folder when the build defines no other.
#define TV_SHARE_DIR "/usr/local/share/tavelund-viewer"
#endif

namespace {

bool IsSep(wchar_t c) { return c == L'/' || c == L'\\'; }

bool HasDrive(const std::wstring& p) {
  // Only an ASCII letter followed by ':' counts, and no separator is needed after it, so "C:x" has
  // the drive "C:" and is absolute.
  return p.size() >= 2 && p[1] == L':' && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z'));
}

struct SplitPath {
  std::wstring drive, folder, name, ext;
};

// "C:\a\b\c.txt" gives drive "C:", folder "\a\b\", name "c" and ext ".txt". The extension is taken
// from the file name only: "/a.b/c" has none, "a.tar.gz" gives "a.tar" and ".gz", and ".bashrc"
// gives an empty name and ".bashrc".
SplitPath Split(const std::wstring& path) {
  SplitPath s;
  std::size_t start = 0;
  if (HasDrive(path)) {
    s.drive = path.substr(0, 2);
    start = 2;
  }
  std::size_t lastSep = std::wstring::npos;
  // Keeps the last separator of either kind, so mixed separators split at the rightmost one.
  for (std::size_t i = start; i < path.size(); ++i)
    if (IsSep(path[i])) lastSep = i;
  std::size_t nameStart = start;
  if (lastSep != std::wstring::npos) {
    // The folder keeps its trailing separator, so drive + folder + name + ext rebuilds the input
    // exactly.
    s.folder = path.substr(start, lastSep + 1 - start);
    nameStart = lastSep + 1;
  }
  std::wstring file = path.substr(nameStart);
  std::size_t dot = file.rfind(L'.');
  if (dot == std::wstring::npos) {
    s.name = file;
  } else {
    s.name = file.substr(0, dot);
    s.ext = file.substr(dot);
  }
  return s;
}

std::string ToSystem(const std::wstring& path) { return WideToUtf8(path); }

// The path as the system should see it: as written when that exists, else with Windows
// separators turned into '/'.
std::string OnDisk(const std::wstring& path) {
  std::string native = ToSystem(path);
  if (path.find(L'\\') == std::wstring::npos) return native;
  struct stat st;
  // lstat does not follow links, so a dangling link whose name really contains '\' still counts as
  // existing and is used as written.
  if (lstat(native.c_str(), &st) == 0) return native;
  return ToSystem(CMyFilePath::ToNativePath(path));
}

// Empty and "." parts are dropped, while ".." stays a component of its own: "/a//./b/" gives {"a",
// "b"}.
std::vector<std::wstring> Components(const std::wstring& folder) {
  std::vector<std::wstring> parts;
  std::wstring cur;
  for (wchar_t c : folder) {
    if (IsSep(c)) {
      if (!cur.empty() && cur != L".") parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty() && cur != L".") parts.push_back(cur);
  return parts;
}

// Compares one wide character at a time through towlower, so the case folding follows the current
// C locale. Parts of different lengths never match.
bool SameComponent(const std::wstring& a, const std::wstring& b, bool ignoreCase) {
  if (!ignoreCase) return a == b;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

}  // namespace

std::wstring CMyFilePath::GetFolder(std::wstring path) {
  SplitPath s = Split(path);
  return s.drive + s.folder;
}

std::wstring CMyFilePath::GetExtension(std::wstring path) { return Split(path).ext; }

std::wstring CMyFilePath::GetNameWithoutExtension(std::wstring path) { return Split(path).name; }

bool CMyFilePath::IsAbsolutePath(std::wstring path) {
  // A leading separator of either kind, or a drive prefix, makes a path absolute.
  return (!path.empty() && IsSep(path[0])) || HasDrive(path);
}

std::wstring CMyFilePath::MakeAbsolute(std::wstring base, std::wstring path) {
  if (IsAbsolutePath(path)) return path;
  // Plain text concatenation: base "/x/doc.tvd" and "img/a.png" give "/x/img/a.png".
  return GetFolder(base) + path;
}

std::wstring CMyFilePath::GetModulePath() {
  std::error_code ec;
  // If the link cannot be read, the result is empty. GetModuleFolder is then empty too, and the
  // share folder beside it becomes relative to the working directory.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return Utf8ToWide(exe.string());
}

std::wstring CMyFilePath::GetModuleFolder() { return GetFolder(GetModulePath()); }

std::vector<std::wstring> CMyFilePath::GetDataFolders() {
  const std::wstring program = GetModuleFolder();
  const std::filesystem::path beside =
      (std::filesystem::path(WideToUtf8(program)) / ".." / "share" / "tavelund-viewer" / "").lexically_normal();
  return {program, Utf8ToWide(beside.string()), Utf8ToWide(TV_SHARE_DIR) + L"/"};
}

std::wstring CMyFilePath::FindDataFolder(const std::wstring& name) {
  for (const std::wstring& folder : GetDataFolders()) {
    std::error_code ec;
    // With an error_code, a failure reads as "not a directory", and the search moves on to the
    // next folder.
    if (std::filesystem::is_directory(std::filesystem::path(WideToUtf8(folder + name)), ec)) return folder + name + L"/";
  }
  // This fallback is returned even when the folder does not exist.
  return GetModuleFolder() + name + L"/";
}

std::wstring CMyFilePath::GetTempFolder() {
  std::wstring folder = Utf8ToWide(SystemTempFolder().string());
  if (folder.empty() || !IsSep(folder.back())) folder += L'/';
  return folder;
}

bool CMyFilePath::FileExists(std::wstring path) {
  if (path.empty()) return false;
  struct stat st;
  // Unlike OnDisk's lstat, stat follows links, so a dangling link reads as missing here.
  return stat(OnDisk(path).c_str(), &st) == 0;
}

std::int64_t CMyFilePath::GetModifiedTime(std::wstring path) {
  if (path.empty()) return 0;
  struct stat st;
  if (stat(OnDisk(path).c_str(), &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_mtime);
}

std::wstring CMyFilePath::MakeRelative(std::wstring fromFile, std::wstring toFile) {
  if (!IsAbsolutePath(fromFile) || !IsAbsolutePath(toFile)) return {};
  // From "/a/b/f.tvd" to "/a/c/g.png": the components are {a, b} and {a, c}, one is common, and
  // the result is "../c/g.png". To "/a/b/g.png", both components are common, so the result is
  // "./g.png".
  SplitPath a = Split(fromFile), b = Split(toFile);
  // Drive letters and Windows-style folders compare without regard to case, as on Windows.
  bool windows = !a.drive.empty() || !b.drive.empty();
  // An empty drive never matches "C:", so a POSIX path and a drive path have no relative path.
  if (!SameComponent(a.drive, b.drive, true)) return {};
  std::vector<std::wstring> from = Components(a.folder);
  std::vector<std::wstring> to = Components(b.folder);
  std::size_t common = 0;
  while (common < from.size() && common < to.size() && SameComponent(from[common], to[common], windows)) ++common;
  // The result uses '\' only when fromFile contains backslashes and no '/'.
  wchar_t sep = (fromFile.find(L'/') == std::wstring::npos && fromFile.find(L'\\') != std::wstring::npos) ? L'\\' : L'/';
  std::wstring out;
  // The "./" prefix appears only when toFile lies in fromFile's folder or below it.
  if (common == from.size()) {
    out = L".";
    out += sep;
  }
  for (std::size_t i = common; i < from.size(); ++i) {
    out += L"..";
    out += sep;
  }
  for (std::size_t i = common; i < to.size(); ++i) {
    out += to[i];
    out += sep;
  }
  out += b.name + b.ext;
  return out;
}

bool CMyFilePath::IsInTempFolder(std::wstring path) {
  std::wstring folder = GetFolder(path);
  std::error_code ec;
  // equivalent fails and sets ec when either path does not exist, so a missing folder is never in
  // the temp folder. A bare file name is compared through ".", the working directory.
  return std::filesystem::equivalent(folder.empty() ? std::string(".") : OnDisk(folder), SystemTempFolder(), ec) && !ec;
}

bool CMyFilePath::DeleteFolder(std::wstring folder) {
  // An empty path is refused before any removal is attempted.
  if (folder.empty()) return false;
  return RemoveFolderTree(OnDisk(folder));
}

std::wstring CMyFilePath::ToNativePath(std::wstring path) {
  // Only separators change; a drive prefix such as "C:" stays in the result.
  for (wchar_t& c : path)
    if (c == L'\\') c = L'/';
  return path;
}
