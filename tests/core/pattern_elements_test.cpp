// Pattern elements: defaults, moving, bounding and rotating elements and groups, the capture and
// restore copies of pattern edges, and destroyed elements leaving the selection.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/PatternChecker.h"

namespace {

using tvtest::InstalledDocument;
// Rotation angles in these tests are in radians, so a quarter turn is kPi / 2.
constexpr double kPi = std::numbers::pi;

// Each test gets a new document that stays installed for the whole test. Members are built in
// declaration order, so doc exists before installed takes its pointer.
struct Fixture {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  InstalledDocument installed{doc.get()};
};

// A unit square scaled to `size` mm placed at (x0, y0), alone in its part.
TKpart* SquarePart(PMdoc& doc, double size, double x0, double y0) {
  PMobject* o = tvtest::AddOpenStrip(*doc.model, 1);
  tvtest::LayOutObject(doc, o, {0}, tvtest::PlanarLayout(size, x0, y0 + size));
  return doc.sheet->parts.back();
}

// Corner positions are stored relative to the part's origin. Adding the part's x and y gives the
// sheet position that bounding must keep and rotating must turn.
Point2 AbsCorner(const TKpart* p, const PMhalfedge* h) { return Point2(p->x + h->pos2d.x, p->y + h->pos2d.y); }

TEST(PatternElements, NewElementsHaveTheirDefaults) {
  // A part with no sheet and no source still gets the default name with a hash, which numbering
  // later turns into a digit.
  TKpart part(nullptr, nullptr);
  EXPECT_EQ(part.name, L"パーツ#");
  EXPECT_EQ(part.index, 0);
  EXPECT_FALSE(part.overlap);
  EXPECT_EQ(part.type, TKelement::kPart);
  EXPECT_TRUE(part.displayName.empty());
  TKstring text;
  EXPECT_EQ(text.font, L"ＭＳ ゴシック");
  EXPECT_EQ(text.size, 10);
  EXPECT_EQ(text.lineGap, 2);
  EXPECT_EQ(text.color, 0);
  EXPECT_EQ(text.type, TKelement::kText);
  TKedge edge;
  EXPECT_EQ(edge.kind, 1);
  EXPECT_EQ(edge.lineType, TKedge::kHiddenFold);
  EXPECT_EQ(edge.boundaryFlapMode, 0);
  EXPECT_FALSE(edge.emitted);
}

TEST(PatternElements, TextRotatesOnlyItsBoxCentre) {
  TKstring t;
  t.x = 10;
  t.y = 20;
  t.width = 4;
  t.height = 2;
  // Turning about the box's own centre, (10 + 4/2, 20 + 2/2) = (12, 21), leaves x and y where they
  // are at any angle.
  t.Rotate(12, 21, 1.0);  // its own centre
  EXPECT_NEAR(t.x, 10, 1e-12);
  EXPECT_NEAR(t.y, 20, 1e-12);
  // A half turn about (2, 21) sends the centre (12, 21) to (-8, 21). Subtracting half the width
  // gives x = -10, and the box size is unchanged.
  t.Rotate(2, 21, kPi);  // 10 mm to the left of the centre
  EXPECT_NEAR(t.x, -10, 1e-9);
  EXPECT_NEAR(t.y, 20, 1e-9);
  EXPECT_EQ(t.width, 4);
}

TEST(PatternElements, GroupMoveAndRotateReachNestedMembers) {
  Fixture f;
  TKpart* part = SquarePart(*f.doc, 10, 0, 0);
  TKstring text;
  text.x = 20;
  text.y = 0;
  text.width = 10;
  text.height = 10;
  TKgroup inner, outer;
  inner.children = {&text};
  text.parent = &inner;
  outer.children = {part, &inner};
  part->parent = &outer;
  inner.parent = &outer;
  // Bounding reaches the inner group too. The part spans x 0..10 and the text spans 20..30, so
  // outer starts at 0 with width 30, and inner starts at 20.
  outer.UpdateBounds();
  EXPECT_DOUBLE_EQ(outer.x, 0);
  EXPECT_DOUBLE_EQ(outer.width, 30);
  EXPECT_DOUBLE_EQ(inner.x, 20);

  // Move shifts every nested member by (5, 7), the inner group's own box included.
  outer.Move(5, 7);
  EXPECT_DOUBLE_EQ(part->x, 5);
  EXPECT_DOUBLE_EQ(text.x, 25);
  EXPECT_DOUBLE_EQ(text.y, 7);
  EXPECT_DOUBLE_EQ(inner.x, 25);
  EXPECT_DOUBLE_EQ(outer.y, 7);

  // A quarter turn about the part's corner (5, 7): each member's centre is turned about it,
  // then each member about its new centre.
  const PMhalfedge* h0 = part->faces[0]->corners[0];
  const PMhalfedge* h1 = h0->next;
  const Point2 a0 = AbsCorner(part, h0), a1 = AbsCorner(part, h1);
  const double before = std::atan2(a1.y - a0.y, a1.x - a0.x);
  outer.Rotate(5, 7, kPi / 2);
  const Point2 b0 = AbsCorner(part, h0), b1 = AbsCorner(part, h1);
  double turned = std::atan2(b1.y - b0.y, b1.x - b0.x) - before;
  // remainder folds the difference into [-π, π], so a wrap across ±π does not fail the check.
  turned = std::remainder(turned, 2 * kPi);
  EXPECT_NEAR(turned, kPi / 2, 1e-9) << "a part member turns by the full angle";
  // The text's centre (30, 12) turns about (5, 7) to (0, 32); its box only moves.
  EXPECT_NEAR(text.x + text.width / 2, 0, 1e-9);
  EXPECT_NEAR(text.y + text.height / 2, 32, 1e-9);
  EXPECT_EQ(text.width, 10);
  // The part's centre (10, 12) goes to (0, 12).
  EXPECT_NEAR(part->x + part->width / 2, 0, 1e-9);
  EXPECT_NEAR(part->y + part->height / 2, 12, 1e-9);
  // After the turn, the part spans x -5..5 and the text box (centre 0, width 10) spans -5..5 as
  // well. So outer starts at -5 and is 10 wide.
  EXPECT_NEAR(outer.x, -5, 1e-9);
  EXPECT_NEAR(outer.width, 10, 1e-9);
  // Unlinks the part from outer, which lives on the stack and goes away with the test.
  part->parent = nullptr;
}

TEST(PatternElements, PartBoundsKeepAbsoluteCornersAndFollowTheFlapDisplay) {
  Fixture f;
  TKpart* part = SquarePart(*f.doc, 10, 30, 40);
  EXPECT_DOUBLE_EQ(part->x, 30);
  EXPECT_DOUBLE_EQ(part->y, 40);
  EXPECT_DOUBLE_EQ(part->width, 10);
  // Shift the corners inside the part; bounding must keep their sheet positions.
  std::vector<Point2> absBefore;
  for (PMhalfedge* h : part->faces[0]->corners) {
    h->pos2d.x += 3;
    h->pos2d.y += 5;
    absBefore.push_back(AbsCorner(part, h));
  }
  // Bounding moves the origin to the corners' minimum and shifts the corners back by the same
  // amount. Here that is (+3, +5), so x goes from 30 to 33 and the smallest local coordinate
  // returns to 0.
  part->UpdateBoundsShowingFlaps(false);
  double minX = 1e9, minY = 1e9;
  for (std::size_t i = 0; i < 4; ++i) {
    const PMhalfedge* h = part->faces[0]->corners[i];
    EXPECT_NEAR(AbsCorner(part, h).x, absBefore[i].x, 1e-12);
    EXPECT_NEAR(AbsCorner(part, h).y, absBefore[i].y, 1e-12);
    minX = std::min(minX, h->pos2d.x);
    minY = std::min(minY, h->pos2d.y);
  }
  EXPECT_EQ(minX, 0);
  EXPECT_EQ(minY, 0);
  EXPECT_DOUBLE_EQ(part->x, 33);

  // A carried flap widens the box while flaps are shown; hiding them shrinks it again.
  PMhalfedge* carrier = part->edges[0]->halfedgeA;
  carrier->flap.present = true;
  carrier->flap.width = 3;
  f.doc->bDrawFlap = true;
  part->UpdateBounds();
  // A flap of width 3 on one side grows only one dimension. The product 10 × 13 is checked so the
  // test does not depend on which side grew.
  EXPECT_NEAR(part->width * part->height, 10 * 13, 1e-9);
  f.doc->bDrawFlap = false;
  part->UpdateBounds();
  EXPECT_NEAR(part->width, 10, 1e-12);
  EXPECT_NEAR(part->height, 10, 1e-12);
  EXPECT_TRUE(tvtest::CheckPattern(*f.doc->sheet));
}

TEST(PatternElements, PartWithoutFacesGetsAnEmptyBox) {
  // With no faces there is nothing to bound. The origin keeps its values, and width and height are
  // zero even with flaps shown.
  TKpart part(nullptr, nullptr);
  part.x = 4;
  part.y = 6;
  part.UpdateBoundsShowingFlaps(true);
  EXPECT_EQ(part.x, 4);
  EXPECT_EQ(part.y, 6);
  EXPECT_EQ(part.width, 0);
  EXPECT_EQ(part.height, 0);
}

TEST(PatternElements, CaptureThenRestoreBringsBackCorners) {
  Fixture f;
  PMobject* o = tvtest::AddOpenStrip(*f.doc->model, 2);
  tvtest::LayOutObject(*f.doc, o, {0, 0});
  TKpart* part = f.doc->sheet->parts[0];
  TKedge* fold = nullptr;
  for (TKedge* e : part->edges)
    if (e->halfedgeB) fold = e;
  ASSERT_NE(fold, nullptr);
  PMhalfedge* a = fold->halfedgeA;
  PMhalfedge* b = fold->halfedgeB;
  a->flap.width = 4.5;
  a->flap.angleA = 0.3;
  a->flap.present = true;
  a->flap.squareEnd = true;
  a->flap.kind = 7;
  a->edgeColor[1] = 0.25f;
  b->pos2d = Point2(1.5, 2.5);
  const Point2 aPos = a->pos2d, bPos = b->pos2d;

  // false makes a capture copy. The record takes in the corners' state but leaves their tkedge
  // pointing at the live record.
  TKedge captured(*fold, false);
  EXPECT_EQ(captured.halfedgeA, a);
  EXPECT_EQ(captured.lineType, TKedge::kHiddenFold);
  EXPECT_EQ(a->tkedge, fold) << "capturing does not touch the corners";

  // Edit the corners, then restore the captured state.
  a->pos2d = Point2(-9, -9);
  b->pos2d = Point2(-8, -8);
  a->flap.width = 1;
  a->flap.angleA = 1;
  a->flap.present = false;
  a->flap.squareEnd = false;
  a->flap.kind = 3;
  a->edgeColor[1] = 0.75f;
  a->partner = nullptr;
  b->partner = nullptr;

  // true restores. The copy writes saved positions, flap data and colours back into the corners,
  // points both corners' tkedge at itself and pairs them as partners again. flap.kind keeps its
  // edited value.
  auto* restored = new TKedge(captured, true);
  EXPECT_EQ(a->tkedge, restored);
  EXPECT_EQ(b->tkedge, restored);
  EXPECT_EQ(a->partner, b);
  EXPECT_EQ(b->partner, a);
  EXPECT_EQ(a->pos2d, aPos);
  EXPECT_EQ(b->pos2d, bPos);
  EXPECT_EQ(a->flap.width, 4.5);
  EXPECT_EQ(a->flap.angleA, 0.3);
  EXPECT_TRUE(a->flap.present);
  EXPECT_TRUE(a->flap.squareEnd);
  EXPECT_EQ(a->flap.kind, 3) << "the kind is not part of the saved state";
  EXPECT_EQ(a->flap.owner, a);
  EXPECT_EQ(a->edgeColor[1], 0.25f);
  // Put the live record back in charge before the part frees it.
  a->tkedge = b->tkedge = fold;
  delete restored;
}

TEST(PatternElements, RestoringAnOutlineRecordClearsThePartner) {
  Fixture f;
  PMobject* o = tvtest::AddOpenStrip(*f.doc->model, 1);
  tvtest::LayOutObject(*f.doc, o, {0});
  TKedge* outline = f.doc->sheet->parts[0]->edges[0];
  PMhalfedge* a = outline->halfedgeA;
  TKedge captured(*outline, false);
  // An outline record has only halfedgeA, so restoring it sets that corner's partner to null
  // whatever was there before.
  a->partner = a->next;  // stale link
  TKedge restored(captured, true);
  EXPECT_EQ(a->partner, nullptr);
  // restored is destroyed at the end of scope, so the corner is pointed back at the part's own
  // record.
  a->tkedge = outline;
}

TEST(PatternElements, PartCopiesCaptureOrRelinkFaces) {
  Fixture f;
  PMobject* o = tvtest::AddOpenStrip(*f.doc->model, 2);
  tvtest::LayOutObject(*f.doc, o, {0, 0});
  TKpart* part = f.doc->sheet->parts[0];
  part->name = L"A#";
  part->index = 9;
  part->displayName = L"A1";
  {
    // A capture copy keeps the name but resets index to 0 and leaves displayName empty. The
    // original and the copy point at each other through cloneLink.
    TKpart snapshot(nullptr, *part, false);
    EXPECT_EQ(o->faces[0]->part, part) << "a capture copy leaves the faces alone";
    EXPECT_EQ(snapshot.name, L"A#");
    EXPECT_EQ(snapshot.index, 0);
    EXPECT_TRUE(snapshot.displayName.empty());
    EXPECT_EQ(snapshot.edges.size(), part->edges.size());
    EXPECT_EQ(part->cloneLink, &snapshot);
    EXPECT_EQ(snapshot.cloneLink, part);

    // Restoring makes a live part again: faces and corners point at the copy and its records.
    auto* live = new TKpart(f.doc->sheet, snapshot, true);
    std::replace(f.doc->sheet->parts.begin(), f.doc->sheet->parts.end(), part, live);
    delete part;
    EXPECT_EQ(o->faces[0]->part, live);
    EXPECT_EQ(o->faces[1]->part, live);
    EXPECT_TRUE(tvtest::CheckPattern(*f.doc->sheet));
  }
}

TEST(PatternElements, DestroyedElementsLeaveTheSelection) {
  Fixture f;
  TKpart* part = SquarePart(*f.doc, 10, 0, 0);
  auto* group = new TKgroup;
  auto* kept = new TKstring;
  f.doc->sheet->groups.push_back(group);
  f.doc->sheet->texts.push_back(kept);
  // Each destroyed element drops out of the document's selection. The part and group are first
  // taken off the sheet's lists, so the sheet holds no pointer to them once they are deleted.
  f.doc->selection = {part, group, kept};
  f.doc->sheet->parts.clear();
  delete part;
  f.doc->sheet->groups.clear();
  delete group;
  ASSERT_EQ(f.doc->selection.size(), 1u);
  EXPECT_EQ(f.doc->selection.front(), kept);
}

}  // namespace
