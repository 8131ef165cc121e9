// Which paints of the running program draw a new frame: a window uncovered (a menu, a tool tip
// or another window gone from over the views) shows the frames it showed; a repaint asked for
// when nothing shown changed takes the kept pictures; a display switch that only the 2D view
// shows draws nothing new in the 3D view, and one that changes only the 2D view's labels keeps
// its rendered picture.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "app/CModelviewerDoc.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/GuiPump.h"
#include "support/PatternBuilder.h"
#include "support/RunningFrame.h"
#include "support/SharedWork.h"
#include "support/UiRecorder.h"
#include "views/CModelviewerView.h"
#include "views/CTenkaizuView.h"
#include "views/DisplayState.h"
#include "views/PatternViewCore.h"
#include "views/UpdateHints.h"

namespace {

using tvtest::Pump;
using tvtest::PumpUntil;

class ViewRedraw : public tvtest::RunningFrame {
 protected:
  void SetUp() override {
    RunningFrame::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PumpUntil([this] { return frame_->IsPlaced(); }));
    // A textured strip of four squares laid out as two parts, as the open road installs it.
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    PMobject* strip = tvtest::AddOpenStrip(*doc->model, 4);
    tvtest::AddTexturedMaterial(*doc->model, L"paper", 64);
    tvtest::FinishModel(*doc->model);
    doc->patternScale = 10.0;
    tvtest::LayOutObject(*doc, strip, {0, 0, 1, 1});
    doc->sheet->UpdateBounds(true);
    app_->document()->InstallDocument(doc.release());
    app_->document()->UpdateAllViews(kHintNewDocument);
    frame_->modelView()->SetAfterPaint([this] { ++paints3d_; });
    frame_->patternView()->SetAfterPaint([this] { ++paints2d_; });
    ASSERT_TRUE(PumpUntil([this] { return Model().HasFrame() && Pattern().HasFrame(); }));
    Pump(200);
  }
  void TearDown() override {
    if (frame_) {
      frame_->modelView()->SetAfterPaint({});
      frame_->patternView()->SetAfterPaint({});
    }
    RunningFrame::TearDown();
    SetSettingsToDefaults();
  }
  GlViewFrame& Model() { return frame_->modelView()->frame(); }
  GlViewFrame& Pattern() { return frame_->patternView()->frame(); }
  // The command as a tool-bar button or menu item sends it.
  void Run(unsigned id) {
    wxCommandEvent pick(wxEVT_MENU, CMainFrame::WindowIdOf(id));
    frame_->ProcessWindowEvent(pick);
  }

  int paints3d_ = 0, paints2d_ = 0;
};

TEST_F(ViewRedraw, UncoveringTheViewsShowsTheirFramesAgainWithoutDrawingNewOnes) {
  const int rendered3d = Model().renderedFrames(), rendered2d = Pattern().renderedFrames();
  const int reused2d = Pattern().reusedFrames();
  const int paints3d = paints3d_, paints2d = paints2d_;
  {
    // A borderless window over both views, then gone, as a menu closes.
    const wxRect views = frame_->modelView()->GetScreenRect().Union(frame_->patternView()->GetScreenRect());
    auto* cover = new wxFrame(nullptr, wxID_ANY, wxS("cover"), views.GetPosition(), views.GetSize(),
                              wxFRAME_NO_TASKBAR | wxBORDER_NONE | wxSTAY_ON_TOP);
    cover->Show();
    Pump(300);
    cover->Destroy();
  }
  ASSERT_TRUE(PumpUntil([&] { return paints3d_ > paints3d && paints2d_ > paints2d; }));
  EXPECT_EQ(Model().renderedFrames(), rendered3d);
  EXPECT_EQ(Pattern().renderedFrames(), rendered2d);
  EXPECT_EQ(Pattern().reusedFrames(), reused2d);

  // Asked for, a frame is made: from the kept picture, as nothing it shows changed.
  const int reused3d = Model().reusedFrames();
  frame_->patternView()->Refresh(false);
  frame_->modelView()->Refresh(false);
  ASSERT_TRUE(PumpUntil([&] { return Model().reusedFrames() > reused3d && Pattern().reusedFrames() > reused2d; }));
  EXPECT_EQ(Model().renderedFrames(), rendered3d);
}

TEST_F(ViewRedraw, SwitchesDrawOnlyWhatTheyChange) {
  struct Case {
    const char* name;
    unsigned id;
    bool modelView;       // the 3D view draws a new frame
    bool patternPicture;  // the 2D view renders its picture again (else only its labels)
  };
  const Case cases[] = {
      {"page numbers", 32856, false, false}, {"edge numbers", 32815, false, false},
      {"overlap paint", 32845, false, true}, {"grid", 32914, false, true},
      {"texture and colour", 32837, true, true}, {"fold-line emphasis", 32954, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int turn = 0; turn < 2; ++turn) {
      const int rendered3d = Model().renderedFrames(), rendered2d = Pattern().renderedFrames();
      const int reused2d = Pattern().reusedFrames();
      const int paints3d = paints3d_, paints2d = paints2d_;
      Run(c.id);
      ASSERT_TRUE(PumpUntil([&] { return paints2d_ > paints2d && (!c.modelView || paints3d_ > paints3d); }));
      Pump(150);
      EXPECT_EQ(Model().renderedFrames() - rendered3d, c.modelView ? 1 : 0);
      EXPECT_EQ(paints3d_ - paints3d, c.modelView ? 1 : 0);
      EXPECT_EQ(Pattern().renderedFrames() - rendered2d, c.patternPicture ? 1 : 0);
      EXPECT_EQ(Pattern().reusedFrames() - reused2d, c.patternPicture ? 0 : 1);
      EXPECT_EQ(paints2d_ - paints2d, 1);
    }
  }
}

