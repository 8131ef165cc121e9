#pragma once
// Independent readers of the EPS, SVG and OBJ exports: Ghostscript renders EPS into grey
// pixels, rsvg-convert renders SVG into a PNG, xmllint checks the XML and assimp reads OBJ
// files. Each runs without a shell, with a time-out.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/material/ImageDecode.h"
#include "platform/Spawn.h"
#include "platform/codepage.h"

namespace exporttest {

struct ToolRun {
  bool ok = false;
  std::string output;
};

inline ToolRun Run(const std::vector<std::string>& argv) {
  SpawnOptions options;
  options.captureOutput = true;
  options.timeout = std::chrono::seconds(30);
  options.maxOutputBytes = std::size_t(64) << 20;
  const SpawnResult r = SpawnAndWait(argv, options);
  return {r.Succeeded(), r.output};
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary);
  out << data;
}

// Grey pixels, top row first.
struct Grey {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  int At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    return pixels[std::size_t(y) * width + x];
  }
  int DarkestNear(int cx, int cy, int r) const {
    int d = 255;
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x) d = std::min(d, At(x, y));
    return d;
  }
};

// The box of the pixels that differ by more than `tolerance` between two images of one size;
// false when none differ.
struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  double cx() const { return (x0 + x1) / 2.0; }
  double cy() const { return (y0 + y1) / 2.0; }
};
inline bool DifferenceBox(const Grey& a, const Grey& b, Box& box, int tolerance = 60) {
  if (a.width != b.width || a.height != b.height) return false;
  bool any = false;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (std::abs(a.At(x, y) - b.At(x, y)) <= tolerance) continue;
      if (!any) box = {x, y, x, y};
      box.x0 = std::min(box.x0, x);
      box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x);
      box.y1 = std::max(box.y1, y);
      any = true;
    }
  return any;
}

// Renders a PostScript or EPS file with Ghostscript at `dpi` into grey pixels; with `epsCrop`
// the page is the file's bounding box.
inline Grey RenderPostScript(const std::filesystem::path& file, int dpi, bool epsCrop) {
  // Into a file: Ghostscript writes its notes (font substitutions) on standard output.
  const std::filesystem::path pgm = file.string() + ".pgm";
  std::vector<std::string> argv = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw",
                                   "-r" + std::to_string(dpi), "-sOutputFile=" + pgm.string()};
  if (epsCrop) argv.push_back("-dEPSCrop");
  argv.push_back(file.string());
  const ToolRun r = Run(argv);
  Grey g;
  EXPECT_TRUE(r.ok) << "gs failed on " << file;
  const std::string image = ReadFile(pgm);
  // "P5", width, height, maximum, one blank, then the pixels; "#" comments between the fields.
  std::istringstream in(image);
  auto field = [&in]() {
    std::string s;
    while (in >> s) {
      if (s[0] != '#') return s;
      std::string rest;
      std::getline(in, rest);
    }
    return std::string();
  };
  const std::string magic = field();
  g.width = std::atoi(field().c_str());
  g.height = std::atoi(field().c_str());
  const int maxValue = std::atoi(field().c_str());
  in.get();
  if (maxValue != 255) g.width = 0;
  if (magic != "P5" || g.width <= 0 || g.height <= 0) {
    ADD_FAILURE() << "gs gave no grey image";
    g.width = g.height = 0;
    return g;
  }
  const std::size_t offset = static_cast<std::size_t>(in.tellg());
  g.pixels.assign(image.begin() + static_cast<std::ptrdiff_t>(offset), image.end());
  if (g.pixels.size() < std::size_t(g.width) * g.height) {
    ADD_FAILURE() << "short image from gs";
    g.width = g.height = 0;
  }
  return g;
}

// Decodes a PNG file into grey pixels (the mean of red, green and blue).
inline Grey DecodeGrey(const std::filesystem::path& png) {
  Grey g;
  ImageDecodeResult r = DecodeImageFile(Utf8ToWide(png.string()));
  if (r.status != ImageDecodeStatus::Decoded) {
    ADD_FAILURE() << "cannot decode " << png;
    return g;
  }
  g.width = r.image.width;
  g.height = r.image.height;
  g.pixels.resize(std::size_t(g.width) * g.height);
  for (std::size_t i = 0; i < g.pixels.size(); ++i)
    g.pixels[i] = static_cast<unsigned char>(
        (r.image.pixels[3 * i] + r.image.pixels[3 * i + 1] + r.image.pixels[3 * i + 2]) / 3);
  return g;
}

// Renders an SVG file at `pixelsPerMm` on white into grey pixels.
inline Grey RenderSvg(const std::filesystem::path& svg, double pixelsPerMm) {
  const std::filesystem::path png = svg.string() + ".png";
  const std::string dpi = std::to_string(pixelsPerMm * 25.4);
  const ToolRun r = Run({"rsvg-convert", "--dpi-x", dpi, "--dpi-y", dpi, "-b", "white", "-o", png.string(),
                         svg.string()});
  EXPECT_TRUE(r.ok) << "rsvg-convert failed on " << svg;
  if (!r.ok) return {};
  return DecodeGrey(png);
}

// The value after "Key:" (or "Key" and blanks) in `assimp info` output, or "" when absent.
inline std::string AssimpValue(const std::string& info, const std::string& key) {
  std::istringstream in(info);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (!v.empty() && v[0] == ':') v.erase(0, 1);
    v.erase(0, v.find_first_not_of(' '));
    return v;
  }
  return "";
}

// Splits text at "\r\n"; `crlf` is false when some line break is anything else.
inline std::vector<std::string> CrlfLines(const std::string& text, bool& crlf) {
  std::vector<std::string> lines;
  crlf = true;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      crlf = false;
      lines.push_back(text.substr(pos));
      break;
    }
    std::string line = text.substr(pos, end - pos);
    if (line.find_first_of("\r\n") != std::string::npos) crlf = false;
    lines.push_back(line);
    pos = end + 2;
  }
  return lines;
}

}  // namespace exporttest
