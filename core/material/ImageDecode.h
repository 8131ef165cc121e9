#pragma once
// Decoding of texture picture files, with the decoder that the file's first bytes call for:
// PNG (libpng), JPEG (libjpeg), TIFF (libtiff), GIF (giflib), BMP (read here) row by row, ICO
// through gdk-pixbuf. The name decides one thing only: a file named ".tga" is read by the TGA
// reader (TGA files have no signature of their own). Every picture comes out at the size it is
// kept at (ImageReduction.h), decoded straight into it: a picture is never held at a larger size
// than it is kept at.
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

enum class PictureKind { None, Png, Jpeg, Tiff, Bmp, Gif, Tga, Ico };

// True when the name of `path` ends in ".tga", in any letter case: the file goes to the TGA
// reader, whatever its bytes.
bool IsTgaPath(const std::wstring& path);
// How many first bytes of a file PictureKindOfBytes looks at.
inline constexpr std::size_t kPictureSignatureBytes = 8;
// The kind that a file's first `count` bytes show (None for no kind known here; never Tga).
PictureKind PictureKindOfBytes(const unsigned char* bytes, std::size_t count);
// The kind the open `file` named `path` is decoded as: Tga by its name, any other by its first
// bytes (read without moving the file's position).
PictureKind PictureKindOfFile(const std::wstring& path, RegularFile& file);

// What a decoder plans for a picture once its header is read, before any of it is decoded.
struct PicturePlan {
  int width = 0, height = 0;          // as stored
  int keptWidth = 0, keptHeight = 0;  // as kept
  // The bytes the decoding goes through (rows as stored, inflated, those dropped included, each
  // row counted as at least kRowCostBytes): the measure of its work.
  std::uint64_t sourceBytes = 0;
  // The memory it holds besides the picture kept.
  std::uint64_t workBytes = 0;
  std::int64_t KeptPixels() const { return static_cast<std::int64_t>(keptWidth) * keptHeight; }
};

// Asked once a picture's plan is made, before any of it is decoded; false refuses the picture.
using PictureApproval = std::function<bool(const PicturePlan& plan)>;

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
  // The plan, once the header was read (its sides are 0 before).
  PicturePlan plan;
};

// Decodes `path` as PictureKindOfFile says, kept within `limits`. The alpha channel of the
// picture, if any, is dropped.
ImageDecodeResult DecodeImageFile(const std::wstring& path, const ImageSizeLimits& limits = {});
// Decodes the picture of kind `kind` that the open `file` holds, from its start.
ImageDecodeResult DecodePictureFile(RegularFile& file, PictureKind kind, const ImageDecodeOptions& options);

// Reads the header of the picture of kind `kind` that the open `file` holds and makes its plan,
// decoding nothing: the result's status is Refused for a picture that would be decoded (its
// plan set), else what decoding it gives from its header alone (not decodable, too large, an
// empty TGA picture). The file is back at its start afterwards.
ImageDecodeResult PlanPictureFile(RegularFile& file, PictureKind kind, const ImageSizeLimits& limits = {});

// The number of pictures handed to a decoder (not those only planned) since the program started.
std::uint64_t PictureFilesDecoded();

// For the decoders: called once the picture's size is known from its header, before any of it
// is decoded. Works out the size kept (a TGA picture, which the side rule does not reduce, passes
// sideRule false), records it and the plan in `result`, and returns false, with result.status
// set, when the picture is refused: its decoding would go through more than
// limits.maxSourceBytes (whatever size it is kept at: a picture of a million one-pixel rows or a
// small screen over a huge frame costs that however little is kept), or hold more than
// limits.maxWorkBytes besides the picture while it is kept smaller than it is stored, or the
// approval refuses it.
bool PlanDecodedSize(int width, int height, std::uint64_t sourceBytes, std::uint64_t workBytes,
                     const ImageDecodeOptions& options, ImageDecodeResult& result, bool sideRule = true);
