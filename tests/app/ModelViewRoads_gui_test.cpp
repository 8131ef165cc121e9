// Every road by which the running program changes what the 3D view shows ends with the 3D view
// showing what a view made afresh draws of the document as it then is: the view keeps its arrays
// from frame to frame and makes them again only on the document's notices, so a road that
// changes the picture without telling the view would leave it stale. The roads are taken as the
// user takes them where a test can (commands, clicks in both views, the tool panels' buttons),
// else as the window that offers them does it. A turn of the camera makes nothing again, and a
// 20-pixel drag draws one frame.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/uiaction.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CMaterialListDialog.h"
#include "app/CModelviewerApp.h"
#include "app/CModelviewerDoc.h"
#include "app/CommandTable.h"
#include "app/CUnfoldAnimationDialog.h"
#include "app/ListLogic.h"
#include "core/ColorTable.h"
#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/Settings.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/ExplodedView.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "platform/EglContext.h"
#include "support/DocBuilder.h"
#include "support/GuiPump.h"
#include "support/LayoutGuard.h"
#include "support/RunningFrame.h"
#include "views/CModelviewerView.h"
#include "views/CTenkaizuView.h"
#include "views/DisplayState.h"
#include "views/GlViewFrame.h"
#include "views/ModelViewCore.h"
#include "views/UpdateHints.h"

namespace {

using tvtest::Pump;
using tvtest::PumpUntil;

// A road: what it does to the running program with the document installed.
struct Road {
  const char* name;
  std::function<void()> take;
  std::function<void()> before = {};  // taken first, before the picture the road must change
};

// A closed sphere of quads, two faces in three textured and the others in a plain colour, as two
// objects (the second the sphere's lower cap) so that hiding one shows; unfolded into parts when
// `unfolded`.
std::unique_ptr<PMdoc> Sphere(bool unfolded) {
  tvtest::LayoutGuard layout;
  auto doc = tvtest::MakeDocument();
  PMobject* sphere = tvtest::AddQuadSphere(*doc->model, 6, 10);
  const int texture = tvtest::AddTexturedMaterial(*doc->model, L"texture", 64);
  const int colour = tvtest::AddMaterial(*doc->model, L"colour", 0.8f, 0.4f, 0.2f);
  for (std::size_t i = 0; i < sphere->faces.size(); ++i) sphere->faces[i]->material = (i / 5) % 3 ? texture : colour;
  if (!unfolded) tvtest::AddOpenStrip(*doc->model, 3);
  tvtest::FinishModel(*doc->model);
  doc->patternScale = 40.0;
  if (unfolded) {
    g_layoutFitToPage = false;
    EXPECT_TRUE(UnfoldDocument(*doc));
    EXPECT_NE(doc->sheet, nullptr);
  }
  return doc;
}

class ModelViewRoads : public tvtest::RunningFrame {
 protected:
  void SetUp() override {
    RunningFrame::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PumpUntil([this] { return frame_->IsPlaced(); }, tvtest::kHangGuardMs));
    frame_->modelView()->SetAfterPaint([this] { ++paints3d_; });
  }
  void TearDown() override {
    if (frame_) frame_->modelView()->SetAfterPaint({});
    RunningFrame::TearDown();
    SetSettingsToDefaults();
    g_faceDisplayMode = 0;
    g_lighting = true;
    g_emphasizeFoldLines = false;
  }

