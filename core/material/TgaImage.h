#pragma once
// A minimal reader of uncompressed true-colour TGA files (24 and 32 bits per pixel), the only
// TGA kind texture files come in. Anything else is refused.

#include <cstddef>
#include <string>
#include <vector>


class TgaImage {
 public:
  TgaImage() = default;
  ~TgaImage() = default;

  // Reads the file; false (and an empty image) when it is not a regular file, cannot be read, is
  // not an uncompressed 24- or 32-bit true-colour TGA, or is shorter than its header announces.
  bool Load(const std::wstring& path);
  // The same from bytes in memory.
  bool LoadFromBytes(const unsigned char* data, std::size_t size);
  // Releases the pixels and sets every field back to zero.
  void Free();

  int channels = 0;  // 3 for 24-bit files, 4 for 32-bit files
  int width = 0;
  int height = 0;
  // width x height x channels bytes: red, green, blue (and alpha), rows from top to bottom.
  std::vector<unsigned char> pixels;
};
