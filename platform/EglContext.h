#pragma once
// Offscreen OpenGL contexts through EGL. The views render into these and read the pixels back;
// the second view's context shares objects (textures, display lists) with the first.

#include <memory>
#include <string>

class EglContext {
 public:
  // An OpenGL (desktop GL, compatibility profile, fixed function) context on EGL's surfaceless
  // Mesa platform (falls back to a 1x1 pbuffer on the default display); shares objects with
  // shareWith when given. Null on failure, with the reason in *error when error is given.
  static std::unique_ptr<EglContext> Create(const EglContext* shareWith = nullptr, std::string* error = nullptr);
  ~EglContext();
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;

  bool MakeCurrent();            // binds the context (no surface / its pbuffer)
  static void ReleaseCurrent();  // leaves the calling thread without a current context
  bool IsCurrent() const;
  void* display() const { return display_; }  // EGLDisplay
  void* context() const { return context_; }  // EGLContext

 private:
  EglContext() = default;

  void* display_ = nullptr;
  void* config_ = nullptr;
  void* context_ = nullptr;
  void* surface_ = nullptr;  // the 1x1 pbuffer of the fallback; null on the surfaceless platform
};

// Makes Mesa's software renderer (llvmpipe) the renderer; must be called before the first Create.
// The environment variables it sets are put back as they were by the next Create, once EGL has
// started, so that programs started later do not inherit them.
void SelectSoftwareRenderer();
void RestoreRendererEnvironment();