  // Installs the document as the open road does and waits for both views' frames.
  void Open(std::unique_ptr<PMdoc> doc) {
    app_->document()->InstallDocument(doc.release());
    app_->document()->UpdateAllViews(kHintNewDocument);
    Settle();
  }
  // Runs the toolkit until the views have painted what was asked of them (a turn of the 3D view
  // included).
  void Settle() {
    ASSERT_TRUE(PumpUntil([this] { return Model().HasFrame() && frame_->patternView()->frame().HasFrame(); },
                          tvtest::kHangGuardMs));
    PumpUntil([this] { return !View()->core().camera.TurnRunning(); }, tvtest::kHangGuardMs);
    Pump(250);
  }
  // Takes each road on the document `make` gives, installed afresh: each must change the 3D
  // view's picture, and the picture shown must be the one a fresh view draws.
  void TakeRoads(const std::function<std::unique_ptr<PMdoc>()>& make, const std::vector<Road>& roads) {
    for (const Road& road : roads) {
      SCOPED_TRACE(road.name);
      SetSettingsToDefaults();
      Open(make());
      if (road.before) {
        road.before();
        Settle();
      }
      const std::vector<std::uint32_t> before = Shown();
      ASSERT_EQ(before, Fresh()) << "the document as opened";
      road.take();
      Settle();
      const std::vector<std::uint32_t> after = Shown();
      EXPECT_NE(after, before) << "the road changes the picture";
      EXPECT_EQ(after, Fresh()) << "the picture shown is the document's";
      if (g_pmdoc->animRunning) Run(ID_ANIMATION);  // stops it
      Pump(100);
    }
  }
  CModelviewerView* View() { return frame_->modelView(); }
  GlViewFrame& Model() { return View()->frame(); }
  void Run(unsigned id) {
    wxCommandEvent pick(wxEVT_MENU, CMainFrame::WindowIdOf(id));
    frame_->ProcessWindowEvent(pick);
  }

  static std::vector<std::uint32_t> Pixels(cairo_surface_t* s) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<std::uint32_t> out;
    out.reserve(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        out.push_back(*reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * stride + x * 4) &
                      0xFFFFFF);
    return out;
  }
  // What the 3D view shows now.
  std::vector<std::uint32_t> Shown() { return Pixels(Model().surface()); }
  // The installed document drawn by a 3D view made afresh with the shown view's camera, in a
  // context sharing the view's textures.
  std::vector<std::uint32_t> Fresh() {
    ModelViewCore& shown = View()->core();
    ModelViewCore fresh;
    std::unique_ptr<GlViewFrame> frame;
    GlViewFrame::Hooks hooks;
    hooks.initGL = [&] { fresh.InitGL(); };
    hooks.render = [&] { fresh.Render(); };
    hooks.overlays = [&](cairo_t* cr) { fresh.DrawSizeLabels(cr); };
    hooks.updateProjection = [&] {
      fresh.SetClientSize(frame->clientWidth(), frame->clientHeight());
      fresh.UpdateProjection();
    };
    frame = std::make_unique<GlViewFrame>(hooks, [this] { return static_cast<const EglContext*>(Model().context()); });
    ModelViewCore::Host host;
    host.makeCurrent = [&] { return frame->MakeCurrent(); };
    host.releaseContext = [] { EglContext::ReleaseCurrent(); };
    fresh.SetHost(host);
    const ModelCamera& c = shown.camera;
    fresh.camera.perspective = c.perspective;
    fresh.camera.angleX = c.angleX;
    fresh.camera.angleY = c.angleY;
    fresh.camera.dolly = c.dolly;
    fresh.camera.panX = c.panX;
    fresh.camera.panY = c.panY;
    fresh.camera.rotationCentre = c.rotationCentre;
    fresh.camera.modelScale = c.modelScale;
    for (int i = 0; i < 3; ++i) fresh.camera.lookAt[i] = c.lookAt[i];
    frame->OnSize(Model().clientWidth(), Model().clientHeight());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(fresh.projectionMatrix[i], shown.projectionMatrix[i]);
    EXPECT_TRUE(frame->Draw());
    std::vector<std::uint32_t> pixels = Pixels(frame->surface());
    frame.reset();
    return pixels;
  }
  // The 2D view's window point (screen coordinates) inside the first face of the part that lies
  // in the view; the 3D view's point on the face nearest the middle of the model.
  wxPoint PointOnPart(const TKpart* part) {
    CTenkaizuView* view = frame_->patternView();
    const PMface* face = part->faces.front();
    Point2 c(0, 0);
    for (const PMhalfedge* h : face->corners) c = Point2(c.x + h->pos2d.x, c.y + h->pos2d.y);
    const double n = static_cast<double>(face->corners.size());
    const gdi::Point p = view->core().viewport.PatternToScreen(Point2(part->x + c.x / n, part->y + c.y / n));
    return view->ClientToScreen(wxPoint(p.x, p.y));
  }
  wxPoint PointOnModel(const PMface* face) {
    Point3 w;
    View()->core().projector.Project(w, face->centroid.x, face->centroid.y, face->centroid.z, false);
    return View()->ClientToScreen(wxPoint(static_cast<int>(w.x), static_cast<int>(w.y)));
  }

  int paints3d_ = 0;
};


