#pragma once
// The pattern of the 2D view as vertex arrays: made again only when the document says the
// pattern, its marks or a display switch that shapes a pass has changed, and drawn from there
// with a few calls a pass, in the order the pass would draw its primitives one by one, leaving
// out the parts that cannot reach the part of the window being drawn.
//
// The arrays follow the document's own change notices (PatternNotice), never a look at the
// whole pattern on every frame: a frame that only moves the view, or draws again what was drawn,
// reads no face. A notice of any change has the pattern read once into a fingerprint of what
// the passes draw (positions, texture coordinates, links, line types and colours, flaps) and
// one of its marks (selected parts, overlapped parts, highlighted faces), and only what either
// changed is made again; a notice of a change of marks alone reads only the marks.

#include <cstdint>
#include <vector>

#include "core/geometry/Geometry2D.h"
#include "views/GlArrayBuffer.h"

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
// A vertex's position alone: what a buffer holds where nothing else of its batch's vertices has
// to go to OpenGL with each vertex (see PatternBatch::positionsOnly).
struct PatternPoint {
  float x, y, z;
};
// The same where every vertex of the batch has one depth (see PatternBatch::flat).
struct PatternFlatPoint {
  float x, y;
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
  int vertexCount() const { return released_ ? releasedCount_ : static_cast<int>(vertices.size()); }
  // The vertices also in an OpenGL buffer object (or, where the context has none, a copy in
  // client memory) once the renderer has handed them over: the frames draw from there.
  GlArrayBuffer buffer;
  // Hands the vertices to `buffer` in the current context where not done yet (again when they
  // went to another context's). With `release` the vertices here are freed once handed over
  // (vertexCount() still tells how many): a large pattern's arrays are then held once, not twice,
  // and the next array made takes the memory they free rather than fresh memory.
  void MoveToBuffer(bool release = false);
  // Room for `count` vertices, written on any thread until Written(): with `toBuffer` (a context
  // current) the buffer object's own storage where it can be mapped, which then counts as
  // handed over with the vertices here freed; else `vertices`, resized.
  V* Reserve(std::size_t count, bool toBuffer);
  // The same for a batch whose buffer holds positions alone: room for `count` positions (x, y
  // and z, or x and y of a flat batch) in the buffer object's storage, or null where there is
  // none to map (`toBuffer` false, or no room), the whole vertices then going to `vertices`
  // through Reserve.
  float* ReservePositions(std::size_t count, bool toBuffer);
  // The floats of a position in the buffer of a batch that keeps positions alone.
  int PositionFloats() const { return flat ? 2 : 3; }
  // Ends the writing Reserve began; false when the driver lost the mapped storage (the batch
  // then holds nothing and must be made again).
  bool Written();
  // Whether the vertices went to a buffer and are no longer here.
  bool released() const { return released_; }
  // The context the vertices were handed to (none before).
  const void* handedTo() const { return handedTo_; }

  void Clear() {
    vertices.clear();
    ranges.clear();
    setsColour = false;
    positionsOnly = flat = false;
    open_ = false;
    handedTo_ = nullptr;
    released_ = false;
    releasedCount_ = 0;
  }
  // Starts or continues the range of (part, state, mode) at the end of the vertices.
  void Mark(int part, int state, unsigned mode);
  void Push(const V& v) { vertices.push_back(v); }
  // Ends the range marked last (drops it when empty).
  void Close();
  // The next Mark starts a range of its own, whatever the last one was.
  void Break() {
    Close();
    open_ = false;
  }
  // Frees the memory.
  void Drop() {
    std::vector<V>().swap(vertices);
    std::vector<PatternRange>().swap(ranges);
    setsColour = false;
    positionsOnly = flat = false;
    open_ = false;
    handedTo_ = nullptr;
    released_ = false;
    releasedCount_ = 0;
  }
  // The colour the plain pass leaves current when it is done (its last colour, whether that
  // primitive is drawn or not): what the next pass inherits.
  float lastColour[4] = {0, 0, 0, 1};
  bool setsColour = false;
  void SetLast(const float rgba[4]) {
    for (int i = 0; i < 4; ++i) lastColour[i] = rgba[i];
    setsColour = true;
  }
  // Whether the buffer holds the vertices' positions alone (PatternPoint): lines that all have
  // one colour, `sharedColour`, drawn as the current colour; or flap fills none of which takes a
  // texture. The colours and texture coordinates of a large pattern's lines and flaps are most
  // of what their arrays weigh. `vertices`, while kept, stay whole.
  bool positionsOnly = false;
  float sharedColour[4] = {0, 0, 0, 1};
  // Lines drawn with the depth test off that all lie at one depth, `sharedZ`, keep x and y alone
  // (PatternFlatPoint), the depth going to OpenGL through the modelview matrix: the view's
  // matrices give no depth a part in x and y, so the pixels are the same.
  bool flat = false;
  float sharedZ = 0;

