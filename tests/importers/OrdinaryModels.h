#pragma once
// Ordinary models of the import formats made in code, at any scale: what real users import, so
// that every limit on hostile input is checked against them. The importer tests write them small;
// bench/import_loaders.cpp writes them at the sizes of real models (a COLLADA building of 200
// instances of a 1,000-triangle part, a 500,000-triangle STL, a 300,000-face OBJ with three
// 4096 x 4096 textures, a 200,000-face Metasequoia model, a textured KMZ).

#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "ImportFixtures.h"

namespace tvtest {

// A gently curved sheet: the height of grid point (i, j).
inline double OrdinaryHeight(int i, int j) { return 0.1 * std::sin(i * 0.1) * std::cos(j * 0.13); }

// A side x side RGB picture of noise-like colours, as a photograph compresses, written as PNG.
inline bool WriteOrdinaryPng(const std::filesystem::path& path, int side, std::uint32_t seed = 12345) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(3 * static_cast<std::size_t>(side));
  std::uint32_t state = seed;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      state = state * 1664525u + 1013904223u;
      row[3 * static_cast<std::size_t>(x)] = static_cast<png_byte>((x + y) / 32 + (state >> 29));
      row[3 * static_cast<std::size_t>(x) + 1] = static_cast<png_byte>(x / 16 + (state >> 28));
      row[3 * static_cast<std::size_t>(x) + 2] = static_cast<png_byte>(y / 16 + (state >> 27));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// A COLLADA part as building exporters write it: a curved panel of `cols` x `rows` squares in
// triangles (2 x cols x rows of them), optionally with a normal and a texture coordinate for every
// position (index lists of stride 1 to 3), in the material "skin", placed by `instances` nodes with
// matrices, each node instancing the part once. With `image`, the material's effect has a diffuse
// texture and the image "skin-image" is that file.
struct DaePart {
  int cols = 25, rows = 20;
  int instances = 200;
  bool normals = true;
  bool uvs = true;
  std::string image;  // file name of the texture, relative to the model; empty: none
};

inline std::string DaeInstancedPart(const DaePart& part) {
  std::ostringstream pos, nor, tex, p;
  pos.precision(6);
  nor.precision(6);
  tex.precision(5);
  const int row = part.cols + 1;
  for (int j = 0; j <= part.rows; ++j)
    for (int i = 0; i <= part.cols; ++i) {
      const double a = 0.0371 * i, h = 0.0254 * j;
      const char* sep = i + j ? " " : "";
      pos << sep << 1.23457 * std::cos(a) << ' ' << 1.23457 * std::sin(a) << ' ' << h + OrdinaryHeight(i, j);
      nor << sep << std::cos(a) << ' ' << std::sin(a) << ' ' << 0.0;
      tex << sep << static_cast<double>(i) / part.cols << ' ' << static_cast<double>(j) / part.rows;
    }
  const int stride = 1 + (part.normals ? 1 : 0) + (part.uvs ? 1 : 0);
  for (int j = 0; j < part.rows; ++j)
    for (int i = 0; i < part.cols; ++i) {
      const int a = j * row + i, b = a + 1, c = a + row + 1, d = a + row;
      for (int v : {a, b, c, a, c, d})
        for (int k = 0; k < stride; ++k) p << v << ' ';
    }
  const int positions = row * (part.rows + 1);
  std::string inputs = "<input semantic=\"VERTEX\" source=\"#part-v\" offset=\"0\"/>";
  int offset = 1;
  if (part.normals) inputs += "<input semantic=\"NORMAL\" source=\"#part-n\" offset=\"" + std::to_string(offset++) + "\"/>";
  if (part.uvs) inputs += "<input semantic=\"TEXCOORD\" source=\"#part-t\" offset=\"" + std::to_string(offset++) + "\" set=\"0\"/>";
  std::string s =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
      "<asset><contributor><authoring_tool>ordinary exporter 1.0</authoring_tool></contributor><unit meter=\"0.0254\"/>"
      "<up_axis>Z_UP</up_axis></asset>\n";
  if (!part.image.empty())
    s += "<library_images><image id=\"skin-image\"><init_from>" + part.image + "</init_from></image></library_images>\n";
  s += "<library_materials><material id=\"skinID\" name=\"skin\"><instance_effect url=\"#skin-effect\"/></material></library_materials>\n"
       "<library_effects><effect id=\"skin-effect\" name=\"skin-effect\"><profile_COMMON><technique sid=\"COMMON\"><lambert>"
       "<diffuse>" +
       std::string(part.image.empty() ? "<color>0.8 0.6 0.4 1</color>" : "<texture texture=\"skin-image\" texcoord=\"UVSET0\"/>") +
       "</diffuse></lambert></technique></profile_COMMON></effect></library_effects>\n"
       "<library_geometries><geometry id=\"part\" name=\"part\"><mesh>\n"
       "<source id=\"part-p\"><float_array id=\"part-pa\" count=\"" + std::to_string(3 * positions) + "\">" + pos.str() +
       "</float_array><technique_common><accessor source=\"#part-pa\" count=\"" + std::to_string(positions) +
       "\" stride=\"3\"/></technique_common></source>\n";
  if (part.normals)
    s += "<source id=\"part-n\"><float_array id=\"part-na\" count=\"" + std::to_string(3 * positions) + "\">" + nor.str() +
         "</float_array></source>\n";
  if (part.uvs)
    s += "<source id=\"part-t\"><float_array id=\"part-ta\" count=\"" + std::to_string(2 * positions) + "\">" + tex.str() +
         "</float_array></source>\n";
  s += "<vertices id=\"part-v\"><input semantic=\"POSITION\" source=\"#part-p\"/></vertices>\n"
       "<triangles material=\"skin\" count=\"" + std::to_string(2 * part.cols * part.rows) + "\">" + inputs + "<p>" + p.str() +
       "</p></triangles>\n</mesh></geometry></library_geometries>\n"
       "<library_visual_scenes><visual_scene id=\"scene\">\n";
  for (int k = 0; k < part.instances; ++k)
    s += "<node id=\"n" + std::to_string(k) + "\"><matrix>1 0 0 " + std::to_string(3 * (k % 20)) + " 0 1 0 " + std::to_string(3 * (k / 20)) +
         " 0 0 1 0 0 0 0 1</matrix><instance_geometry url=\"#part\"/></node>\n";
  s += "</visual_scene></library_visual_scenes>\n<scene><instance_visual_scene url=\"#scene\"/></scene>\n</COLLADA>\n";
  return s;
}

// A binary STL of an n x n wavy grid in 2 n^2 triangles.
inline std::string OrdinaryStl(int n) {
  std::vector<std::array<float, 9>> tris;
  tris.reserve(2 * static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  auto h = [](int i, int j) { return static_cast<float>(OrdinaryHeight(i, j)); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const float x0 = static_cast<float>(i), x1 = x0 + 1, y0 = static_cast<float>(j), y1 = y0 + 1;
      tris.push_back({x0, y0, h(i, j), x1, y0, h(i + 1, j), x1, y1, h(i + 1, j + 1)});
      tris.push_back({x0, y0, h(i, j), x1, y1, h(i + 1, j + 1), x0, y1, h(i, j + 1)});
    }
  return imptest::StlBinary(tris);
}

// An OBJ of `groups` groups side by side, each an n x n grid of squares in triangles (2 n^2 faces
// a group) with texture coordinates and normals, each group in a material of its own whose
// texture is the picture "tex<k>.png" of side x side: the model, its library and the pictures
// written into `folder` as "<name>.obj", "<name>.mtl" and the pictures.
inline void WriteOrdinaryObj(const std::filesystem::path& folder, const std::string& name, int groups, int n, int side) {
  std::ostringstream obj, mtl;
  obj.precision(7);
  obj << "# ordinary model\nmtllib " << name << ".mtl\n";
  int base = 0;
  for (int g = 0; g < groups; ++g) {
    mtl << "newmtl skin" << g << "\nKa 0.2 0.2 0.2\nKd 0.8 0.8 0.8\nmap_Kd tex" << g << ".png\n\n";
    obj << "o part" << g << "\n";
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) obj << "v " << i + g * (n + 2) << ' ' << j << ' ' << OrdinaryHeight(i, j) << "\n";
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) obj << "vt " << static_cast<double>(i) / n << ' ' << static_cast<double>(j) / n << "\n";
    obj << "vn 0 0 1\nusemtl skin" << g << "\n";
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const int a = base + j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
        obj << "f " << a << '/' << a << "/1 " << b << '/' << b << "/1 " << c << '/' << c << "/1\n";
        obj << "f " << a << '/' << a << "/1 " << c << '/' << c << "/1 " << d << '/' << d << "/1\n";
      }
    base += (n + 1) * (n + 1);
    WriteOrdinaryPng(folder / ("tex" + std::to_string(g) + ".png"), side, 12345u + static_cast<std::uint32_t>(g));
  }
  imptest::WriteFile(folder / (name + ".obj"), obj.str());
  imptest::WriteFile(folder / (name + ".mtl"), mtl.str());
}

