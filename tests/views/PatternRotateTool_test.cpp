/*
 * Tests the rotate tool on a fixture document: a rotation begins at an outline corner, a press
 * gives the start arm, a drag turns the part with snapping, and the release ends the rotation.
 * They also check that an undo notice during a rotation cancels it and that aligning onto an edge
 * leaves a release to swallow.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "PatternViewFixture.h"
#include "views/PatternRotateTool.h"
#include "views/UpdateHints.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A returned edge lacks a second half-edge, so it lies on the part's outline; nullptr when there
// is none.
TKedge* FirstOutlineEdge(TKpart* part) {
  for (TKedge* e : part->edges)
    if (!e->halfedgeB) return e;
  return nullptr;
}

TEST(RotateTool, DragTurnsAndReleaseKeepsTheBoxCentre) {
  viewtest::PatternViewDoc v;
  TKpart* part = v.AddSquare(20, 20, 10);
  v.Classify();
  // Pushes a layout undo entry before the rotation starts.
  v.doc->PushLayoutUndo(0);
  const double cx = part->x + part->width / 2, cy = part->y + part->height / 2;
  RotationState& s = v.core.rotation;
  TKedge* corner = FirstOutlineEdge(part);
  ASSERT_TRUE(BeginRotationAtCorner(s, corner));
  EXPECT_EQ(s.rotating, part);
  const Point2 p = s.pivot;
  // The start arm points along +x from the pivot.
  PressRotation(s, {p.x + 10, p.y});
  // 44 degrees about the pivot (screen up is -y) snaps to 45.
  const double a = 44 * kPi / 180;
  DragRotation(s, *v.doc, {p.x + 10 * std::cos(a), p.y - 10 * std::sin(a)}, false, false, true);
  // Only the size of the turn is checked, since its sign depends on screen y pointing down.
  EXPECT_NEAR(std::fabs(s.totalAngle), kPi / 4, 1e-9);
  const std::size_t undo = v.doc->layoutUndo.size();
  EXPECT_TRUE(EndRotation(s, *v.doc));
  EXPECT_FALSE(s.Active());
  // The release moves the part so that its box centre stays where it was before the turn.
  EXPECT_NEAR(part->x + part->width / 2, cx, 1e-9);
  EXPECT_NEAR(part->y + part->height / 2, cy, 1e-9);
  EXPECT_EQ(v.doc->layoutUndo.size(), undo + 1);
}

TEST(RotateTool, UndoDuringARotationForgetsIt) {
  viewtest::PatternViewDoc v;
  TKpart* part = v.AddSquare(20, 20, 10);
  v.Classify();
  v.doc->PushLayoutUndo(0);
  part->Move(5, 0);
  v.doc->PushLayoutUndo(0);
  RotationState& s = v.core.rotation;
  ASSERT_TRUE(BeginRotationAtCorner(s, FirstOutlineEdge(part)));
  PressRotation(s, {s.pivot.x + 10, s.pivot.y});
  // The undo replaces every part of the sheet; the view is told before the next press.
  v.doc->Undo();
  v.core.OnUpdate(kHintUndoRedo);
  EXPECT_FALSE(s.Active());
  // Once the rotation is cleared, a drag turns nothing and the release reports no rotation.
  EXPECT_EQ(DragRotation(s, *v.doc, {s.pivot.x, s.pivot.y - 10}, false, false, true), 0.0);
  EXPECT_FALSE(EndRotation(s, *v.doc));
}

TEST(RotateTool, AlignEdgeOntoAnAxisSwallowsTheNextRelease) {
  viewtest::PatternViewDoc v;
  TKpart* part = v.AddPolygon({{20, 20}, {30, 22}, {28, 32}});
  v.Classify();
  v.doc->PushLayoutUndo(0);
  RotationState& s = v.core.rotation;
  TKedge* e = nullptr;
  for (TKedge* c : part->edges)
    if (c->halfedgeA->pos2d.x + part->x == 20 && c->halfedgeA->pos2d.y + part->y == 20) e = c;
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(AlignPartToEdge(s, *v.doc, e, false));
  EXPECT_TRUE(s.swallowRelease);
  EXPECT_FALSE(s.Active());
  const Point2 a = e->halfedgeA->pos2d, b = e->halfedgeA->next->pos2d;
  const double dir = std::atan2(b.y - a.y, b.x - a.x);
  // The remainder by a quarter turn is the edge's distance from the nearest axis direction.
  const double offAxis = std::fabs(std::remainder(dir, kPi / 2));
  EXPECT_LT(offAxis, 1e-9);
}

}  // namespace
