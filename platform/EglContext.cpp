/*
 * Creates off-screen OpenGL contexts through EGL. One display is set up per process on first use,
 * preferring Mesa's surfaceless platform and otherwise the default display. Each context gets an
 * RGBA8 config with 24-bit depth, asks for the compatibility profile, may share objects with
 * another context, and gets a 1x1 pbuffer when the display needs a surface. SelectSoftwareRenderer
 * sets two environment variables before EGL starts, and Create puts them back once the display is
 * initialised.
 */
#include "platform/EglContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

// The display stays initialised for the whole run: every context of the process lives on it,
// and terminating it under a live context would pull the context away from its users.
struct DisplayState {
  EGLDisplay display = EGL_NO_DISPLAY;
  bool surfaceless = false;  // true on the surfaceless platform (contexts bind without surface)
  bool tried = false;
  std::string error;
};

// Matches whole names in the space-separated list: a longer name that merely begins with `name` is
// skipped, because the character after the match must be a space or the end.
bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  const std::size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

std::string EglErrorText(const char* what) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s failed (EGL error 0x%04X)", what, static_cast<unsigned>(eglGetError()));
  return buffer;
}

bool InitialiseDisplay(EGLDisplay display) {
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return false;
  if (!eglBindAPI(EGL_OPENGL_API)) return false;
  return true;
}

// The choice runs once per process, even across threads. A surfaceless display is kept only if it
// also offers surfaceless contexts; otherwise it is terminated before the default display is
// tried. error is set only when both fail.
DisplayState& SharedDisplay() {
  static DisplayState state;
  static std::once_flag once;
  std::call_once(once, [] {
    state.tried = true;
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
      auto getPlatformDisplay =
          reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
      if (getPlatformDisplay) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (InitialiseDisplay(display)) {
          const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
          if (HasExtension(extensions, "EGL_KHR_surfaceless_context")) {
            state.display = display;
            state.surfaceless = true;
            return;
          }
          eglTerminate(display);
        }
      }
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (InitialiseDisplay(display)) {
      state.display = display;
      state.surfaceless = false;
      return;
    }
    state.error = EglErrorText("eglInitialize");
  });
  return state;
}

}  // namespace

std::unique_ptr<EglContext> EglContext::Create(const EglContext* shareWith, std::string* error) {
  auto fail = [error](const std::string& why) -> std::unique_ptr<EglContext> {
    if (error) *error = why;
    return nullptr;
  };
  DisplayState& shared = SharedDisplay();
  // The driver is loaded once the display is initialised: the renderer choice has done its work.
  RestoreRendererEnvironment();
  if (shared.display == EGL_NO_DISPLAY) return fail(shared.error.empty() ? "no EGL display" : shared.error);
  if (!eglBindAPI(EGL_OPENGL_API)) return fail(EglErrorText("eglBindAPI(EGL_OPENGL_API)"));

  const EGLint configAttributes[] = {
      EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
      EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
      EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
      EGL_DEPTH_SIZE, 24,
      EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // Only the first matching config is taken; a count of 0 means none fits.
  if (!eglChooseConfig(shared.display, configAttributes, &config, 1, &count) || count < 1) {
    return fail(EglErrorText("eglChooseConfig (no RGBA8 depth-24 OpenGL config)"));
  }

  // Fixed-function drawing needs the compatibility profile.
  const EGLint contextAttributes[] = {
      EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
      EGL_NONE};
  // Passing another context's handle lets the two share objects; without one the new context
  // shares nothing.
  EGLContext share = shareWith ? static_cast<EGLContext>(shareWith->context_) : EGL_NO_CONTEXT;
  EGLContext context = eglCreateContext(shared.display, config, share, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    // Older EGL without the profile attribute: the default is a compatibility context too.
    context = eglCreateContext(shared.display, config, share, nullptr);
  }
  if (context == EGL_NO_CONTEXT) return fail(EglErrorText("eglCreateContext"));

  std::unique_ptr<EglContext> result(new EglContext());
  result->display_ = shared.display;
  result->config_ = config;
  result->context_ = context;
  // On the default display a context is made current with a surface, so each context gets its own
  // 1x1 pbuffer.
  if (!shared.surfaceless) {
    const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(shared.display, config, pbufferAttributes);
    // Returning here drops result, whose destructor destroys the context already created.
    if (surface == EGL_NO_SURFACE) return fail(EglErrorText("eglCreatePbufferSurface"));
    result->surface_ = surface;
  }
  return result;
}

EglContext::~EglContext() {
  // Unbinds first when this thread has the context current, so it is not destroyed while bound.
  if (IsCurrent()) ReleaseCurrent();
  if (surface_) eglDestroySurface(display_, static_cast<EGLSurface>(surface_));
  if (context_) eglDestroyContext(display_, static_cast<EGLContext>(context_));
}

bool EglContext::MakeCurrent() {
  EGLSurface surface = surface_ ? static_cast<EGLSurface>(surface_) : EGL_NO_SURFACE;
  // The bound API is per-thread EGL state, so it is bound again in case this thread has not done
  // so.
  eglBindAPI(EGL_OPENGL_API);
  return eglMakeCurrent(display_, surface, surface, static_cast<EGLContext>(context_)) == EGL_TRUE;
}

// Unbinds whatever context is current on this thread, on its own display; with none current there
// is nothing to do.
void EglContext::ReleaseCurrent() {
  EGLDisplay display = eglGetCurrentDisplay();
  if (display == EGL_NO_DISPLAY) return;
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool EglContext::IsCurrent() const {
  return context_ != nullptr && eglGetCurrentContext() == static_cast<EGLContext>(context_);
}

namespace {

// The renderer choice is made through two variables that Mesa reads when EGL starts. They are
// put back as they were once a context exists, so that programs started later (a viewer, a
// browser) do not inherit them.
struct SavedVariable {
  const char* name;
  bool pending = false;
  bool wasSet = false;
  std::string value;

  // The original value is saved only on the first override, so overriding twice still restores
  // what was there before the first call.
  void Override(const char* newValue) {
    if (!pending) {
      const char* old = std::getenv(name);
      wasSet = old != nullptr;
      value = old ? old : "";
      pending = true;
    }
    setenv(name, newValue, 1);
  }
  void Restore() {
    if (!pending) return;
    if (wasSet) setenv(name, value.c_str(), 1);
    else unsetenv(name);
    pending = false;
  }
};

SavedVariable g_libglSoftware{"LIBGL_ALWAYS_SOFTWARE", false, false, {}};
SavedVariable g_galliumDriver{"GALLIUM_DRIVER", false, false, {}};

}  // namespace

// Has effect only before the first Create, which initialises the display and then restores both
// variables.
void SelectSoftwareRenderer() {
  g_libglSoftware.Override("1");
  g_galliumDriver.Override("llvmpipe");
}

void RestoreRendererEnvironment() {
  g_libglSoftware.Restore();
  g_galliumDriver.Restore();
}
