/*
 * Tests the flap tool logic: where flaps sit on a paired cut or an open boundary, and how the flap
 * shape dialog clamps its texts, enables its controls, loads from an edge and applies to one edge
 * or to all. Most tests build a TwoPartStrip and drive the functions on its edges' halfedges.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "views/FlapToolLogic.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Two unit squares side by side, laid out as two parts: the side they share is a cut with a
// partner across it; the other sides are an open boundary.
struct TwoPartStrip {
  // The document owns the model and sheet; sheet, paired and open point into it, so they are valid
  // only while the strip lives.
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  TKsheet* sheet = nullptr;
  TKedge* paired = nullptr;
  TKedge* open = nullptr;
  // Takes the first edge of part 0 whose halfedge has a twin as the paired cut and the first
  // without one as the open boundary; either may stay null, hence the asserts before use.
  TwoPartStrip() {
    PMobject* o = tvtest::AddOpenStrip(*doc->model, 2);
    sheet = tvtest::LayOutObject(*doc, o, {0, 1});
    for (TKedge* e : sheet->parts[0]->edges) {
      if (e->halfedgeA && e->halfedgeA->twin && !paired) paired = e;
      if (e->halfedgeA && !e->halfedgeA->twin && !open) open = e;
    }
  }
};

// Toggle swaps sides, ThisSide keeps only halfedgeA's flap, OtherSide only the twin's, Neither
// clears both, BothSides sets both, and Keep or an unknown mode such as 99 changes nothing; every
// call returns true.
TEST(FlapPlacement, RulesForPairedEdges) {
  struct Case {
    int mode;
    bool a0, b0;  // before
    bool a1, b1;  // after
  } cases[] = {
      {kFlapToggle, true, false, false, true},    {kFlapToggle, false, true, true, false},
      {kFlapThisSide, false, true, true, false},  {kFlapOtherSide, true, false, false, true},
      {kFlapNeither, true, false, false, false},  {kFlapBothSides, true, false, true, true},
      {kFlapPlacementKeep, true, false, true, false}, {99, false, true, false, true},
  };
  for (const Case& c : cases) {
    TwoPartStrip s;
    ASSERT_NE(s.paired, nullptr);
    PMhalfedge* a = s.paired->halfedgeA;
    a->flap.present = c.a0;
    a->twin->flap.present = c.b0;
    EXPECT_TRUE(ApplyFlapPlacement(s.paired, s.sheet, c.mode, kUnpairedKeep));
    EXPECT_EQ(a->flap.present, c.a1) << c.mode;
    EXPECT_EQ(a->twin->flap.present, c.b1) << c.mode;
  }
}

TEST(FlapPlacement, ToggleTwiceRestoresAndOpenBoundaryModes) {
  TwoPartStrip s;
  PMhalfedge* a = s.paired->halfedgeA;
  a->flap.present = true;
  a->twin->flap.present = false;
  ApplyFlapPlacement(s.paired, s.sheet, kFlapToggle, kUnpairedKeep);
  ApplyFlapPlacement(s.paired, s.sheet, kFlapToggle, kUnpairedKeep);
  EXPECT_TRUE(a->flap.present);
  EXPECT_FALSE(a->twin->flap.present);

  ASSERT_NE(s.open, nullptr);
  // On an open edge the unpaired mode sets boundaryFlapMode to 1, 2 or 3 with the flap shown, or 0
  // with it removed; the paired toggle does not flip such an edge.
  struct Case {
    int mode;
    int boundary;
    bool present;
  } cases[] = {{kUnpairedMountain, 1, true}, {kUnpairedValley, 2, true},
               {kUnpairedNoFold, 3, true},   {kUnpairedNone, 0, false}};
  for (const Case& c : cases) {
    ApplyFlapPlacement(s.open, s.sheet, kFlapToggle, c.mode);
    EXPECT_EQ(s.open->boundaryFlapMode, c.boundary);
    EXPECT_EQ(s.open->halfedgeA->flap.present, c.present);
  }
  s.open->boundaryFlapMode = 2;
  s.open->halfedgeA->flap.present = true;
  ApplyFlapPlacement(s.open, s.sheet, kFlapToggle, kUnpairedKeep);
  EXPECT_EQ(s.open->boundaryFlapMode, 2);
  EXPECT_TRUE(s.open->halfedgeA->flap.present);
}

// Width is held to 0..1000 and angles to 1..135; text that is not a finite number, including inf
// and the overflowing 1e400, falls to the lower bound, not the upper.
TEST(FlapShape, TextClamps) {
  struct Case {
    const wchar_t* width;
    const wchar_t* angle;
    const wchar_t* widthAfter;
    const wchar_t* angleAfter;
  } cases[] = {
      {L"1500", L"170", L"1000", L"135"}, {L"-3", L"0.5", L"0", L"1"},
      {L"nan", L"nan", L"0", L"1"},       {L"inf", L"inf", L"0", L"1"},
      {L"1000", L"135", L"1000", L"135"}, {L"7.5", L"45", L"7.5", L"45"},
      {L"1e400", L"-inf", L"0", L"1"},    {L"abc", L"1", L"0", L"1"},
  };
  for (const Case& c : cases) {
    FlapShapeFields f;
    f.widthText = c.width;
    f.angle1Text = c.angle;
    f.angle2Text = c.angle;
    ClampFlapShapeTexts(f);
    EXPECT_EQ(f.widthText, c.widthAfter) << c.width;
    EXPECT_EQ(f.angle1Text, c.angleAfter) << c.angle;
    EXPECT_EQ(f.angle2Text, c.angleAfter) << c.angle;
  }
}

TEST(FlapShape, InitialTextsEnablesAndSwap) {
  // True means inches: 0.2 in against 5 mm.
  EXPECT_EQ(InitialFlapShapeFields(true).widthText, L"0.2");
  EXPECT_EQ(InitialFlapShapeFields(false).widthText, L"5");
  // Apply-to-all follows either flag, the width box the width flag, the angle mode the angle flag,
  // and the two angle boxes need the angle flag with mode 1.
  struct Case {
    bool width, angle;
    int mode;
    FlapShapeEnables e;
  } cases[] = {{false, false, 1, {false, false, false, false}},
               {true, false, 1, {true, true, false, false}},
               {false, true, 0, {true, false, true, false}},
               {false, true, 1, {true, false, true, true}}};
  for (const Case& c : cases) {
    FlapShapeFields f;
    f.widthFlag = c.width;
    f.angleFlag = c.angle;
    f.angleMode = c.mode;
    const FlapShapeEnables e = FlapShapeEnableState(f);
    EXPECT_EQ(e.applyToAll, c.e.applyToAll);
    EXPECT_EQ(e.width, c.e.width);
    EXPECT_EQ(e.angleMode, c.e.angleMode);
    EXPECT_EQ(e.angles, c.e.angles);
  }
  FlapShapeFields f;
  f.angle1Text = L"30";
  f.angle2Text = L"60";
  SwapFlapAngles(f);
  EXPECT_EQ(f.angle1Text, L"60");
  EXPECT_EQ(f.angle2Text, L"30");
}

TEST(FlapShape, LoadAndApplyInBothUnits) {
  TwoPartStrip s;
  PMhalfedge* a = s.paired->halfedgeA;
  a->flap.width = 25.4;
  a->flap.angleA = 60.0 / 180.0 * kPi;
  a->flap.angleB = 30.0 / 180.0 * kPi;

  FlapShapeFields f;
  f.pickToggle = true;
  s.paired->lineType = TKedge::kValley;  // not a flap edge: ignored
  // The failed load leaves the fields as they were: pickToggle stays set and angle1Text keeps 45.
  EXPECT_FALSE(LoadFlapShapeFromEdge(f, s.paired, true));
  EXPECT_TRUE(f.pickToggle);
  EXPECT_EQ(f.angle1Text, L"45");

  s.paired->lineType = TKedge::kFlapNoFold;
  // 25.4 mm shows as 1.00 in, the radian angles as degrees, and the successful load clears
  // pickToggle.
  ASSERT_TRUE(LoadFlapShapeFromEdge(f, s.paired, true));
  EXPECT_EQ(f.widthText, L"1.00");
  EXPECT_EQ(f.angle1Text, L"60");
  EXPECT_EQ(f.angle2Text, L"30");
  EXPECT_FALSE(f.pickToggle);
  ASSERT_TRUE(LoadFlapShapeFromEdge(f, s.paired, false));
  EXPECT_EQ(f.widthText, L"25.40");

  // Nothing ticked: nothing applied.
  FlapShapeFields g;
  g.widthText = L"1";
  EXPECT_FALSE(ApplyFlapShapeToEdge(g, s.paired, s.sheet, true));
  EXPECT_DOUBLE_EQ(a->flap.width, 25.4);

  g.widthFlag = true;
  // In inches "1" is 25.4 mm, the width it already had.
  EXPECT_TRUE(ApplyFlapShapeToEdge(g, s.paired, s.sheet, true));
  EXPECT_DOUBLE_EQ(a->flap.width, 25.4);
  // In millimetres 1500 is clamped to 1000 and the text rewritten; nan becomes 0 and the outer
  // corner is recomputed without NaN.
  g.widthText = L"1500";
  ApplyFlapShapeToEdge(g, s.paired, s.sheet, false);
  EXPECT_EQ(g.widthText, L"1000");
  EXPECT_DOUBLE_EQ(a->flap.width, 1000.0);
  g.widthText = L"nan";
  ApplyFlapShapeToEdge(g, s.paired, s.sheet, false);
  EXPECT_EQ(g.widthText, L"0");
  EXPECT_EQ(a->flap.width, 0.0);
  EXPECT_FALSE(std::isnan(a->flap.outer1.x));

  // Given angles: the merged side of the clicked corner keeps its angle.
  FlapShapeFields h;
  h.angleFlag = true;
  h.angleMode = 1;
  h.angle1Text = L"90";
  h.angle2Text = L"170";
  a->flap.squareEnd = false;
  a->flap.squareStart = true;
  const double startBefore = a->flap.angleB;
  // With squareStart set and squareEnd clear only angleA takes the 90 degrees; angleB stays,
  // though the 170 text is still clamped to 135.
  ApplyFlapShapeToEdge(h, s.paired, s.sheet, false);
  EXPECT_NEAR(a->flap.angleA, kPi / 2, 1e-12);
  EXPECT_DOUBLE_EQ(a->flap.angleB, startBefore);
  EXPECT_EQ(h.angle2Text, L"135");
}

TEST(FlapShape, ApplyToAllDefaultWidthOnlyWhenTicked) {
  TwoPartStrip s;
  s.doc->defaultFlapWidth = 3.0;
  FlapShapeFields f;
  f.widthText = L"8";
  f.angleFlag = true;
  f.angleMode = 1;
  f.angle1Text = L"30";
  f.angle2Text = L"30";
  // Without the width flag the default width stays 3.0 while the angle flag puts 30 degrees, pi/6,
  // on the flaps.
  ApplyFlapShapeToAll(f, s.doc.get(), false);
  EXPECT_DOUBLE_EQ(s.doc->defaultFlapWidth, 3.0);
  PMhalfedge* a = s.paired->halfedgeA;
  EXPECT_NEAR(a->flap.angleA, kPi / 6, 1e-12);
  EXPECT_DOUBLE_EQ(a->flap.width, 3.0);

  f.widthFlag = true;
  f.widthText = L"0.5";
  // With the width flag, 0.5 in becomes 12.7 mm for the default and both halfedges.
  ApplyFlapShapeToAll(f, s.doc.get(), true);
  EXPECT_DOUBLE_EQ(s.doc->defaultFlapWidth, 12.7);
  EXPECT_DOUBLE_EQ(a->flap.width, 12.7);
  EXPECT_DOUBLE_EQ(a->twin->flap.width, 12.7);

  f.widthText = L"-4";
  EXPECT_EQ(FlapShapeWidthMM(f, false), 0.0);
  f.widthText = L"5000";
  EXPECT_EQ(FlapShapeWidthMM(f, false), 1000.0);
}

TEST(FlapShape, ToggleUnit) {
  FlapShapeFields f;
  f.widthText = L"25.4";
  // Toggling to inches divides by 25.4 and writes three decimals; toggling back gives 25.4, and
  // each call returns the new unit label.
  EXPECT_EQ(ToggleFlapWidthUnit(f, true), L"in");
  EXPECT_EQ(f.widthText, L"1.000");
  EXPECT_EQ(ToggleFlapWidthUnit(f, false), L"mm");
  EXPECT_EQ(f.widthText, L"25.4");
}

}  // namespace
