#pragma once
// The pattern of the 2D view as vertex arrays: made again only when the pattern, or a display
// switch that shapes a pass, has changed since the last frame, and drawn from there with a few
// calls a pass, in the order the pass would draw its primitives one by one, leaving out the parts
// that cannot reach the part of the window being drawn.
//
// Whether the pattern changed is not taken on trust from hints or callers: every frame reads the
// pattern's state (positions, texture coordinates, links, line types and colours, flaps, the
// face, part and selection marks) into one fingerprint and compares it with the one the arrays
// were made from. Reading is a fraction of what making the arrays costs, and of what drawing
// costs.

#include <cstdint>
#include <vector>

#include "core/geometry/Geometry2D.h"

class PMdoc;
class TKpart;
class TKsheet;

// A vertex with texture coordinates (faces, overlap band, flap fills) and one with its colour
// (lines), both in the floats OpenGL is given.
struct PatternVertex {
  float x, y, z, u, v;
};
struct PatternLineVertex {
  float x, y, z, r, g, b, a;
};

// Vertices [first, first + count) of one part, drawn as `mode` in one drawing state (what the
// state means is the pass's).
struct PatternRange {
  int part = 0;
  int state = 0;
  unsigned mode = 0;
  int first = 0;
  int count = 0;
};

template <class V>
struct PatternBatch {
  std::vector<V> vertices;
  std::vector<PatternRange> ranges;
  void Clear() {
    vertices.clear();
    ranges.clear();
    setsColour = false;
    open_ = false;
  }
  // Starts or continues the range of (part, state, mode) at the end of the vertices.
  void Mark(int part, int state, unsigned mode);
  void Push(const V& v) { vertices.push_back(v); }
  // Ends the range marked last (drops it when empty).
  void Close();
  // Frees the memory.
  void Drop() {
    std::vector<V>().swap(vertices);
    std::vector<PatternRange>().swap(ranges);
    setsColour = false;
  }
  // The colour the plain pass leaves current when it is done (its last colour, whether that
  // primitive is drawn or not): what the next pass inherits.
  float lastColour[4] = {0, 0, 0, 1};
  bool setsColour = false;
  void SetLast(const float rgba[4]) {
    for (int i = 0; i < 4; ++i) lastColour[i] = rgba[i];
    setsColour = true;
  }

 private:
  bool open_ = false;
};

// The display switches that shape the passes, read fresh for each frame.
struct PatternSwitches {
  bool offsetFill = false;     // the overlap band
  bool neighbourFill = false;  // flaps take the texture of the face beside them
  bool flaps = false;          // the document shows flaps
  bool checkCollision = false; // overlapped parts and their flaps in the edit colour / red
  bool whiteFaces = false;     // face display mode other than 0
  bool emphasize = false;      // fold-line emphasis (lines and, in mode 0, the wash)
  bool wash = false;
  bool depthTestOn = false;    // the pattern is drawn with the depth test on (guides or marks)
};

// How the flaps' fills and outlines are ordered. One by one, every flap's fill and then its
// outline: the order of the plain drawing, in two calls for each flap. Layered: all fills, then
// all outlines, each flap a little nearer than the one before with the depth test on, so that a
// fill drawn now hides exactly the outlines of earlier flaps that the plain order would have
// painted over, and the picture is the same.
enum class FlapOrder { OneByOne, Layered };

// Whether the flaps' outlines are drawn translucent (the print line darkness applied to the view):
// such flaps are drawn vertex by vertex, not from the arrays.
bool FlapOutlinesTranslucent();

class PatternGLBatches {
 public:
  // Brings the arrays up to date with `doc` and the switches (nothing is made when they are).
  void Update(const PMdoc& doc, const PatternSwitches& switches);
  // Forgets everything made (the next Update makes all again), and frees the memory unless
  // `keepMemory`.
  void Clear(bool keepMemory = false);

  // The sheet box of each part (index in the sheet's part list), grown by everything the passes
  // draw around it (it holds every corner of the part's faces and the corner after each);
  // not finite when a coordinate is not.
  struct Box {
    double x0, y0, x1, y1;
  };
  const std::vector<Box>& partBoxes() const { return boxes_; }
  // How far the overlap band reaches past the part boxes (0 without the band).
  double bandReach() const { return bandReach_; }
  // What the arrays were last brought up to date with: the pattern's fingerprint and the keys
  // of the passes the switches draw.
  std::uint64_t Key(const PMdoc& doc, const PatternSwitches& switches) const;

