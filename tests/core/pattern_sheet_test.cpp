// The pattern sheet: deep copy with groups, group clean-up, scaling, bounds, overlap marking
// and the point and segment tests on parts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

#include "core/PMdoc.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/PatternChecker.h"

namespace {

using tvtest::InstalledDocument;

struct Fixture {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  InstalledDocument installed{doc.get()};

  // One part of the polygons (sheet coordinates), in an object of its own.
  TKpart* AddPart(const std::vector<std::vector<Point2>>& polygons) {
    PMobject* o = tvtest::AddSheetPolygons(*doc->model, polygons);
    tvtest::LayOutObject(*doc, o, std::vector<int>(polygons.size(), 0));
    return doc->sheet->parts.back();
  }
  TKpart* AddPart(const std::vector<Point2>& polygon) {
    return AddPart(std::vector<std::vector<Point2>>{polygon});
  }
  TKpart* AddSquare(double x0, double y0, double w, double h) {
    return AddPart({{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}});
  }
};

// The pattern edge of `part` that runs from (x1, y1) to (x2, y2) in sheet coordinates.
TKedge* EdgeAt(TKpart* part, double x1, double y1, double x2, double y2) {
  for (TKedge* e : part->edges) {
    const PMhalfedge* a = e->halfedgeA;
    const double sx = part->x + a->pos2d.x, sy = part->y + a->pos2d.y;
    const double ex = part->x + a->next->pos2d.x, ey = part->y + a->next->pos2d.y;
    if (std::abs(sx - x1) < 1e-9 && std::abs(sy - y1) < 1e-9 && std::abs(ex - x2) < 1e-9 &&
        std::abs(ey - y2) < 1e-9)
      return e;
  }
  return nullptr;
}

TEST(PatternSheet, DeepCopyRelinksNestedGroupsAndOwnsNoTextures) {
  Fixture f;
  TKpart* part = f.AddSquare(0, 0, 10, 10);
  TKsheet& sheet = *f.doc->sheet;
  auto* text = new TKstring;
  text->lines = {L"a", L"b"};
  text->size = 14;
  sheet.texts.push_back(text);
  auto* texture = new PMmaterial;
  sheet.textures.push_back(texture);
  auto* picture = new TKimage;
  picture->texture = texture;
  sheet.imagesAbove.push_back(picture);
  auto* outer = new TKgroup;
  auto* inner = new TKgroup;
  sheet.groups = {outer, inner};
  outer->children = {part, inner};
  part->parent = outer;
  inner->parent = outer;
  inner->children = {text};
  text->parent = inner;
  sheet.scale = 2.5;
  sheet.flipped = true;

  auto* copy = new TKsheet(sheet, false);
  ASSERT_EQ(copy->parts.size(), 1u);
  ASSERT_EQ(copy->groups.size(), 2u);
  EXPECT_TRUE(copy->textures.empty());
  EXPECT_EQ(copy->imagesAbove[0]->texture, texture);
  EXPECT_EQ(copy->scale, 2.5);
  EXPECT_TRUE(copy->flipped);
  TKgroup* outerCopy = copy->groups[0];
  TKgroup* innerCopy = copy->groups[1];
  EXPECT_EQ(copy->parts[0]->parent, outerCopy);
  EXPECT_EQ(innerCopy->parent, outerCopy);
  EXPECT_EQ(copy->texts[0]->parent, innerCopy);
  EXPECT_EQ(copy->texts[0]->lines, text->lines);
  EXPECT_EQ(copy->texts[0]->size, 14);
  EXPECT_EQ(outerCopy->children, (std::vector<TKelement*>{copy->parts[0], innerCopy}));
  EXPECT_EQ(copy->parts[0]->sheet, copy);
  delete copy;
  // The source keeps its picture, texture and groups intact.
  EXPECT_EQ(sheet.imagesAbove[0]->texture, texture);
  EXPECT_TRUE(tvtest::CheckPattern(sheet));
}

TEST(PatternSheet, DeepCopySkipsGroupMembersThatAreNotOnTheSheet) {
  Fixture f;
  TKpart* part = f.AddSquare(0, 0, 10, 10);
  TKsheet& sheet = *f.doc->sheet;
  TKstring stray;  // listed by the group only, as a damaged file could leave it
  auto* group = new TKgroup;
  sheet.groups.push_back(group);
  group->children = {part, &stray};
  part->parent = group;
  stray.parent = group;
  TKstring leftOver;
  stray.cloneLink = &leftOver;  // a link left by some earlier copy
  TKsheet copy(sheet, false);
  ASSERT_EQ(copy.groups.size(), 1u);
  EXPECT_EQ(copy.groups[0]->children, (std::vector<TKelement*>{copy.parts[0]}));
  part->parent = nullptr;
  group->children = {};
}

TEST(PatternSheet, DissolveSmallGroupsMovesTheLoneMemberUp) {
  Fixture f;
  TKpart* part = f.AddSquare(0, 0, 10, 10);
  TKsheet& sheet = *f.doc->sheet;
  auto* text = new TKstring;
  sheet.texts.push_back(text);
  auto* outer = new TKgroup;
  auto* inner = new TKgroup;
  auto* empty = new TKgroup;
  sheet.groups = {outer, inner, empty};
  outer->children = {part, inner};
  part->parent = outer;
  inner->parent = outer;
  inner->children = {text};
  text->parent = inner;

  sheet.DissolveSmallGroups();
  ASSERT_EQ(sheet.groups.size(), 2u);
  EXPECT_EQ(sheet.groups[0], outer);
  EXPECT_EQ(sheet.groups[1], empty);
  EXPECT_EQ(text->parent, outer);
  EXPECT_EQ(outer->children, (std::vector<TKelement*>{part, text}));
  EXPECT_TRUE(tvtest::CheckPattern(sheet));
}

TEST(PatternSheet, ScaleTable) {
  struct Row {
    double k;
    int size, gap;
    int wantSize, wantGap;
  };
  const Row rows[] = {
      {0.5, 10, 2, 5, 1}, {0.5, 8, 2, 5, 1},  {0.5, 10, 3, 5, 1},
      {2.0, 10, 3, 20, 6}, {1.0, 7, 7, 7, 7}, {0.25, 40, 5, 10, 1},
  };
  for (const Row& r : rows) {
    Fixture f;
    TKpart* part = f.AddSquare(10, 20, 10, 10);
    TKsheet& sheet = *f.doc->sheet;
    auto* text = new TKstring;
    text->x = 4;
    text->size = r.size;
    text->lineGap = r.gap;
    sheet.texts.push_back(text);
    auto* picture = new TKimage;
    picture->width = 8;
    sheet.imagesBelow.push_back(picture);
    PMhalfedge* corner = part->faces[0]->corners[1];
    corner->flap.width = 3;
    f.doc->defaultFlapWidth = 3;
    const Point2 pos = corner->pos2d;

    sheet.Scale(r.k, true, false);
    SCOPED_TRACE(r.k);
    EXPECT_EQ(text->size, r.wantSize);
    EXPECT_EQ(text->lineGap, r.wantGap);
    EXPECT_DOUBLE_EQ(text->x, 4 * r.k);
    EXPECT_DOUBLE_EQ(part->x, 10 * r.k);
    EXPECT_DOUBLE_EQ(part->width, 10 * r.k);
    EXPECT_DOUBLE_EQ(corner->pos2d.x, pos.x * r.k);
    EXPECT_DOUBLE_EQ(corner->flap.width, 3 * r.k);
    EXPECT_DOUBLE_EQ(f.doc->defaultFlapWidth, 3 * r.k);
    EXPECT_DOUBLE_EQ(sheet.scale, r.k);
    EXPECT_EQ(picture->width, 8) << "pictures keep their size without the flag";
  }
}

TEST(PatternSheet, SetScaleToTheCurrentScaleChangesNothing) {
  Fixture f;
  TKpart* part = f.AddSquare(10, 20, 10, 10);
  TKsheet& sheet = *f.doc->sheet;
  sheet.scale = 4;
  auto* text = new TKstring;
  text->size = 9;
  text->lineGap = 3;
  sheet.texts.push_back(text);
  auto* picture = new TKimage;
  picture->width = 8;
  sheet.imagesAbove.push_back(picture);
  sheet.SetScale(4, true);
  EXPECT_EQ(part->x, 10);
  EXPECT_EQ(text->size, 9);
  EXPECT_EQ(text->lineGap, 3);
  sheet.SetScale(8, true);
  EXPECT_EQ(part->x, 20);
  EXPECT_EQ(sheet.scale, 8);
  EXPECT_EQ(picture->width, 8);
  // A sheet without a usable scale is left alone rather than scaled by infinity.
  sheet.scale = 0;
  sheet.SetScale(2, true);
  EXPECT_EQ(part->x, 20);
}

TEST(PatternSheet, BoundsOfPicturesTakeBothSigns) {
  Fixture f;
  f.AddSquare(10, 10, 5, 5);
  auto* picture = new TKimage;
  picture->x = 40;
  picture->y = 30;
  picture->width = -50;
  picture->height = 10;
  f.doc->sheet->imagesBelow.push_back(picture);
  f.doc->sheet->UpdateBounds(true);
  EXPECT_DOUBLE_EQ(f.doc->sheet->x, -10);
  EXPECT_DOUBLE_EQ(f.doc->sheet->width, 50);
  EXPECT_DOUBLE_EQ(f.doc->sheet->y, 10);
  EXPECT_DOUBLE_EQ(f.doc->sheet->height, 30);
  TKsheet empty;
  empty.UpdateBounds(true);
  EXPECT_EQ(empty.x, DBL_MAX);
}

TEST(PatternSheet, PageTestAtThePrintableWidth) {
  // A4 portrait with 15 mm margins: 180 x 267 mm printable.
  struct Row {
    double x, y, size;
    bool flagged;
  };
  const Row rows[] = {
      {170, 10, 10, true},    // right edge exactly on the border
      {170, 10, 9.9, false},
      {-1, 10, 5, true},      // negative coordinates
      {190, 10, 10, false},   // wholly in the second column
      {10, 260, 7, true},     // right on the bottom border
      {1e30, 10, 1, false},   // far away, no overflow
  };
  for (const Row& r : rows) {
    Fixture f;
    f.doc->paper.marginSide = 15;
    f.doc->paper.marginTop = 15;
    TKpart* part = f.AddSquare(r.x, r.y, r.size, r.size);
    f.doc->sheet->MarkOverlaps();
    EXPECT_EQ(part->overlap, r.flagged) << r.x << "," << r.y << " size " << r.size;
  }
  Fixture f;
  f.doc->paper.marginSide = 200;  // no printable width left
  TKpart* part = f.AddSquare(10, 10, 5, 5);
  f.doc->sheet->MarkOverlaps();
  EXPECT_TRUE(part->overlap);
}

TEST(PatternSheet, OverlapTable) {
  struct Row {
    const char* name;
    std::vector<Point2> a, b;
    bool flapOnARight;
    bool overlap;
  };
  const Row rows[] = {
      {"boxes touch, outlines apart", {{0, 0}, {10, 0}, {0, 10}}, {{10, 10}, {20, 10}, {20, 0}}, false, false},
      {"cut lines touch at a point", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}, false, true},
      {"one inside the other", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}}, false, true},
      {"apart by 1 mm", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{11, 0}, {21, 0}, {21, 10}, {11, 10}}, false, false},
      {"flap reaches over", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{11, 0}, {21, 0}, {21, 10}, {11, 10}}, true, true},
  };
  for (const Row& r : rows) {
    Fixture f;
    f.doc->paper.marginSide = 0;
    TKpart* a = f.AddPart(r.a);
    TKpart* b = f.AddPart(r.b);
    if (r.flapOnARight) {
      TKedge* e = EdgeAt(a, 10, 10, 10, 0);
      if (!e) e = EdgeAt(a, 10, 0, 10, 10);
      ASSERT_NE(e, nullptr);
      e->boundaryFlapMode = 1;
      e->halfedgeA->flap.present = true;
      e->halfedgeA->flap.width = 3;
      a->UpdateBounds();  // flaps are shown: the box takes the flap in
    }
    ClassifyPatternEdges(f.doc->sheet);
    EXPECT_EQ(PartsOverlap(a, b), r.overlap) << r.name;
    EXPECT_EQ(PartsOverlap(b, a), r.overlap) << r.name;
    f.doc->sheet->MarkOverlaps();
    EXPECT_EQ(a->overlap, r.overlap) << r.name;
    if (!r.flapOnARight) {
      EXPECT_EQ(PartOutlinesOverlap(a, b), r.overlap) << r.name;
    }
  }
}

