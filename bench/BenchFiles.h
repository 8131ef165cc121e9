#pragma once
// What the benchmarks that read files of their own share: the folder they write them to, a
// writer of PNG pictures, and the largest resident size of the process so far.

#include <png.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/TempFolder.h"

// The folder named by the environment variable `keepVariable` (made when missing; the files stay
// there, to time a whole command on them in a fresh process), else `temporary`'s.
inline std::filesystem::path BenchFilesFolder(const TempFolder& temporary, const char* keepVariable) {
  const char* dir = std::getenv(keepVariable);
  if (!dir || !*dir) return temporary.path();
  std::filesystem::create_directories(dir);
  return std::filesystem::path(dir);
}

// Writes an 8-bit RGB PNG of width x height at deflate level 1 to `p`; fillRow(y, row) gives
// row y's 3 x width bytes.
template <class FillRow>
void WriteRgbPng(const std::filesystem::path& p, int width, int height, FillRow&& fillRow) {
  FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(3 * static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    fillRow(y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// The largest resident size of the process so far, in megabytes: run one benchmark alone
// (--benchmark_filter) for its own figure.
inline double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}
