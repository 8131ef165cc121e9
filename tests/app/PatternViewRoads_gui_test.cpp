// The 2D view keeps its arrays and its picture from frame to frame and makes them again only on
// the document's notices. Whatever road changes what it shows (a View command, a click that
// selects, a face check, an edit and its undo, a model command, a colour, the view's own pan,
// zoom and hover), the window then shows exactly what a view made afresh for the document as it
// stands shows; and the roads that only move the view read nothing of the pattern.
#include <gtest/gtest.h>
#include <wx/app.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "app/CModelviewerDoc.h"
#include "app/CommandTable.h"
#include "core/ColorTable.h"
#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/Settings.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "platform/gdi/CairoDrawContext.h"
#include "support/DocBuilder.h"
#include "support/GuiPump.h"
#include "support/PatternBuilder.h"
#include "support/RunningFrame.h"
#include "support/SurfacePixels.h"
#include "views/CColorHolder.h"
#include "views/CTenkaizuView.h"
#include "views/DisplayState.h"
#include "views/GlViewFrame.h"
#include "views/PatternGLRenderer.h"
#include "views/PatternOverlays.h"
#include "views/UpdateHints.h"

namespace {

using tvtest::Pump;
using tvtest::PumpUntil;

// A road through the program and the way to take it.
struct Road {
  const char* name;
  std::function<void()> go;
};

class PatternViewRoads : public tvtest::RunningFrame {
 protected:
  void SetUp() override {
    RunningFrame::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PumpUntil([this] { return frame_->IsPlaced(); }));
    // Rows of textured parts with flaps, as the open road installs them.
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    tvtest::AddPartRowsPattern(*doc, 6, 2, 12.0, 3.0);
    doc->PushLayoutUndo(0);
    app_->document()->InstallDocument(doc.release());
    app_->document()->UpdateAllViews(kHintNewDocument);
    View()->SetAfterPaint([this] { ++paints_; });
    ASSERT_TRUE(PumpUntil([this] { return View()->frame().HasFrame(); }));
    Pump(200);
  }
  void TearDown() override {
    if (frame_) View()->SetAfterPaint({});
    RunningFrame::TearDown();
    SetSettingsToDefaults();
    g_showGrid = g_showGuides = g_showPageNumbers = g_checkCollisionOnMove = g_emphasizeFoldLines = false;
    g_faceDisplayMode = 0;
    CColorHolder::ResetColors();
  }
  CTenkaizuView* View() { return frame_->patternView(); }
  PMdoc* Doc() { return g_pmdoc; }
  // The command as a tool-bar button or menu item sends it.
  void Run(unsigned id) {
    wxCommandEvent pick(wxEVT_MENU, CMainFrame::WindowIdOf(id));
    frame_->ProcessWindowEvent(pick);
  }
  void Mouse(wxEventType type, const gdi::Point& at, bool left = false, bool right = false) {
    wxMouseEvent e(type);
    e.SetPosition(wxPoint(at.x, at.y));
    e.m_leftDown = left;
    e.m_rightDown = right;
    e.SetEventObject(View());
    View()->GetEventHandler()->ProcessEvent(e);
  }
  void Click(const gdi::Point& at) {
    Mouse(wxEVT_LEFT_DOWN, at, true);
    Mouse(wxEVT_LEFT_UP, at);
  }
  void Key(int code) {
    wxKeyEvent e(wxEVT_KEY_DOWN);
    e.m_keyCode = code;
    e.SetEventObject(View());
    View()->GetEventHandler()->ProcessEvent(e);
    wxKeyEvent up(wxEVT_KEY_UP);
    up.m_keyCode = code;
    up.SetEventObject(View());
    View()->GetEventHandler()->ProcessEvent(up);
  }
  // The window point of a sheet point.
  gdi::Point At(double x, double y) { return View()->core().viewport.PatternToScreen(Point2(x, y)); }
  // The window point in the middle of a part's first face.
  gdi::Point InPart(std::size_t index) {
    const TKpart* part = Doc()->sheet->parts[index];
    const PMface* face = part->faces[0];
    double x = 0, y = 0;
    for (const PMhalfedge* c : face->corners) {
      x += c->pos2d.x;
      y += c->pos2d.y;
    }
    const double n = static_cast<double>(face->corners.size());
    return At(part->x + x / n, part->y + y / n);
  }