TEST_F(ModelViewRoads, EveryRoadWithAPatternShowsTheDocumentAsItIs) {
  wxUIActionSimulator input;
  auto part = [](int i) { return g_pmdoc->sheet->parts[static_cast<std::size_t>(i)]; };
  const std::vector<Road> roads = {
      {"texture and colour", [&] { Run(32837); }},
      {"lighting", [&] { Run(32779); }},
      {"fold-line emphasis", [&] { Run(32954); }},
      {"cut highlight", [&] { Run(32843); }},
      {"assembled size", [&] { Run(32958); }},
      {"a part clicked in the 2D view",
       [&] {
         input.MouseMove(PointOnPart(part(1)));
         Pump(100);
         input.MouseClick();
       }},
      {"a face checked by a double click in the 2D view, and the turn towards it",
       [&] {
         input.MouseMove(PointOnPart(part(2)));
         Pump(100);
         input.MouseDblClick();
         Pump(100);
         PumpUntil([&] { return !View()->core().camera.TurnRunning(); }, tvtest::kHangGuardMs);
       }},
      {"a face clicked in the 3D view",
       [&] {
         input.MouseMove(PointOnModel(part(0)->faces.front()));
         Pump(100);
         input.MouseClick();
       }},
      {"a click beside the model after a selection",
       [&] {
         input.MouseMove(View()->ClientToScreen(wxPoint(5, 5)));
         Pump(100);
         input.MouseClick();
       },
       [&] {
         SelectOnly(g_pmdoc->selection, part(0), false);
         app_->document()->UpdateAllViews(kHintRedraw);
       }},
      {"parts selected in the parts list",
       [&] {
         ApplyPartSelection(g_pmdoc, {part(0), part(1)});
         app_->document()->UpdateAllViews(kHintRedraw);
       }},
      {"the texture filter",
       [&] {
         bTextureSmooth = !bTextureSmooth;
         app_->document()->UpdateAllViews(kHintTextureFilter);
       }},
      {"a material's texture cleared in the texture panel",
       [&] {
         Run(32833);
         Pump(200);
         CMaterialListDialog* panel = nullptr;
         for (wxWindow* w : frame_->GetChildren())
           if (auto* p = dynamic_cast<CMaterialListDialog*>(w)) panel = p;
         ASSERT_NE(panel, nullptr);
         auto* list = dynamic_cast<wxListBox*>(panel->FindWindow("1086"));
         auto* clear = dynamic_cast<wxButton*>(panel->FindWindow("1089"));
         ASSERT_TRUE(list && clear);
         list->SetSelection(0);
         wxCommandEvent select(wxEVT_LISTBOX, list->GetId());
         select.SetEventObject(list);
         select.SetInt(0);
         list->HandleWindowEvent(select);
         wxCommandEvent press(wxEVT_BUTTON, clear->GetId());
         press.SetEventObject(clear);
         clear->HandleWindowEvent(press);
         panel->Close();
       }},
      {"display colours changed in the settings",
       [&] {
         g_colorTable[kColorMountainEdge] = 0x000000FF;
         g_colorTable[kColorValleyEdge] = 0x00FF0000;
         app_->document()->UpdateAllViews(kHintRedraw);
       }},
      {"the fold animation played",
       [&] {
         Run(ID_ANIMATION);
         Pump(200);
         CUnfoldAnimationDialog* panel = nullptr;
         for (wxWindow* w : frame_->GetChildren())
           if (auto* p = dynamic_cast<CUnfoldAnimationDialog*>(w)) panel = p;
         ASSERT_NE(panel, nullptr);
         auto press = [panel](const char* id) {
           wxWindow* b = panel->FindWindow(id);
           ASSERT_NE(b, nullptr);
           wxCommandEvent e(wxEVT_BUTTON, b->GetId());
           e.SetEventObject(b);
           b->HandleWindowEvent(e);
         };
         press("1270");
         PumpUntil([] { return g_pmdoc->animPos > 0.2; }, tvtest::kHangGuardMs);
         press("1271");
       }},
      {"the model moved and every hint after it",
       [&] {
         // A notice of every kind tells the view the document changed; the hints that only move
         // the camera or the 2D view follow.
         for (int hint : {kHintRedraw, kHintProjection, kHintPatternResized, kHintUnfolded, kHintClearSelection,
                          kHintUndoRedo, kHintPageGrid, kHintFlapsShown, kHintToolChanged, kHintObjectsChanged}) {
           for (PMobject* o : g_pmdoc->model->objects)
             for (PMvertex* v : o->vertices) v->y += 0.01;
           UpdateExplodedView(g_pmdoc->model);
           app_->document()->UpdateAllViews(hint);
           Settle();
           EXPECT_EQ(Shown(), Fresh()) << "hint " << hint;
         }
       }},
      {"another document opened", [&] { Open(Sphere(false)); }},
  };
  TakeRoads([] { return Sphere(true); }, roads);
}

