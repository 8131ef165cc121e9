#pragma once
// The model of the 3D view as vertex arrays, kept from frame to frame in buffer objects: every
// face corner once (position, normal and its reverse, texture coordinates, shade), the faces of
// each pass as triangles indexing them, and the edges as coloured lines. Each pass then goes to
// OpenGL in a few calls, and a frame that draws what the last one drew sends no vertices.
//
// The triangles of a face are the fan from its first corner: the triangles the renderer cuts a
// polygon into, in the same order, so the pixels are those of the polygon. The values are the
// floats OpenGL makes of the doubles it was given one by one.
//
// Nothing here walks the document to find out whether it changed. The arrays are made again
// when the view is told the document changed (Invalidate: every update notice), when the
// document, its sheet or a switch that places or colours what is drawn is another one, or when
// the fold animation has moved on. Which parts are drawn opaque (the parts' selection, read each
// frame from the parts alone) and which faces are checked (read when the highlights changed) are
// kept apart from the corners and lines: a change of them redoes only the lists of what each
// pass draws, from the arrays already made.

#include <cstdint>
#include <functional>
#include <vector>

#include "views/GlArrayBuffer.h"

class Matrix4;
class PMdoc;
class PMface;
class PMhalfedge;
class TKpart;

// A face corner as the passes give it: position, normal, the reverse normal of the back side,
// texture coordinates and shade colour.
struct ModelCorner {
  float x, y, z;
  float nx, ny, nz;
  float bx, by, bz;
  float u, v;
  float r, g, b;
};

// A vertex of an edge line with its colour.
struct ModelLineVertex {
  float x, y, z;
  float r, g, b;
};

class ModelGLBatches {
 public:
  // Which faces are drawn and where: the sheet's parts at their separated positions, the
  // displayed objects at their vertices, or the displayed objects posed by the fold animation
  // (the poses are set before Update).
  enum class Layout { Pattern, Model, Animation };

  // The document may have changed anything: everything is made again at the next Update.
  void Invalidate() { stale_ = true; }
  // Brings the arrays up to date with `doc` drawn as `layout` (the faces, and the edges when
  // `edges`), the view's context current. `beforeMaking` runs first when corners or lines are
  // to be made (the animation poses the faces then).
  void Update(const PMdoc& doc, Layout layout, bool edges, const std::function<void()>& beforeMaking = {});
  // Forgets everything made and frees the memory; the buffer objects' names stay with the
  // context's share group (Release frees them with a context current).
  void Clear();
  void Release();

  // The front pass as the faces come: the start of a part or object (which applies the white
  // material in the white display: corners -1), or a face with its corner count, material index
  // and its `count` indices from `first` in the front list (none for fewer than three corners;
  // such a face still applies its material), which name the face's corners from `firstCorner`
  // on.
  struct FrontStep {
    int corners;
    int material;
    int first, count;
    unsigned firstCorner;
  };
  // Lines of one width: the first edge's two vertices at `ownColourFirst` (ownColour 2) take the
  // current colour rather than one given with each vertex (the colour of the first edge of a
  // width is set before its lines begin, see CarriedAttributes); then the vertices of the ranges
  // lineRanges()[rangeBegin, rangeEnd), each a first vertex and a count, with their colours.
  struct LineRun {
    float width;
    int ownColour = 0;
    int ownColourFirst = 0;
    float colour[3] = {0, 0, 0};  // the first edge's colour
    int rangeBegin = 0, rangeEnd = 0;
  };
  struct LineRange {
    int first, count;
  };

  // The corners in their buffer, drawn through the index lists below.
  const GlArrayBuffer& cornerBuffer() const { return cornerBuffer_; }
  std::size_t cornerCount() const { return cornerCount_; }
  // The shade of each corner times 0.7, the back side's colour in pseudo-shading (model and
  // animation layouts).
  const GlArrayBuffer& backShadeBuffer() const { return backShadeBuffer_; }
  // Front faces (in the pattern layout those of the parts drawn opaque), in drawing order, and
  // the steps they come in.
  std::size_t frontCount() const { return frontCount_; }
  const GlArrayBuffer& frontBuffer() const { return frontBuffer_; }
  const std::vector<FrontStep>& frontSteps() const { return frontSteps_; }
  // The same faces reversed (back sides, with the reverse normals): their number of indices.
  std::size_t backCount() const { return backCount_; }
  const GlArrayBuffer& backBuffer() const { return backBuffer_; }
  // Pattern layout: the parts left translucent while another is selected.
  std::size_t translucentCount() const { return translucentCount_; }
  const GlArrayBuffer& translucentBuffer() const { return translucentBuffer_; }
  // Pattern layout: the checked faces of every object, each from the front and then from
  // behind, with corners of their own.
  const GlArrayBuffer& checkedCornerBuffer() const { return checkedCornerBuffer_; }
  const std::vector<unsigned>& checked() const { return checked_; }
  const GlArrayBuffer& checkedBuffer() const { return checkedBuffer_; }
  // The corner counts of the checked faces, in their order.
  const std::vector<int>& checkedCorners() const { return checkedCorners_; }
  bool anySelected() const { return anySelected_; }
  // Whether any face group applies its material per group (a part or a displayed object): the
  // white display applies it once before them.
  bool anyGroup() const { return anyGroup_; }

