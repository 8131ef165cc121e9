#pragma once
// The 2D pattern view (right pane): the pages and the pattern drawn with OpenGL through the
// view's GL frame, the overlays on the frame's Cairo surface, and the window's mouse, cursor and
// key events handed to PatternViewCore, which holds the view's state and decisions.

#include <functional>

#include "views/ElementDialogLogic.h"
#include "views/GlViewWindow.h"
#include "views/PatternGLRenderer.h"
#include "views/PatternOverlays.h"
#include "views/PatternViewCore.h"
#include "views/ViewInput.h"

class CTenkaizuView : public GlViewWindow {
 public:
  CTenkaizuView(wxWindow* parent, GlViewFrame::ShareProvider share,
                std::function<void(EglContext*)> contextCreated);
  ~CTenkaizuView() override;

  // How the view reaches the document hub: every view's OnUpdate, and the modified flag.
  void SetDocumentLinks(std::function<void(int hint)> updateAllViews, std::function<void()> setModified);

  void OnUpdate(int hint) override;
  // A redraw from outside the view's own roads: anything it draws may have changed.
  void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;

  // Until the window manager has placed the main window the view's size is not yet the one it
  // is shown at: a pattern fitted and not zoomed or panned since is fitted again on every size.
  // The frame ends this once the window stands where it belongs; it ends with the next picture,
  // which is drawn at the size the view was given by then. With `sized` (no size is still to
  // come from the window manager) that picture is asked for now: on a busy machine every size
  // has come before the first paint, and nothing else would paint the view again.
  void EndFitOnEverySize(bool sized);
  bool FitsOnEverySize() const { return fitOnEverySize_; }

  PatternViewCore& core() { return core_; }
  PatternGLRenderer& renderer() { return renderer_; }
  PatternOverlays& overlays() { return overlays_; }

  // Recreates the textures of the picture elements in this view's context.
  void RebuildImageTextures();
  // Asks for a picture file and places it above the pattern, centred in the view.
  void PasteImageFromFile();
  // Edits `text` through the text dialog, or makes a new text at window point (x, y) when null.
  void EditText(TKstring* text, int x, int y);
  // The text dialog (it lives with the application's dialogs): caption, inch mode and fields in,
  // false when cancelled.
  using TextDialog = std::function<bool(const std::wstring& title, bool inchMode, TextInputFields& fields)>;
  static void SetTextDialog(TextDialog dialog);

 protected:
  void InitGL() override;
  void Render() override;
  void DrawOverlays(cairo_t* cr) override;
  void UpdateProjection() override;
  void FrameShown() override;
  void DropArrays() override { renderer_.ReleaseGL(); }

 private:
  MouseFlags FlagsOf(const wxMouseEvent& e) const;
  void OnMouse(wxMouseEvent& e);
  void OnWheel(wxMouseEvent& e);
  void OnSetCursor(wxSetCursorEvent& e);
  void OnKey(wxKeyEvent& e, bool down);
  void SetTextureFilter();
  // Prepares the frame and returns what its OpenGL picture is made from.
  std::uint64_t FrameKey();
  void TurnModelView(double xDeg, double yDeg);

  // A redraw after a change the view knows the extent of (the notice, if any, already given).
  void RedrawKnown();
  // Runs `f` while the redraws it causes come from a change the view already knows about.
  template <class F>
  void WithKnownChange(F f);

  PatternViewCore core_;
  PatternGLRenderer renderer_;
  PatternOverlays overlays_{core_.viewport};
  ViewInput input_{this};
  std::function<void(int)> updateAllViews_;
  std::function<void()> setModified_;
  bool fitOnEverySize_ = true;
  bool endFitOnEverySize_ = false;
  bool knownChange_ = false;
};