  // The passes (empty when not drawn). Faces: state = material index, or kStateEdit (the edit
  // colour) or kStateWhite. Band: state = material index, triangles.
  // Flap fills: state = material index, or kStateRed or kStateWhite. Flap outlines, lines and
  // emphasis lines: colours in the vertices.
  static constexpr int kStateEdit = -1000001;
  static constexpr int kStateWhite = -1000002;
  static constexpr int kStateRed = -1000003;
  const PatternBatch<PatternVertex>& band() const { return band_; }
  const PatternBatch<PatternVertex>& flapFills() const { return flapFills_; }
  const PatternBatch<PatternLineVertex>& flapOutlines() const { return flapOutlines_; }
  FlapOrder flapOrder() const { return flapOrder_; }
  // One by one: fill range and outline range of flap k (either may be empty: count 0).
  struct FlapRanges {
    int fillRange = -1, outlineRange = -1;
  };
  const std::vector<FlapRanges>& flapRanges() const { return flapRanges_; }
  // Layered with the depth test off before: the depth buffer is cleared after the flaps.
  bool clearDepthAfterFlaps() const { return clearDepth_; }
  const PatternBatch<PatternVertex>& faces() const { return faces_; }
  const PatternBatch<PatternVertex>& wash() const { return wash_; }
  const PatternBatch<PatternLineVertex>& lines() const { return lines_; }
  const PatternBatch<PatternLineVertex>& emphasis() const { return emphasis_; }

  // Layered flaps lie between these depths (pattern z), each flap's outline half a step nearer
  // than its fill. With the depth test on the band (z 5) and the faces (z 10) keep their places
  // against them, and the pictures below the pattern (z 1) stay hidden; with it off the whole
  // depth range is free and cleared afterwards.
  static constexpr double kFlapStep = 4.0 * 200.0 / 16777216.0;  // four steps of a 24-bit depth buffer

  // Reached only by tests: the flaps drawn one by one whatever their number.
  void ForceFlapsOneByOne(bool on) { forceOneByOne_ = on; }
  // Reached only by tests: each piece of the overlap band as a quad and each face of the wash as
  // a polygon, in a range of its own (the picture is the same; each then takes a draw).
  void PiecesApart(bool on) {
    if (on != piecesApart_) bandMade_ = washMade_ = false;
    piecesApart_ = on;
  }

 private:
  std::uint64_t Fingerprint(const TKsheet& sheet, std::vector<Box>& boxes) const;
  void BuildFaces(const TKsheet& sheet);
  void BuildFaceRanges(const PatternSwitches& s);
  void BuildWash(const TKsheet& sheet);
  void BuildBand(const TKsheet& sheet, double width);
  void BuildFlaps(const PMdoc& doc, const PatternSwitches& s);
  void BuildLines(const PMdoc& doc);
  void BuildEmphasis(const TKsheet& sheet);

  // What each pass was made from besides the pattern; a pass is made again when its key or the
  // pattern changed.
  static std::uint64_t FacesKey(const PatternSwitches& s);
  std::uint64_t FlapsKey(const PatternSwitches& s) const;
  static std::uint64_t LinesKey(const PMdoc& doc);
  static std::uint64_t EmphasisKey();

  std::uint64_t pattern_ = 0;
  bool made_ = false;
  std::vector<Box> boxes_;
  double bandReach_ = 0;

  // Faces: the vertices of every face (fan triangles), with each face's material and marks.
  struct FaceRecord {
    int part, first, count, material;
    bool highlighted, overlapped;
  };
  std::vector<FaceRecord> faceRecords_;
  PatternBatch<PatternVertex> faces_;
  std::uint64_t facesKey_ = 0;
  bool facesMade_ = false, faceRangesMade_ = false;

  PatternBatch<PatternVertex> wash_;
  bool washMade_ = false;

  PatternBatch<PatternVertex> band_;
  double bandWidth_ = 0;
  bool bandMade_ = false;
  bool piecesApart_ = false;

  PatternBatch<PatternVertex> flapFills_;
  PatternBatch<PatternLineVertex> flapOutlines_;
  std::vector<FlapRanges> flapRanges_;
  FlapOrder flapOrder_ = FlapOrder::OneByOne;
  bool clearDepth_ = false;
  std::uint64_t flapsKey_ = 0;
  bool flapsMade_ = false;
  bool forceOneByOne_ = false;

  PatternBatch<PatternLineVertex> lines_;
  std::uint64_t linesKey_ = 0;
  bool linesMade_ = false;

  PatternBatch<PatternLineVertex> emphasis_;
  std::uint64_t emphasisKey_ = 0;
  bool emphasisMade_ = false;
};
