#include "views/CTenkaizuView.h"

#include <GL/gl.h>
#include <wx/cursor.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/splitter.h>
#include <wx/utils.h>

#include <new>

#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/Settings.h"
#include "core/geometry/Fingerprinter.h"
#include "core/mesh/PMmodel.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "platform/gdi/CairoDrawContext.h"
#include "views/CModelviewerView.h"
#include "views/DisplayState.h"
#include "views/PatternElementEdits.h"
#include "views/UpdateHints.h"

namespace {

// Cursors of the text tool and the three edge-colour modes: an arrow with a small mark beside
// it, drawn here so the program needs no cursor files.
const wxCursor& ToolCursor(int kind) {
  static wxCursor cursors[4];
  static bool made[4] = {};
  if (!made[kind]) {
    wxBitmap bitmap(32, 32, 24);
    {
      wxMemoryDC dc(bitmap);
      dc.SetBackground(*wxWHITE_BRUSH);
      dc.Clear();
      dc.SetPen(*wxBLACK_PEN);
      dc.SetBrush(*wxWHITE_BRUSH);
      const wxPoint arrow[7] = {{0, 0}, {0, 15}, {4, 11}, {7, 17}, {9, 16}, {6, 10}, {11, 10}};
      dc.DrawPolygon(7, arrow);
      static const wxColour marks[4] = {wxColour(0, 0, 0), wxColour(255, 0, 0), wxColour(0, 0, 255),
                                        wxColour(0, 160, 0)};
      if (kind == 0) {
        dc.SetFont(wxFont(wxFontInfo(9).Bold()));
        dc.DrawText(wxT("A"), 14, 14);
      } else {
        dc.SetBrush(wxBrush(marks[kind]));
        dc.DrawRectangle(14, 14, 10, 10);
      }
    }
    wxImage image = bitmap.ConvertToImage();
    image.SetMaskColour(255, 255, 255);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 0);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 0);
    cursors[kind] = wxCursor(image);
    made[kind] = true;
  }
  return cursors[kind];
}

std::wstring LinkQuestion(const std::wstring& url) {
  // The address is inserted as text, never used as a format.
  std::wstring text = LoadResString(346);
  const std::size_t at = text.find(L"%s");
  if (at != std::wstring::npos) text.replace(at, 2, url);
  return text;
}

}  // namespace

CTenkaizuView::CTenkaizuView(wxWindow* parent, GlViewFrame::ShareProvider share,
                             std::function<void(EglContext*)> contextCreated)
    : GlViewWindow(parent, std::move(share), std::move(contextCreated)) {
  PatternViewCore::Host host;
  host.invalidate = [this] { Refresh(false); };
  // Zoom, pan and hover marks: the arrays stay as they are, nothing of the pattern is read.
  host.invalidateView = [this] { RedrawKnown(); };
  host.noticeMarks = [this] { renderer_.MarksChanged(); };
  host.selectionChanged = [this] {
    renderer_.MarksChanged();
    WithKnownChange([this] {
      if (updateAllViews_)
        updateAllViews_(kHintRedraw);
      else
        OnUpdate(kHintRedraw);
    });
  };
  host.updateAllViews = [this](int hint) {
    if (updateAllViews_)
      updateAllViews_(hint);
    else
      OnUpdate(hint);
  };
  host.setModified = [this] {
    if (setModified_) setModified_();
  };
  host.turnModelView = [this](double x, double y) { TurnModelView(x, y); };
  host.askOpenLink = [](const std::wstring& url) { return ShowMessage(LinkQuestion(url), MB_YESNO) == IDYES; };
  host.openLink = [](const std::wstring& url) {
    // Only web addresses go to the browser: a text element could hold any command line.
    if (IsWebLink(url)) wxLaunchDefaultBrowser(wxString(url));
  };
  host.rebuildImageTextures = [this] { RebuildImageTextures(); };
  host.moveSelection = [this](int dx, int dy) {
    PMdoc* d = core_.Doc();
    if (d && MoveSelection(*d, dx, dy, g_checkCollisionOnMove, [this] { if (setModified_) setModified_(); }))
      Refresh(false);
  };
  host.editText = [this](TKstring* text, int x, int y) { EditText(text, x, y); };
  // The edge-colour tool's pick reads the frame as last shown, overlays included.
  host.readPixel = [this](int x, int y, COLORREF& colour) { return ReadSurfacePixel(frame().surface(), x, y, colour); };
  host.deleteSelectedItems = [this] {
    PMdoc* d = core_.Doc();
    if (!d || !d->sheet) return;
    DeleteSelectedItems(*d, [this] { if (setModified_) setModified_(); });
    // The view's picks may name the deleted elements.
    core_.ClearSelectionState(true);
    core_.UpdatePageGrid(false);
    Refresh(false);
  };
  core_.SetHost(std::move(host));
  // The OpenGL picture is kept while what it is made from stays the same: a redraw for the
  // overlays alone (hover marks, labels, page numbers, selection boxes) draws only those.
  frame().SetFrameKey([this] { return FrameKey(); });
  input_.SetOnCaptureLost([this] {
    core_.rubberBand = false;
    core_.xKeyHeld = core_.yKeyHeld = false;
    core_.grabbedGuide = 0;
    Refresh(false);
  });

  for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
                    wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MOTION})
    Bind(type, &CTenkaizuView::OnMouse, this);
  Bind(wxEVT_MOUSEWHEEL, &CTenkaizuView::OnWheel, this);
  // The glue marks follow the pointer: they go when it leaves the view.
  Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
    e.Skip();
    if (core_.hoverRun.empty() && !core_.hoveredHalfedge) return;
    core_.hoverRun.clear();
    core_.hoveredHalfedge = nullptr;
    Refresh(false);
  });
  Bind(wxEVT_SET_CURSOR, &CTenkaizuView::OnSetCursor, this);
  Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) { OnKey(e, true); });
  Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) { OnKey(e, false); });
  // A letter released while another window had the focus never reaches this view.
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    core_.xKeyHeld = core_.yKeyHeld = false;
    e.Skip();
  });
}

