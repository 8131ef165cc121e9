#pragma once
// Private to output/: the page images of a PDF held deflated in libharu's own image records
// (ExporterPDF::HoldImage and PdfCanHoldImages are defined beside these).

#include <cstddef>
#include <vector>

// The bytes the library writes for a page image's stream when it compresses it: the pixels
// deflated as its writer deflates them (default level, the stream read in slices of its buffer
// size). False when zlib fails, and always where the images are not held (PdfCanHoldImages).
bool DeflateAsTheLibrary(const unsigned char* raw, std::size_t size, std::vector<unsigned char>& written);
