/*
 * Tests the pattern editing functions on small documents built by the test support: enlarging,
 * reducing and resizing the pattern scale, and discarding an unfolded sheet. Each test installs
 * its document for its whole scope, lays an object out into a sheet, and checks the scale, the
 * undo stacks, the edge designations and the saved texts that the functions leave. The discard
 * test then unfolds again and adopts the new sheet, so texts saved by a discard must return on the
 * next adoption.
 */
#include <gtest/gtest.h>

#include "app/PatternEditLogic.h"
#include "core/Selection.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

// The cube is built with 2.0 and the scale is set to half of each case value. The limit falls
// between 45454 and 45455, and 1e308 must also be refused.
TEST(EnlargePattern, LimitOnTheLargestExtent) {
  struct Case {
    double scaleTimesExtent;
    bool enlarges;
  } cases[] = {{45454, true}, {45455, false}, {100, true}, {1e308, false}};
  for (const Case& c : cases) {
    auto doc = tvtest::MakeDocument();
    tvtest::InstalledDocument installed(doc.get());
    tvtest::AddCube(*doc->model, 2.0);
    tvtest::FinishModel(*doc->model);
    doc->patternScale = c.scaleTimesExtent / 2.0;
    const double before = doc->patternScale;
    EXPECT_EQ(EnlargePattern(*doc, {}), c.enlarges) << c.scaleTimesExtent;
    // Enlarging multiplies the scale by 1.1; a refusal leaves it exactly as before.
    EXPECT_DOUBLE_EQ(doc->patternScale, c.enlarges ? before * 1.1 : before);
  }
}

TEST(EnlargePattern, WithASheetScalesItAndPushesUndo) {
  auto doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  PMobject* o = tvtest::AddOpenStrip(*doc->model, 2);
  tvtest::FinishModel(*doc->model);
  TKsheet* sheet = tvtest::LayOutObject(*doc, o, {0, 1});
  doc->patternScale = sheet->scale;
  doc->PushLayoutUndo(0);
  int modified = 0;
  const std::size_t undo = doc->layoutUndo.size();
  ASSERT_TRUE(EnlargePattern(*doc, [&] { ++modified; }));
  // From 1.0, enlarging gives 1.1 and reducing returns to 1.0, so reducing divides by 1.1 rather
  // than multiplying by 0.9, which would give 0.99.
  EXPECT_NEAR(sheet->scale, 1.1, 1e-12);
  EXPECT_DOUBLE_EQ(doc->patternScale, sheet->scale);
  ASSERT_TRUE(ReducePattern(*doc, [&] { ++modified; }));
  EXPECT_NEAR(sheet->scale, 1.0, 1e-12);
  // Zero and negative scales are refused without pushing undo or calling back: three successful
  // calls leave undo + 3 and modified = 3.
  EXPECT_FALSE(ResizePattern(*doc, 0.0, true, {}));
  EXPECT_FALSE(ResizePattern(*doc, -2.0, true, {}));
  EXPECT_TRUE(ResizePattern(*doc, 3.0, true, [&] { ++modified; }));
  EXPECT_NEAR(doc->patternScale, 3.0, 1e-12);
  EXPECT_EQ(doc->layoutUndo.size(), undo + 3);
  EXPECT_EQ(modified, 3);
  // One Undo returns to 1.0, the scale before the last resize.
  doc->Undo();
  EXPECT_NEAR(doc->sheet->scale, 1.0, 1e-12);
}

// Three unit squares in a row: squares 0 and 1 form one part (a fold between them), square 2
// another (a cut to square 1); the remaining sides are an open boundary.
struct StripDoc {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  std::unique_ptr<tvtest::InstalledDocument> installed;
  PMobject* object = nullptr;
  StripDoc() {
    installed = std::make_unique<tvtest::InstalledDocument>(doc.get());
    object = tvtest::AddOpenStrip(*doc->model, 3);
    tvtest::FinishModel(*doc->model);
    tvtest::LayOutObject(*doc, object, {0, 0, 1});
    doc->PushLayoutUndo(0);
  }
  // Counts the strip's edges whose designation is 1.
  int Designated() const {
    int n = 0;
    for (PMedge* e : object->edges) n += e->designation == 1;
    return n;
  }
};

TEST(DiscardPattern, WithASelectionCarriesCutsAndTexts) {
  StripDoc s;
  auto* text = new TKstring();
  text->lines = {L"keep me"};
  s.doc->sheet->texts.push_back(text);
  // Selects part 0 and the text, and hides the object so the test can check that the discard shows
  // it again.
  AddToSelection(s.doc->selection, s.doc->sheet->parts[0], false);
  AddToSelection(s.doc->selection, text, false);
  s.object->shown = false;
  EXPECT_EQ(SheetTextCount(*s.doc), 1);

  // Carrying both cuts and texts still clears the sheet, the selection and the layout undo, and it
  // pushes one model undo entry.
  ASSERT_TRUE(DiscardPattern(*s.doc, {true, true}, {}));
  EXPECT_EQ(s.doc->sheet, nullptr);
  EXPECT_TRUE(s.doc->selection.empty());
  EXPECT_TRUE(s.doc->layoutUndo.empty());
  EXPECT_EQ(s.doc->modelUndo.size(), 1u);
  EXPECT_TRUE(s.object->shown);
  // The fold inside part 0 and the open boundary are not designated.
  EXPECT_EQ(s.Designated(), 1) << "only the cut between the two parts";
  for (PMface* f : s.object->faces) {
    EXPECT_EQ(f->part, nullptr);
    for (PMhalfedge* h : f->corners) EXPECT_TRUE(!h->tkedge && !h->partner);
  }
  ASSERT_EQ(s.doc->savedTexts.size(), 1u);
  EXPECT_EQ(SheetTextCount(*s.doc), 0);
  // A second discard has no sheet left and returns false.
  EXPECT_FALSE(DiscardPattern(*s.doc, {}, {}));

  // The next unfold brings the text back.
  TKsheet* fresh = tvtest::LayOutObject(*s.doc, s.object, {0, 1, 2});
  // Clears the sheet so that the adoption starts from the discarded state.
  s.doc->sheet = nullptr;
  AdoptUnfoldedSheet(*s.doc, fresh);
  EXPECT_EQ(s.doc->sheet, fresh);
  ASSERT_EQ(fresh->texts.size(), 1u);
  EXPECT_EQ(fresh->texts[0]->lines[0], L"keep me");
  EXPECT_TRUE(s.doc->savedTexts.empty());
  // Adopting pushes one layout undo entry onto the stack that the discard emptied.
  EXPECT_EQ(s.doc->layoutUndo.size(), 1u);
}

TEST(DiscardPattern, WithoutTheChoicesNothingIsCarried) {
  StripDoc s;
  s.doc->sheet->texts.push_back(new TKstring());
  // With both choices false, no edge keeps designation 1 and no text is saved, although the sheet
  // held one.
  ASSERT_TRUE(DiscardPattern(*s.doc, {false, false}, {}));
  EXPECT_EQ(s.Designated(), 0);
  EXPECT_TRUE(s.doc->savedTexts.empty());
}

}  // namespace