CTenkaizuView::~CTenkaizuView() {
  // The arrays' buffer objects go with the context they live in.
  if (frame().context() && frame().MakeCurrent()) {
    renderer_.ReleaseGL();
    EglContext::ReleaseCurrent();
  }
}

void CTenkaizuView::SetDocumentLinks(std::function<void(int)> updateAllViews, std::function<void()> setModified) {
  updateAllViews_ = std::move(updateAllViews);
  setModified_ = std::move(setModified);
}

template <class F>
void CTenkaizuView::WithKnownChange(F f) {
  struct Restore {
    bool& flag;
    bool was;
    ~Restore() { flag = was; }
  } restore{knownChange_, knownChange_};
  knownChange_ = true;
  f();
}

void CTenkaizuView::Refresh(bool eraseBackground, const wxRect* rect) {
  if (!knownChange_) renderer_.PatternChanged();
  GlViewWindow::Refresh(eraseBackground, rect);
}

void CTenkaizuView::RedrawKnown() { GlViewWindow::Refresh(false); }

void CTenkaizuView::OnUpdate(int hint) {
  // Every hint is the document's notice that what the view draws may have changed, but a
  // plain redraw sent while the document itself stayed the same (the selection, the checked
  // faces or display switches changed, in this view or another): then only the marks are read
  // again, and the switches are read by every frame anyway.
  const bool sameDocument = hint == kHintRedraw && (knownChange_ || ViewStateNotice::Active());
  if (sameDocument)
    renderer_.MarksChanged();
  else
    renderer_.PatternChanged();
  // Only a plain redraw may keep the OpenGL picture (when its key holds): the other hints
  // announce a new document, a texture filter, a new pattern and the like.
  if (hint != kHintRedraw) frame().DropKeptPicture();
  // A new document may fit where the last frame did not.
  if (hint == kHintNewDocument) frame().Retry();
  if (hint == kHintTextureFilter) SetTextureFilter();
  // Out of memory while the page grid and bounds are made for a large pattern: the view says
  // so as it says a frame it cannot draw.
  try {
    if (sameDocument)
      WithKnownChange([&] { core_.OnUpdate(hint); });
    else
      core_.OnUpdate(hint);
  } catch (const std::bad_alloc&) {
    frame().Failed();
  }
}

void CTenkaizuView::SetTextureFilter() {
  if (!frame().MakeCurrent()) return;
  const GLint filter = bTextureSmooth ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  EglContext::ReleaseCurrent();
}