  // Waits for the view's next paint; the pixels in which the window's picture differs from the
  // same document drawn by a renderer and overlays made afresh.
  int PaintedDifference() {
    const int before = paints_;
    if (!PumpUntil([&] { return paints_ > before; })) {
      ADD_FAILURE() << "no paint";
      return -1;
    }
    Pump(50);
    return DifferenceFromAFreshView();
  }
  int DifferenceFromAFreshView() {
    CTenkaizuView* view = View();
    PatternViewCore& core = view->core();
    PatternGLRenderer fresh;
    fresh.rotationLineShown = view->renderer().rotationLineShown;
    fresh.rotationPart = view->renderer().rotationPart;
    fresh.rotationLine[0] = view->renderer().rotationLine[0];
    fresh.rotationLine[1] = view->renderer().rotationLine[1];
    PatternOverlays overlays(core.viewport);
    GlViewFrame::Hooks hooks;
    hooks.initGL = [&] { fresh.InitGL(); };
    hooks.render = [&] { fresh.Render(core.viewport); };
    hooks.overlays = [&](cairo_t* cr) {
      gdi::CairoDrawContext dc(cr, gdi::DeviceCaps{});
      overlays.SetPartBoxes(&fresh.batches().partBoxes());
      overlays.DrawOverlays(dc);
      overlays.SetPartBoxes(nullptr);
      overlays.DrawGdiPlusOverlay(dc, core.hoverRun, core.hoveredHalfedge);
      if (cutTomboType != 0) overlays.DrawCutAreaLabels(dc);
    };
    GlViewFrame frame(hooks, [view] { return static_cast<const EglContext*>(view->frame().context()); });
    frame.OnSize(view->frame().clientWidth(), view->frame().clientHeight());
    if (!frame.Draw()) {
      ADD_FAILURE() << "the fresh frame was not drawn";
      return -1;
    }
    if (frame.MakeCurrent()) {
      fresh.ReleaseGL();
      EglContext::ReleaseCurrent();
    }
    return tvtest::DifferingPixels(view->frame().surface(), frame.surface());
  }

  int paints_ = 0;
};

TEST_F(PatternViewRoads, EveryRoadShowsWhatAFreshViewShows) {
  ASSERT_EQ(DifferenceFromAFreshView(), 0) << "as opened";
  const std::vector<Road> roads = {
      {"texture and colour", [this] { Run(ID_TOGGLE_TEXTURE); }},
      {"texture and colour back", [this] { Run(ID_TOGGLE_TEXTURE); }},
      {"fold-line emphasis", [this] { Run(ID_TOGGLE_FOLD_LINE_EMPHASIS); }},
      {"a part selected under the emphasis", [this] { Click(InPart(4)); }},
      {"another part selected", [this] { Click(InPart(9)); }},
      {"a second part added with Ctrl", [this] {
         wxMouseEvent e(wxEVT_LEFT_DOWN);
         const gdi::Point p = InPart(2);
         e.SetPosition(wxPoint(p.x, p.y));
         e.m_leftDown = true;
         e.m_controlDown = true;
         View()->GetEventHandler()->ProcessEvent(e);
         Mouse(wxEVT_LEFT_UP, p);
       }},
      {"the paper clicked: nothing selected", [this] { Click(At(-10, -10)); }},
      {"a face checked", [this] {
         Mouse(wxEVT_LEFT_DOWN, InPart(7), true);
         Mouse(wxEVT_LEFT_UP, InPart(7));
         Mouse(wxEVT_LEFT_DCLICK, InPart(7), true);
         Mouse(wxEVT_LEFT_UP, InPart(7));
       }},
      {"the check cleared by the next click", [this] { Click(InPart(1)); }},
      {"the selection moved by the arrow keys", [this] {
         Key(WXK_RIGHT);
         Key(WXK_DOWN);
       }},
      {"undo", [this] { Run(ID_UNDO); }},
      {"redo", [this] { Run(ID_EDIT_REDO); }},
      {"two parts selected", [this] {
         Click(InPart(3));
         wxMouseEvent e(wxEVT_LEFT_DOWN);
         const gdi::Point p = InPart(8);
         e.SetPosition(wxPoint(p.x, p.y));
         e.m_leftDown = true;
         e.m_shiftDown = true;
         View()->GetEventHandler()->ProcessEvent(e);
         Mouse(wxEVT_LEFT_UP, p);
       }},
      {"grouped", [this] { Run(ID_GROUP); }},
      {"ungrouped", [this] { Run(ID_UNGROUP); }},
      {"fold-line emphasis back", [this] { Run(ID_TOGGLE_FOLD_LINE_EMPHASIS); }},
      {"overlap paint", [this] { Run(ID_TOGGLE_OVERLAP_PAINT); }},
      {"cut highlight", [this] { Run(ID_TOGGLE_CUT_HIGHLIGHT); }},
      {"lighting", [this] { Run(ID_TOGGLE_LIGHTING); }},
      {"overlap paint back", [this] { Run(ID_TOGGLE_OVERLAP_PAINT); }},
      {"flaps", [this] { Run(ID_TOGGLE_FLAPS); }},
      {"flaps back", [this] { Run(ID_TOGGLE_FLAPS); }},
      {"grid", [this] { Run(ID_TOGGLE_GRID); }},
      {"guides", [this] { Run(ID_TOGGLE_GUIDES); }},
      {"print line darkness", [this] { Run(ID_TOGGLE_PRINT_LINE_DARKNESS); }},
      {"collision check", [this] { Run(ID_TOGGLE_COLLISION_CHECK); }},
      {"collision check back", [this] { Run(ID_TOGGLE_COLLISION_CHECK); }},
      {"edge numbers", [this] { Run(ID_TOGGLE_EDGE_NUMBERS); }},
      {"fold angles", [this] { Run(ID_TOGGLE_FOLD_ANGLES); }},
      {"page numbers", [this] { Run(ID_TOGGLE_PAGE_NUMBERS); }},
      {"part names", [this] { Run(ID_TOGGLE_PART_NAMES); }},
      {"model and pattern mirrored", [this] { Run(ID_MIRROR_MODEL); }},
      {"a display colour changed", [this] {
         CColorHolder::SetColor(kColorValleyEdge, RGB(10, 200, 30));
         CColorHolder::SetColor(kColorMountainEdge, RGB(200, 10, 30));
         Run(ID_TOGGLE_FOLD_LINE_EMPHASIS);
       }},
      {"a flap's colour changed with a redraw", [this] {
         for (TKpart* part : Doc()->sheet->parts)
           for (TKedge* e : part->edges) e->halfedgeA->flap.color[1] = 0.7f;
         app_->document()->UpdateAllViews(kHintRedraw);
       }},
      {"fit", [this] { Run(ID_FIT_PATTERN); }},
  };
  for (const Road& r : roads) {
    r.go();
    EXPECT_EQ(PaintedDifference(), 0) << r.name;
  }
}

