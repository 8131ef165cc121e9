#pragma once
// Reading exported PDF files back for the tests: poppler-utils run without a shell, the
// deflated streams inflated, a page rendered into grey pixels.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Spawn.h"

namespace pdftest {

inline std::string RunTool(const std::vector<std::string>& argv) {
  SpawnOptions options;
  options.captureOutput = true;
  options.maxOutputBytes = std::size_t(64) << 20;
  const SpawnResult r = SpawnAndWait(argv, options);
  EXPECT_TRUE(r.Succeeded()) << argv[0] << " failed: " << r.error << " exit " << r.exitCode;
  return r.output;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// "Key: value" lines of pdfinfo.
inline std::map<std::string, std::string> Info(const std::filesystem::path& pdf) {
  std::map<std::string, std::string> out;
  std::istringstream in(RunTool({"pdfinfo", pdf.string()}));
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::size_t v = colon + 1;
    while (v < line.size() && line[v] == ' ') ++v;
    out[line.substr(0, colon)] = line.substr(v);
  }
  return out;
}

inline std::string Text(const std::filesystem::path& pdf) {
  return RunTool({"pdftotext", pdf.string(), "-"});
}

struct ImageEntry {
  int page = 0;
  int width = 0;
  int height = 0;
};

// The rows of `pdfimages -list`.
inline std::vector<ImageEntry> Images(const std::filesystem::path& pdf) {
  std::vector<ImageEntry> out;
  std::istringstream in(RunTool({"pdfimages", "-list", pdf.string()}));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);  // the heading and its rule
  while (std::getline(in, line)) {
    std::istringstream row(line);
    ImageEntry e;
    std::string num, type;
    if (row >> e.page >> num >> type >> e.width >> e.height) out.push_back(e);
  }
  return out;
}

// Base font and encoding names of the font dictionaries in the file (descendant CID fonts
// left out). Read from the file itself: pdffonts cannot list CJK fonts without poppler's
// language packs.
inline std::vector<std::pair<std::string, std::string>> Fonts(const std::filesystem::path& pdf) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::string raw = ReadFile(pdf);
  auto nameAfter = [](const std::string& obj, const std::string& key) {
    const std::size_t p = obj.find(key + " /");
    if (p == std::string::npos) return std::string();
    const std::size_t start = p + key.size() + 2;
    const std::size_t end = obj.find_first_of(" \r\n/>", start);
    return obj.substr(start, end - start);
  };
  for (std::size_t p = raw.find(" obj"); p != std::string::npos; p = raw.find(" obj", p + 1)) {
    const std::size_t end = raw.find("endobj", p);
    if (end == std::string::npos) break;
    const std::string obj = raw.substr(p, end - p);
    const std::size_t type = obj.find("/Type /Font");
    if (type == std::string::npos || std::isalpha(static_cast<unsigned char>(obj[type + 11])) ||
        obj.find("/Subtype /CIDFontType") != std::string::npos)
      continue;
    out.emplace_back(nameAfter(obj, "/BaseFont"), nameAfter(obj, "/Encoding"));
  }
  return out;
}

// Every stream of the file inflated (streams that are not deflated are left out).
inline std::vector<std::string> InflatedStreams(const std::string& pdf) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while ((pos = pdf.find("stream", pos)) != std::string::npos) {
    if (pos >= 3 && pdf.compare(pos - 3, 3, "end") == 0) {
      pos += 6;
      continue;
    }
    std::size_t start = pos + 6;
    if (start < pdf.size() && pdf[start] == '\r') ++start;
    if (start < pdf.size() && pdf[start] == '\n') ++start;
    const std::size_t end = pdf.find("endstream", start);
    if (end == std::string::npos) break;
    z_stream z{};
    if (inflateInit(&z) == Z_OK) {
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pdf.data() + start));
      z.avail_in = static_cast<uInt>(end - start);
      std::string result;
      char buf[65536];
      int rc = Z_OK;
      while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        result.append(buf, sizeof buf - z.avail_out);
      }
      inflateEnd(&z);
      if (rc == Z_STREAM_END) out.push_back(result);
    }
    pos = end + 9;
  }
  return out;
}

// The page content streams: the inflated streams that draw (they hold "Q" or a "BT").
inline std::string AllContent(const std::filesystem::path& pdf) {
  std::string all;
  for (const std::string& s : InflatedStreams(ReadFile(pdf)))
    if (s.find(" re\n") != std::string::npos || s.find(" m\n") != std::string::npos ||
        s.find("BT\n") != std::string::npos || s.find(" Do\n") != std::string::npos)
      all += s + "\n";
  return all;
}

// One page rendered in grey at `dpi`.
struct GreyPage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
  int At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    return pixels[std::size_t(y) * width + x];
  }
  // The darkest pixel within `r` pixels of the paper point (xMm, yMm), y from the top.
  int DarkestNear(double xMm, double yMm, int r = 1) const {
    const double k = width / widthMm;
    const int cx = int(xMm * k), cy = int(yMm * k);
    int darkest = 255;
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x) darkest = std::min(darkest, At(x, y));
    return darkest;
  }
  double widthMm = 1;
};

inline GreyPage RenderGrey(const std::filesystem::path& pdf, int page, int dpi, double paperWidthMm) {
  GreyPage g;
  g.widthMm = paperWidthMm;
  const std::string p = std::to_string(page);
  const std::string pgm = RunTool({"pdftoppm", "-gray", "-r", std::to_string(dpi), "-f", p, "-l", p,
                                   pdf.string()});
  // "P5\n<w> <h>\n255\n" then the pixels.
  std::istringstream in(pgm);
  std::string magic;
  int maxValue = 0;
  in >> magic >> g.width >> g.height >> maxValue;
  in.get();
  if (magic != "P5" || g.width <= 0 || g.height <= 0) {
    ADD_FAILURE() << "pdftoppm gave no grey image";
    return g;
  }
  const std::size_t offset = static_cast<std::size_t>(in.tellg());
  g.pixels.assign(pgm.begin() + offset, pgm.end());
  if (g.pixels.size() < std::size_t(g.width) * g.height) {
    ADD_FAILURE() << "short image";
    g.width = g.height = 0;
  }
  return g;
}

}  // namespace pdftest