void CTenkaizuView::RebuildImageTextures() {
  if (!frame().context() || !frame().MakeCurrent()) return;
  renderer_.RebuildImageTextures();
  EglContext::ReleaseCurrent();
}

void CTenkaizuView::InitGL() { renderer_.InitGL(); }

std::uint64_t CTenkaizuView::FrameKey() {
  renderer_.Prepare();
  Fingerprinter key;
  key.Add(renderer_.FrameKey(core_.viewport));
  const RotationState& r = core_.rotation;
  const bool arm = r.lineShown && core_.RotatingElement();
  key.Add(static_cast<std::uint64_t>(arm));
  if (arm) {
    key.Add(r.pivot);
    key.Add(r.drawn);
  }
  return key.Result();
}

void CTenkaizuView::EndFitOnEverySize(bool sized) {
  endFitOnEverySize_ = true;
  // The picture it has is shown again (the toolkit lays the view out before it paints it);
  // drawn anew only if it has none.
  if (sized) wxWindow::Refresh(false);
}

void CTenkaizuView::FrameShown() {
  if (endFitOnEverySize_) fitOnEverySize_ = false;
}

void CTenkaizuView::Render() {
  // FrameKey has prepared the frame.
  renderer_.DrawFrame(core_.viewport);
  // The rotation tool's arm, from the pivot to the point that follows the cursor, over the
  // pattern (the renderer leaves the pattern's matrices loaded).
  const RotationState& r = core_.rotation;
  if (r.lineShown && core_.RotatingElement()) {
    const COLORREF c = g_colorTable[kColorEditElement];
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LINE_STIPPLE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glLineWidth(2);
    glColor3ub(GetRValue(c), GetGValue(c), GetBValue(c));
    glBegin(GL_LINES);
    glVertex3d(r.pivot.x, r.pivot.y, 10);
    glVertex3d(r.drawn.x, r.drawn.y, 10);
    glEnd();
    glLineWidth(1);
    glFlush();
  }
}

void CTenkaizuView::DrawOverlays(cairo_t* cr) {
  gdi::CairoDrawContext dc(cr, gdi::DeviceCaps{});
  // The part boxes of this frame's pattern, found when the frame was prepared.
  overlays_.SetPartBoxes(&renderer_.batches().partBoxes());
  overlays_.DrawOverlays(dc);
  overlays_.SetPartBoxes(nullptr);
  overlays_.DrawGdiPlusOverlay(dc, core_.hoverRun, core_.hoveredHalfedge);
  const PMdoc* doc = core_.Doc();
  if (bFirstLaunch && (!doc || !doc->model || doc->model->objects.empty())) overlays_.DrawFirstLaunchHint(dc);
  if (cutTomboType != 0) overlays_.DrawCutAreaLabels(dc);
}

void CTenkaizuView::UpdateProjection() {
  core_.SetClientSize(frame().clientWidth(), frame().clientHeight());
  const PMdoc* doc = core_.Doc();
  if (!doc || !doc->sheet || (fitOnEverySize_ && core_.StillAsFitted())) core_.ZoomToFit();
  core_.UpdateProjection();
}

MouseFlags CTenkaizuView::FlagsOf(const wxMouseEvent& e) const {
  MouseFlags f;
  f.left = e.LeftIsDown();
  f.middle = e.MiddleIsDown();
  f.right = e.RightIsDown();
  f.shift = e.ShiftDown();
  f.control = e.ControlDown();
  f.alt = e.AltDown();
  return f;
}