// Zoom, pan and the hover marks move the view or draw over it: no frame of theirs reads the
// pattern, and the window still shows what a fresh view shows.
TEST_F(PatternViewRoads, ZoomPanAndHoverReadNothingOfThePattern) {
  const PatternGLBatches& b = View()->renderer().batches();
  const int reads = b.patternReads(), marks = b.markReads();
  const std::vector<Road> roads = {
      {"wheel zoom", [this] {
         wxMouseEvent e(wxEVT_MOUSEWHEEL);
         const wxPoint centre(View()->GetClientSize().x / 2, View()->GetClientSize().y / 2);
         e.SetPosition(centre);
         e.m_wheelRotation = -120;
         e.m_wheelDelta = 120;
         e.SetEventObject(View());
         View()->GetEventHandler()->ProcessEvent(e);
       }},
      {"pan with the right button", [this] {
         const gdi::Point a = InPart(5);
         Mouse(wxEVT_RIGHT_DOWN, a, false, true);
         Mouse(wxEVT_MOTION, gdi::Point{a.x + 20, a.y + 7}, false, true);
         Mouse(wxEVT_RIGHT_UP, gdi::Point{a.x + 20, a.y + 7});
       }},
      {"hover over an edge that glues to another part", [this] {
         const TKpart* part = Doc()->sheet->parts[2];
         for (const TKedge* e : part->edges) {
           const PMhalfedge* h = e->halfedgeA;
           if (e->halfedgeB || !h->twin) continue;
           Mouse(wxEVT_MOTION, At(part->x + (h->pos2d.x + h->next->pos2d.x) / 2,
                                  part->y + (h->pos2d.y + h->next->pos2d.y) / 2));
           break;
         }
       }},
  };
  for (const Road& r : roads) {
    r.go();
    EXPECT_EQ(PaintedDifference(), 0) << r.name;
  }
  EXPECT_FALSE(View()->core().hoverRun.empty());
  EXPECT_EQ(b.patternReads(), reads);
  EXPECT_EQ(b.markReads(), marks);
}

// A selection made in the other view and a display switch announce that the document itself is
// the same: the 2D view reads the marks again, nothing else of the pattern, and still shows what
// a fresh view shows.
TEST_F(PatternViewRoads, ViewStateNoticesReadOnlyTheMarks) {
  const PatternGLBatches& b = View()->renderer().batches();
  const int reads = b.patternReads(), marks = b.markReads();
  const std::vector<Road> roads = {
      {"a part selected in the 3D view", [this] {
         SelectOnly(Doc()->selection, Doc()->sheet->parts[3], true);
         ViewStateNotice selectionOnly;
         app_->document()->UpdateAllViews(kHintRedraw);
       }},
      {"texture and colour", [this] { Run(ID_TOGGLE_TEXTURE); }},
      {"print line darkness", [this] { Run(ID_TOGGLE_PRINT_LINE_DARKNESS); }},
      {"overlap paint", [this] { Run(ID_TOGGLE_OVERLAP_PAINT); }},
      {"edge numbers", [this] { Run(ID_TOGGLE_EDGE_NUMBERS); }},
      {"grid", [this] { Run(ID_TOGGLE_GRID); }},
      {"grid back", [this] { Run(ID_TOGGLE_GRID); }},
      {"edge numbers back", [this] { Run(ID_TOGGLE_EDGE_NUMBERS); }},
      {"overlap paint back", [this] { Run(ID_TOGGLE_OVERLAP_PAINT); }},
      {"print line darkness back", [this] { Run(ID_TOGGLE_PRINT_LINE_DARKNESS); }},
      {"texture and colour back", [this] { Run(ID_TOGGLE_TEXTURE); }},
  };
  for (const Road& r : roads) {
    r.go();
    EXPECT_EQ(PaintedDifference(), 0) << r.name;
  }
  EXPECT_EQ(b.patternReads(), reads);
  EXPECT_GT(b.markReads(), marks);
}

}  // namespace