  const GlArrayBuffer& lineBuffer() const { return lineBuffer_; }
  const std::vector<LineRun>& lineRuns() const { return lineRuns_; }
  const std::vector<LineRange>& lineRanges() const { return lineRanges_; }
  // The colour the edge pass leaves current (set for an edge whether it is drawn or not).
  bool setsLineColour() const { return setsLineColour_; }
  const float* lastLineColour() const { return lastLineColour_; }

  // The selection and checked faces as they stand for `layout`: a value that changes when they
  // do (one look at each part, none at a face).
  static std::uint64_t ListKey(const PMdoc& doc, Layout layout);
  // Changes whenever anything above changes (for what the renderer keeps from it).
  std::uint64_t generation() const { return generation_; }
  // How often the arrays were made (corners, lines) and the draw lists redone, since the start
  // (tests, benchmarks).
  struct Counts {
    int faces = 0, edges = 0, lists = 0;
  };
  const Counts& counts() const { return counts_; }

 private:
  // A face as the arrays hold it.
  struct FaceRecord {
    const PMface* face;
    unsigned firstCorner;
    int corners;
    int material;
  };
  // A part, or a displayed object: its faces in faces_, its edge steps in steps_.
  struct Group {
    const TKpart* part;  // pattern layout
    unsigned facesBegin, facesEnd;
    unsigned stepsBegin, stepsEnd;
  };
  // What the edge of one corner does to the edge pass: sets the width and colour (palette
  // index) and, when `line` is not -1, draws the line of vertices line, line + 1.
  // `folds`: the width is the one fold-line emphasis gives a fold (3 with it, else 1). A step
  // for every corner of the model: kept small (widths are whole pixels, the palette a few colours).
  struct EdgeStep {
    int line;
    std::uint16_t colour;
    std::uint8_t width;
    bool folds;
  };

  void BuildFaces(const PMdoc& doc, Layout layout);
  void BuildEdges(const PMdoc& doc, Layout layout);
  // The lists of what each pass draws, from which groups are opaque and which faces checked.
  void BuildLists(const PMdoc& doc, Layout layout);
  // Writes the corners of `f` from `out` on.
  static void WriteCorners(ModelCorner* out, const PMface* f, bool separated, bool posed);
  // The fan triangles of the face at corner indices [first, first + n), forwards or reversed,
  // from `out` on (returns the end) or appended; FanSize indices of a face of `corners` corners.
  static unsigned* WriteFan(unsigned* out, unsigned first, std::size_t n, bool reversed);
  static void AddFan(std::vector<unsigned>& out, unsigned first, std::size_t n, bool reversed);
  static std::size_t FanSize(int corners);
  // The step of a corner's edge in the width and colour its kind gives it, its colour an index
  // in `palette` (false for none: a fold hidden as flat or by the user). `line`: the corner draws
  // the edge's line (an interior edge is drawn once, by one of its corners, unless the parts are
  // drawn apart or posed).
  static bool StepOf(const PMdoc& doc, const PMhalfedge* corner, bool animation, std::vector<float>& palette,
                     EdgeStep& step, bool& line);
  // Whether the lines join the corners' separated positions.
  static bool LinesApart(const PMdoc& doc);
  // The two vertices of a corner's line. `pose`: the corner's face's, during the animation.
  static void WriteLine(ModelLineVertex* out, const PMhalfedge* corner, bool apart, const Matrix4* pose,
                        const float* colour);
  static int PaletteIndex(std::vector<float>& palette, float r, float g, float b);

  bool stale_ = true;
  bool facesMade_ = false, edgesMade_ = false, listsMade_ = false;
  std::uint64_t faceKey_ = 0, edgeKey_ = 0, listKey_ = 0;
  bool edgesEmphasized_ = false;  // the fold-line emphasis the steps' fold widths follow
  std::uint64_t generation_ = 0;
  Counts counts_;

  // Made with the corners.
  std::vector<FaceRecord> faces_;
  std::vector<Group> groups_;
  std::size_t cornerCount_ = 0;
  GlArrayBuffer cornerBuffer_, backShadeBuffer_;
  // Made with the lines.
  std::vector<EdgeStep> steps_;
  std::vector<float> palette_;  // r, g, b of each colour the steps name
  GlArrayBuffer lineBuffer_;
  // Made with the lists.
  // front_, back_, translucent_ only while made: the frames draw them from their buffers.
  std::vector<unsigned> front_, back_, translucent_, checked_;
  std::size_t frontCount_ = 0;
  std::size_t backCount_ = 0, translucentCount_ = 0;
  GlArrayBuffer frontBuffer_{true}, backBuffer_{true}, translucentBuffer_{true}, checkedBuffer_{true};
  GlArrayBuffer checkedCornerBuffer_;
  std::vector<FrontStep> frontSteps_;
  std::vector<int> checkedCorners_;
  bool anySelected_ = false, anyGroup_ = false;
  std::vector<LineRun> lineRuns_;
  std::vector<LineRange> lineRanges_;
  float lastLineColour_[3] = {0, 0, 0};
  bool setsLineColour_ = false;
};
