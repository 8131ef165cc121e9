/*
 * Tests the 2D pattern view's element commands and the frame's edit commands, run through one
 * dispatcher against a small laid-out document. They cover picture stacking and sizing, deleting
 * and duplicating texts and pictures, group-aware alignment and turning, flap changes on the tool
 * edge, automatic layout, and unfolding and discarding. Pattern2D builds and installs the
 * document, attaches a PatternViewCore, and records modifications, invalidations and hints through
 * hooks. Tests add their extra hooks before calling Connect. Run fills the rule inputs from the
 * document on every call. Most checks count layoutUndo entries to tell whether a command changed
 * the layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/CommandDispatcher.h"
#include "app/CommandRules.h"
#include "app/EditCommands.h"
#include "app/EditCommands2D.h"
#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/PartLayout.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"
#include "views/DisplayState.h"
#include "views/PatternElementEdits.h"
#include "views/PatternViewCore.h"
#include "views/UpdateHints.h"

namespace {

// A two-part pattern of an open strip shown in a view core, with the 2D view's commands and the
// frame's editing commands routed through one dispatcher (the 2D view active).
struct Pattern2D {
  // doc comes before installed because installed is built from doc.get().
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed{doc.get()};
  PatternViewCore core;
  CommandTarget view{CmdOwner::View2D};
  CommandTarget frame{CmdOwner::Frame};
  CommandDispatcher dispatcher;
  PatternElementHooks hooks;
  EditCommandHooks frameHooks;
  TKsheet* sheet = nullptr;
  int modified = 0, invalidated = 0;
  std::vector<int> hints;

  Pattern2D() {
    // Collision checking is off and unit 0 is in force, so picture sizes are offered in their
    // stored values, for example 50.80 for 50.8.
    g_checkCollisionOnMove = false;
    iLengthUnitID = 0;
    PMobject* o = tvtest::AddOpenStrip(*doc->model, 2);
    tvtest::FinishModel(*doc->model);
    // The sheet's scale is copied to the document. A first layout entry is then pushed, so later
    // entries can be counted against it and Undo has a state to return to.
    sheet = tvtest::LayOutObject(*doc, o, {0, 1});
    doc->patternScale = sheet->scale;
    doc->PushLayoutUndo(0);
    core.SetDocument(doc.get());
    core.SetClientSize(400, 400);
    hooks.view = [this] { return &core; };
    hooks.invalidate = [this] { ++invalidated; };
    hooks.setModified = [this] { ++modified; };
    frameHooks.document = [this] { return doc.get(); };
    frameHooks.updateAllViews = [this](int h) { hints.push_back(h); };
    frameHooks.setModified = [this] { ++modified; };
    // The view sits in the first slot and the frame in the third, with the view as the active one.
    dispatcher.SetRoute(&view, nullptr, &frame, nullptr);
  }
  // Unit 0 is put back because one test switches to inches partway through.
  ~Pattern2D() { iLengthUnitID = 0; }
  // Connect is kept separate from the constructor so a test can set askImageSize, editText or the
  // layout hooks first.
  void Connect() {
    ConnectPatternElementCommands(view, hooks);
    ConnectEditCommands(frame, frameHooks);
  }
  // The facts are read from the document at each call. An empty selection or a deleted sheet is
  // seen by the very next command.
  bool Run(unsigned id) {
    RuleInputs in;
    FillDocumentFacts(doc.get(), in);
    return dispatcher.Execute(id, in);
  }
  // Every text gets the same 10 × 4 box and a single line, so only its position tells it apart.
  TKstring* AddText(double x, double y) {
    auto* t = new TKstring();
    t->lines = {L"t"};
    t->x = x, t->y = y, t->width = 10, t->height = 4;
    sheet->texts.push_back(t);
    return t;
  }
  // A picture of `w` mm wide (the width tells pictures apart after an undo replaced them).
  TKimage* AddPicture(bool above, double w, double h = 10) {
    auto* p = new TKimage();
    p->width = w, p->height = h;
    (above ? sheet->imagesAbove : sheet->imagesBelow).push_back(p);
    return p;
  }
  // Each member's parent is set, and then the group's bounds are updated. Alignment reads the
  // group's box, which must cover its members before any command runs.
  TKgroup* Group(std::initializer_list<TKelement*> members) {
    auto* g = new TKgroup();
    for (TKelement* m : members) {
      m->parent = g;
      g->children.push_back(m);
    }
    sheet->groups.push_back(g);
    g->UpdateBounds();
    return g;
  }
  // The selection is cleared first, so it holds exactly the given elements, in the given order.
  void Select(std::initializer_list<TKelement*> elements) {
    ClearSelection(doc->selection, false);
    for (TKelement* e : elements) AddToSelection(doc->selection, e, false);
  }
  // The widths double as identities. The pictures are told apart by width, not by pointer.
  static std::vector<double> Widths(const std::vector<TKimage*>& list) {
    std::vector<double> w;
    for (const TKimage* p : list) w.push_back(p->width);
    return w;
  }
};

TEST(PatternElementCommands, PictureStackingThroughTheViewAndUndo) {
  Pattern2D f;
  // imagesAbove holds widths 1 and 2, with b last, and imagesBelow holds 3.
  f.AddPicture(true, 1);
  TKimage* b = f.AddPicture(true, 2);
  f.AddPicture(false, 3);
  f.Connect();
  f.Select({b});
  const std::size_t undo = f.doc->layoutUndo.size();

  // Already last of its list: nothing moves and no undo entry.
  EXPECT_TRUE(f.Run(32795));
  EXPECT_EQ(f.doc->layoutUndo.size(), undo);

  // Each step gives the command and the expected width order above and below. "One down" turns
  // {1,2} into {2,1}, and "below the pattern" moves b to the end of imagesBelow.
  struct Step {
    unsigned id;
    std::vector<double> above, below;
  } steps[] = {
      {32798, {2, 1}, {3}},     // one down
      {32797, {1, 2}, {3}},     // to the top
      {32800, {2, 1}, {3}},     // to the bottom
      {32803, {1}, {3, 2}},     // below the pattern
      {32808, {1, 2}, {3}},     // above again
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(f.Run(s.id)) << s.id;
    EXPECT_EQ(Pattern2D::Widths(f.sheet->imagesAbove), s.above) << s.id;
    EXPECT_EQ(Pattern2D::Widths(f.sheet->imagesBelow), s.below) << s.id;
  }
  // Each of the five moves adds one undo entry and one setModified call.
  EXPECT_EQ(f.doc->layoutUndo.size(), undo + 5);
  EXPECT_EQ(f.modified, 5);

  // Undo undoes only the last move, so b is back below with the order {3,2}.
  f.doc->Undo();  // back before "above again"
  EXPECT_EQ(Pattern2D::Widths(f.doc->sheet->imagesAbove), (std::vector<double>{1}));
  EXPECT_EQ(Pattern2D::Widths(f.doc->sheet->imagesBelow), (std::vector<double>{3, 2}));

  // A text first in the selection: the picture commands leave everything alone.
  TKstring* t = f.AddText(0, 0);
  f.Select({t});
  const std::size_t now = f.doc->layoutUndo.size();
  // With a text first in the selection, none of these ids changes anything. That includes 32801,
  // which would delete a picture.
  for (unsigned id : {32795u, 32798u, 32797u, 32800u, 32803u, 32808u, 32801u}) f.Run(id);
  EXPECT_EQ(f.doc->layoutUndo.size(), now);
  EXPECT_EQ(f.doc->sheet->texts.size(), 1u);
}

TEST(PatternElementCommands, PicturePropertiesTakeTheSizeBackAndRefuseNoSize) {
  Pattern2D f;
  auto* texture = new PMmaterial();
  auto* image = new RGBImage();
  image->width = 600;
  image->height = 300;
  // The source image is 600 × 300 pixels, a 2:1 ratio.
  texture->sourceImage = image;
  f.sheet->textures.push_back(texture);
  // 50.8 × 25.4 mm is also 2:1, so the dialog is offered keepRatio.
  TKimage* p = f.AddPicture(true, 50.8, 25.4);
  p->texture = texture;
  p->x = 7, p->y = 9;
  ImageSizeFields offered;
  std::wstring width = L"100", height = L"40";
  bool ok = true;
  bool offeredInch = false;
  f.hooks.askImageSize = [&](bool inch, ImageSizeFields& fields) {
    offered = fields;
    offeredInch = inch;
    fields.widthText = width;
    fields.heightText = height;
    return ok;
  };
  f.Connect();
  f.Select({p});
  const std::size_t undo = f.doc->layoutUndo.size();

  // The hook answers 100 × 40. These are taken as millimetres and stored, while x and y keep their
  // values.
  f.Run(32922);
  EXPECT_EQ(offered.sourceWidth, 600);
  EXPECT_EQ(offered.sourceHeight, 300);
  EXPECT_EQ(offered.widthText, L"50.80");
  EXPECT_EQ(offered.heightText, L"25.40");
  EXPECT_TRUE(offered.keepRatio);  // 2:1 like the pixels
  EXPECT_DOUBLE_EQ(p->width, 100);
  EXPECT_DOUBLE_EQ(p->height, 40);
  EXPECT_DOUBLE_EQ(p->x, 7);  // the position stays
  EXPECT_EQ(f.doc->layoutUndo.size(), undo + 1);

  // Inch mode: shown and read back in inches; the proportions no longer match the pixels.
  iLengthUnitID = 1;
  // In inches, the current 100 mm is offered as 100 / 25.4 ≈ 3.94. The answer of 2 × 1 inches is
  // stored as 50.8 × 25.4 mm. keepRatio is false because 100:40 is not 2:1.
  width = L"2", height = L"1";
  f.Run(32922);
  EXPECT_TRUE(offeredInch);
  EXPECT_EQ(offered.widthText, L"3.94");
  EXPECT_FALSE(offered.keepRatio);
  EXPECT_DOUBLE_EQ(p->width, 50.8);
  EXPECT_DOUBLE_EQ(p->height, 25.4);
  iLengthUnitID = 0;

  // Sizes of 0 or less, a text that is no number, and a cancel change nothing.
  const std::size_t before = f.doc->layoutUndo.size();
  struct Refused {
    const wchar_t* w;
    const wchar_t* h;
    bool ok;
  } refused[] = {{L"0", L"10", true}, {L"10", L"-1", true}, {L"abc", L"10", true}, {L"30", L"30", false}};
  for (const Refused& r : refused) {
    width = r.w, height = r.h, ok = r.ok;
    f.Run(32922);
    EXPECT_DOUBLE_EQ(p->width, 50.8) << r.w << " " << r.h;
    EXPECT_DOUBLE_EQ(p->height, 25.4) << r.w << " " << r.h;
  }
  EXPECT_EQ(f.doc->layoutUndo.size(), before);
}

TEST(PatternElementCommands, DeletingAGroupedPictureOrTextDissolvesTheGroupAndForgetsPicks) {
  Pattern2D f;
  f.Connect();
  TKimage* pic = f.AddPicture(true, 20);
  TKstring* t = f.AddText(30, 30);
  TKstring* u = f.AddText(40, 40);
  // The group holds the picture and t. u stays ungrouped.
  f.Group({pic, t});
  f.core.toolEdge = f.sheet->parts[0]->edges[0];

  f.Select({pic, u});
  // Only the picture is deleted; u stays, as the later texts == {u} check shows. The group, left
  // with only t, is dissolved. The selection, u's selected flag and the tool edge are all cleared.
  EXPECT_TRUE(f.Run(32801));
  EXPECT_TRUE(f.sheet->imagesAbove.empty());
  EXPECT_TRUE(f.sheet->groups.empty()) << "a group of one is dissolved";
  EXPECT_EQ(t->parent, nullptr);
  EXPECT_TRUE(f.doc->selection.empty());
  EXPECT_FALSE(u->selected);
  EXPECT_EQ(f.core.toolEdge, nullptr);

  f.Select({t});
  const std::size_t undo = f.doc->layoutUndo.size();
  // 32855 deletes the selected text with one undo entry, and Undo brings it back.
  EXPECT_TRUE(f.Run(32855));
  EXPECT_EQ(f.sheet->texts, std::vector<TKstring*>{u});
  EXPECT_EQ(f.doc->layoutUndo.size(), undo + 1);
  f.doc->Undo();
  EXPECT_EQ(f.doc->sheet->texts.size(), 2u);
}

TEST(PatternElementCommands, TextEditAndDuplicate) {
  Pattern2D f;
  std::vector<TKstring*> edited;
  // The editor hook is handed the text and the position 0, 0.
  f.hooks.editText = [&](TKstring* text, int x, int y) {
    edited.push_back(text);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
  };
  f.Connect();
  TKstring* t = f.AddText(10, 20);
  TKstring* other = f.AddText(0, 0);
  TKgroup* g = f.Group({t, other});
  // A fresh layout entry is taken after grouping, so Undo below returns to this grouped state.
  f.doc->PushLayoutUndo(0);

  f.Select({t});
  f.Run(32853);
  EXPECT_EQ(edited, std::vector<TKstring*>{t});
  EXPECT_TRUE(f.doc->selection.empty());

  f.Select({t});
  const std::size_t undo = f.doc->layoutUndo.size();
  f.Run(32905);
  ASSERT_EQ(f.sheet->texts.size(), 3u);
  TKstring* copy = f.sheet->texts.back();
  // The copy is placed 5 over and 5 down from the original, at (15, 25). It joins the original's
  // group g, and the selection is cleared.
  EXPECT_DOUBLE_EQ(copy->x, 15);
  EXPECT_DOUBLE_EQ(copy->y, 25);
  EXPECT_EQ(copy->parent, g);
  EXPECT_TRUE(f.doc->selection.empty());
  EXPECT_EQ(f.doc->layoutUndo.size(), undo + 1);
  f.doc->Undo();
  // Undo installs another sheet, so the cached pointer is taken again before AddPicture uses it.
  f.sheet = f.doc->sheet;
  EXPECT_EQ(f.sheet->texts.size(), 2u);

  // A picture first in the selection: the text commands do nothing.
  TKimage* pic = f.AddPicture(true, 5);
  f.Select({pic});
  edited.clear();
  f.Run(32853);
  f.Run(32905);
  f.Run(32855);
  EXPECT_TRUE(edited.empty());
  EXPECT_EQ(f.doc->sheet->texts.size(), 2u);
}

// A part selected together with the group that holds it (a 3D click selects the part itself)
// moves, aligns and turns once, with its group: the same as when the group alone is selected.
TEST(PatternElementCommands, AlignAndTurnActOnSelectedRootsOnly) {
  Pattern2D f;
  // The second fixture is held by pointer so it can be destroyed before the undo at the end.
  auto other = std::make_unique<Pattern2D>();  // the group alone selected
  Pattern2D& groupOnly = *other;
  f.Connect();
  groupOnly.Connect();
  // Nothing selected: disabled, so the dispatcher runs nothing.
  EXPECT_FALSE(f.Run(32937));
  EXPECT_FALSE(f.Run(32942));

  // Part 0 is grouped with a text at (100, 100). f selects the group, that part and part 1;
  // groupOnly selects just the group and part 1.
  auto setUp = [](Pattern2D& p, bool withMember) {
    TKpart* a = p.sheet->parts[0];
    TKstring* t = p.AddText(100, 100);
    TKgroup* g = p.Group({a, t});
    if (withMember)
      p.Select({g, a, p.sheet->parts[1]});
    else
      p.Select({g, p.sheet->parts[1]});
    return g;
  };
  TKgroup* g = setUp(f, true);
  setUp(groupOnly, false);
  TKpart* a = f.sheet->parts[0];
  TKpart* b = f.sheet->parts[1];
  TKstring* t = f.sheet->texts[0];
  // The right-align target is the larger right edge of the two selected roots, the group and part
  // 1. The left target is the smaller left edge.
  const double right = std::max(g->x + g->width, b->x + b->width);
  const double left = std::min(g->x, b->x);
  const double ax = a->x, tx = t->x;
  const std::size_t undo = f.doc->layoutUndo.size();

  EXPECT_TRUE(f.Run(32938));  // right
  EXPECT_NEAR(g->x + g->width, right, 1e-9);
  EXPECT_NEAR(b->x + b->width, right, 1e-9);
  // The part and the text moved by the same amount. The part moved once, as a group member, not
  // once more on its own.
  EXPECT_NEAR(a->x - ax, t->x - tx, 1e-9) << "the member moved with its group only";

  EXPECT_TRUE(f.Run(32937));  // left
  EXPECT_NEAR(g->x, left, 1e-9);
  EXPECT_NEAR(b->x, left, 1e-9);
  EXPECT_NEAR(a->x - ax, t->x - tx, 1e-9);

  f.core.toolEdge = a->edges[0];
  // Turning clears the tool edge. Three commands give three undo entries.
  EXPECT_TRUE(f.Run(32942));
  EXPECT_EQ(f.core.toolEdge, nullptr);
  EXPECT_EQ(f.doc->layoutUndo.size(), undo + 3);
  // The same three commands on the group-only selection leave part 0 and the text at the same
  // places. Selecting the member as well changes nothing.
  for (unsigned id : {32938u, 32937u, 32942u}) EXPECT_TRUE(groupOnly.Run(id));
  const TKpart* a2 = groupOnly.sheet->parts[0];
  EXPECT_NEAR(a->x, a2->x, 1e-9);
  EXPECT_NEAR(a->y, a2->y, 1e-9);
  EXPECT_NEAR(t->x, groupOnly.sheet->texts[0]->x, 1e-9);
  EXPECT_NEAR(t->y, groupOnly.sheet->texts[0]->y, 1e-9);

  // Undo brings the layout back to where the alignment left it.
  other.reset();  // f's document installed again
  f.doc->Undo();
  EXPECT_NEAR(f.doc->sheet->parts[1]->x, left, 1e-9);
}

TEST(PatternElementCommands, ArrowKeysAndDeleteActOnRootsToo) {
  Pattern2D f;
  TKstring* t = f.AddText(10, 10);
  TKstring* u = f.AddText(20, 10);
  TKgroup* g = f.Group({t, u});
  f.Select({g, t});
  // Moving by (1, 0) shifts t from 10 to 12 and u from 20 to 22, the same amount, so t was not
  // shifted a second time by itself.
  EXPECT_TRUE(MoveSelection(*f.doc, 1, 0, false, {}));
  EXPECT_DOUBLE_EQ(t->x, 12);  // once, with the group
  EXPECT_DOUBLE_EQ(u->x, 22);
  // The group is no text or picture and its member goes with it only through the group.
  EXPECT_FALSE(DeleteSelectedItems(*f.doc, {}));
  EXPECT_EQ(f.sheet->texts.size(), 2u);
}

TEST(PatternElementCommands, FlapCommandsOnTheToolEdge) {
  Pattern2D f;
  f.Connect();
  TKedge* paired = nullptr;
  TKedge* open = nullptr;
  for (TKpart* p : f.sheet->parts)
    for (TKedge* e : p->edges) {
      // paired is an edge with no halfedgeB whose halfedgeA has a twin. open is an edge whose
      // halfedgeA has no twin.
      if (!e->halfedgeB && e->halfedgeA->twin && !paired) paired = e;
      if (!e->halfedgeA->twin && !open) open = e;
    }
  ASSERT_TRUE(paired && open);

  // Without a tool edge nothing happens.
  const std::size_t undo0 = f.doc->layoutUndo.size();
  // With no tool edge, each command still runs and returns true but adds no undo entry.
  for (unsigned id : {32931u, 32934u, 32898u, 32920u, 32881u}) EXPECT_TRUE(f.Run(id));
  EXPECT_EQ(f.doc->layoutUndo.size(), undo0);

  f.core.toolEdge = open;
  struct Boundary {
    unsigned id;
    int mode;
    bool present;
  } boundary[] = {{32931, 1, true}, {32932, 2, true}, {32933, 3, true}, {32934, 0, false}};
  for (const Boundary& c : boundary) {
    const std::size_t undo = f.doc->layoutUndo.size();
    f.core.toolEdge = open;  // the common ending forgets the hover, not the tool edge
    f.Run(c.id);
    EXPECT_EQ(open->boundaryFlapMode, c.mode) << c.id;
    EXPECT_EQ(open->halfedgeA->flap.present, c.present) << c.id;
    EXPECT_EQ(f.doc->layoutUndo.size(), undo + 1) << c.id;
  }
  // 32898 takes this side's flap away and keeps the mode.
  f.core.toolEdge = open;
  f.Run(32932);
  // 32898 removes this side's flap but keeps boundaryFlapMode at 2.
  f.Run(32898);
  EXPECT_FALSE(open->halfedgeA->flap.present);
  EXPECT_EQ(open->boundaryFlapMode, 2);
  // Pair commands need a twin.
  const std::size_t undo1 = f.doc->layoutUndo.size();
  // On an edge with no twin, the pair command adds no undo entry.
  f.Run(32920);
  EXPECT_EQ(f.doc->layoutUndo.size(), undo1);

  f.core.toolEdge = paired;
  PMhalfedge* a = paired->halfedgeA;
  struct Pair {
    unsigned id;
    bool mine, theirs;
  } pairs[] = {{32920, true, true}, {32917, true, false}, {32916, false, true}, {32919, false, false}};
  for (const Pair& c : pairs) {
    f.Run(c.id);
    EXPECT_EQ(a->flap.present, c.mine) << c.id;
    EXPECT_EQ(a->twin->flap.present, c.theirs) << c.id;
  }
  f.Run(32917);
  f.core.toolHover = paired;
  const int modified = f.modified;
  // Starting from a flap on this side only, 32881 moves it to the twin. It clears the hover edge
  // and calls setModified once.
  f.Run(32881);  // the flap changes side
  EXPECT_FALSE(a->flap.present);
  EXPECT_TRUE(a->twin->flap.present);
  EXPECT_EQ(f.core.toolHover, nullptr);
  EXPECT_EQ(f.modified, modified + 1);
}

TEST(PatternElementCommands, ToolEdgeFlapWidth) {
  Pattern2D f;
  // With no tool edge, setting the width fails.
  EXPECT_FALSE(SetToolEdgeFlapWidth(f.core, 7));
  TKedge* e = f.sheet->parts[0]->edges[0];
  f.core.toolEdge = e;
  const std::size_t undo = f.doc->layoutUndo.size();
  // Each accepted width is stored on halfedgeA's flap and adds one undo entry, ten in all.
  for (double w : {1.0, 2.0, 3.0, 5.0, 7.0, 10.0, 15.0, 20.0, 30.0, 50.0}) {
    EXPECT_TRUE(SetToolEdgeFlapWidth(f.core, w));
    EXPECT_DOUBLE_EQ(e->halfedgeA->flap.width, w);
  }
  EXPECT_EQ(f.doc->layoutUndo.size(), undo + 10);
  // Zero, a negative width and NaN are all rejected. The width stays at the last accepted value,
  // 50.
  for (double w : {0.0, -3.0, std::nan("")}) EXPECT_FALSE(SetToolEdgeFlapWidth(f.core, w));
  EXPECT_DOUBLE_EQ(e->halfedgeA->flap.width, 50.0);
}

TEST(PatternEditingCommands, AutoLayoutAsksFirstAndTheScaleFollowsTheSheet) {
  Pattern2D f;
  int asked = 0;
  bool answer = false;
  f.frameHooks.editLayoutOptions = [&] {
    ++asked;
    return answer;
  };
  // The status refresh pushes -1 into the same list, so the order of the hint and the refresh is
  // checked too.
  f.frameHooks.statusRefresh = [&] { f.hints.push_back(-1); };
  f.Connect();
  const bool fit = g_layoutFitToPage;
  const double scale = f.sheet->scale;
  const std::size_t undo = f.doc->layoutUndo.size();

  // When the options dialog is cancelled, the command still returns true but adds no undo entry,
  // no hint and no status refresh.
  EXPECT_TRUE(f.Run(32827));  // cancelled
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(f.doc->layoutUndo.size(), undo);
  EXPECT_TRUE(f.hints.empty());

  answer = true;
  g_layoutFitToPage = false;
  // With fit-to-page off, the new scale comes from scaleBeforeUnfold, three times the old one.
  // patternScale follows it.
  f.doc->scaleBeforeUnfold = scale * 3;
  f.Run(32827);
  EXPECT_NEAR(f.sheet->scale, scale * 3, 1e-9);
  EXPECT_NEAR(f.doc->patternScale, scale * 3, 1e-9);
  EXPECT_EQ(f.hints, (std::vector<int>{kHintPatternResized, -1}));
  EXPECT_EQ(f.doc->layoutUndo.size(), undo + 1);
  // Every part is laid out inside the first page's printable area or beyond, not off the top left.
  for (const TKpart* p : f.sheet->parts) {
    EXPECT_GE(p->x, -1e-9);
    EXPECT_GE(p->y, -1e-9);
  }
  // The layout is one undo entry, so Undo brings the old scale back.
  f.doc->Undo();
  EXPECT_NEAR(f.doc->sheet->scale, scale, 1e-9);
  g_layoutFitToPage = fit;
}

TEST(PatternEditingCommands, UnfoldAndDiscardRefreshTheLists) {
  ScopedUiRecorder ui;
  auto doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  tvtest::AddCube(*doc->model, 10.0);
  tvtest::FinishModel(*doc->model);
  CommandTarget frame{CmdOwner::Frame};
  EditCommandHooks hooks;
  hooks.document = [&] { return doc.get(); };
  // askDiscard always agrees, so discarding needs no input.
  hooks.askDiscard = [](int, DiscardChoice&) { return true; };
  ConnectEditCommands(frame, hooks);
  // The helper counts how many refreshes of one kind the recorder has seen so far.
  auto refreshed = [&](UiRefresh what) {
    const auto& r = ui->refreshes();
    return std::count(r.begin(), r.end(), what);
  };

  // Unfolding creates the sheet and refreshes the object list and the parts list once each. Every
  // part has a display name.
  frame.Run(32781);
  ASSERT_NE(doc->sheet, nullptr);
  EXPECT_EQ(refreshed(UiRefresh::ObjectList), 1);
  EXPECT_EQ(refreshed(UiRefresh::PartsList), 1);
  // The parts list numbered the parts before the first layout entry was taken.
  for (const TKpart* p : doc->sheet->parts) EXPECT_FALSE(p->displayName.empty());

  // Discarding removes the sheet and refreshes both lists again, bringing each count to 2.
  frame.Run(32782);
  EXPECT_EQ(doc->sheet, nullptr);
  EXPECT_EQ(refreshed(UiRefresh::ObjectList), 2);
  EXPECT_EQ(refreshed(UiRefresh::PartsList), 2);
}

}  // namespace
