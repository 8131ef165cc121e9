#pragma once
// The decoders of the picture kinds, each reading its picture from the start of an open file
// and keeping it within the options (ImageDecode.h). Every one of them calls PlanDecodedSize
// once the picture's size is known and decodes nothing before.

#include "core/material/ImageDecode.h"

class RegularFile;

ImageDecodeResult DecodePngPicture(RegularFile& file, const ImageDecodeOptions& options);
ImageDecodeResult DecodeJpegPicture(RegularFile& file, const ImageDecodeOptions& options);
ImageDecodeResult DecodeTiffPicture(RegularFile& file, const ImageDecodeOptions& options);
ImageDecodeResult DecodeBmpPicture(RegularFile& file, const ImageDecodeOptions& options);
ImageDecodeResult DecodeGifPicture(RegularFile& file, const ImageDecodeOptions& options);
// Uncompressed true-colour TGA (TgaImage.h). The side rule does not apply to TGA pictures.
ImageDecodeResult DecodeTgaPicture(RegularFile& file, const ImageDecodeOptions& options);
