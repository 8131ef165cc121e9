#pragma once
// The elements of the pattern sheet: pattern pieces (TKpart), texts (TKstring), pictures
// (TKimage) and groups (TKgroup), all sharing TKelement's box, selection flag, type code and
// parent group. Coordinates are pattern millimetres with y pointing down; angles are radians,
// and on the sheet a positive angle turns clockwise.

#include <string>
#include <vector>

class PMdoc;
class PMface;
class PMobject;
class PMmaterial;
class TKedge;
class TKgroup;
class TKsheet;

class TKelement {
 public:
  enum : int { kPart = 1, kText = 2, kImage = 3, kGroup = 4 };

  double x = 0.0;        // top-left corner of the element's box on the sheet
  double y = 0.0;
  double width = 0.0;    // a picture may carry a negative width or height
  double height = 0.0;
  bool selected = false;
  int type = 0;          // kPart, kText, kImage or kGroup
  TKgroup* parent = nullptr;  // the group that holds the element; null at top level
  // Working link written by the copy constructors: the source points at its copy and the
  // copy at its source. Valid only right after the copy of a whole sheet.
  TKelement* cloneLink = nullptr;

  virtual ~TKelement();
  TKelement& operator=(const TKelement&) = delete;

  virtual void Move(double dx, double dy);
  // Recomputes the box from the element's content.
  virtual void UpdateBounds();
  // Turns the element by `angle` about the sheet point (cx, cy).
  virtual void Rotate(double cx, double cy, double angle);

 protected:
  explicit TKelement(int elementType) : type(elementType) {}
  // The copy every element copy starts with: box and selected flag, no parent, clone links
  // set both ways (which is why the source is not const).
  explicit TKelement(TKelement& source);
};

// Turns the point (px, py) about (cx, cy) by `angle` in place.
void RotatePoint(double& px, double& py, double cx, double cy, double angle);

// A pattern piece: the model faces it shows and one TKedge per drawn edge.
class TKpart : public TKelement {
 public:
  std::vector<PMface*> faces;    // not owned; each face's part link points back here
  std::vector<TKedge*> edges;    // owned: every outline corner, and every fold once
  PMobject* sourceObject = nullptr;
  TKsheet* sheet = nullptr;
  int index = 0;                 // working number of the document writers; not copied
  bool overlap = false;          // set by TKsheet::MarkOverlaps
  std::wstring name;             // a "#" stands for the running number
  std::wstring displayName;      // the name with "#" replaced; set by SortAndNumberParts

  TKpart(TKsheet* owner, PMobject* source);
  // Copy of a part. With `restore` the copied pattern edges write their saved state back into
  // the model's corners and the faces point at the new part; without it (a snapshot) the
  // copied edges capture the corners' live state.
  TKpart(TKsheet* owner, TKpart& source, bool restore);
  ~TKpart() override;

  // Bounds the part with flaps counted as the current document shows them.
  void UpdateBounds() override;
  // The same with the flap display given: corners are shifted so that the smallest corner
  // (or shown flap corner) coordinate is 0, and the part's position takes the shift. With
  // `outlinesCurrent` the caller knows that every corner's flap outline was computed from the
  // corners as they are (they were bounded or scaled last, and only the part's position has
  // changed since): the outlines are read rather than computed again, with the same result.
  // A part of more than this many edges or faces is bounded in ranges on several threads (each
  // range writes only its own corners and outlines), with the same result.
  static constexpr std::size_t kBoundItemsARange = 32768;
  void UpdateBoundsShowingFlaps(bool flapsShown, bool outlinesCurrent = false);
  // True when UpdateBoundsShowingFlaps takes several threads for this part.
  bool BoundedOnThreads() const;
  void Rotate(double cx, double cy, double angle) override;

  // True when P or Q lies in the part's box (borders included) or PQ crosses one of its sides.
  bool BoxIntersectsSegment(double px, double py, double qx, double qy) const;
};

// A text element.
class TKstring : public TKelement {
 public:
  std::vector<std::wstring> lines;
  std::wstring font;     // face name; "ＭＳ ゴシック" by default
  int size = 10;         // points
  int lineGap = 2;       // millimetres between lines
  int color = 0;         // COLORREF

  TKstring();
  explicit TKstring(TKstring& source);
  void CopyStyle(const TKstring& source);
  // Only the box moves: its centre is turned about (cx, cy); the text itself is not turned.
  void Rotate(double cx, double cy, double angle) override;
};

// A picture element: the image of a material owned by the sheet's texture list.
class TKimage : public TKelement {
 public:
  PMmaterial* texture = nullptr;  // not owned; copies share it

  TKimage();
  explicit TKimage(TKimage& source);
  void Rotate(double cx, double cy, double angle) override;
};

// A group: its members stay in their own lists of the sheet; the group only links them.
class TKgroup : public TKelement {
 public:
  std::vector<TKelement*> children;  // not owned; each child's parent is this group

  TKgroup();
  // No members and no parent: the sheet's deep copy links them afterwards.
  explicit TKgroup(TKgroup& source);
  ~TKgroup() override;

  void Move(double dx, double dy) override;
  void UpdateBounds() override;
  // The same with the flap display given for the parts inside.
  void UpdateBoundsShowingFlaps(bool flapsShown);
  void Rotate(double cx, double cy, double angle) override;
};
