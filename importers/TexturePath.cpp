#include "importers/TexturePath.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>

#include "core/CMyFilePath.h"
#include "core/material/RegularFile.h"
#include "platform/codepage.h"

namespace {

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

}  // namespace

std::wstring ResolveTexturePath(const std::wstring& modelPath, const std::wstring& storedName) {
  if (storedName.empty()) return {};
  const std::wstring folder = CMyFilePath::GetFolder(modelPath);
  const std::wstring first =
      CMyFilePath::IsAbsolutePath(storedName) ? storedName : CMyFilePath::MakeAbsolute(modelPath, storedName);
  const std::wstring firstNative = CMyFilePath::ToNativePath(first);
  if (RegularFile::IsRegularFile(firstNative)) return firstNative;
  const std::size_t slash = first.find_last_of(L"/\\");
  const std::wstring fileName = slash == std::wstring::npos ? first : first.substr(slash + 1);
  if (fileName.empty()) return {};
  const std::wstring second = CMyFilePath::ToNativePath(folder + fileName);
  if (RegularFile::IsRegularFile(second)) return second;
  return {};
}

std::wstring TextureFinderAnyCase::Find(const std::wstring& storedName) {
  std::wstring found = ResolveTexturePath(modelPath_, storedName);
  if (!found.empty() || storedName.empty()) return found;
  const std::size_t slash = storedName.find_last_of(L"/\\");
  const std::wstring bare = Lower(slash == std::wstring::npos ? storedName : storedName.substr(slash + 1));
  if (bare.empty()) return {};
  if (!listed_) {
    listed_ = true;
    std::wstring folder = CMyFilePath::ToNativePath(CMyFilePath::GetFolder(modelPath_));
    if (folder.empty()) folder = L"./";
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(WideToUtf8(folder)), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      byLowerName_[Lower(Utf8ToWide(it->path().filename().string()))].push_back(Utf8ToWide(it->path().string()));
    }
    // The same choice on every run.
    for (auto& [name, paths] : byLowerName_) std::sort(paths.begin(), paths.end());
  }
  auto it = byLowerName_.find(bare);
  if (it == byLowerName_.end()) return {};
  for (const std::wstring& m : it->second) {
    if (RegularFile::IsRegularFile(m)) return m;
  }
  return {};
}