TEST_F(ModelViewRoads, EveryRoadWithoutAPatternShowsTheDocumentAsItIs) {
  const std::vector<Road> roads = {
      {"an object hidden in the object list",
       [&] {
         ApplyObjectSelection(g_pmdoc, {g_pmdoc->model->objects[0]});
         app_->document()->UpdateAllViews(kHintRedraw);
       }},
      {"faces turned inside out", [&] { Run(32784); }},
      // Every edit keeps the state it made: the undo goes back to the first turn.
      {"faces turned inside out twice and once back by undo", [&] { Run(32849); },
       [&] {
         Run(32784);
         Settle();
         Run(32784);
       }},
      {"every edge marked as cut", [&] { Run(32936); }},
      {"faces hidden", [&] { Run(32825); }},
  };
  TakeRoads([] { return Sphere(false); }, roads);
}

// A turn of the camera touches no face: the 3D view makes nothing again, and a 20-pixel drag
// draws one frame.
TEST_F(ModelViewRoads, ADragStepDrawsOneFrameAndMakesNothing) {
  Open(Sphere(true));
  const ModelGLBatches::Counts made = View()->core().batchCounts();
  const int rendered = Model().renderedFrames();
  const int paints = paints3d_;
  wxUIActionSimulator input;
  const wxPoint middle = View()->GetScreenRect().GetPosition() + View()->GetClientSize() / 2;
  input.MouseMove(middle);
  Pump(200);
  input.MouseDown();
  Pump(200);
  input.MouseMove(middle + wxPoint(20, 0));
  ASSERT_TRUE(PumpUntil([&] { return paints3d_ > paints; }, tvtest::kHangGuardMs));
  Pump(300);
  input.MouseUp();
  Pump(200);
  EXPECT_EQ(Model().renderedFrames() - rendered, 1);
  EXPECT_EQ(View()->core().batchCounts().faces, made.faces);
  EXPECT_EQ(View()->core().batchCounts().edges, made.edges);
  EXPECT_EQ(View()->core().batchCounts().lists, made.lists);
  EXPECT_EQ(Shown(), Fresh());
}

}  // namespace
