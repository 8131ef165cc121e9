/*
 * Finds texture files named inside a model file, trying exact paths on the disk first and then
 * names matched without regard to letter case or to how their bytes were encoded.
 * ResolveTexturePath makes the two exact tries. TextureFinderAnyCase::Find calls it, then FindAt,
 * then a walk with the bare file name only. A walk goes folder by folder from the model file's
 * folder and compares MatchKey keys (decoded, lower-cased) against folder listings. Each finder
 * caches the listings in listings_, so reusing one finder for all of a model's textures lists each
 * folder once. Every look at the disk, every folder listed and every entry read is charged to the
 * import budget.
 */
#include "importers/TexturePath.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>

#include "core/CMyFilePath.h"
#include "core/ImportBudget.h"
#include "core/material/RegularFile.h"
#include "platform/FileNames.h"

namespace {

// The work of looking for files, in the steps of the import budget (about a nanosecond each):
// a folder opened and an entry of it read, its name converted and filed.
constexpr std::uint64_t kListFolderWork = 20'000;
constexpr std::uint64_t kListEntryWork = 3'000;
constexpr std::uint64_t kLookWork = 5'000;  // a path looked at on the disk

// An empty path is rejected before stat is called; stat follows links, so a link to a folder
// counts as a folder.
bool IsFolder(const std::wstring& path) {
  struct stat st {};
  return !path.empty() && ::stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Each check is charged, found or not; `folder` selects the folder test for intermediate parts and
// the regular-file test for the last one.
bool Found(const std::wstring& path, bool folder) {
  ChargeImportWork(kLookWork);
  return folder ? IsFolder(path) : RegularFile::IsRegularFile(path);
}

// The folder and file names of a path, split at '/' and '\'.
std::vector<std::wstring> Parts(const std::wstring& path) {
  // Starts with one empty part, so "/x" gives {"", "x"} and "a//b" gives {"a", "", "b"}; Walk
  // skips the empty parts.
  std::vector<std::wstring> parts(1);
  for (wchar_t c : path) {
    if (c == L'/' || c == L'\\')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// One folder or file name read as text: its bytes in `codePage` when they are not UTF-8.
std::wstring DecodedName(const std::wstring& name, unsigned codePage) {
  // Such a name is turned back into its bytes and converted from codePage.
  if (!HasUndecodedBytes(name)) return name;
  return MultiByteToWide(codePage, WideToUtf8(name));
}

}  // namespace

// Splits only at '/' and decodes each segment on its own, so a UTF-8 folder name and a code-page
// file name in one path each come out right; empty segments keep their slashes, e.g. a leading
// '/'.
std::wstring DecodedFileName(const std::wstring& path, unsigned codePage) {
  if (!HasUndecodedBytes(path)) return path;
  std::wstring out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find(L'/', start);
    out += DecodedName(path.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start), codePage);
    if (slash == std::wstring::npos) break;
    out += L'/';
    start = slash + 1;
  }
  return out;
}

std::wstring ResolveTexturePath(const std::wstring& modelPath, const std::wstring& storedName) {
  if (storedName.empty()) return {};
  const std::wstring folder = CMyFilePath::GetFolder(modelPath);
  const std::wstring first =
      CMyFilePath::IsAbsolutePath(storedName) ? storedName : CMyFilePath::MakeAbsolute(modelPath, storedName);
  const std::wstring firstNative = CMyFilePath::ToNativePath(first);
  if (RegularFile::IsRegularFile(firstNative)) return firstNative;
  // Both separators count, so a stored "tex\wood.png" gives the file name "wood.png".
  const std::size_t slash = first.find_last_of(L"/\\");
  const std::wstring fileName = slash == std::wstring::npos ? first : first.substr(slash + 1);
  // A name ending in a separator has no file name to try in the model's folder.
  if (fileName.empty()) return {};
  const std::wstring second = CMyFilePath::ToNativePath(folder + fileName);
  if (RegularFile::IsRegularFile(second)) return second;
  return {};
}

std::wstring TextureFinderAnyCase::MatchKey(const std::wstring& name) const {
  std::wstring key = DecodedName(name, codePage_);
  // Lower-casing each character gives "Wood.PNG" and "wood.png" the same key.
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(c));
  return key;
}

