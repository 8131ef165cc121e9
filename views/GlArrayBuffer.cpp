#define GL_GLEXT_PROTOTYPES 1
#include "views/GlArrayBuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>

namespace {
bool g_forceClient = false;
// What a buffer object holds past its data (see Fill).
constexpr std::size_t kSlack = 256;
}  // namespace

bool GlArrayBuffer::ContextHasBuffers() {
  if (g_forceClient) return false;
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  if (version && std::sscanf(version, "%d.%d", &major, &minor) == 2 && (major > 1 || (major == 1 && minor >= 5)))
    return true;
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return extensions && std::strstr(extensions, "GL_ARB_vertex_buffer_object");
}

void GlArrayBuffer::ForceClientMemory(bool force) { g_forceClient = force; }

void GlArrayBuffer::Storage(std::size_t bytes) {
  const GLenum target = elements_ ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
  std::vector<std::uint8_t>().swap(client_);
  if (!name_) glGenBuffers(1, &name_);
  glBindBuffer(target, name_);
  // The storage as the context has it (a name from a context gone names an empty buffer).
  GLint held = 0;
  glGetBufferParameteriv(target, GL_BUFFER_SIZE, &held);
  const std::size_t capacity = held > 0 ? static_cast<std::size_t>(held) : 0;
  // Arrays made again at about their old size go into the storage the buffer holds: fresh
  // storage costs the driver an allocation and the clearing of every page, several times the
  // copy itself at the sizes of real work. The storage is a little larger than the data, as a
  // write of the whole of it has the driver take fresh storage all the same. Storage far larger
  // than the data is let go, but for no data at all.
  if (bytes > 0 && bytes < capacity && capacity - bytes <= bytes / 2 + kSlack) return;
  // Nothing to draw for now (flaps hidden, say): the storage is kept for when there is again.
  if (bytes == 0) return;
  glBufferData(target, static_cast<GLsizeiptr>(bytes + kSlack), nullptr, GL_STATIC_DRAW);
}

void GlArrayBuffer::Fill(const void* data, std::size_t bytes) {
  bytes_ = bytes;
  const GLenum target = elements_ ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
  if (ContextHasBuffers()) {
    Storage(bytes);
    if (bytes > 0) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
    glBindBuffer(target, 0);
    return;
  }
  if (name_) {
    glDeleteBuffers(1, &name_);
    name_ = 0;
  }
  const auto* p = static_cast<const std::uint8_t*>(data);
  client_.assign(p, p + bytes);
}

void* GlArrayBuffer::Map(std::size_t bytes) {
  if (bytes == 0 || !ContextHasBuffers()) return nullptr;
  const GLenum target = elements_ ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
  Storage(bytes);
  void* p = glMapBuffer(target, GL_WRITE_ONLY);
  glBindBuffer(target, 0);
  if (p) bytes_ = bytes;
  return p;
}

bool GlArrayBuffer::Unmap() {
  const GLenum target = elements_ ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
  glBindBuffer(target, name_);
  const bool kept = glUnmapBuffer(target) == GL_TRUE;
  glBindBuffer(target, 0);
  if (!kept) bytes_ = 0;
  return kept;
}

void GlArrayBuffer::Bind() const {
  glBindBuffer(elements_ ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, name_);
}

const void* GlArrayBuffer::Pointer(std::size_t offset) const {
  if (name_) return reinterpret_cast<const void*>(offset);
  return client_.data() + offset;
}

void GlArrayBuffer::UnbindAll() {
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GlArrayBuffer::Release() {
  if (name_) glDeleteBuffers(1, &name_);
  Forget();
}

void GlArrayBuffer::Forget() {
  name_ = 0;
  bytes_ = 0;
  std::vector<std::uint8_t>().swap(client_);
}
