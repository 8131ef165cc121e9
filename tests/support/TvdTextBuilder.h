#pragma once
// Builds text-generation ".tvd" documents (the keyword-block text format) for tests: every
// block is described by a record and laid out by EncodeTextTvd in the order `blocks` names,
// so tests can also make files in orders and with repetitions no writer ever made. Names and
// texts are bytes as they stand in the file (the system ANSI code page).

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tvdtest {

struct TextCorner {
  int vertex = 0;
  double x = 0, y = 0;      // cm, relative to the part
  double u = 0, v = 0;
  int flap = 0;             // flap present
  int foldShown = 1;        // fold line shown
  double flapWidthCm = 0.5;
};

struct TextFace {
  int material = -1;
  int part = -1;
  std::array<double, 4> plane{0, 0, 1, 0};  // normal x, y, z and plane constant
  std::vector<TextCorner> corners;
};

struct TextEdge {
  int faceA = -1, faceB = -1;
  int vertex1 = 0, vertex2 = 0;
  int type = 0;             // 6 cut, 7 keep joined, +16 mountain flap
  int joined = 0;
};

struct TextObject {
  std::string name = "obj";
  int visible = 1;
  std::vector<std::array<double, 3>> vertices;
  std::vector<TextFace> faces;
  std::vector<TextEdge> edges;
};

struct TextPart {
  int object = 0;
  double x = 0, y = 0, width = 1, height = 1;  // cm
};

struct TextImage {
  int width = 0, height = 0;
  std::string rows;          // the raw bytes after the size line, as they stand

  // width x height pixels whose bytes count up from `first`.
  static TextImage Counting(int width, int height, unsigned char first = 0);
};

struct TextMaterial {
  std::string name = "mat";
  std::array<double, 17> colours{1, 1, 1, 0.8, 1, 1, 1, 0.8, 0, 0, 0, 0.8, 0, 0, 0, 0.8, 0};
  std::array<double, 3> base{1, 1, 1};
  std::optional<TextImage> image;
};

struct TextText {
  std::string font = "Sans";
  std::string line = "text";
  int size = 10;
  double x = 0, y = 0, width = 2, height = 1;  // cm; y is the lower edge
  int red = 0, green = 0, blue = 0;
};

struct TextFile {
  std::string head = "version 2\n";  // everything before the first block
  std::optional<std::array<double, 6>> model;
  std::vector<TextObject> objects;
  std::vector<TextPart> parts;
  std::optional<TextMaterial> defaultMaterial;
  std::vector<TextMaterial> materials;
  std::vector<TextText> texts;
  std::vector<std::pair<std::string, std::string>> info;  // key, value
  // The blocks in file order: "model", "solids", "parts", "defaultmaterial", "materials",
  // "text", "info", "end". A name may appear twice; a block whose record is empty ("model"
  // without a value, "defaultmaterial" without one) is left out.
  std::vector<std::string> blocks{"model", "solids", "parts", "defaultmaterial", "materials", "text", "info", "end"};
  std::string trailing;
};

std::string EncodeTextTvd(const TextFile& file);

// Edge records for the faces of `object`: every corner (u -> v) meets the corner (v -> u) of
// another face; the pair is joined (a fold) when both faces name the same part. Unpaired
// corners give boundary edges; `boundaryType` is the type they get.
std::vector<TextEdge> DeriveTextEdges(const TextObject& object, int boundaryType = 0);

// A unit square of two triangles in one part, joined along the diagonal, boundary flaps on
// two sides (one with the mountain bit), one material with a 2 x 2 image, one text and an
// info block with dMag2d 1 and dMag3d 1.
TextFile MakeTextSquareFile();

}  // namespace tvdtest
