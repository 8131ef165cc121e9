#include "importers/TexturePath.h"

#include "core/CMyFilePath.h"
#include "core/material/RegularFile.h"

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
