#include "app/WindowStacking.h"

#include <dlfcn.h>
#include <wx/dialog.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace {

// The toolkit's own calls for the owner a window is kept above (the window manager's transient
// hint); looked up once in the toolkit the program runs with.
using SetTransient = void (*)(void* window, void* owner);
using GetTransient = void* (*)(void* window);

SetTransient SetTransientCall() {
  static const auto call = reinterpret_cast<SetTransient>(dlsym(RTLD_DEFAULT, "gtk_window_set_transient_for"));
  return call;
}

GetTransient GetTransientCall() {
  static const auto call = reinterpret_cast<GetTransient>(dlsym(RTLD_DEFAULT, "gtk_window_get_transient_for"));
  return call;
}

}  // namespace

wxRect CentredOver(const wxRect& owner, wxSize size, const wxRect& area) {
  const int w = std::max(1, std::min(size.x, area.width)), h = std::max(1, std::min(size.y, area.height));
  int x = owner.x + (owner.width - w) / 2, y = owner.y + (owner.height - h) / 2;
  x = std::clamp(x, area.x, std::max(area.x, area.GetRight() + 1 - w));
  y = std::clamp(y, area.y, std::max(area.y, area.GetBottom() + 1 - h));
  return wxRect(x, y, w, h);
}

void KeepAbove(wxTopLevelWindow& window, wxTopLevelWindow& owner) {
  if (&window == &owner || window.IsBeingDeleted() || owner.IsBeingDeleted()) return;
  const SetTransient set = SetTransientCall();
  if (!set || !window.GetHandle() || !owner.GetHandle()) return;
  if (KeptAbove(window) == &owner) return;
  set(window.GetHandle(), owner.GetHandle());
}

wxTopLevelWindow* KeptAbove(const wxTopLevelWindow& window) {
  const GetTransient get = GetTransientCall();
  if (!get || !window.GetHandle()) return nullptr;
  void* owner = get(window.GetHandle());
  if (!owner) return nullptr;
  for (wxWindow* w : wxTopLevelWindows)
    if (w->GetHandle() == owner) return dynamic_cast<wxTopLevelWindow*>(w);
  return nullptr;
}

void KeepPanelsAbove(wxWindow& main, wxTopLevelWindow& over) {
  if (main.IsBeingDeleted()) return;
  for (wxWindow* child : main.GetChildren()) {
    auto* panel = dynamic_cast<wxDialog*>(child);
    if (panel && !panel->IsModal()) KeepAbove(*panel, over);
  }
}

void TakeFrameSizeOf(wxTopLevelWindow& window, const wxTopLevelWindow& like) {
#ifdef __WXGTK__
  // A top of 0 is the toolkit's "not known yet" (every decorated frame has a title bar). The
  // toolkit forgets the size when the window manager lets such a window go, and a maximised
  // window has no borders: the last size known of an ordinary such window is kept here.
  static decltype(window.m_decorSize) known;
  const auto note = [](const wxTopLevelWindow& w) {
    if (!w.IsMaximized() && !w.IsFullScreen() && w.m_decorSize.top != 0) known = w.m_decorSize;
  };
  note(like);
  if (window.IsShown()) return;
  // Shown, the window learns its own frame size: kept for the next one of its kind.
  window.Bind(wxEVT_ACTIVATE, [&window, note](wxActivateEvent& event) {
    event.Skip();
    note(window);
  });
  if (window.m_decorSize.top != 0) {
    known = window.m_decorSize;
    return;
  }
  window.m_decorSize = known.top != 0 ? known : like.m_decorSize;
#else
  (void)window;
  (void)like;
#endif
}