TEST(PatternSheet, PointInPartOutlineIsStrictAtVertexHeights) {
  Fixture f;
  // An L of three squares: the notch at the top right is outside the outline.
  TKpart* part = f.AddPart(std::vector<std::vector<Point2>>{
      {{0, 0}, {5, 0}, {5, 5}, {0, 5}}, {{0, 5}, {5, 5}, {5, 10}, {0, 10}}, {{5, 5}, {10, 5}, {10, 10}, {5, 10}}});
  ASSERT_TRUE(tvtest::CheckPattern(*f.doc->sheet));
  ASSERT_EQ(part->edges.size(), 10u) << "eight outline edges and two folds";
  EXPECT_TRUE(PointInPartOutline(2, 3, part));
  EXPECT_FALSE(PointInPartOutline(8, 3, part));
  EXPECT_TRUE(PointInPartOutline(8, 7, part));
  EXPECT_TRUE(PointInPartFaces(8, 7, part));
  EXPECT_FALSE(PointInPartFaces(8, 3, part));
  // At the height of outline vertices (y = 5) no edge ending there is counted.
  EXPECT_FALSE(PointInPartOutline(2, 5, part));
  EXPECT_FALSE(PointInPartOutline(0, 3, part)) << "on the box border";
}

TEST(PatternSheet, BoxSegmentTests) {
  TKstring box;
  box.x = 10;
  box.y = 10;
  box.width = 10;
  box.height = 10;
  EXPECT_TRUE(SegmentTouchesElementBox(0, 0, 15, 15, &box));   // ends inside
  EXPECT_TRUE(SegmentTouchesElementBox(0, 15, 30, 15, &box));  // crosses through
  EXPECT_TRUE(SegmentTouchesElementBox(0, 0, 10, 10, &box));   // ends on the corner
  EXPECT_FALSE(SegmentTouchesElementBox(0, 0, 30, 0, &box));
  EXPECT_FALSE(SegmentTouchesElementBox(0, 40, 40, 0, &box)) << "touches only at the corner";
  box.width = -10;  // normalised by min and max
  EXPECT_TRUE(SegmentTouchesElementBox(-5, 15, 5, 15, &box));
}

}  // namespace

