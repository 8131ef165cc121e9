#pragma once
// How image file names map to image formats.

#include <string>

// The extension of the file name in `path`, with its dot, in ASCII upper case ("" when the name
// has none). Both '/' and '\\' end a folder name.
std::wstring UpperExtension(const std::wstring& path);
