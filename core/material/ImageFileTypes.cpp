/*
 * Extracts the extension of a path's last name, dot included, upper-casing ASCII letters only; a
 * dot found only in a folder name gives an empty string.
 */
#include "core/material/ImageFileTypes.h"

std::wstring UpperExtension(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"/\\");
  const std::size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return {};
  std::wstring extension = path.substr(dot);
  for (wchar_t& c : extension) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return extension;
}