namespace {

// Every flap of the part carried, with a width of 3 and the default angles.
void CarryAllFlaps(TKpart* part) {
  for (TKedge* e : part->edges) {
    e->halfedgeA->flap.present = true;
    e->halfedgeA->flap.width = 3;
  }
}

}  // namespace

// On a mirrored sheet the faces turn the other way; every flap must still stand outside its
// face, both right after mirroring and when the outlines are computed again.
TEST(PatternSheet, FlapsOfAMirroredSheetStandOutsideTheirFace) {
  Fixture f;
  TKpart* part = f.AddSquare(0, 0, 10, 10);
  CarryAllFlaps(part);
  auto outside = [&](const char* when) {
    SCOPED_TRACE(when);
    part->UpdateBoundsShowingFlaps(true);
    for (TKedge* e : part->edges) {
      const PMflap& fl = e->halfedgeA->flap;
      // The part's square is [0, 10] x [0, 10] in its own coordinates after bounding with flaps
      // shifted by 3; a flap corner lies outside the square, 3 away from it.
      for (const Point2& p : {fl.outer1, fl.outer2}) {
        const double dx = std::max({3 - p.x, p.x - 13, 0.0});
        const double dy = std::max({3 - p.y, p.y - 13, 0.0});
        EXPECT_NEAR(std::max(dx, dy), 3, 1e-9) << p.x << ", " << p.y;
      }
    }
    EXPECT_NEAR(part->width, 16, 1e-9);
    EXPECT_NEAR(part->height, 16, 1e-9);
  };
  outside("as laid out");
  // Mirror left to right the way the whole-pattern flip does: corners mirrored in the part.
  f.doc->sheet->flipped = true;
  for (PMface* face : part->faces)
    for (PMhalfedge* h : face->corners) h->pos2d.x = part->width - h->pos2d.x;
  outside("mirrored");
}

