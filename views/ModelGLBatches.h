#pragma once
// The model of the 3D view as vertex arrays, kept from frame to frame: every face corner once
// (position, normal and its reverse, texture coordinates, shade), the faces of each pass as
// triangles indexing them, and the edges as coloured lines. Each pass then goes to OpenGL in a
// few calls instead of one call for every corner, normal, texture coordinate and colour.
//
// The triangles of a face are the fan from its first corner: the triangles the renderer cuts a
// polygon into, in the same order, so the pixels are those of the polygon. The values are the
// floats OpenGL makes of the doubles it was given one by one.
//
// Whether anything changed is read from the model every frame (positions, texture coordinates,
// shades, normals, poses, materials, marks, the selection, the edges and the switches that
// colour them) into fingerprints; the arrays are made again only when one differs.

#include <cstdint>
#include <vector>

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

  // Brings the arrays up to date with `doc` drawn as `layout` (the faces, and the edges when
  // `edges`).
  void Update(const PMdoc& doc, Layout layout, bool edges);
  // Forgets everything made and frees the memory.
  void Clear();

  // The front pass as the faces come: the start of a part or object (which applies the white
  // material in the white display: corners -1), or a face with its corner count, material index
  // and its `count` indices from `first` in front() (none for fewer than three corners; such a
  // face still applies its material).
  struct FrontStep {
    int corners;
    int material;
    int first, count;
  };
  // Lines of one width: `count` vertices from `first`. The first `ownColour` of them (0 or 2)
  // take the current colour rather than one given with each vertex: the colour of the first
  // edge of a width is set before its lines begin (see CarriedAttributes).
  struct WidthRun {
    float width;
    int first, count;
    int ownColour = 0;
  };

  const std::vector<ModelCorner>& corners() const { return corners_; }
  // The shade of each corner times 0.7, the back side's colour in pseudo-shading (model and
  // animation layouts).
  const std::vector<float>& backShades() const { return backShades_; }
  // Front faces (in the pattern layout those of the parts drawn opaque), in drawing order, and
  // the steps they come in.
  const std::vector<unsigned>& front() const { return front_; }
  const std::vector<FrontStep>& frontSteps() const { return frontSteps_; }
  // The same faces reversed (back sides, with the reverse normals).
  const std::vector<unsigned>& back() const { return back_; }
  // Pattern layout: the parts left translucent while another is selected, and the checked faces
  // of every object, each from the front and then from behind.
  const std::vector<unsigned>& translucent() const { return translucent_; }
  const std::vector<unsigned>& checked() const { return checked_; }
  // The corner counts of the checked faces, in their order.
  const std::vector<int>& checkedCorners() const { return checkedCorners_; }
  bool anySelected() const { return anySelected_; }
  // Whether any face group applies its material per group (a part or a displayed object): the
  // white display applies it once before them.
  bool anyGroup() const { return anyGroup_; }

  const std::vector<ModelLineVertex>& lines() const { return lines_; }
  const std::vector<WidthRun>& lineRuns() const { return lineRuns_; }
  // The colour the edge pass leaves current (set for an edge whether it is drawn or not).
  bool setsLineColour() const { return setsLineColour_; }
  const float* lastLineColour() const { return lastLineColour_; }

 private:
  // Fingerprints of what the faces and (when `edges`) the edge lines are made from.
  void Keys(const PMdoc& doc, Layout layout, bool edges, std::uint64_t& faceKey, std::uint64_t& edgeKey) const;
  void BuildFaces(const PMdoc& doc, Layout layout);
  void BuildEdges(const PMdoc& doc, Layout layout);
  // Appends the corners of `f`; returns the index of the first.
  unsigned AddCorners(const PMface* f, bool separated, bool posed);
  // The fan triangles of the face at corner indices [first, first + n), forwards or reversed.
  static void AddFan(std::vector<unsigned>& out, unsigned first, std::size_t n, bool reversed);
  // The line of a corner's edge in the width and colour its kind gives it (nothing for a fold
  // hidden as flat or by the user; an interior edge once, by one of its corners, unless the
  // parts are drawn apart or posed). `pose`: the corner's face's, during the animation.
  void AddEdge(const PMdoc& doc, const PMhalfedge* corner, bool animation, const Matrix4* pose);
  void SetWidth(float width);
  void SetColour(float r, float g, float b);

  bool facesMade_ = false, edgesMade_ = false;
  std::uint64_t faceKey_ = 0, edgeKey_ = 0;

  std::vector<ModelCorner> corners_;
  std::vector<float> backShades_;
  std::vector<unsigned> front_, back_, translucent_, checked_;
  std::vector<FrontStep> frontSteps_;
  std::vector<int> checkedCorners_;
  bool anySelected_ = false, anyGroup_ = false;

  std::vector<ModelLineVertex> lines_;
  std::vector<WidthRun> lineRuns_;
  float width_ = -1;
  bool runOpened_ = false;  // an edge of the current width has begun its lines
  float colour_[3] = {0, 0, 0};
  float lastLineColour_[3] = {0, 0, 0};
  bool setsLineColour_ = false;
};
