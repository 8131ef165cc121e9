#pragma once
// PNG pictures decoded row by row through libpng straight into the size they are kept at: a
// picture reduced while it is decoded is never held at its full size.

#include "core/material/ImageDecode.h"

class RegularFile;

// Decodes the PNG picture that `file` holds from its start, kept within `limits`.
ImageDecodeResult DecodePngFile(RegularFile& file, const ImageSizeLimits& limits);
