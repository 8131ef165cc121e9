/*
 * Implements moving, bounding and rotating for sheet elements. The base moves its box, while texts
 * and pictures turn only their box centre. Groups pass moves and rotations down to their children
 * and then rebuild their box from the children's boxes. Copy constructors link source and copy
 * both ways through cloneLink. A shared depth counter bounds recursion through nested groups.
 */
#include "core/pattern/TKelement.h"

#include <algorithm>
#include <cmath>

#include "core/PMdoc.h"
#include "core/pattern/PatternDoc.h"
#include "platform/StringTable.h"

namespace {
constexpr unsigned kIdsDefaultTextFont = 158;  // "ＭＳ ゴシック"

// Group operations recurse into nested groups. Groups read from a file could be linked into a
// cycle; this bound stops such a cycle instead of overflowing the stack.
constexpr int kMaxGroupDepth = 256;
int g_groupDepth = 0;
struct GroupDepthGuard {
  bool ok;
  // The counter rises even past the bound, and the destructor always lowers it, so it returns to
  // its earlier value as each call unwinds.
  GroupDepthGuard() : ok(++g_groupDepth <= kMaxGroupDepth) {}
  ~GroupDepthGuard() { --g_groupDepth; }
};
}  // namespace

// With y pointing down, turning (1, 0) about (0, 0) by pi/2 gives (0, 1), a point below the
// centre: a clockwise turn on the sheet.
void RotatePoint(double& px, double& py, double cx, double cy, double angle) {
  const double dx = px - cx;
  const double dy = py - cy;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  px = cx + (dx * c - dy * s);
  py = cy + (dx * s + dy * c);
}

// ---- TKelement ----

// A destroyed element must not stay in the installed document's selection list.
TKelement::~TKelement() {
  if (g_pmdoc) g_pmdoc->selection.remove(this);
}

TKelement::TKelement(TKelement& source)
    : x(source.x),
      y(source.y),
      width(source.width),
      height(source.height),
      selected(source.selected),
      type(source.type),
      parent(nullptr),
      cloneLink(&source) {
  // The sheet copy reads this link from each source member to find that member's copy when it
  // relinks groups.
  source.cloneLink = this;
}

void TKelement::Move(double dx, double dy) {
  x += dx;
  y += dy;
}

void TKelement::UpdateBounds() {}

void TKelement::Rotate(double, double, double) {}

// ---- TKstring ----

TKstring::TKstring() : TKelement(kText), font(LoadResString(kIdsDefaultTextFont)) {}

TKstring::TKstring(TKstring& source) : TKelement(source), lines(source.lines) {
  type = kText;
  CopyStyle(source);
}

void TKstring::CopyStyle(const TKstring& source) {
  font = source.font;
  size = source.size;
  lineGap = source.lineGap;
  color = source.color;
}

namespace {
// Places the box so that its centre is the centre turned about (cx, cy); its size stays.
void RotateBoxCentre(TKelement& e, double cx, double cy, double angle) {
  // A box at (0, 0) of size 4 by 2 has centre (2, 1); turned about (0, 0) by pi/2 the centre
  // becomes (-1, 2), so the box moves to (-3, 1).
  double mx = e.x + e.width / 2.0;
  double my = e.y + e.height / 2.0;
  RotatePoint(mx, my, cx, cy, angle);
  e.x = mx - e.width / 2.0;
  e.y = my - e.height / 2.0;
}
}  // namespace

void TKstring::Rotate(double cx, double cy, double angle) { RotateBoxCentre(*this, cx, cy, angle); }

// ---- TKimage ----

TKimage::TKimage() : TKelement(kImage) {}

TKimage::TKimage(TKimage& source) : TKelement(source), texture(source.texture) { type = kImage; }

void TKimage::Rotate(double cx, double cy, double angle) { RotateBoxCentre(*this, cx, cy, angle); }

// ---- TKgroup ----

TKgroup::TKgroup() : TKelement(kGroup) {}

TKgroup::TKgroup(TKgroup& source) : TKelement(source) {}

TKgroup::~TKgroup() = default;

void TKgroup::Move(double dx, double dy) {
  GroupDepthGuard guard;
  if (!guard.ok) return;
  TKelement::Move(dx, dy);
  for (TKelement* child : children) child->Move(dx, dy);
}

void TKgroup::UpdateBounds() { UpdateBoundsShowingFlaps(PatternFlapsShown(nullptr)); }

void TKgroup::UpdateBoundsShowingFlaps(bool flapsShown) {
  GroupDepthGuard guard;
  // An empty group, or one past the depth bound, keeps its old box.
  if (!guard.ok || children.empty()) return;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool first = true;
  for (TKelement* child : children) {
    // Parts and nested groups get the caller's flap flag instead of asking the document again.
    if (child->type == kPart)
      static_cast<TKpart*>(child)->UpdateBoundsShowingFlaps(flapsShown);
    else if (child->type == kGroup)
      static_cast<TKgroup*>(child)->UpdateBoundsShowingFlaps(flapsShown);
    else
      child->UpdateBounds();
    // The first child seeds the extremes so that the starting zeros never stretch the box to the
    // origin.
    if (first) {
      minX = child->x;
      minY = child->y;
      maxX = child->x + child->width;
      maxY = child->y + child->height;
      first = false;
    } else {
      minX = std::min(minX, child->x);
      minY = std::min(minY, child->y);
      maxX = std::max(maxX, child->x + child->width);
      maxY = std::max(maxY, child->y + child->height);
    }
  }
  x = minX;
  y = minY;
  width = maxX - minX;
  height = maxY - minY;
}

void TKgroup::Rotate(double cx, double cy, double angle) {
  GroupDepthGuard guard;
  if (!guard.ok) return;
  for (TKelement* child : children) {
    const double mx = child->x + child->width / 2.0;
    const double my = child->y + child->height / 2.0;
    double tx = mx;
    double ty = my;
    RotatePoint(tx, ty, cx, cy, angle);
    // The child's centre is moved to its turned place first, so the child's own turn about that
    // new centre leaves a box-only child where it is.
    child->Move(tx - mx, ty - my);
    child->Rotate(tx, ty, angle);
  }
  // This takes the flap display from the installed document, not from a caller.
  UpdateBounds();
}
