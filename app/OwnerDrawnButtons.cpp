/*
 * Owner-drawn button windows: a borderless base window that tracks mouse press, capture and keys
 * and turns a completed click, Space or Enter into an ordinary wxEVT_BUTTON command event, and
 * subclasses that paint the face through DrawItem. Each paint first fills the client area with the
 * parent's background, then lets the subclass draw (a colour swatch, a dot-line sample or the
 * edge-colour tool), then adds a focus rectangle while the button has focus. Setters on the
 * subclasses store their value and repaint.
 */
#include "app/OwnerDrawnButtons.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>

#include "platform/StringTable.h"

namespace {

// COLORREF keeps its red, green and blue channels apart, and the macros read them out one by one.
wxColour ToWx(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Empty or negative rectangles draw nothing, so callers may deflate below zero.
void Fill(wxDC& dc, const wxRect& rect, const wxColour& colour) {
  if (rect.width <= 0 || rect.height <= 0) return;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(colour));
  dc.DrawRectangle(rect);
}

// A colour swatch: the colour inside a one-pixel grey frame, so that a swatch of the dialog's
// own colour (white on a light desktop) still shows where it is.
void Swatch(wxDC& dc, const wxRect& rect, const wxColour& colour) {
  Fill(dc, rect, wxColour(128, 128, 128));
  Fill(dc, wxRect(rect).Deflate(1), colour);
}

// String-table entry whose text the kNone dot-line mode draws in the centre.
enum : unsigned { IDS_NONE_WORD = 234 };

// The edge-colour tool's icon, drawn once: a brush laying a stroke of colour on an edge.
const wxBitmap& EdgeToolIcon() {
  // Built once on the first call and reused for every later button and paint.
  static wxBitmap icon;
  if (icon.IsOk()) return icon;
  constexpr int kSide = 32;
  wxImage image(kSide, kSide);
  image.InitAlpha();
  // Every pixel starts fully transparent; only plotted pixels become opaque.
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) image.SetAlpha(x, y, 0);
  auto plot = [&image](int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    // Points outside the 32-pixel square are dropped, so the shapes below need no bounds of their
    // own.
    if (x < 0 || y < 0 || x >= kSide || y >= kSide) return;
    image.SetRGB(x, y, r, g, b);
    image.SetAlpha(x, y, 255);
  };
  // The edge: a grey diagonal line across the lower half.
  for (int x = 2; x < 30; ++x) plot(x, 30 - x / 2, 96, 96, 96), plot(x, 29 - x / 2, 96, 96, 96);
  // The coloured stroke along it.
  for (int x = 6; x < 20; ++x)
    for (int w = 0; w < 3; ++w) plot(x, 26 - x / 2 - w, 220, 40, 40);
  // The brush: handle and ferrule going up to the right.
  for (int t = 0; t < 12; ++t)
    for (int w = -1; w <= 1; ++w) plot(20 + t / 2 + w, 16 - t, 150, 90, 40);
  // The ferrule, a wider lighter band below the handle: t runs 0..3, so y runs 19 down to 16.
  for (int t = 0; t < 4; ++t)
    for (int w = -2; w <= 2; ++w) plot(18 + t / 2 + w, 19 - t, 180, 180, 190);
  icon = wxBitmap(image);
  return icon;
}

}  // namespace

OwnerDrawnButton::OwnerDrawnButton(wxWindow* parent, wxWindowID id, const wxSize& size, const wxString& name) {
  // wxAutoBufferedPaintDC in OnPaint needs the paint background style; the window paints its whole
  // area itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // wxWANTS_CHARS lets Tab, Space and Enter reach OnKey instead of being used for dialog
  // navigation.
  Create(parent, id, wxDefaultPosition, size, wxBORDER_NONE | wxWANTS_CHARS, wxDefaultValidator, name);
  SetInitialSize(size);
  Bind(wxEVT_PAINT, &OwnerDrawnButton::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &OwnerDrawnButton::OnLeftDown, this);
  // A double click counts as a second press, so two quick clicks give two button events.
  Bind(wxEVT_LEFT_DCLICK, &OwnerDrawnButton::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &OwnerDrawnButton::OnLeftUp, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &OwnerDrawnButton::OnCaptureLost, this);
  Bind(wxEVT_KEY_DOWN, &OwnerDrawnButton::OnKey, this);
  // The focus rectangle depends on focus, so gaining or losing it repaints; Skip keeps the
  // toolkit's own focus handling.
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
}

void OwnerDrawnButton::Click() {
  wxCommandEvent event(wxEVT_BUTTON, GetId());
  event.SetEventObject(this);
  // Handled like a real button's event: the button's own handlers first, then its parents, as
  // command events propagate.
  ProcessWindowEvent(event);
}

void OwnerDrawnButton::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxRect rect(GetClientSize());
  // Whatever the face leaves unpainted shows the dialog's background.
  Fill(dc, rect, GetParent() ? GetParent()->GetBackgroundColour() : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  DrawItem(dc, rect);
  if (HasFocus()) wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(rect).Deflate(1));
}

void OwnerDrawnButton::OnLeftDown(wxMouseEvent&) {
  // A disabled button neither takes focus nor starts a press.
  if (!IsEnabled()) return;
  SetFocus();
  // Capture makes the release arrive here even when the mouse leaves the button before it.
  if (!HasCapture()) CaptureMouse();
  pressed_ = true;
  Refresh();
}

void OwnerDrawnButton::OnLeftUp(wxMouseEvent& event) {
  const bool wasPressed = pressed_;
  pressed_ = false;
  if (HasCapture()) ReleaseMouse();
  Refresh();
  // A click needs both a press that began here and a release inside the client area; releasing
  // outside cancels it.
  if (wasPressed && wxRect(GetClientSize()).Contains(event.GetPosition())) Click();
}

