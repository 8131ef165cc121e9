/*
 * Tests the pattern view's element edits on a laid-out document: parsing, measuring and placing
 * dialog texts, sizing and stacking pictures, deleting, moving, turning and duplicating a
 * selection, and flap commands. Each test builds a SheetDoc, edits through the functions under
 * test, then checks the sheet's lists, group links, selection, undo entries and modified marks.
 * Undo and redo run after deletions so the stored snapshots are exercised too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/Selection.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "views/PatternElementEdits.h"
#include "views/PatternViewFixture.h"

namespace {

// A document with a two-part pattern of an open strip, installed while the test runs (element
// destructors consult the installed document's selection).
struct SheetDoc {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  TKsheet* sheet = nullptr;
  int modified = 0;
  // Each edit that reports a change calls this, so a test can count the marked changes.
  ModifiedMark mark = [this] { ++modified; };
  std::unique_ptr<tvtest::InstalledDocument> installed;
  SheetDoc() {
    installed = std::make_unique<tvtest::InstalledDocument>(doc.get());
    PMobject* o = tvtest::AddOpenStrip(*doc->model, 2);
    sheet = tvtest::LayOutObject(*doc, o, {0, 1});
    doc->PushLayoutUndo(0);
  }
  // Adds a text straight to the sheet with a fixed 10 by 4 box, pushing no undo entry and
  // measuring nothing.
  TKstring* AddText(const std::wstring& line, double x, double y) {
    auto* t = new TKstring();
    t->lines = {line};
    t->x = x;
    t->y = y;
    t->width = 10;
    t->height = 4;
    sheet->texts.push_back(t);
    return t;
  }
  // Adds a 20 by 10 picture at the end of the list above or below the pattern, without an undo
  // entry.
  TKimage* AddPicture(bool above) {
    auto* p = new TKimage();
    p->width = 20;
    p->height = 10;
    (above ? sheet->imagesAbove : sheet->imagesBelow).push_back(p);
    return p;
  }
  // Links each member to a new group and adds the group to the sheet; a member may itself be a
  // group, giving nested groups.
  TKgroup* Group(std::initializer_list<TKelement*> members) {
    auto* g = new TKgroup();
    for (TKelement* m : members) {
      m->parent = g;
      g->children.push_back(m);
    }
    sheet->groups.push_back(g);
    return g;
  }
  void Select(std::initializer_list<TKelement*> elements) {
    ClearSelection(doc->selection, false);
    for (TKelement* e : elements) AddToSelection(doc->selection, e, false);
  }
};

// The text dialog's fields as the user confirmed them.
TextInputFields Fields(const wchar_t* text, const wchar_t* size, const wchar_t* face, const wchar_t* gap) {
  TextInputFields f;
  f.text = text;
  f.sizeText = size;
  f.fontName = face;
  f.lineSpacingText = gap;
  return f;
}

TEST(TextDialogValues, LinesAndLineGaps) {
  struct Split {
    const wchar_t* text;
    std::vector<std::wstring> lines;
  } splits[] = {
      {L"", {}},
      {L"\n\n", {}},
      {L"abc", {L"abc"}},
      {L"a\r\nb", {L"a", L"b"}},
      {L"a\n\n\nb\n", {L"a", L"b"}},
      {L"a\r\n\r\nb", {L"a", L"", L"b"}},
  };
  // Blank lines between bare line feeds and a trailing break give no lines, while an empty line
  // between two \r\n breaks is kept.
  for (const Split& s : splits) EXPECT_EQ(SplitDialogText(s.text), s.lines) << s.text;
  EXPECT_EQ(JoinDialogText({L"a", L"b"}), L"a\r\nb");

  struct Gap {
    const wchar_t* text;
    bool inch;
    int mm;
  } gaps[] = {{L"0.5", false, 0}, {L"5000", false, 1000}, {L"1000", false, 1000},
              {L"1", false, 1},   {L"-3", false, 0},      {L"nan", false, 0},
              {L"2.9", false, 2}, {L"10", true, 3},       {L"2", true, 0},
              {L"1e9", true, 1000}};
  // Millimetre gaps are truncated and held within 0 to 1000, with negative and not-a-number input
  // giving 0; in points, 10 pt is 3.53 mm and gives 3, and 2 pt is 0.71 mm and gives 0.
  for (const Gap& g : gaps) EXPECT_EQ(LineGapFromDialog(g.text, g.inch), g.mm) << g.text;
  EXPECT_EQ(LineGapForDialog(2, false, true), 2);
  EXPECT_EQ(LineGapForDialog(2, true, true), 6);   // 5.67 pt
  // The same 5.67 pt gives 5 when the third argument is false, so that argument decides whether
  // the fraction is rounded up or dropped.
  EXPECT_EQ(LineGapForDialog(2, true, false), 5);
}

TEST(EditText, CreateChangeAndEmptyTextDeletesIt) {
  SheetDoc s;
  // The 0.5 mm line gap truncates to 0, as the lineGap check below shows.
  TextInputFields f = Fields(L"one\r\ntwo", L"12", L"Sans", L"0.5");
  f.color = 0x0000FF;
  TKstring* made = nullptr;
  const std::size_t undoBefore = s.doc->layoutUndo.size();
  // Creating with no existing text at 30, 40 and no placement callback returns the new text
  // through the last argument and pushes exactly one layout undo entry.
  EXPECT_EQ(ApplyTextDialog(*s.doc, nullptr, f, false, 30, 40, {}, s.mark, &made),
            TextEditResult::kCreated);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->lines, (std::vector<std::wstring>{L"one", L"two"}));
  EXPECT_EQ(made->lineGap, 0);
  EXPECT_EQ(made->size, 12);
  EXPECT_DOUBLE_EQ(made->x, 30);
  EXPECT_GT(made->width, 0);
  EXPECT_EQ(s.doc->layoutUndo.size(), undoBefore + 1);

  // A new empty text is not made.
  TextInputFields empty = f;
  empty.text = L"";
  EXPECT_EQ(ApplyTextDialog(*s.doc, nullptr, empty, false, 0, 0, {}, s.mark), TextEditResult::kNone);
  EXPECT_EQ(s.sheet->texts.size(), 1u);

  // Emptying a grouped, selected text deletes it and dissolves its group.
  TKstring* other = s.AddText(L"x", 0, 0);
  s.Group({made, other});
  s.Select({made});
  // Deleting the text leaves its group with one member, so the group is removed and the other
  // text's parent is cleared; the deleted text also leaves the selection.
  EXPECT_EQ(ApplyTextDialog(*s.doc, made, empty, false, 0, 0, {}, s.mark), TextEditResult::kDeleted);
  EXPECT_EQ(s.sheet->texts, std::vector<TKstring*>{other});
  EXPECT_TRUE(s.sheet->groups.empty());
  EXPECT_EQ(other->parent, nullptr);
  EXPECT_TRUE(s.doc->selection.empty());
  s.doc->Undo();  // the snapshots must not name the deleted text
  s.doc->Redo();
}

TEST(EditText, BoxMeasuredWithTheFontAtItsPointSize) {
  // Arial 10 pt draws "ABC abc" about 51 pixels wide and 15 high a line on the view's 96-dpi
  // screen: 13.5 x 7.9 mm for two lines without a gap, about half the width of one em a letter.
  TKstring t;
  t.font = L"Arial";
  t.size = 10;
  t.lineGap = 0;
  t.lines = {L"ABC abc", L"xyz"};
  MeasureTextBox(t);
  // 51 px at 96 dpi is 51 x 25.4 / 96 = 13.49 mm; two 15 px lines are 30 px, or 7.94 mm.
  EXPECT_NEAR(t.width, 13.49, 1.0);
  EXPECT_NEAR(t.height, 7.94, 0.8);
  const double width10 = t.width, height10 = t.height;
  // The gap adds between lines only; the box follows the point size.
  t.lineGap = 3;
  MeasureTextBox(t);
  // Two lines have one gap between them, so a 3 mm gap adds exactly 3 mm.
  EXPECT_NEAR(t.height, height10 + 3, 1e-9);
  t.lineGap = 0;
  t.size = 20;
  MeasureTextBox(t);
  EXPECT_NEAR(t.width / width10, 2, 0.15);
  EXPECT_NEAR(t.height / height10, 2, 0.15);
  // Full-width Japanese in a Japanese face: about one em (13 pixels at 10 pt) a character.
  t.font = L"ＭＳ ゴシック";
  t.size = 10;
  t.lines = {L"あいう"};
  MeasureTextBox(t);
  // Three characters of 13 px each make 39 px, and 39 x 25.4 / 96 = 10.32 mm.
  EXPECT_NEAR(t.width, 39 * 25.4 / 96, 0.6);
  // A finer device keeps the size in millimetres.
  TKstring fine;
  fine.CopyStyle(t);
  fine.lines = t.lines;
  MeasureTextBox(fine, gdi::DeviceCaps{600, 600, 0, 0});
  // On the finer device the box stays within 0.3 mm of the one measured for the screen, because
  // the size is kept in millimetres.
  EXPECT_NEAR(fine.width, t.width, 0.3);
  EXPECT_NEAR(fine.height, t.height, 0.3);

  // The dialog measures the box of a new text the same way.
  SheetDoc s;
  const TextInputFields f = Fields(L"ABC abc\r\nxyz", L"10", L"Arial", L"0");
  TKstring* made = nullptr;
  ApplyTextDialog(*s.doc, nullptr, f, false, 0, 0, {}, s.mark, &made);
  ASSERT_NE(made, nullptr);
  EXPECT_DOUBLE_EQ(made->width, width10);
  EXPECT_DOUBLE_EQ(made->height, height10);
}

TEST(EditText, NewTextIsPlacedBeforeItsUndoEntry) {
  SheetDoc s;
  const TextInputFields f = Fields(L"snap", L"10", L"Arial", L"2");
  // The view snaps a new text to its 5 mm grid where it is placed.
  auto snap = [](TKstring* t) { t->Move(std::floor(t->x / 5) * 5 - t->x, std::floor(t->y / 5) * 5 - t->y); };
  TKstring* made = nullptr;
  // Snapping down to the 5 mm grid moves 33, 47 to 30, 45: floor(33 / 5) * 5 = 30 and floor(47 /
  // 5) * 5 = 45.
  ASSERT_EQ(ApplyTextDialog(*s.doc, nullptr, f, false, 33, 47, snap, s.mark, &made), TextEditResult::kCreated);
  EXPECT_DOUBLE_EQ(made->x, 30);
  EXPECT_DOUBLE_EQ(made->y, 45);
  // Undo and redo bring back the snapped text.
  s.doc->Undo();
  EXPECT_TRUE(s.doc->sheet->texts.empty());
  s.doc->Redo();
  ASSERT_EQ(s.doc->sheet->texts.size(), 1u);
  // Redo restores the text at 30, 45, so the callback ran before the undo snapshot was taken.
  EXPECT_DOUBLE_EQ(s.doc->sheet->texts[0]->x, 30);
  EXPECT_DOUBLE_EQ(s.doc->sheet->texts[0]->y, 45);
  // The view places a new text with its measured box: a guide meets its right and bottom
  // sides as well as its left and top ones.
  double seenWidth = -1, seenHeight = -1;
  auto toGuide = [&](TKstring* t) {
    seenWidth = t->width;
    seenHeight = t->height;
    // Moves the box so its right side lies at 100 and its bottom at 80, which only works if width
    // and height are measured before the callback runs.
    t->Move(100 - (t->x + t->width), 80 - (t->y + t->height));
  };
  TKstring* guided = nullptr;
  ASSERT_EQ(ApplyTextDialog(*s.doc, nullptr, f, false, 90, 70, toGuide, s.mark, &guided), TextEditResult::kCreated);
  ASSERT_NE(guided, nullptr);
  EXPECT_GT(seenWidth, 0);
  EXPECT_GT(seenHeight, 0);
  // The box the callback saw equals the final box, so the text was measured before placement and
  // not resized afterwards.
  EXPECT_DOUBLE_EQ(seenWidth, guided->width);
  EXPECT_DOUBLE_EQ(seenHeight, guided->height);
  EXPECT_DOUBLE_EQ(guided->x + guided->width, 100);
  EXPECT_DOUBLE_EQ(guided->y + guided->height, 80);
  // Removes the guided text again, leaving the snapped one as texts[0].
  s.doc->Undo();
  // An edited text is not placed again.
  int placed = 0;
  ApplyTextDialog(*s.doc, s.doc->sheet->texts[0], f, false, 0, 0, [&](TKstring*) { ++placed; }, s.mark);
  EXPECT_EQ(placed, 0);
}

TEST(PicturePlacement, SeventyTwoDotsPerInchWithinThePrintableWidth) {
  struct Case {
    int pw, ph;
    double printable;
    bool ok;
    double w, h;
  } cases[] = {
      {600, 300, 190, true, 190, 95},
      {600, 300, 500, true, 211.66666666666666, 105.83333333333333},
      {0, 300, 500, false, 0, 0},
      {600, -1, 500, false, 0, 0},
      {600, 300, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    double w = 0, h = 0;
    // At 72 dots an inch, 600 px is 600 / 72 x 25.4 = 211.67 mm and 300 px is 105.83 mm. With only
    // 190 mm printable, both shrink by the same ratio to 190 by 95. A zero or negative pixel size
    // or printable width fails.
    EXPECT_EQ(PicturePlacementSize(c.pw, c.ph, c.printable, &w, &h), c.ok) << c.pw;
    if (c.ok) {
      EXPECT_NEAR(w, c.w, 1e-6);
      EXPECT_NEAR(h, c.h, 1e-6);
    }
  }
}

TEST(DeleteSelected, OnlyTextsAndPicturesAndGroupsLeftSmallDissolve) {
  SheetDoc s;
  TKstring* t1 = s.AddText(L"a", 0, 0);
  TKstring* t2 = s.AddText(L"b", 5, 5);
  TKimage* pic = s.AddPicture(true);
  TKpart* part = s.sheet->parts[0];
  TKgroup* inner = s.Group({t1, pic});
  s.Group({inner, t2});  // a nested group: inner empties, then the outer holds one member
  s.Select({t1, part, pic});
  const std::size_t undoBefore = s.doc->layoutUndo.size();
  // Only t1 and the picture go. The part stays but is deselected, the emptied inner group goes,
  // and the outer group, left with t2 alone, dissolves. All of this makes one undo entry and one
  // modified mark.
  EXPECT_TRUE(DeleteSelectedItems(*s.doc, s.mark));
  EXPECT_EQ(s.sheet->texts, std::vector<TKstring*>{t2});
  EXPECT_TRUE(s.sheet->imagesAbove.empty());
  EXPECT_EQ(s.sheet->parts.size(), 2u);
  EXPECT_TRUE(s.sheet->groups.empty());
  EXPECT_EQ(t2->parent, nullptr);
  EXPECT_TRUE(s.doc->selection.empty());
  EXPECT_FALSE(part->selected);
  EXPECT_EQ(s.doc->layoutUndo.size(), undoBefore + 1);
  EXPECT_EQ(s.modified, 1);

  // Only a part selected: nothing deleted, no undo entry.
  s.Select({part});
  EXPECT_FALSE(DeleteSelectedItems(*s.doc, s.mark));
  EXPECT_EQ(s.doc->layoutUndo.size(), undoBefore + 1);
  // Undo and redo must step over snapshots taken before and after the deletion.
  s.doc->Undo();
  s.doc->Undo();
  s.doc->Redo();
}

TEST(MoveSelection, ArrowsMoveTwoMillimetres) {
  SheetDoc s;
  TKstring* t = s.AddText(L"a", 10, 10);
  // Returns false while nothing is selected; afterwards each arrow step pushes its own undo entry,
  // three in all.
  EXPECT_FALSE(MoveSelection(*s.doc, 1, 0, false, s.mark));
  s.Select({t});
  const std::size_t undoBefore = s.doc->layoutUndo.size();
  struct Case {
    int dx, dy;
    double x, y;
  } cases[] = {{1, 0, 12, 10}, {0, -1, 12, 8}, {-1, 1, 10, 10}};
  for (const Case& c : cases) {
    EXPECT_TRUE(MoveSelection(*s.doc, c.dx, c.dy, true, s.mark));
    EXPECT_DOUBLE_EQ(t->x, c.x);
    EXPECT_DOUBLE_EQ(t->y, c.y);
  }
  EXPECT_EQ(s.doc->layoutUndo.size(), undoBefore + 3);
}

TEST(PictureStack, MovesWithinAndBetweenLists) {
  SheetDoc s;
  TKimage* a = s.AddPicture(true);
  TKimage* b = s.AddPicture(true);
  s.Select({b});
  const std::size_t undoBefore = s.doc->layoutUndo.size();
  EXPECT_FALSE(RestackSelectedPicture(*s.doc, PictureStackOp::kUp, s.mark));  // already last
  // b already lies in the list above the pattern, so this changes nothing either; failed moves
  // push no undo entry.
  EXPECT_FALSE(RestackSelectedPicture(*s.doc, PictureStackOp::kAbovePattern, s.mark));
  EXPECT_EQ(s.doc->layoutUndo.size(), undoBefore);
  // Down swaps b with the picture before it, top moves it back to the end, and below-pattern moves
  // it into the other list, giving three undo entries for three moves.
  EXPECT_TRUE(RestackSelectedPicture(*s.doc, PictureStackOp::kDown, s.mark));
  EXPECT_EQ(s.sheet->imagesAbove, (std::vector<TKimage*>{b, a}));
  EXPECT_TRUE(RestackSelectedPicture(*s.doc, PictureStackOp::kTop, s.mark));
  EXPECT_EQ(s.sheet->imagesAbove, (std::vector<TKimage*>{a, b}));
  EXPECT_TRUE(RestackSelectedPicture(*s.doc, PictureStackOp::kBelowPattern, s.mark));
  EXPECT_EQ(s.sheet->imagesBelow, std::vector<TKimage*>{b});
  EXPECT_EQ(s.doc->layoutUndo.size(), undoBefore + 3);
  s.Select({s.sheet->parts[0]});
  // A selected part is not a picture, so nothing is restacked.
  EXPECT_FALSE(RestackSelectedPicture(*s.doc, PictureStackOp::kTop, s.mark));
}

TEST(TurnAndDuplicate, QuarterTurnKeepsTheCentreAndCopyJoinsTheGroup) {
  SheetDoc s;
  TKpart* part = s.sheet->parts[0];
  part->UpdateBounds();
  const double cx = part->x + part->width / 2, cy = part->y + part->height / 2;
  s.Select({part});
  // The quarter turn keeps the centre of the part's bounds in place, to within 1e-9.
  EXPECT_TRUE(RotateSelection90(*s.doc, true, true, s.mark));
  EXPECT_NEAR(part->x + part->width / 2, cx, 1e-9);
  EXPECT_NEAR(part->y + part->height / 2, cy, 1e-9);

  TKstring* t = s.AddText(L"a", 1, 1);
  TKstring* u = s.AddText(L"b", 1, 1);
  TKgroup* g = s.Group({t, u});
  s.Select({t});
  // The copy sits 5 mm to the right (1 becomes 6), joins the end of the original's group and
  // leaves nothing selected; a part is not duplicated.
  TKstring* copy = DuplicateText(*s.doc, t, s.mark);
  ASSERT_NE(copy, nullptr);
  EXPECT_DOUBLE_EQ(copy->x, 6);
  EXPECT_EQ(copy->parent, g);
  EXPECT_EQ(g->children.back(), copy);
  EXPECT_FALSE(copy->selected);
  EXPECT_TRUE(s.doc->selection.empty());
  EXPECT_EQ(DuplicateText(*s.doc, part, s.mark), nullptr);
}

TEST(FlapCommands, PickedEdgeSides) {
  SheetDoc s;
  TKedge* paired = nullptr;
  TKedge* open = nullptr;
  for (TKedge* e : s.sheet->parts[0]->edges) {
    // Picks the first edge whose half-edge has a twin and the first without one.
    if (e->halfedgeA->twin && !paired) paired = e;
    if (!e->halfedgeA->twin && !open) open = e;
  }
  ASSERT_TRUE(paired && open);
  EXPECT_TRUE(SetFlapPair(*s.doc, paired, true, true));
  EXPECT_TRUE(paired->halfedgeA->flap.present && paired->halfedgeA->twin->flap.present);
  // Toggling a pair that has flaps on both sides clears both.
  EXPECT_TRUE(ToggleFlapSide(*s.doc, paired, s.mark));
  EXPECT_FALSE(paired->halfedgeA->flap.present || paired->halfedgeA->twin->flap.present);
  EXPECT_FALSE(SetFlapPair(*s.doc, open, true, true));  // no twin: nothing

  struct Case {
    int mode;
    bool present;
  } cases[] = {{1, true}, {2, true}, {3, true}, {0, false}};
  // Boundary modes 1 to 3 give the lone half-edge a flap and mode 0 removes it; mode 7 is refused
  // and leaves the mode at 0.
  for (const Case& c : cases) {
    EXPECT_TRUE(SetBoundaryFlapMode(*s.doc, open, c.mode));
    EXPECT_EQ(open->boundaryFlapMode, c.mode);
    EXPECT_EQ(open->halfedgeA->flap.present, c.present);
  }
  EXPECT_FALSE(SetBoundaryFlapMode(*s.doc, open, 7));
  // Toggling the open edge from mode 0 sets mode 1 and gives it a flap.
  ToggleFlapSide(*s.doc, open, s.mark);
  EXPECT_EQ(open->boundaryFlapMode, 1);
  EXPECT_TRUE(open->halfedgeA->flap.present);
  EXPECT_FALSE(ToggleFlapSide(*s.doc, nullptr, s.mark));
}

TEST(FlapWidthHandlers, TenFixedWidthsOnTheToolEdge) {
  viewtest::PatternViewDoc v;
  TKpart* part = v.AddSquare(20, 20, 30);
  v.Classify();
  std::vector<int> widths;
  for (const FixedFlapWidthHandler& h : kFixedFlapWidthHandlers) widths.push_back(h.widthMM);
  EXPECT_EQ(widths, (std::vector<int>{1, 2, 3, 5, 7, 10, 15, 20, 30, 50}));
  // Without a tool edge nothing changes.
  EXPECT_FALSE(kFixedFlapWidthHandlers[0].handler(v.core));
  TKedge* edge = part->edges[0];
  v.core.toolEdge = edge;
  const std::size_t undo = v.doc->layoutUndo.size();
  // Each handler sets the tool edge's flap width to its own millimetres and pushes one undo entry,
  // ten in all.
  for (const FixedFlapWidthHandler& h : kFixedFlapWidthHandlers) {
    EXPECT_TRUE(h.handler(v.core)) << h.widthMM;
    EXPECT_DOUBLE_EQ(edge->halfedgeA->flap.width, h.widthMM);
  }
  EXPECT_EQ(v.doc->layoutUndo.size(), undo + 10);
}

}  // namespace
