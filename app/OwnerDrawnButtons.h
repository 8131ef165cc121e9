#pragma once
// Buttons that paint themselves: colour swatches, the dash sample of the line-style page and
// the edge-colour tool's swatch or icon button. The toolkit's own buttons ignore background
// colours under GTK, so each of these is a small control that draws its face and sends
// wxEVT_BUTTON when clicked (mouse, or Space/Enter while focused).

#include <wx/bitmap.h>
#include <wx/control.h>

#include "app/ButtonPainting.h"
#include "core/ColorTable.h"

class OwnerDrawnButton : public wxControl {
 public:
  OwnerDrawnButton(wxWindow* parent, wxWindowID id, const wxSize& size, const wxString& name);
  // Sends wxEVT_BUTTON as a click does.
  void Click();
  // Paints the face into `rect` of `dc`, as the button paints itself.
  void PaintTo(wxDC& dc, const wxRect& rect) { DrawItem(dc, rect); }
  bool AcceptsFocus() const override { return IsEnabled(); }

 protected:
  // Paints the face into `rect` (the whole client area).
  virtual void DrawItem(wxDC& dc, const wxRect& rect) = 0;
  wxSize DoGetBestSize() const override { return FromDIP(wxSize(48, 20)); }
  bool pressed() const { return pressed_; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnKey(wxKeyEvent& event);
  bool pressed_ = false;
};

// A swatch filled with its colour; the owning page stores the colour and repaints.
class CSimpleColorButton : public OwnerDrawnButton {
 public:
  using OwnerDrawnButton::OwnerDrawnButton;
  COLORREF color = 0;

 protected:
  void DrawItem(wxDC& dc, const wxRect& rect) override;
};

// A swatch like CSimpleColorButton with four slots its set-up keeps for its owner, and the
// frame and fill helpers owner-drawn dialogs share.
class CColorButton : public OwnerDrawnButton {
 public:
  using OwnerDrawnButton::OwnerDrawnButton;
  COLORREF color = 0x0000FF01;
  void* slots[4] = {nullptr, nullptr, nullptr, nullptr};
  void SetUp(void* a, void* b, void* c, void* d);
  // `rings` rings of one-pixel lines inside `rect`, raised (light top and left) or sunken
  // (negative count: dark top and left).
  static void DrawFrame(wxDC& dc, wxRect rect, int rings);
  static void FillSolid(wxDC& dc, const wxRect& rect, COLORREF colour);

 protected:
  void DrawItem(wxDC& dc, const wxRect& rect) override;
};

// The sample of a dash pattern: two periods and the first dash across its width (mode 0), a
// solid line (1), the word "無し" (2) or nothing (3).
class CDotLineViewButton : public OwnerDrawnButton {
 public:
  using OwnerDrawnButton::OwnerDrawnButton;
  enum Mode { kPattern = 0, kSolid = 1, kNone = 2, kEmpty = 3 };
  // Copies the pattern and shows it (mode 0); the caller repaints.
  void SetPattern(const double (&pattern)[6]);
  void SetMode(int mode) { mode_ = mode; }
  int mode() const { return mode_; }
  const DotLinePattern& pattern() const { return pattern_; }

 protected:
  void DrawItem(wxDC& dc, const wxRect& rect) override;

 private:
  int mode_ = kEmpty;
  DotLinePattern pattern_;
};

// The edge-colour tool's button: a colour swatch with a black and white ring while selected
// (mode 0), or a push button with the tool's icon, pushed while selected (mode 1).
class CEdgeColorButton : public OwnerDrawnButton {
 public:
  using OwnerDrawnButton::OwnerDrawnButton;
  void SetColor(COLORREF colour);
  void SetSelected(bool selected);
  void SetMode(int mode);
  COLORREF color() const { return color_; }
  bool selected() const { return selected_; }

 protected:
  void DrawItem(wxDC& dc, const wxRect& rect) override;

 private:
  COLORREF color_ = 0;
  bool selected_ = false;
  int mode_ = 0;
};