 private:
  bool open_ = false;
  const void* handedTo_ = nullptr;  // the context the vertices went to, none before
  bool released_ = false;
  int releasedCount_ = 0;
  bool mapped_ = false;
  // Maps `bytes` of the buffer object's storage for `count` vertices written there.
  void* MapStorage(std::size_t count, std::size_t bytes);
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

// What the document said has changed since the arrays were last brought up to date.
enum class PatternNotice {
  None,   // nothing: the view moved, or draws again what it drew
  Marks,  // which parts are selected or overlapped, which faces highlighted; nothing else
  Any,    // anything at all
};

class PatternGLBatches {
 public:
  // Flaps go no more than `flapsPerGroup` to a group (see FlapGroup; 0, as the views draw them:
  // as many as fit between the depths the flaps may take). Smaller groups draw the same picture
  // in more draws.
  explicit PatternGLBatches(int flapsPerGroup = 0) : groupLimit_(flapsPerGroup) {}

  // Brings the arrays up to date with `doc` and the switches after `notice` (a document or sheet
  // other than the last one counts as any change). With `toBuffers` (a context current) each
  // array goes to its buffer object as soon as it is made and its vertices here are freed, so
  // the arrays made after it reuse their memory; arrays handed to another context are then made
  // again.
  void Update(const PMdoc& doc, const PatternSwitches& switches, PatternNotice notice, bool toBuffers = false);
  // Forgets everything made (the next Update makes all again), and frees the memory unless
  // `keepMemory`.
  void Clear(bool keepMemory = false);
  // Deletes the buffer objects (a context of their share group current) and forgets everything
  // made.
  void ReleaseBuffers();
  // Hands every batch's vertices to its buffer object in the current context where not done yet.
  void MoveToBuffers();

  // The sheet box of each part (index in the sheet's part list), grown by everything the passes
  // draw around it (it holds every corner of the part's faces and the corner after each);
  // not finite when a coordinate is not.
  struct Box {
    double x0, y0, x1, y1;
  };
  const std::vector<Box>& partBoxes() const { return boxes_; }
  // How far the overlap band reaches past the part boxes (0 without the band).
  double bandReach() const { return bandReach_; }
  // What the arrays drawn for `switches` were made from: changes whenever any of them is made
  // again.
  std::uint64_t Key(const PMdoc& doc, const PatternSwitches& switches) const;
  // How many times the pattern was read whole, and its marks alone (tests, benchmarks).
  int patternReads() const { return patternReads_; }
  int markReads() const { return markReads_; }

  // The passes (empty when not drawn). Faces: state = material index, or kStateEdit (the edit
  // colour) or kStateWhite. Band: state = material index, triangles.
  // Flap fills: state = material index, or kStateRed or kStateWhite. Flap outlines, lines and
  // emphasis lines: colours in the vertices (flap outlines and lines of one colour: the batch's
  // shared colour).
  static constexpr int kStateEdit = -1000001;
  static constexpr int kStateWhite = -1000002;
  static constexpr int kStateRed = -1000003;
  const PatternBatch<PatternVertex>& band() const { return band_; }
  const PatternBatch<PatternVertex>& flapFills() const { return flapFills_; }
  const PatternBatch<PatternLineVertex>& flapOutlines() const { return flapOutlines_; }
  const PatternBatch<PatternVertex>& faces() const { return faces_; }
  const PatternBatch<PatternVertex>& wash() const { return wash_; }
  const PatternBatch<PatternLineVertex>& lines() const { return lines_; }
  const PatternBatch<PatternLineVertex>& emphasis() const { return emphasis_; }
  // The outline of every face of the material chosen in the material list, a line loop each,
  // yellow when the face is mapped (a corner with a texture coordinate), else white (empty when
  // no material is chosen).
  const PatternBatch<PatternLineVertex>& materialOutlines() const { return materialOutlines_; }

