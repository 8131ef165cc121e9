#pragma once
// Decoding of texture image files other than TGA through gdk-pixbuf, with the loader that the
// file name's extension names.

#include <string>

#include "core/material/RGBImage.h"

enum class ImageDecodeStatus {
  Decoded,       // image holds the picture
  NotDecodable,  // not a regular file, no loader for the extension, or the loader refused it
  OutOfMemory,   // the decoder could not get the memory for the picture
  NoPixelMemory, // the picture was decoded but its red-green-blue copy could not be allocated
};

struct ImageDecodeResult {
  ImageDecodeStatus status = ImageDecodeStatus::NotDecodable;
  RGBImage image;
  // True when the picture was larger than kMaxDecodedImageSide on a side and was reduced while
  // it was decoded; originalWidth and originalHeight are then its size in the file.
  bool reduced = false;
  int originalWidth = 0;
  int originalHeight = 0;
};

// The size that a width x height picture is decoded at: unchanged when neither side exceeds
// `limit`, else the proportions kept with the longer side `limit` (a side never below 1).
// Returns true when the size changes.
bool ReducedDecodeSize(int width, int height, int limit, int& newWidth, int& newHeight);

// Decodes `path`. The alpha channel of the picture, if any, is dropped.
ImageDecodeResult DecodeImageFile(const std::wstring& path);