// A Metasequoia grid of n x n quads.
inline std::string OrdinaryMqo(int n) {
  std::ostringstream s;
  s << "Metasequoia Document\nFormat Text Ver 1.0\n\nMaterial 1 {\n\t\"skin\" col(0.8 0.6 0.4 1.0) dif(0.8) amb(0.6) emi(0) spc(0) power(5)\n}\n"
    << "Object \"grid\" {\n\tvisible 15\n\tvertex " << (n + 1) * (n + 1) << " {\n";
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) s << "\t\t" << i << ' ' << OrdinaryHeight(i, j) << ' ' << j << "\n";
  s << "\t}\n\tface " << n * n << " {\n";
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i;
      s << "\t\t4 V(" << a << ' ' << a + 1 << ' ' << a + n + 2 << ' ' << a + n + 1 << ") M(0)\n";
    }
  s << "\t}\n}\nEof\n";
  return s.str();
}

// A KMZ as an earth browser writes it: "doc.kml" linking "models/model.dae", a part of
// 2 x cols x rows triangles placed `instances` times whose material's texture is
// "models/skin.png" of side x side.
inline bool WriteOrdinaryKmz(const std::filesystem::path& path, int cols, int rows, int instances, int side) {
  const std::filesystem::path picture = path.parent_path() / (path.filename().string() + ".skin.png");
  if (!WriteOrdinaryPng(picture, side)) return false;
  std::string png;
  {
    std::FILE* f = std::fopen(picture.c_str(), "rb");
    if (!f) return false;
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) png.append(buffer, n);
    std::fclose(f);
    std::filesystem::remove(picture);
  }
  DaePart part;
  part.cols = cols;
  part.rows = rows;
  part.instances = instances;
  part.image = "skin.png";
  const std::string kml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Folder><name>ordinary</name>"
      "<Placemark><name>model</name><Model><altitudeMode>relativeToGround</altitudeMode><Location><longitude>139.7</longitude>"
      "<latitude>35.6</latitude><altitude>0</altitude></Location><Link><href>models/model.dae</href></Link></Model></Placemark>"
      "</Folder>\n</kml>\n";
  return WriteArchive(path, "zip", {{"doc.kml", kml}, {"models/model.dae", DaeInstancedPart(part)}, {"models/skin.png", png}});
}

}  // namespace tvtest
