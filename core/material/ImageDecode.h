#pragma once
// Decoding of texture image files other than TGA, with the decoder that the file name's
// extension names: PNG row by row through libpng, the other kinds through gdk-pixbuf. Every
// picture comes out at the size it is kept at (ImageReduction.h), decoded straight into it
// wherever its decoder allows.

#include <cstdint>
#include <string>

#include "core/material/ImageReduction.h"
#include "core/material/RGBImage.h"

// Pictures whose rows hold more bytes than this, as stored, are not decoded: inflating them
// would take minutes, whatever size they are kept at.
constexpr std::uint64_t kMaxDecodedSourceBytes = 8ull << 30;

enum class ImageDecodeStatus {
  Decoded,       // image holds the picture
  NotDecodable,  // not a regular file, no decoder for the extension, or the decoder refused it
  OutOfMemory,   // the decoder could not get the memory for the picture
  TooLarge,      // the picture is too large to be decoded at all (kMaxDecodedSourceBytes,
                 // ImageSizeLimits::maxWholeDecodePixels)
  NoPixelMemory, // the picture's red-green-blue image could not be allocated
};

struct ImageDecodeResult {
  ImageDecodeStatus status = ImageDecodeStatus::NotDecodable;
  RGBImage image;
  // True when the picture is kept smaller than it is stored (ImageReduction.h); original* is
  // its size in the file, kept* the size it is kept at (also when its memory could not be had).
  bool reduced = false;
  int originalWidth = 0;
  int originalHeight = 0;
  int keptWidth = 0;
  int keptHeight = 0;
};

// Decodes `path`, kept within `limits`. The alpha channel of the picture, if any, is dropped.
ImageDecodeResult DecodeImageFile(const std::wstring& path, const ImageSizeLimits& limits = {});
