/*
 * Watches the windows of one process from this program's own X connection. A thread looks every
 * few milliseconds at the root's children, and at the children of window-manager frames, whose
 * _NET_WM_PID is that process. For each viewable one it keeps where it stood, its smallest side,
 * how long its sample pixels stayed black and when it was first drawn. It can also wait until a
 * set of screen points have all left one colour, and it stamps when that happened. The thread and
 * the callers of Windows, WatchPixels and Changed share the state under one mutex.
 */
#include "ScreenWatch.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace screenwatch {

namespace {

// Errors on this watcher's own connection (a window gone between two requests) are expected;
// those of the program's connection go to the handler that was there before.
Display* g_watching = nullptr;
// Kept only when the handler found is not OnError, so that a second watcher does not make OnError
// call itself.
XErrorHandler g_previous = nullptr;
int OnError(Display* display, XErrorEvent* error) {
  if (display == g_watching || !g_previous) return 0;
  return g_previous(display, error);
}

// The pause between two looks; the black and changed times are measured in steps of about this
// plus the time of one look.
constexpr auto kEvery = std::chrono::milliseconds(4);

}  // namespace

struct ScreenWatch::State {
  pid_t pid = 0;
  // Fractions of a window's width and height at which its pixels are read.
  std::vector<std::pair<double, double>> samples;
  Display* display = nullptr;
  Atom pidAtom = 0, nameAtom = 0, utf8 = 0;
  std::thread thread;
  std::atomic<bool> stop{false};
  mutable std::mutex mutex;
  std::vector<ShownWindow> windows;  // under the mutex
  // Per window, the time of the first look in the current run of black looks; it is erased on the
  // first look that is not black.
  std::map<unsigned long, Clock::time_point> blackSince;
  std::vector<std::pair<int, int>> points;
  std::uint32_t colour = 0;
  bool watchingPixels = false;
  bool changed = false;
  Clock::time_point changedAt;

  std::uint32_t Pixel(int x, int y) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    // A failed read gives a value above 24 bits, so it never equals black (0) nor a watched
    // colour, which is masked to 24 bits.
    if (!image) return 0xFFFFFFFF;
    const std::uint32_t p = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
  }

  bool OfProcess(Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool mine = false;
    if (XGetWindowProperty(display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
      // Xlib hands format-32 data as an array of long, hence the read through unsigned long.
      if (format == 32 && count == 1) mine = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
      XFree(data);
    }
    return mine;
  }

  std::string Name(Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    // The length is in 32-bit units, so up to 1,024 bytes are read; a window without the property
    // gets an empty name.
    if (XGetWindowProperty(display, w, nameAtom, 0, 256, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
      name.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    return name;
  }

  // The windows of the process: children of the root, or of the frames a window manager put
  // round them.
  std::vector<Window> ProcessWindows() {
    std::vector<Window> found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
      // A matching root child is taken as it is; only the others are searched, one level down, as
      // frames.
      if (OfProcess(children[i])) {
        found.push_back(children[i]);
        continue;
      }
      Window r2 = 0, p2 = 0, *inner = nullptr;
      unsigned n2 = 0;
      if (XQueryTree(display, children[i], &r2, &p2, &inner, &n2)) {
        for (unsigned j = 0; j < n2; ++j)
          if (OfProcess(inner[j])) found.push_back(inner[j]);
        if (inner) XFree(inner);
      }
    }
    if (children) XFree(children);
    return found;
  }

  void Look() {
    const Clock::time_point now = Clock::now();
    for (Window w : ProcessWindows()) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(display, w, &a) || a.map_state != IsViewable) continue;
      int x = 0, y = 0;
      Window child = 0;
      if (!XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &x, &y, &child)) continue;
      const Rect place{x, y, a.width, a.height};
      // The window's sample pixels, where they lie on the screen.
      bool black = false;
      // Windows of 8 pixels or less on a side are never counted black.
      if (a.width > 8 && a.height > 8) {
        const int sw = DisplayWidth(display, DefaultScreen(display)), sh = DisplayHeight(display, DefaultScreen(display));
        for (const auto& [fx, fy] : samples) {
          const int px = x + static_cast<int>(fx * a.width), py = y + static_cast<int>(fy * a.height);
          if (px < 0 || py < 0 || px >= sw || py >= sh) continue;
          // One pure black sample marks the whole window black for this look.
          if (Pixel(px, py) == 0) black = true;
        }
      }
      const std::string name = Name(w);
      std::lock_guard<std::mutex> lock(mutex);
      auto it = std::find_if(windows.begin(), windows.end(), [&](const ShownWindow& s) { return s.id == w; });
      if (it == windows.end()) {
        ShownWindow s;
        s.id = w;
        s.first = now;
        s.place = place;
        s.smallestSide = std::min(a.width, a.height);
        windows.push_back(s);
        it = windows.end() - 1;
      }
      it->name = name;
      it->last = now;
      it->lastPlace = place;
      it->smallestSide = std::min(it->smallestSide, std::min(a.width, a.height));
      if (black) {
        // The run's start stays put while the window stays black: black at 100, 104 and 108 ms
        // gives 8 ms.
        auto since = blackSince.try_emplace(w, now).first->second;
        it->longestBlackMs = std::max(it->longestBlackMs, std::chrono::duration<double, std::milli>(now - since).count());
      } else {
        blackSince.erase(w);
        if (it->firstDrawn == Clock::time_point{}) it->firstDrawn = now;
      }
    }
    // The points are copied under the lock and the pixels are read after it is released, so
    // callers of WatchPixels and Changed do not wait on X round trips.
    std::vector<std::pair<int, int>> watched;
    std::uint32_t colour = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!watchingPixels || changed) return;
      watched = points;
      colour = this->colour;
    }
    for (const auto& [px, py] : watched)
      if (Pixel(px, py) == colour) return;
    std::lock_guard<std::mutex> lock(mutex);
    changed = true;
    changedAt = now;
  }

  void Run() {
    // Checked once per round, so stopping waits at most one look and one pause.
    while (!stop.load()) {
      Look();
      std::this_thread::sleep_for(kEvery);
    }
  }
};

