/*
 * Builds the image-type filter of the export save dialogs and reads it back, finishes the file
 * names, and writes rendered bitmaps. Filters are "text|pattern|" pairs closed by an empty text.
 * FilterExtensions splits such a filter, and AddFilterExtension uses it to give a typed name the
 * chosen type's extension. SaveBitmapByExtension repacks the pixels in place and then hands them
 * to SaveImageByExtension.
 */
#include "output/PatternBitmapFiles.h"

#include <cstdio>
#include <cwctype>

#include "core/CMyFilePath.h"
#include "core/material/ImageSave.h"
#include "platform/gdi/Bitmap.h"

namespace {

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// The extension of one filter pattern ("*.bmp;*.dib" -> "bmp"); empty for "*.*" or "*".
std::wstring PatternExtension(const std::wstring& pattern) {
  // Only the pattern before the first ';' counts, and the extension is what follows its last dot.
  const std::wstring first = pattern.substr(0, pattern.find(L';'));
  const std::size_t dot = first.rfind(L'.');
  if (dot == std::wstring::npos) return {};
  std::wstring ext = first.substr(dot + 1);
  // "*.*" leaves "*", which holds a wildcard and so names no extension.
  if (ext.empty() || ext.find_first_of(L"*?") != std::wstring::npos) return {};
  return ext;
}

}  // namespace

std::wstring BuildImageSaveFilter(const std::vector<std::wstring>& descriptions, const std::wstring& fileWord) {
  std::wstring filter;
  for (const std::wstring& d : descriptions) {
    const std::wstring e = Lower(d);
    // "PNG" with "file" adds "PNG file (*.png)|*.png|".
    filter += d + L" " + fileWord + L" (*." + e + L")|*." + e + L"|";
  }
  return filter + L"|";
}

std::vector<std::wstring> FilterExtensions(const std::wstring& filter) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  // The `<=` keeps a last part that has no '|' after it. "A|*.a||" splits into "A", "*.a", "", "",
  // which gives {"a"}.
  while (start <= filter.size()) {
    const std::size_t bar = filter.find(L'|', start);
    const std::size_t end = bar == std::wstring::npos ? filter.size() : bar;
    parts.push_back(filter.substr(start, end - start));
    if (bar == std::wstring::npos) break;
    start = bar + 1;
  }
  std::vector<std::wstring> extensions;
  // Text and pattern alternate; the list ends at the first empty text.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;
    extensions.push_back(PatternExtension(parts[i + 1]));
  }
  return extensions;
}

std::wstring AddFilterExtension(const std::wstring& path, const std::wstring& filter, int index) {
  // A path ending in a separator names a folder, with no file name to extend.
  if (path.empty() || IsSeparator(path.back())) return path;
  const std::vector<std::wstring> extensions = FilterExtensions(filter);
  if (index < 0 || index >= static_cast<int>(extensions.size()) || extensions[index].empty()) return path;
  const std::wstring ext = CMyFilePath::GetExtension(path);
  // A name ending in a dot gets the extension directly after it: "pat." becomes "pat.png", not
  // "pat..png".
  if (ext == L".") return path + extensions[index];
  if (!ext.empty()) return path;
  return path + L"." + extensions[index];
}

std::wstring BitmapExportPath(const std::wstring& chosen, const std::wstring& suffix) {
  return CMyFilePath::GetFolder(chosen) + CMyFilePath::GetNameWithoutExtension(chosen) + suffix +
         Lower(CMyFilePath::GetExtension(chosen));
}

std::wstring PageBitmapSuffix(int page) {
  wchar_t buffer[32];
  // Page 7 gives "_007"; a longer number is not cut, so 1234 gives "_1234".
  std::swprintf(buffer, 32, L"_%03d", page);
  return buffer;
}

std::wstring TileBitmapSuffix(int column, int row) {
  wchar_t buffer[48];
  // Column 3, row 12 gives "_(03_12)".
  std::swprintf(buffer, 48, L"_(%02d_%02d)", column, row);
  return buffer;
}

bool SaveBitmapByExtension(gdi::Bitmap& bitmap, const std::wstring& path) {
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w < 1 || h < 1) return false;
  unsigned char* data = nullptr;
  {
    gdi::BitmapLock lock(bitmap);
    data = lock.Data();
    if (!data) return false;
    // Blue, green, red, unused -> red, green, blue, packed at the start of each row. Writing
    // 3 bytes per pixel never overtakes the 4 bytes read.
    for (int y = 0; y < h; ++y) {
      unsigned char* row = lock.Row(y);
      for (int x = 0; x < w; ++x) {
        const unsigned char b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2];
        row[3 * x] = r;
        row[3 * x + 1] = g;
        row[3 * x + 2] = b;
      }
    }
  }
  // The stride passed is still the 4-byte-per-pixel one, so each packed row of 3 * w bytes keeps
  // its original spacing.
  return SaveImageByExtension(data, w, h, static_cast<std::size_t>(bitmap.Stride()), path);
}