// Out of memory while a view makes its arrays, on a helper thread or on the program's own: each
// view says so once, as it says a surface it cannot make, and shows no picture; the program and
// the document stay. A new document draws again.
TEST_F(ViewRedraw, OutOfMemoryWhileDrawingIsSaidOnceAndTheNextDocumentDraws) {
  const tvtest::WorkSharedAs fourCores(4, 1);
  PMdoc* doc = g_pmdoc;
  for (bool onHelper : {true, false}) {
    SCOPED_TRACE(onHelper ? "on a helper thread" : "on the program's thread");
    ScopedUiRecorder ui;
    {
      const tvtest::WorkerFaultScope fault([onHelper](bool helper) {
        if (helper == onHelper) throw std::bad_alloc();
      });
      app_->document()->UpdateAllViews(kHintNewDocument);
      ASSERT_TRUE(PumpUntil([&] { return ui->texts().size() >= 2; }));
      Pump(200);
      EXPECT_EQ(ui->texts(), (std::vector<std::wstring>{L"DIB Create Failed", L"DIB Create Failed"}));
      EXPECT_FALSE(Model().HasFrame());
      EXPECT_FALSE(Pattern().HasFrame());
      // Asked to draw again, they stay quiet until something new comes.
      frame_->modelView()->Refresh(false);
      frame_->patternView()->Refresh(false);
      Pump(200);
      EXPECT_EQ(ui->texts().size(), 2u);
    }
    EXPECT_EQ(g_pmdoc, doc);
    app_->document()->UpdateAllViews(kHintNewDocument);
    ASSERT_TRUE(PumpUntil([this] { return Model().HasFrame() && Pattern().HasFrame(); }));
    EXPECT_EQ(ui->texts().size(), 2u);
  }
}

// The glue marks of the edge under the pointer (the edge, and the arrow to its partner) go when
// the pointer leaves the 2D view, for the status bar say: the view is drawn again without them.
TEST_F(ViewRedraw, TheGlueMarksGoWhenThePointerLeavesThePatternView) {
  CTenkaizuView* view = frame_->patternView();
  PatternViewCore& core = view->core();
  // A point of the view over an outline edge that glues to the other part.
  const wxSize size = view->GetClientSize();
  wxPoint over(-1, -1);
  for (int y = 0; y < size.y && over.x < 0; y += 2)
    for (int x = 0; x < size.x && over.x < 0; x += 2)
      if (PMhalfedge* e = core.HitTestOutlineEdge(x, y); e && !CollectGlueRun(e).empty()) over = wxPoint(x, y);
  ASSERT_GE(over.x, 0);
  auto send = [view](wxEventType type, wxPoint at) {
    wxMouseEvent e(type);
    e.SetPosition(at);
    e.SetEventObject(view);
    view->ProcessWindowEvent(e);
  };
  const int before = paints2d_;
  send(wxEVT_MOTION, over);
  ASSERT_NE(core.hoveredHalfedge, nullptr);
  EXPECT_FALSE(core.hoverRun.empty());
  ASSERT_TRUE(PumpUntil([&] { return paints2d_ > before; })) << "drawn with the marks";
  Pump(100);
  const int paints = paints2d_;
  send(wxEVT_LEAVE_WINDOW, wxPoint(over.x, size.y + 5));
  EXPECT_EQ(core.hoveredHalfedge, nullptr);
  EXPECT_TRUE(core.hoverRun.empty());
  EXPECT_TRUE(PumpUntil([&] { return paints2d_ > paints; })) << "drawn again without the marks";
  // Back over the edge, the marks come back.
  send(wxEVT_MOTION, over);
  EXPECT_NE(core.hoveredHalfedge, nullptr);
}

// A click in the 2D view draws the 3D view again only when what the 3D view shows changed (the
// parts selected, the face checked): a click on the paper with nothing selected, or on the part
// already selected, draws no new 3D frame.
TEST_F(ViewRedraw, AClickInThePatternViewDrawsTheModelViewOnlyWhenItsPictureChanges) {
  CTenkaizuView* view = frame_->patternView();
  const PMdoc* doc = g_pmdoc;
  ASSERT_GE(doc->sheet->parts.size(), 1u);
  // The window point in the middle of the first face of the first part, and one on the paper.
  const TKpart* part = doc->sheet->parts[0];
  double mx = 0, my = 0;
  for (const PMhalfedge* c : part->faces[0]->corners) {
    mx += c->pos2d.x / part->faces[0]->corners.size();
    my += c->pos2d.y / part->faces[0]->corners.size();
  }
  const gdi::Point inPart = view->core().viewport.PatternToScreen(Point2(part->x + mx, part->y + my));
  const gdi::Point paper = view->core().viewport.PatternToScreen(Point2(-10, -10));
  auto click = [view](const gdi::Point& at) {
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
      wxMouseEvent e(type);
      e.SetPosition(wxPoint(at.x, at.y));
      e.m_leftDown = type == wxEVT_LEFT_DOWN;
      e.SetEventObject(view);
      view->GetEventHandler()->ProcessEvent(e);
    }
  };
  struct Case {
    const char* name;
    gdi::Point at;
    bool drawn;  // the 3D view renders a new frame
  };
  const Case cases[] = {
      {"the paper, nothing selected", paper, false},
      {"a part selected", inPart, true},
      {"the part selected again", inPart, false},
      {"the paper: the selection cleared", paper, true},
      {"the paper again", paper, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int rendered = Model().renderedFrames();
    click(c.at);
    if (c.drawn)
      EXPECT_TRUE(PumpUntil([&] { return Model().renderedFrames() > rendered; }));
    else
      Pump(300);
    EXPECT_EQ(Model().renderedFrames() > rendered, c.drawn);
  }
}

}  // namespace