ScreenWatch::ScreenWatch(pid_t pid, std::vector<std::pair<double, double>> samples) : state_(std::make_unique<State>()) {
  state_->pid = pid;
  state_->samples = std::move(samples);
  state_->display = XOpenDisplay(nullptr);
  // Without a connection no thread starts: ok() is false, Windows() stays empty and the destructor
  // does nothing.
  if (!state_->display) return;
  g_watching = state_->display;
  XErrorHandler before = XSetErrorHandler(OnError);
  if (before != OnError) g_previous = before;
  state_->pidAtom = XInternAtom(state_->display, "_NET_WM_PID", False);
  state_->nameAtom = XInternAtom(state_->display, "_NET_WM_NAME", False);
  state_->utf8 = XInternAtom(state_->display, "UTF8_STRING", False);
  State* s = state_.get();
  // The thread holds the raw State pointer, which stays valid because the destructor joins the
  // thread before state_ is freed.
  s->thread = std::thread([s] { s->Run(); });
}

ScreenWatch::~ScreenWatch() {
  if (!state_->display) return;
  state_->stop = true;
  // The join comes first because the thread still uses the connection that XCloseDisplay ends.
  if (state_->thread.joinable()) state_->thread.join();
  XCloseDisplay(state_->display);
  if (g_watching == state_->display) g_watching = nullptr;
}

bool ScreenWatch::ok() const { return state_->display != nullptr; }

std::vector<ShownWindow> ScreenWatch::Windows() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->windows;
}

void ScreenWatch::WatchPixels(std::vector<std::pair<int, int>> points, std::uint32_t rgb) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->points = std::move(points);
  state_->colour = rgb & 0xFFFFFF;
  state_->watchingPixels = true;
  // This restarts the wait: a change found earlier no longer counts.
  state_->changed = false;
}

bool ScreenWatch::Changed(Clock::time_point& when) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (!state_->changed) return false;
  when = state_->changedAt;
  return true;
}

}  // namespace screenwatch