// Bounding the sheet with flaps given must bound grouped parts the same way, whatever the
// installed document shows.
TEST(PatternSheet, BoundsWithFlapsGivenReachGroupedParts) {
  for (bool docShows : {false, true}) {
    for (bool given : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "document " << docShows << ", given " << given);
      Fixture f;
      f.doc->bDrawFlap = docShows;
      TKpart* loose = f.AddSquare(0, 0, 10, 10);
      TKpart* grouped = f.AddSquare(20, 0, 10, 10);
      TKpart* nested = f.AddSquare(40, 0, 10, 10);
      for (TKpart* p : {loose, grouped, nested}) CarryAllFlaps(p);
      auto* inner = new TKgroup;
      auto* outer = new TKgroup;
      f.doc->sheet->groups = {inner, outer};
      inner->children = {nested};
      nested->parent = inner;
      outer->children = {grouped, inner};
      grouped->parent = outer;
      inner->parent = outer;
      f.doc->sheet->UpdateBounds(true, given);
      const double side = given ? 16 : 10;
      for (TKpart* p : {loose, grouped, nested}) {
        EXPECT_NEAR(p->width, side, 1e-9);
        EXPECT_NEAR(p->height, side, 1e-9);
      }
      EXPECT_NEAR(outer->width, given ? 36 : 30, 1e-9);
    }
  }
}
