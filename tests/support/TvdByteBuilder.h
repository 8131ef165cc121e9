#pragma once
// Builds the bytes of binary ".tvd" documents field by field, straight from the layout tables
// and without the document writers, so that tests can make the files the writers never make:
// other minor and writer versions, old code-page texts, key 0, unknown sub-versions, indices
// out of range, group anomalies, damaged images and truncations.
//
// A TvdFile describes every field; EncodeTvd lays them out in the order of the sub-version.
// MakeTetraFile gives a small valid document to start from.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvdtest {

struct TvdImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string stream;               // the bytes after the size field, as they stand
  std::optional<std::int32_t> sizeOverride;  // a size field that disagrees with the stream

  // A block holding `pixels` (width x height x 3 bytes) compressed with zlib.
  static TvdImage FromPixels(int width, int height, const std::vector<unsigned char>& pixels);
  // A width x height block whose pixels are a simple gradient.
  static TvdImage Gradient(int width, int height);
};

struct TvdCorner {
  std::int32_t vertex = 0;
  double x = 0, y = 0;
  double u = 0, v = 0;
  bool flapPresent = false;
  double flapWidth = 3.0;
  double angleA = 0.7853981633974483, angleB = 0.7853981633974483;
  std::array<float, 3> flapColor{0, 0, 0};
  std::array<float, 3> edgeColor{0, 0, 0};
};

struct TvdFace {
  std::int32_t material = -1;
  std::int32_t part = -1;
  std::array<double, 3> normal{0, 0, 1};
  double plane = 0;
  std::vector<TvdCorner> corners;
};

struct TvdEdge {
  std::int32_t faceA = -1, faceB = -1;
  std::int32_t vertex1 = 0, vertex2 = 0;
  bool joined = false;
  bool subdivision = false;
  std::int32_t designation = 0;
};

struct TvdObject {
  std::wstring name = L"obj";
  bool visible = true;
  std::vector<std::array<double, 3>> vertices;
  std::vector<TvdFace> faces;
  std::vector<TvdEdge> edges;
  std::optional<std::int32_t> vertexCountOverride, faceCountOverride, edgeCountOverride;
};

struct TvdMaterial {
  std::wstring name = L"mat";
  std::array<float, 4> ambient{1, 1, 1, 0.8f}, diffuse{1, 1, 1, 0.8f}, emission{0, 0, 0, 0.8f},
      specular{0, 0, 0, 0.8f};
  float shininess = 0;
  std::array<float, 3> base{1, 1, 1};
  std::optional<TvdImage> image;
};

struct TvdPatternEdge {
  bool foldHidden = false;
  std::int32_t boundaryFlapMode = 0;
  bool hasA = true;
  std::int32_t faceA = 0, vertexA = 0;
  bool hasB = false;
  std::int32_t faceB = 0, vertexB = 0;
};

struct TvdPart {
  std::int32_t object = 0;
  std::array<double, 4> box{0, 0, 10, 10};
  std::wstring name = L"part#";     // stored for sub-versions 5 and 6
  std::vector<TvdPatternEdge> edges;
};

struct TvdText {
  std::array<double, 4> box{0, 0, 20, 10};
  double lineGap = 2;
  std::uint32_t color = 0;
  std::int32_t pointSize = 10;
  std::wstring font = L"Sans";
  std::vector<std::wstring> lines;
};

struct TvdPicture {
  std::array<double, 4> box{0, 0, 10, 10};
  TvdImage image;
};

struct TvdSheet {
  double scale = 10;
  bool flipped = false;
  std::array<double, 4> box{0, 0, 100, 100};
  std::vector<TvdPart> parts;
  std::vector<TvdText> texts;
  std::vector<TvdPicture> picturesAbove, picturesBelow;
  std::vector<std::vector<std::int32_t>> groups;  // member numbers per group
  std::optional<std::int32_t> groupCountOverride;
};

struct TvdSettings {
  bool drawFlap = true, drawNumber = false, edgeIdReverse = false, colorsAndTextures = true;
  bool cullEdge = true;
  std::int32_t angleEps = 175;
  bool whiteBackLine = false;
  std::int32_t yama = 3, tani = 2, cut = 0;
  std::int32_t edgeNumberFontSize = 8;
  std::int32_t paperId = 0;
  double customWidth = 210, customHeight = 297;
  std::int32_t landscape = 0, marginSide = 15, marginTop = 15;
  std::array<double, 6> mountainDash{1, 1, -1, -1, -1, -1};
  std::array<double, 6> valleyDash{2, 1, 0.5, 1, -1, -1};
  bool overlapPaint = false;
  double defaultFlapWidth = 3.0;
  std::wstring author, comment;
  bool autoMerge = false;           // stored for sub-version 6 with minor version 2 or more
  std::int32_t endMarker = 9999;
};

struct TvdFile {
  std::string versionLine = "version 3\n";
  std::int32_t subVersion = 6;
  std::int32_t minorVersion = 2;
  std::int32_t writerVersion = 423;
  std::wstring productText = L"Tavelund Designer 4";  // sub-versions 5 and 6
  std::int32_t key = 0;                              // sub-versions 5 and 6
  std::wstring localeText = L"ja-JP";
  std::wstring codePageText = L"932";
  // The code page the builder encodes the multibyte strings after the header in (the header
  // strings always in the system ANSI code page 932).
  int stringCodePage = 932;
  bool showAuthorInfo = false;
  std::wstring reservedText;
  std::vector<double> reservedDoubles;  // sub-version 6
  double size = 1;
  std::array<double, 3> centre{0, 0, 0};
  std::vector<TvdObject> objects;
  std::vector<TvdMaterial> materials;
  std::optional<TvdSheet> sheet;
  TvdSettings settings;
  bool writeEndMarker = true;
  std::string trailing;             // bytes after the end marker
  // Stop right after the header (sub-version, minor and writer version).
  bool headerOnly = false;
};

// The bytes of `file`, laid out for its sub-version (4, 5 and 6; any other sub-version is
// laid out like 6).
std::string EncodeTvd(const TvdFile& file);

// Edge records for the faces of `object` as the model pairs them: every corner (u -> v) meets
// the corner (v -> u) of another face; unpaired corners give boundary edges.
std::vector<TvdEdge> DeriveEdges(const TvdObject& object);

// A closed tetrahedron (4 triangles, 6 edges), one material with a 4 x 2 image, a sheet with
// one part holding faces 0 and 1 joined along their common edge (a fold), one text, one
// picture above, one below and a group of the part and the text; sub-version 6, minor 2,
// key 5. Strings are UTF-16 (minor version 2).
TvdFile MakeTetraFile();

}  // namespace tvdtest
