#pragma once
// The OpenGL frame of the 2D pattern view: background, the paper pages with shadow, grid, page
// borders and guides, the cutter registration marks on the first page, and the pattern (overlap
// band, flaps, faces with their materials, fold-line emphasis, cut and fold lines in their
// styles, the rotation tool's line, material outlines and pictures). Drawn with the view's
// context current, in pattern millimetres through the matrices of a PatternViewport. The
// pattern's passes come from vertex arrays (PatternGLBatches) kept from frame to frame and drawn
// in the order of the plain passes, so the picture is the one drawing each primitive in turn
// would give.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/geometry/Geometry2D.h"
#include "views/PatternGLBatches.h"

class PMdoc;
class PMmaterial;
class PatternViewport;
struct PageGrid;
class TKimage;
class TKpart;

// One dash of a dashed line.
struct DashSegment {
  double x1, y1, x2, y2;
};
// A line this long in dashes is drawn as dashes up to here and solid beyond: past that many,
// the dashes are far below a pixel at any zoom that shows the whole line.
constexpr int kMaxDashSegments = 4096;

// The dashes of the line (x1, y1)-(x2, y2) for a dash pattern of up to three (on, off) pairs in
// mm. A pair counts when its on-length is finite and at least 0.01 and its off-length finite
// and not negative; the first pair that does not count (or the end of the six values) restarts
// the pattern. No dashes when the first pair does not count or the line has no length.
void ComputeDashSegments(double x1, double y1, double x2, double y2, const double pattern[6],
                         std::vector<DashSegment>& out);

// Smoothed lines go to OpenGL in draws of at most this many vertices. The software renderer's
// line smoothing walks the vertices of the draw it is in each time its small output buffer
// fills, so one long draw costs it time that grows with the square of its length.
constexpr int kLineDrawVertices = 256;

// No more grid lines than this in one direction, whatever range a caller asks for.
constexpr std::size_t kMaxGridLines = 20000;

// The pattern positions k x g (k = 1, 2, ...) below `extent` that lie in [visibleFrom,
// visibleTo]: the grid lines worth drawing. None when g is not a finite positive size or
// g x zoom is under 2 pixels.
void ComputeGridLines(double g, double zoom, double extent, double visibleFrom, double visibleTo,
                      std::vector<double>& out);

class PatternGLRenderer {
 public:
  // `flapsPerGroup`: see PatternGLBatches (0 in the views).
  explicit PatternGLRenderer(int flapsPerGroup = 0) : batches_(flapsPerGroup) {}

  // The document drawn; null means the installed one (g_pmdoc).
  void SetDocument(PMdoc* doc) { doc_ = doc; }
  PMdoc* Doc() const;

  // OpenGL state of the view; after a new context or a new surface.
  void InitGL();
  // One frame: Prepare, then the whole window drawn.
  void Render(const PatternViewport& viewport);
  // The document's notices: anything drawn from the pattern may have changed (its elements,
  // their positions, colours, flaps, materials of faces, ...), or only which parts are selected
  // or overlapped and which faces highlighted. The next Prepare reads what it says may have
  // changed; without a notice it reads nothing of the pattern. A new renderer, and one given
  // another document or sheet, reads it all.
  void PatternChanged();
  void MarksChanged();
  // Brings the pattern's vertex arrays up to date with the document and the display switches
  // after the notices since the last time, hands them to buffer objects, and makes the textures
  // the frame will bind, in the current context.
  void Prepare();
  // Deletes the buffer objects (the context they were made in current); the next Prepare makes
  // everything again.
  void ReleaseGL();
  // The prepared frame, loading the viewport's matrices; parts whose boxes lie outside the window
  // are left out.
  void DrawFrame(const PatternViewport& viewport) const;
  // What a frame draws before the pattern: the background, the viewport's matrices loaded, the
  // pages with their grid, borders and guides, and the registration marks.
  void DrawPaper(const PatternViewport& viewport) const;
  // After Prepare: a fingerprint of everything DrawFrame reads for `viewport` (the window, the
  // pages and their settings, the arrays as the notices had them made, the display switches, the
  // colours, the materials and their textures, the pictures, the rotation line); it reads no
  // face. Frames drawn under equal keys are the same picture.
  std::uint64_t FrameKey(const PatternViewport& viewport) const;

  // The picture textures in the current context, where missing.
  void RebuildImageTextures();

  void DrawDashedLine(double x1, double y1, double x2, double y2, const double pattern[6]) const;

  // The rotation tool's line (its tool sets it).
  bool rotationLineShown = false;
  const TKpart* rotationPart = nullptr;
  Point2 rotationLine[2];

  // The arrays the frames are drawn from (tests look into them).
  PatternGLBatches& batches() { return batches_; }
  // Reached only by tests: how many vertices a draw of lines takes at most (0: every run of
  // one state in one draw). The picture is the same.
  void SetLineDrawVertices(int n) { lineRun_ = n; }

 private:
  void DrawPages(const PatternViewport& viewport) const;
  void DrawCutRegistrationMarks() const;
  void DrawPattern(const std::vector<char>& visible) const;
  void DrawFlaps(const std::vector<char>& visible) const;
  // Sets the depths a drawn group of flaps left back below the flaps.
  void ResetFlapDepths(const PatternGLBatches::FlapGroup& group, const std::vector<char>& visible) const;
  void DrawGuides(const PageGrid& grid) const;
  void DrawImageList(const std::vector<TKimage*>& pictures, double z) const;
  void DrawMaterialFaceOutlines(const std::vector<char>& visible) const;
  // Texture or colour of a material; its texture, where it has an image, was made by Prepare.
  void BindMaterial(const PMmaterial* material) const;
  void BindMaterialIndex(int index) const;
  PMmaterial* MaterialOf(int index) const;
  // Makes the texture of a material that has an image and none yet.
  void MakeTexture(PMmaterial* material);
  // Which parts can reach the window.
  void VisibleParts(const PatternViewport& viewport, std::vector<char>& visible) const;

  PMdoc* doc_ = nullptr;
  PatternGLBatches batches_;
  PatternSwitches switches_;
  PatternNotice notice_ = PatternNotice::Any;
  int lineRun_ = kLineDrawVertices;
};