void CTenkaizuView::OnMouse(wxMouseEvent& e) {
  e.Skip();
  const MouseFlags flags = FlagsOf(e);
  const int x = e.GetX(), y = e.GetY();
  const wxEventType type = e.GetEventType();
  if (type == wxEVT_MOTION) {
    const bool rightAndShift = wxGetMouseState().RightIsDown() && wxGetKeyState(WXK_SHIFT);
    core_.OnMouseMove(flags, x, y, rightAndShift);
  } else if (type == wxEVT_LEFT_DOWN) {
    core_.buttonPressed = true;
    const PMdoc* doc = core_.Doc();
    if (doc && doc->sheet) input_.Capture();
    core_.OnLButtonDown(flags, x, y);
  } else if (type == wxEVT_LEFT_UP) {
    input_.Release();
    core_.OnLButtonUp(flags, x, y);
  } else if (type == wxEVT_LEFT_DCLICK) {
    core_.OnLButtonDblClk(flags, x, y);
  } else if (type == wxEVT_MIDDLE_DOWN) {
    core_.OnMButtonDown();
    input_.Capture();
  } else if (type == wxEVT_MIDDLE_UP) {
    input_.Release();
  } else if (type == wxEVT_RIGHT_DOWN) {
    core_.OnRButtonDown(x, y);
    input_.Capture();
  } else if (type == wxEVT_RIGHT_UP) {
    input_.Release();
  }
}

void CTenkaizuView::OnWheel(wxMouseEvent& e) {
  const wxPoint screen = ClientToScreen(e.GetPosition());
  if (!GetScreenRect().Contains(screen)) {
    // The wheel turned over the 3D pane while this view had the focus: the focus goes there and
    // nothing zooms here.
    if (auto* splitter = wxDynamicCast(GetParent(), wxSplitterWindow)) {
      wxWindow* pane = splitter->GetWindow1();
      if (pane && pane != this && pane->GetScreenRect().Contains(screen)) pane->SetFocus();
    }
    return;
  }
  const int delta = e.GetWheelRotation();
  core_.OnMouseWheel(delta);
}

void CTenkaizuView::OnSetCursor(wxSetCursorEvent& e) {
  const int edgeColourMode = core_.edgeColourTool.mode;
  switch (core_.CursorAt(e.GetX(), e.GetY(), edgeColourMode)) {
    case PatternViewCore::Cursor::Text: e.SetCursor(ToolCursor(0)); break;
    case PatternViewCore::Cursor::EdgeColour0: e.SetCursor(ToolCursor(1)); break;
    case PatternViewCore::Cursor::EdgeColour1: e.SetCursor(ToolCursor(2)); break;
    case PatternViewCore::Cursor::EdgeColour2: e.SetCursor(ToolCursor(3)); break;
    case PatternViewCore::Cursor::SizeNESW: e.SetCursor(wxCursor(wxCURSOR_SIZENESW)); break;
    case PatternViewCore::Cursor::SizeWE: e.SetCursor(wxCursor(wxCURSOR_SIZEWE)); break;
    case PatternViewCore::Cursor::SizeNWSE: e.SetCursor(wxCursor(wxCURSOR_SIZENWSE)); break;
    case PatternViewCore::Cursor::SizeNS: e.SetCursor(wxCursor(wxCURSOR_SIZENS)); break;
    case PatternViewCore::Cursor::SizeAll: e.SetCursor(wxCursor(wxCURSOR_SIZING)); break;
    case PatternViewCore::Cursor::Hand: e.SetCursor(wxCursor(wxCURSOR_HAND)); break;
    case PatternViewCore::Cursor::Default: e.Skip(); break;
  }
}

void CTenkaizuView::OnKey(wxKeyEvent& e, bool down) {
  e.Skip();
  PatternViewCore::Key key = PatternViewCore::Key::Other;
  switch (e.GetKeyCode()) {
    case WXK_LEFT: key = PatternViewCore::Key::Left; break;
    case WXK_UP: key = PatternViewCore::Key::Up; break;
    case WXK_RIGHT: key = PatternViewCore::Key::Right; break;
    case WXK_DOWN: key = PatternViewCore::Key::Down; break;
    case WXK_DELETE: key = PatternViewCore::Key::Delete; break;
    case 'X': key = PatternViewCore::Key::X; break;
    case 'Y': key = PatternViewCore::Key::Y; break;
    default: return;
  }
  if (down)
    core_.OnKeyDown(key);
  else
    core_.OnKeyUp(key);
}

void CTenkaizuView::TurnModelView(double xDeg, double yDeg) {
  // The 3D view is the first pane of the splitter both views live in.
  auto* splitter = wxDynamicCast(GetParent(), wxSplitterWindow);
  if (!splitter) return;
  if (auto* modelView = dynamic_cast<CModelviewerView*>(splitter->GetWindow1()))
    modelView->StartTurnAnimation(xDeg, yDeg);
}
