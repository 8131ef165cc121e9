#pragma once
// Path functions used on file names across the program. Paths may come from documents written
// on Windows: every function accepts both '\' and '/' as separators and "C:" drive prefixes,
// and results keep the separators of their input. There are no length limits.

#include <cstdint>
#include <string>
#include <vector>

class CMyFilePath {
 public:
  virtual ~CMyFilePath() = default;

  // Drive and folder of the path, ending with its separator ("C:\a\b\c.txt" -> "C:\a\b\",
  // "/x/y.tvd" -> "/x/"); empty when the path has neither.
  static std::wstring GetFolder(std::wstring path);
  // The extension with its dot (".tvd"), from the last dot of the file name; empty if none.
  static std::wstring GetExtension(std::wstring path);
  // The file name without folder and extension.
  static std::wstring GetNameWithoutExtension(std::wstring path);
  // A relative `path` joined as text to the drive and folder of `base` (".." is not resolved,
  // so a base that is a folder must end with a separator); an absolute `path` unchanged.
  static std::wstring MakeAbsolute(std::wstring base, std::wstring path);
  // Folder of the running program (from /proc/self/exe), ending with '/'.
  static std::wstring GetModuleFolder();
  // Full path of the running program.
  static std::wstring GetModulePath();
  // Folders that may hold the program's own data (help pages, sample documents), each ending
  // with '/': the program's folder (a build folder has copies there), the share folder beside
  // its bin folder (an installed program, wherever it was put), the share folder it was built for.
  static std::vector<std::wstring> GetDataFolders();
  // The first of those folders that has a sub-folder `name`, as that sub-folder ending with
  // '/'; the program's folder's one when none has it.
  static std::wstring FindDataFolder(const std::wstring& name);
  // The temporary folder ($TMPDIR or /tmp), ending with '/'.
  static std::wstring GetTempFolder();
  // True when the path starts with a separator or a drive prefix.
  static bool IsAbsolutePath(std::wstring path);
  // True when the file or folder exists (following links).
  static bool FileExists(std::wstring path);
  // Last-write time in seconds since 1970-01-01 UTC; 0 when the file's status cannot be read.
  static std::int64_t GetModifiedTime(std::wstring path);
  // The relative path from the folder of `fromFile` to `toFile` ("./x" in the same folder,
  // "../y/x" above); empty when there is none (different drives, or a path is not absolute).
  static std::wstring MakeRelative(std::wstring fromFile, std::wstring toFile);
  // True when the path's folder is the temporary folder (links and "." / ".." resolved).
  static bool IsInTempFolder(std::wstring path);
  // Deletes the folder with all its files and subfolders without following links out of it;
  // stops at the first failure. True when the folder itself was removed; false for a path that
  // is not a folder (nothing is deleted then).
  static bool DeleteFolder(std::wstring folder);

  // The path with every '\' turned into '/', for handing a Windows-style path to the system.
  static std::wstring ToNativePath(std::wstring path);
};
