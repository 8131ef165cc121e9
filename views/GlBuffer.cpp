/*
 * Keeps one vertex buffer object tied to the EGL context that was current at its Fill. Fill
 * forgets a name from any other context without deleting it. It then uploads the whole array and
 * checks the GL error state, and releases the buffer and returns false on any failure. ValidHere
 * compares the recorded context before a caller binds. Release deletes the name only with that
 * context current.
 */
#include "views/GlBuffer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>

bool GlBuffer::Supported() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version) return false;
  int major = 0, minor = 0;
  if (std::sscanf(version, "%d.%d", &major, &minor) == 2 && (major > 1 || (major == 1 && minor >= 5))) return true;
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return extensions && std::strstr(extensions, "GL_ARB_vertex_buffer_object") != nullptr;
}

bool GlBuffer::Fill(const void* data, std::size_t bytes) {
  filled_ = false;
  const void* context = eglGetCurrentContext();
  if (name_ && context != context_) Forget();  // a name of another context means nothing here
  if (!context || !Supported()) {
    Release();
    return false;
  }
  // Errors left from earlier calls are drained, so the check after glBufferData sees only its own
  // (out of memory, say).
  while (glGetError() != GL_NO_ERROR) {
  }
  if (!name_) glGenBuffers(1, &name_);
  if (!name_) return false;
  context_ = context;
  glBindBuffer(GL_ARRAY_BUFFER, name_);
  // glBufferData replaces the storage at exactly `bytes` bytes; for 0 it passes null and leaves an
  // empty buffer.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), bytes ? data : nullptr, GL_STATIC_DRAW);
  const bool ok = glGetError() == GL_NO_ERROR;
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (!ok) {
    Release();
    return false;
  }
  bytes_ = bytes;
  filled_ = true;
  return true;
}

bool GlBuffer::ValidHere() const { return filled_ && name_ && context_ == eglGetCurrentContext(); }

void GlBuffer::Bind() const { glBindBuffer(GL_ARRAY_BUFFER, name_); }

void GlBuffer::Unbind() { glBindBuffer(GL_ARRAY_BUFFER, 0); }

void GlBuffer::Release() {
  if (name_ && context_ == eglGetCurrentContext()) glDeleteBuffers(1, &name_);
  Forget();
}

void GlBuffer::Forget() {
  name_ = 0;
  bytes_ = 0;
  filled_ = false;
  context_ = nullptr;
}