  // The flaps are drawn in groups, in their order: all fills of a group, then all its outlines,
  // each flap a little nearer than the one before with the depth test on, so that a fill drawn
  // now hides exactly the outlines of earlier flaps that drawing each flap's fill and outline in
  // turn would have painted over (and translucent outlines blend in the same order): the picture
  // is the same. Each group fits between the depths the flaps may take; before the next group
  // is drawn the depths the last one left go back below them, so the next group lies over it as
  // it would drawn in turn. A group's ranges: fills [fillBegin, fillEnd), outlines
  // [outlineBegin, outlineEnd).
  struct FlapGroup {
    int fillBegin = 0, fillEnd = 0, outlineBegin = 0, outlineEnd = 0;
  };
  const std::vector<FlapGroup>& flapGroups() const { return flapGroups_; }
  // With the depth test on for the pattern (guides or registration marks) a drawn group's depths
  // are set back to flapResetZ: below every flap and above the pictures below the pattern, so
  // whatever comes later meets them as it would have met the flaps. With the test off nothing
  // else is in the depth buffer, which is cleared between groups and after the last.
  bool flapsDepthTested() const { return flapsDepthTested_; }
  double flapResetZ() const { return flapResetZ_; }

  // Flaps lie between these depths (pattern z), each flap's outline half a step nearer than its
  // fill. With the depth test on the band (z 5) and the faces (z 10) keep their places against
  // them, and the pictures below the pattern (z 1) stay hidden; with it off the whole depth
  // range is free.
  static constexpr double kFlapStep = 4.0 * 200.0 / 16777216.0;  // four steps of a 24-bit depth buffer

 private:
  // Tests put passes drawn piece by piece in place of these, to compare the two.
  friend struct PatternGLBatchesTestAccess;

  // Reads the pattern: the fingerprint of what the passes draw, that of its marks, and the boxes.
  void ReadPattern(const TKsheet& sheet, std::uint64_t& pattern, std::uint64_t& marks, std::vector<Box>& boxes);
  // Reads the marks into the face records and the parts' flags and drops what they shape; the
  // fingerprint of the marks, or false when the parts and faces are not those the arrays were
  // made from (then nothing is changed).
  bool ReadMarks(const TKsheet& sheet, std::uint64_t& marks);
  void BuildFaces(const TKsheet& sheet);
  void BuildFaceRanges(const PatternSwitches& s);
  void BuildWash(const TKsheet& sheet);
  void BuildBand(const TKsheet& sheet, double width);
  void BuildFlaps(const PMdoc& doc, const PatternSwitches& s);
  void BuildLines(const PMdoc& doc);
  void BuildEmphasis(const TKsheet& sheet);
  void BuildMaterialOutlines(const PMdoc& doc);

  // What each pass was made from besides the pattern; a pass is made again when its key or the
  // pattern changed.
  static std::uint64_t FacesKey(const PatternSwitches& s);
  std::uint64_t FlapsKey(const PatternSwitches& s) const;
  static std::uint64_t LinesKey(const PMdoc& doc);
  static std::uint64_t EmphasisKey();
  static std::uint64_t MaterialOutlinesKey(const PMdoc& doc);

  const PMdoc* doc_ = nullptr;
  const TKsheet* sheet_ = nullptr;
  bool toBuffers_ = false;  // the arrays being made go straight into their buffer objects
  std::uint64_t pattern_ = 0, marks_ = 0;
  bool made_ = false;
  std::uint64_t revision_ = 0;  // counts the passes made
  int patternReads_ = 0, markReads_ = 0;
  std::vector<Box> boxes_;
  double bandReach_ = 0;
  // Each part's selected and overlap flags as the arrays were made with them.
  std::vector<char> partSelected_, partOverlap_;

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

  PatternBatch<PatternVertex> flapFills_;
  PatternBatch<PatternLineVertex> flapOutlines_;
  std::vector<FlapGroup> flapGroups_;
  bool flapsDepthTested_ = false;
  double flapResetZ_ = 0;
  std::uint64_t flapsKey_ = 0;
  bool flapsMade_ = false;
  const int groupLimit_;

  PatternBatch<PatternLineVertex> lines_;
  std::uint64_t linesKey_ = 0;
  bool linesMade_ = false;

  PatternBatch<PatternLineVertex> emphasis_;
  std::uint64_t emphasisKey_ = 0;
  bool emphasisMade_ = false;

  PatternBatch<PatternLineVertex> materialOutlines_;
  std::uint64_t materialOutlinesKey_ = 0;
  bool materialOutlinesMade_ = false;
};
