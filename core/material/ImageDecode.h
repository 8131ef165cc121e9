#pragma once
// Decoding of texture picture files, with the decoder that the file name's extension names:
// PNG (libpng), JPEG (libjpeg), TIFF (libtiff), BMP, GIF and TGA (read here) row by row, ICO
// through gdk-pixbuf. Every picture comes out at the size it is kept at (ImageReduction.h),
// decoded straight into it: a picture is never held at a larger size than it is kept at.
//
// Each decoder reads the picture's size from its header first and hands it to
// PlanDecodedSize, the one place where the kept size is worked out, where a picture whose
// decoding would cost too much is refused, and where the optional approval of the caller is
// asked; nothing of the picture is decoded before that.

#include <cstdint>
#include <functional>
#include <string>

#include "core/material/ImageReduction.h"
#include "core/material/RGBImage.h"

class RegularFile;

enum class ImageDecodeStatus {
  Decoded,       // image holds the picture
  NotDecodable,  // not a regular file, no decoder for the extension, or the decoder refused it
  OutOfMemory,   // the decoder could not get the memory for the picture
  TooLarge,      // decoding the picture would cost too much (ImageSizeLimits::maxSourceBytes,
                 // maxWorkBytes): refused before it was decoded
  NoPixelMemory, // the picture's red-green-blue image could not be allocated
  Refused,       // the caller's approval refused the picture before it was decoded
};

// The picture kinds, chosen by the file name's extension.
enum class PictureKind { None, Png, Jpeg, Tiff, Bmp, Gif, Tga, Ico };

// The kind that the extension of `path` names (None for any other).
PictureKind PictureKindOfPath(const std::wstring& path);

// Asked once a picture's size is known, before any of it is decoded, with the number of pixels
// it would be kept at; false refuses the picture.
using PictureApproval = std::function<bool(std::int64_t keptPixels)>;

struct ImageDecodeOptions {
  ImageSizeLimits limits;
  PictureApproval approve;  // unset: every picture is approved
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
  // How far the decoding went: the rows of the picture (or its bands) the decoder took from
  // the file. 0 for a picture refused from its header.
  std::int64_t rowsDecoded = 0;
};

// Decodes `path` by its extension, kept within `limits` (TGA files included). The alpha
// channel of the picture, if any, is dropped.
ImageDecodeResult DecodeImageFile(const std::wstring& path, const ImageSizeLimits& limits = {});
// Decodes the picture of kind `kind` that the open `file` holds, from its start.
ImageDecodeResult DecodePictureFile(RegularFile& file, PictureKind kind, const ImageDecodeOptions& options);

// The number of pictures handed to a decoder since the program started.
std::uint64_t PictureFilesDecoded();

// For the decoders: called once the picture's size is known from its header, before any of it
// is decoded. Works out the size kept (a TGA picture, which the side rule does not reduce, passes
// sideRule false), records it in `result`, and returns false, with result.status set, when the
// picture is refused: its decoding would go through more than limits.maxSourceBytes or hold
// more than limits.maxWorkBytes besides the picture while it is larger than limits.maxPixels, or
// the approval refuses it.
bool PlanDecodedSize(int width, int height, std::uint64_t sourceBytes, std::uint64_t workBytes,
                     const ImageDecodeOptions& options, ImageDecodeResult& result, bool sideRule = true);