// Losing capture drops the press without a click, so the next release does nothing.
void OwnerDrawnButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
  pressed_ = false;
  Refresh();
}

void OwnerDrawnButton::OnKey(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_SPACE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    Click();
    return;
  }
  if (key == WXK_TAB) {
    // With wxWANTS_CHARS set, Tab would otherwise stay in this window; Shift+Tab moves focus
    // backwards.
    Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
    return;
  }
  // Other keys go on to the default handling.
  event.Skip();
}

void CSimpleColorButton::DrawItem(wxDC& dc, const wxRect& rect) { Swatch(dc, rect, ToWx(color)); }

// Only stores the four pointers, in the order given; nothing here reads them.
void CColorButton::SetUp(void* a, void* b, void* c, void* d) {
  slots[0] = a, slots[1] = b, slots[2] = c, slots[3] = d;
}

void CColorButton::DrawItem(wxDC& dc, const wxRect& rect) { Swatch(dc, rect, ToWx(color)); }

void CColorButton::FillSolid(wxDC& dc, const wxRect& rect, COLORREF colour) { Fill(dc, rect, ToWx(colour)); }

// Draws abs(rings) one-pixel rings, each inset one pixel from the last; a negative count draws
// them sunken (dark top-left). For rings=-2, ring 0 is dark over light, and ring 1 gets an
// almost-black bottom-right edge.
void CColorButton::DrawFrame(wxDC& dc, wxRect rect, int rings) {
  const int n = std::abs(rings);
  const bool sunken = rings < 0;
  for (int i = 0; i < n && rect.width > 0 && rect.height > 0; ++i) {
    const FrameRingGreys g = FrameRingGreyLevels(rings, i);
    const wxColour light(g.light, g.light, g.light), dark(g.dark, g.dark, g.dark);
    const wxColour topLeft = sunken ? dark : light;
    wxColour bottomRight = sunken ? light : dark;
    if (sunken && n > 1 && i == n - 1) bottomRight = wxColour(1, 1, 1);
    const int l = rect.x, t = rect.y, r = rect.x + rect.width - 1, b = rect.y + rect.height - 1;
    dc.SetPen(wxPen(topLeft));
    dc.DrawLine(l, t, r, t);
    dc.DrawLine(l, t, l, b);
    dc.SetPen(wxPen(bottomRight));
    // Runs one pixel past r so that the bottom edge also covers the bottom-right corner.
    dc.DrawLine(l, b, r + 1, b);
    dc.DrawLine(r, t, r, b);
    rect.Deflate(1);
  }
}

void CDotLineViewButton::SetPattern(const double (&pattern)[6]) {
  // Switching to kPattern here means the next paint draws dashes instead of a solid line or text.
  pattern_ = MakeDotLinePattern(pattern);
  mode_ = kPattern;
}

void CDotLineViewButton::DrawItem(wxDC& dc, const wxRect& rect) {
  const int w = rect.width;
  // The vertical middle of the rect, where GetBottom is top+height-1: top 0 and height 9 give y=4.
  const int y = (rect.GetTop() + rect.GetBottom() + 1) / 2;
  dc.SetPen(wxPen(GetForegroundColour()));
  switch (mode_) {
    case kSolid:
      dc.DrawLine(0, y, w, y);
      break;
    case kNone: {
      // The text is centred both ways on the button using its measured extent.
      const wxString text(LoadResString(IDS_NONE_WORD));
      dc.SetFont(GetFont());
      dc.SetTextForeground(GetForegroundColour());
      const wxSize extent = dc.GetTextExtent(text);
      dc.DrawText(text, w / 2 - extent.x / 2, y - extent.y / 2);
      break;
    }
    case kPattern:
      // Each pair is the two x ends of one dash across the width w.
      for (const auto& [x0, x1] : DotLineDashes(pattern_, w))
        dc.DrawLine(static_cast<int>(x0), y, static_cast<int>(x1), y);
      break;
    default:
      break;
  }
}

void CEdgeColorButton::SetColor(COLORREF colour) {
  color_ = colour;
  Refresh();
}

void CEdgeColorButton::SetSelected(bool selected) {
  selected_ = selected;
  Refresh();
}

void CEdgeColorButton::SetMode(int mode) {
  mode_ = mode;
  Refresh();
}

void CEdgeColorButton::DrawItem(wxDC& dc, const wxRect& rect) {
  // In mode 0, a selected swatch gets nested one-pixel rings, since each Deflate shrinks r in
  // place: for 20×20, colour 20×20, black 18×18, white 16×16 and colour 14×14.
  if (mode_ == 0) {
    wxRect r = rect;
    Fill(dc, r, ToWx(color_));
    if (selected_) {
      Fill(dc, r.Deflate(1), *wxBLACK);
      Fill(dc, r.Deflate(1), *wxWHITE);
      Fill(dc, r.Deflate(1), ToWx(color_));
    }
    return;
  }
  // Any other mode shows a native push button, drawn pressed while selected, with the tool icon
  // over it.
  wxRendererNative::Get().DrawPushButton(this, dc, rect, selected_ ? int(wxCONTROL_PRESSED) : 0);
  const int side = rect.width;
  // A zero width would give Scale an empty size, so nothing is drawn.
  if (side <= 0) return;
  // Scaled to a square of the button's width, and scaled again on every paint from the cached
  // 32-pixel icon.
  const wxImage image = EdgeToolIcon().ConvertToImage().Scale(side, side, wxIMAGE_QUALITY_HIGH);
  // True draws with the image's transparency, so the button face shows around the icon.
  dc.DrawBitmap(wxBitmap(image), rect.GetLeft(), rect.GetTop(), true);
}
