// Splitting parts at folds, joining parts at cut edges, joining near edges, and the connected
// pieces of a part.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/ConnectedFaces.h"
#include "core/pattern/PartSplitJoin.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/PatternChecker.h"

namespace {

using tvtest::InstalledDocument;

std::vector<Point2> Square(double x0, double y0, double side = 10.0) {
  return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

struct Fixture {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  InstalledDocument installed{doc.get()};
  PMobject* object = nullptr;

  // The squares as one object; faces with the same number form one part.
  TKsheet& Lay(const std::vector<std::vector<Point2>>& polygons, const std::vector<int>& partOfFace,
               const tvtest::CornerPosition& position = tvtest::PlanarLayout()) {
    object = tvtest::AddSheetPolygons(*doc->model, polygons);
    return *tvtest::LayOutObject(*doc, object, partOfFace, position);
  }
  PMface* Face(int i) const { return object->faces[i]; }
};

// The corner of face f whose twin lies in face g.
PMhalfedge* CornerTowards(PMface* f, PMface* g) {
  for (PMhalfedge* h : f->corners)
    if (h->twin && h->twin->face == g) return h;
  return nullptr;
}

Point2 Absolute(const PMhalfedge* h) {
  const TKpart* p = h->face->part;
  return Point2(p->x + h->pos2d.x, p->y + h->pos2d.y);
}

std::map<const PMhalfedge*, Point2> AbsolutePositions(const PMobject* o) {
  std::map<const PMhalfedge*, Point2> out;
  for (const PMface* f : o->faces)
    for (const PMhalfedge* h : f->corners)
      if (f->part) out[h] = Absolute(h);
  return out;
}

int CountFolds(const TKpart* part) {
  return static_cast<int>(std::count_if(part->edges.begin(), part->edges.end(),
                                        [](const TKedge* e) { return e->halfedgeB != nullptr; }));
}

// ---- splitting ----

struct ShiftCase {
  double offset;
  bool flipped;
  double leftDx;  // how far the left square moves in x (the right one moves the other way)
};

class SplitShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(SplitShift, TwoSquaresBecomeTwoPartsMovedApartAlongTheFold) {
  const ShiftCase c = GetParam();
  Fixture f;
  f.doc->paper.marginSide = 15;  // A4 portrait: (210 - 30) x 0.025 = 4.5 for a negative offset
  TKsheet& sheet = f.Lay({Square(0, 0), Square(10, 0)}, {0, 0});
  sheet.flipped = c.flipped;
  TKpart* part = sheet.parts[0];
  part->name = L"wing#";
  auto* text = new TKstring;
  sheet.texts.push_back(text);
  auto* group = new TKgroup;
  sheet.groups.push_back(group);
  group->children = {part, text};
  part->parent = group;
  text->parent = group;
  const auto before = AbsolutePositions(f.object);

  SplitPartAtEdge(&sheet, CornerTowards(f.Face(0), f.Face(1))->tkedge, c.offset, f.doc.get());

  ASSERT_EQ(sheet.parts.size(), 2u);
  EXPECT_TRUE(tvtest::CheckPattern(sheet));
  TKpart* added = sheet.parts[1];
  EXPECT_EQ(added->name, L"wing#");
  EXPECT_EQ(added->parent, group);
  EXPECT_EQ(group->children.size(), 3u);
  EXPECT_EQ(part->faces.size(), 1u);
  EXPECT_EQ(added->faces.size(), 1u);
  EXPECT_EQ(part->edges.size(), 4u);
  EXPECT_EQ(added->edges.size(), 4u);
  const auto after = AbsolutePositions(f.object);
  for (const auto& [h, p] : before) {
    const double dx = h->face == f.Face(0) ? c.leftDx : -c.leftDx;
    EXPECT_NEAR(after.at(h).x, p.x + dx, 1e-9);
    EXPECT_NEAR(after.at(h).y, p.y, 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitShift,
                         ::testing::Values(ShiftCase{2.0, false, -2.0}, ShiftCase{2.0, true, 2.0},
                                           ShiftCase{-1.0, false, -4.5}));

TEST(PartSplit, TakesThePaperOfTheDocumentGivenNotOfTheInstalledOne) {
  auto target = tvtest::MakeDocument();
  target->paper.marginSide = 15;  // (210 - 30) x 0.025 = 4.5
  auto installed = tvtest::MakeDocument();
  installed->paper.marginSide = 30;  // would give 3.75
  InstalledDocument guard(installed.get());
  PMobject* o = tvtest::AddSheetPolygons(*target->model, {Square(0, 0), Square(10, 0)});
  TKsheet& sheet = *tvtest::LayOutObject(*target, o, {0, 0});
  const Point2 before = Absolute(o->faces[0]->corners[0]);
  SplitPartAtEdge(&sheet, CornerTowards(o->faces[0], o->faces[1])->tkedge, -1.0, target.get());
  ASSERT_EQ(sheet.parts.size(), 2u);
  EXPECT_NEAR(Absolute(o->faces[0]->corners[0]).x, before.x - 4.5, 1e-9);
  EXPECT_TRUE(tvtest::CheckPattern(sheet));
}

TEST(PartSplit, SplitThenJoinRestoresThePart) {
  Fixture f;
  TKsheet& sheet = f.Lay({Square(0, 0), Square(10, 0), Square(20, 0)}, {0, 0, 0});
  const auto before = AbsolutePositions(f.object);
  TKedge* fold = CornerTowards(f.Face(0), f.Face(1))->tkedge;
  SplitPartAtEdge(&sheet, fold, 3.0, f.doc.get());
  ASSERT_EQ(sheet.parts.size(), 2u);
  TKpart* gone = sheet.parts[1];
  f.doc->selection.push_back(gone);
  gone->selected = true;

  JoinPartsAtEdge(&sheet, fold, f.doc.get());

  ASSERT_EQ(sheet.parts.size(), 1u);
  EXPECT_TRUE(f.doc->selection.empty());  // the vanished part is no longer selected
  EXPECT_TRUE(tvtest::CheckPattern(sheet));
  TKpart* part = sheet.parts[0];
  EXPECT_EQ(part->faces.size(), 3u);
  EXPECT_EQ(part->edges.size(), 10u);  // eight outline edges and two folds
  EXPECT_EQ(CountFolds(part), 2);
  // The whole part sits where it was, shifted by the first part's move.
  const auto after = AbsolutePositions(f.object);
  for (const auto& [h, p] : before) {
    EXPECT_NEAR(after.at(h).x, p.x - 3.0, 1e-9);
    EXPECT_NEAR(after.at(h).y, p.y, 1e-9);
  }
}

TEST(PartSplit, AFoldOnAClosedRingLeavesASlit) {
  Fixture f;
  // Four squares round one vertex: their four folds form a ring.
  TKsheet& sheet = f.Lay({Square(0, 0), Square(10, 0), Square(10, 10), Square(0, 10)}, {0, 0, 0, 0});
  TKpart* part = sheet.parts[0];
  const double x = part->x, y = part->y;
  const auto before = AbsolutePositions(f.object);
  PMhalfedge* h = CornerTowards(f.Face(0), f.Face(1));
  PMhalfedge* t = h->twin;

  SplitPartAtEdge(&sheet, h->tkedge, 5.0, f.doc.get());

  ASSERT_EQ(sheet.parts.size(), 1u);
  EXPECT_TRUE(tvtest::CheckPattern(sheet));
  EXPECT_EQ(part->faces.size(), 4u);
  EXPECT_EQ(CountFolds(part), 3);
  EXPECT_EQ(h->partner, nullptr);
  EXPECT_EQ(t->partner, nullptr);
  EXPECT_NE(h->tkedge, t->tkedge);
  EXPECT_EQ(part->x, x);
  EXPECT_EQ(part->y, y);
  EXPECT_EQ(AbsolutePositions(f.object), before);

  // The two sides lie on each other, so near-edge joining closes the slit again.
  JoinNearEdgesInPart(part, 0.01);
  EXPECT_EQ(CountFolds(part), 4);
  EXPECT_EQ(h->partner, t);
  EXPECT_TRUE(tvtest::CheckPattern(sheet));
}

TEST(PartSplit, GuardsAgainstRecordsThatAreNotFolds) {
  Fixture f;
  TKsheet& sheet = f.Lay({Square(0, 0), Square(10, 0)}, {0, 0});
  TKpart* part = sheet.parts[0];
  TKedge* outline = nullptr;
  for (TKedge* e : part->edges)
    if (!e->halfedgeB) outline = e;
  TKedge empty;
  SplitPartAtEdge(&sheet, outline, 2.0, f.doc.get());
  SplitPartAtEdge(&sheet, &empty, 2.0, f.doc.get());
  SplitPartAtEdge(&sheet, nullptr, 2.0, f.doc.get());
  SplitPartAtEdge(nullptr, part->edges[0], 2.0, f.doc.get());
  JoinPartsAtEdge(&sheet, outline, f.doc.get());  // a boundary edge: no twin
  JoinPartsAtEdge(&sheet, &empty, f.doc.get());
  JoinPartsAtEdge(&sheet, CornerTowards(f.Face(0), f.Face(1))->tkedge, f.doc.get());  // a fold
  EXPECT_EQ(sheet.parts.size(), 1u);
  EXPECT_EQ(CountFolds(part), 1);
  EXPECT_TRUE(tvtest::CheckPattern(sheet));
}

TEST(PartJoin, RefusesAPartThatDoesNotListTheFaceAcrossTheEdge) {
  Fixture f;
  TKsheet& sheet = f.Lay({Square(0, 0), Square(10, 0)}, {0, 1});
  TKpart* q = sheet.parts[1];
  q->faces.clear();  // damaged: the face still names q
  JoinPartsAtEdge(&sheet, CornerTowards(f.Face(0), f.Face(1))->tkedge, f.doc.get());
  ASSERT_EQ(sheet.parts.size(), 2u);  // q is not freed under its face
  EXPECT_EQ(f.Face(1)->part, q);
  q->faces = {f.Face(1)};
  EXPECT_TRUE(tvtest::CheckPattern(sheet));
}

TEST(PartSplit, AZeroLengthFoldMovesNothingAndLeavesNoNaN) {
  Fixture f;
  TKsheet& sheet = f.Lay({Square(0, 0), Square(10, 0)}, {0, 0});
  PMhalfedge* h = CornerTowards(f.Face(0), f.Face(1));
  h->next->pos2d = h->pos2d;  // a fold drawn with no length
  SplitPartAtEdge(&sheet, h->tkedge, 2.0, f.doc.get());
  ASSERT_EQ(sheet.parts.size(), 2u);
  for (const TKpart* p : sheet.parts) {
    EXPECT_TRUE(std::isfinite(p->x) && std::isfinite(p->y));
  }
  EXPECT_TRUE(tvtest::CheckPattern(sheet));
}

// ---- joining ----

TEST(PartJoin, JoiningTwoPartsPlacesTheOtherOntoTheEdgeAndRemovesIt) {
  Fixture f;
  // The second square is laid out elsewhere, turned a quarter turn.
  auto position = [&](const PMhalfedge* h) {
    const Point2 p(h->vertex->x, -h->vertex->y);
    if (h->face == f.object->faces[1]) return Point2(100 - p.y, 50 + p.x);
    return p;
  };
  TKsheet& sheet = f.Lay({Square(0, 0), Square(10, 0)}, {0, 1}, position);
  TKpart* p = sheet.parts[0];
  TKpart* q = sheet.parts[1];
  auto* group = new TKgroup;
  sheet.groups.push_back(group);
  group->children = {p, q};
  p->parent = group;
  q->parent = group;
  f.doc->selection = {p, q};
  PMhalfedge* a = CornerTowards(f.Face(0), f.Face(1));
  PMhalfedge* t = a->twin;

  JoinPartsAtEdge(&sheet, a->tkedge, f.doc.get());

  ASSERT_EQ(sheet.parts.size(), 1u);
  EXPECT_EQ(sheet.parts[0], p);
  EXPECT_TRUE(sheet.groups.empty());  // left with one member, the group was dissolved
  EXPECT_EQ(p->parent, nullptr);
  ASSERT_EQ(f.doc->selection.size(), 1u);
  EXPECT_EQ(*f.doc->selection.begin(), p);
  EXPECT_TRUE(tvtest::CheckPattern(sheet));
  EXPECT_EQ(p->faces.size(), 2u);
  EXPECT_EQ(a->partner, t);
  EXPECT_EQ(CountFolds(p), 1);
  EXPECT_NEAR(a->pos2d.x, t->next->pos2d.x, 1e-9);
  EXPECT_NEAR(a->pos2d.y, t->next->pos2d.y, 1e-9);
  EXPECT_NEAR(a->next->pos2d.x, t->pos2d.x, 1e-9);
  EXPECT_NEAR(a->next->pos2d.y, t->pos2d.y, 1e-9);
  // The joined square lies beside the first, as in the model.
  const Point2 c0 = Absolute(f.Face(0)->corners[0]);
  for (PMhalfedge* h : f.Face(1)->corners) {
    const Point2 abs = Absolute(h);
    EXPECT_NEAR(abs.x - c0.x, h->vertex->x - f.Face(0)->corners[0]->vertex->x, 1e-9);
    EXPECT_NEAR(abs.y - c0.y, -(h->vertex->y - f.Face(0)->corners[0]->vertex->y), 1e-9);
  }
}

TEST(PartJoin, ReattachingAFaceCutsItsOtherFoldsAndSplitsOffLoosePieces) {
  Fixture f;
  // a0 a1 a2 over b0 b1 b2, one part; the folds a1-b1 and a2-b2 are slit, so the part is the
  // chain a2 - a1 - a0 - b0 - b1 - b2.
  TKsheet& sheet = f.Lay({Square(0, 0), Square(10, 0), Square(20, 0), Square(0, 10), Square(10, 10),
                          Square(20, 10)},
                         {0, 0, 0, 0, 0, 0});
  PMface* a1 = f.Face(1);
  PMface* b1 = f.Face(4);
  PMface* b2 = f.Face(5);
  SplitPartAtEdge(&sheet, CornerTowards(a1, b1)->tkedge, 2.0, f.doc.get());
  SplitPartAtEdge(&sheet, CornerTowards(f.Face(2), b2)->tkedge, 2.0, f.doc.get());
  ASSERT_EQ(sheet.parts.size(), 1u);
  ASSERT_EQ(CountFolds(sheet.parts[0]), 5);

  // Re-attaching b1 at a1 cuts b1 from b0 and b2; b2 then hangs on nothing and becomes a part
  // of its own. b1 lands where it was, so the near-edge joining closes b0-b1 again.
  PMhalfedge* a = CornerTowards(a1, b1);
  JoinPartsAtEdge(&sheet, a->tkedge, f.doc.get());

  ASSERT_EQ(sheet.parts.size(), 2u);
  EXPECT_TRUE(tvtest::CheckPattern(sheet));
  EXPECT_EQ(a->partner, a->twin);
  EXPECT_EQ(sheet.parts[0]->faces.size(), 5u);
  EXPECT_EQ(sheet.parts[1]->faces, (std::vector<PMface*>{b2}));
  EXPECT_EQ(CountFolds(sheet.parts[0]), 5);
  EXPECT_EQ(CornerTowards(b1, b2)->partner, nullptr);
  EXPECT_NE(CornerTowards(b1, f.Face(3))->partner, nullptr);
}

struct NearCase {
  double startGap;  // how far the twin side is moved at the edge's start, mm
  double endGap;    // and at its end
  bool joined;
};

class NearJoin : public ::testing::TestWithParam<NearCase> {};

TEST_P(NearJoin, JoinsOnlyWhenBothEndsAreStrictlyWithinTheDistance) {
  const NearCase c = GetParam();
  Fixture f;
  TKsheet& sheet = f.Lay({Square(0, 0), Square(10, 0), Square(10, 10), Square(0, 10)}, {0, 0, 0, 0});
  TKpart* part = sheet.parts[0];
  PMhalfedge* h = CornerTowards(f.Face(0), f.Face(1));
  PMhalfedge* t = h->twin;
  SplitPartAtEdge(&sheet, h->tkedge, 2.0, f.doc.get());  // a slit: the ring holds the part
  ASSERT_EQ(sheet.parts.size(), 1u);
  // t->next sits on h's start, t on h's end; move the twin side by the gaps along x.
  const Point2 hStart = h->pos2d, hEnd = h->next->pos2d;
  t->next->pos2d.x += c.startGap;
  t->pos2d.x += c.endGap;

  JoinNearEdges(&sheet, 0.01);

  EXPECT_EQ(h->partner != nullptr, c.joined);
  EXPECT_EQ(CountFolds(part), c.joined ? 4 : 3);
  EXPECT_TRUE(tvtest::CheckPattern(sheet));
  if (c.joined) {
    EXPECT_NEAR(h->pos2d.x, hStart.x + c.startGap / 2, 1e-12);
    EXPECT_NEAR(t->next->pos2d.x, hStart.x + c.startGap / 2, 1e-12);
    EXPECT_NEAR(h->next->pos2d.x, hEnd.x + c.endGap / 2, 1e-12);
    EXPECT_NEAR(t->pos2d.x, hEnd.x + c.endGap / 2, 1e-12);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NearJoin,
                         ::testing::Values(NearCase{0.005, 0.005, true}, NearCase{0.0, 0.0, true},
                                           NearCase{0.0101, 0.0101, false}, NearCase{0.005, 0.02, false},
                                           NearCase{0.02, 0.005, false}));

// ---- connected pieces ----

TEST(ConnectedPieces, MarkingDoesNotCrossAtTheLeftOutCornerButGoesRoundIt) {
  struct Case {
    int from, towards;  // start face, and the face across the left-out corner
    std::vector<bool> marked;
  };
  // An L of three squares: s1 right of s0, s2 below s0.
  {
    Fixture f;
    f.Lay({Square(0, 0), Square(10, 0), Square(0, 10)}, {0, 0, 0});
    for (const Case& c : {Case{0, 1, {true, false, true}}, Case{1, 0, {false, true, false}},
                          Case{2, 0, {false, false, true}}, Case{0, -1, {true, true, true}}}) {
      for (PMface* face : f.object->faces) face->visited = false;
      PMhalfedge* out = c.towards >= 0 ? CornerTowards(f.Face(c.from), f.Face(c.towards)) : nullptr;
      MarkConnectedFaces(f.Face(c.from), out);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(f.Face(i)->visited, c.marked[i]) << c.from << " " << i;
    }
  }
  // Four squares round a vertex: the walk reaches the face behind the left-out corner the
  // other way round.
  Fixture f;
  f.Lay({Square(0, 0), Square(10, 0), Square(10, 10), Square(0, 10)}, {0, 0, 0, 0});
  MarkConnectedFaces(f.Face(0), CornerTowards(f.Face(0), f.Face(1)));
  for (PMface* face : f.object->faces) EXPECT_TRUE(face->visited);
}

TEST(ConnectedPieces, AConnectedPartIsLeftAlone) {
  Fixture f;
  TKsheet& sheet = f.Lay({Square(0, 0), Square(10, 0), Square(0, 10)}, {0, 0, 0});
  TKpart* part = sheet.parts[0];
  const std::vector<PMface*> faces = part->faces;
  const std::vector<TKedge*> edges = part->edges;
  SplitDisconnectedPart(&sheet, part, f.doc.get());
  EXPECT_EQ(sheet.parts.size(), 1u);
  EXPECT_EQ(part->faces, faces);
  EXPECT_EQ(part->edges, edges);
}

TEST(ConnectedPieces, IslandsBecomePartsInTheOrderOfTheirFirstFaces) {
  Fixture f;
  // s0 and s1 touch; s2 and s3 are islands of their own. The part lists them s0, s3, s1, s2.
  TKsheet& sheet = f.Lay({Square(0, 0), Square(10, 0), Square(40, 0), Square(0, 40)}, {-1, -1, -1, -1});
  TKpart* part = tvtest::AddPatternPart(sheet, {f.Face(0), f.Face(3), f.Face(1), f.Face(2)},
                                        tvtest::PlanarLayout());
  auto* group = new TKgroup;
  sheet.groups.push_back(group);
  auto* text = new TKstring;
  sheet.texts.push_back(text);
  group->children = {part, text};
  part->parent = group;
  text->parent = group;
  const auto before = AbsolutePositions(f.object);

  SplitDisconnectedPart(&sheet, part, f.doc.get());

  ASSERT_EQ(sheet.parts.size(), 3u);
  EXPECT_TRUE(tvtest::CheckPattern(sheet));
  EXPECT_EQ(part->faces, (std::vector<PMface*>{f.Face(0), f.Face(1)}));
  EXPECT_EQ(sheet.parts[1]->faces, (std::vector<PMface*>{f.Face(3)}));
  EXPECT_EQ(sheet.parts[2]->faces, (std::vector<PMface*>{f.Face(2)}));
  EXPECT_EQ(part->edges.size(), 7u);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(sheet.parts[i]->edges.size(), 4u);
    EXPECT_EQ(sheet.parts[i]->parent, group);
    EXPECT_EQ(sheet.parts[i]->sourceObject, part->sourceObject);
  }
  EXPECT_EQ(group->children.size(), 4u);
  // Nothing moved on the sheet.
  const auto after = AbsolutePositions(f.object);
  for (const auto& [h, p] : before) {
    EXPECT_NEAR(after.at(h).x, p.x, 1e-9);
    EXPECT_NEAR(after.at(h).y, p.y, 1e-9);
  }
}

}  // namespace
