#pragma once
// Saving a picture in the format that the file name's extension names: ".bmp", ".png", ".jpeg"
// or ".jpg", ".tiff" or ".tif", in any letter case. ".gif" has no encoder on this platform.

#include <cstddef>
#include <string>

#include "core/material/RGBImage.h"

// Writes `image` (24-bit red-green-blue rows, top to bottom) to `path`, replacing any file
// there. Returns true when the file was written; false, with nothing written and any old file
// left as it was, for an empty image, an extension without encoder, or a failed write.
bool SaveImageByExtension(const RGBImage& image, const std::wstring& path);
// The same for rows of width x 3 bytes (red, green, blue) that lie `rowBytes` apart.
bool SaveImageByExtension(const unsigned char* rgb, int width, int height, std::size_t rowBytes,
                          const std::wstring& path);