const TextureFinderAnyCase::Listing& TextureFinderAnyCase::ListFolder(const std::wstring& folder) {
  // The entry is inserted before the folder is read, so a folder that cannot be opened stays
  // cached as empty and is not retried; the returned reference survives later insertions because
  // unordered_map never moves its elements.
  auto [it, fresh] = listings_.try_emplace(folder);
  if (!fresh) return it->second;
  ChargeImportWork(kListFolderWork);
  Listing& listing = it->second;
  std::error_code ec;
  // An empty folder stands for the current one; the error_code overload turns a missing or
  // unreadable folder into an empty listing instead of an exception.
  std::filesystem::directory_iterator entries(std::filesystem::path(folder.empty() ? std::string("./") : WideToUtf8(folder)), ec);
  for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    ChargeImportWork(kListEntryWork);
    // The name's bytes as they are on the disk.
    std::wstring name = FileNameToWide(entries->path().filename().string());
    // Several entries can share one key, e.g. "A.png" and "a.png"; all are kept under it.
    listing[MatchKey(name)].push_back(std::move(name));
  }
  // The same choice on every run.
  for (auto& [key, names] : listing) std::sort(names.begin(), names.end());
  return listing;
}

// Intermediate parts must be folders and the last part a regular file. "." and empty parts are
// skipped, and ".." is appended as text for the disk to resolve. A path ending on any of these
// fails. `any` keeps a path made only of such parts from returning the starting folder.
std::wstring TextureFinderAnyCase::Walk(std::wstring folder, const std::vector<std::wstring>& parts) {
  bool any = false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::wstring& part = parts[i];
    const bool last = i + 1 == parts.size();
    if (part.empty() || part == L".") {
      if (last) return {};
      continue;
    }
    if (part == L"..") {
      if (last) return {};
      folder += L"../";
      continue;
    }
    any = true;
    std::wstring next = folder + part;
    // The exact name costs one look; the folder is listed only when that look fails.
    if (!Found(next, !last)) {
      next.clear();
      const Listing& listing = ListFolder(folder);
      const auto match = listing.find(MatchKey(part));
      if (match == listing.end()) return {};
      // Candidates go in sorted order and the first of the right kind wins, so a folder that
      // matches the last part's name is passed over.
      for (const std::wstring& name : match->second) {
        if (Found(folder + name, !last)) {
          next = folder + name;
          break;
        }
      }
      if (next.empty()) return {};
    }
    // The trailing '/' lets the next part be appended directly.
    folder = last ? next : next + L'/';
  }
  return any ? folder : std::wstring();
}

std::wstring TextureFinderAnyCase::FindAt(const std::wstring& path) {
  if (path.empty()) return {};
  const std::wstring native = CMyFilePath::ToNativePath(CMyFilePath::MakeAbsolute(modelPath_, path));
  // An absolute path is used as it is; a relative one is taken against the model path.
  if (Found(native, false)) return native;
  if (CMyFilePath::IsAbsolutePath(path)) {
    // Elsewhere on the disk: as it stands, or with its names read as text.
    const std::wstring decoded = DecodedFileName(native, codePage_);
    // When decoding changes nothing, the identical second look is skipped; absolute paths are
    // never matched by letter case.
    return decoded != native && Found(decoded, false) ? decoded : std::wstring();
  }
  return Walk(CMyFilePath::ToNativePath(CMyFilePath::GetFolder(modelPath_)), Parts(path));
}

std::wstring TextureFinderAnyCase::Find(const std::wstring& storedName) {
  std::wstring found = ResolveTexturePath(modelPath_, storedName);
  // An empty name returns at once, with no lookups.
  if (!found.empty() || storedName.empty()) return found;
  found = FindAt(storedName);
  if (!found.empty()) return found;
  const std::vector<std::wstring> parts = Parts(storedName);
  // For example, with "Wood.png" the parts are {"Wood.png"}, which FindAt has already walked from
  // the model's folder.
  if (parts.size() < 2 && !CMyFilePath::IsAbsolutePath(storedName)) return {};  // the bare name was the first candidate
  return Walk(CMyFilePath::ToNativePath(CMyFilePath::GetFolder(modelPath_)), {parts.back()});
}
