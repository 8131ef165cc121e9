#define GL_GLEXT_PROTOTYPES 1
#include "views/GlArrayBuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>

namespace {
// What a buffer object holds past its data (see Fill).
constexpr std::size_t kSlack = 256;
}  // namespace

bool GlArrayBuffer::ContextHasBuffers() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  if (version && std::sscanf(version, "%d.%d", &major, &minor) == 2 && (major > 1 || (major == 1 && minor >= 5)))
    return true;
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return extensions && std::strstr(extensions, "GL_ARB_vertex_buffer_object");
}

namespace {
// Binds `name` (made if need be) and gives it storage for `bytes` bytes, keeping what it holds
// where that fits (see Fill); false for no bytes.
bool Reserve(GLenum target, unsigned& name, std::size_t bytes) {
  if (!name) glGenBuffers(1, &name);
  glBindBuffer(target, name);
  // The storage as the context has it (a name from a context gone names an empty buffer).
  GLint held = 0;
  glGetBufferParameteriv(target, GL_BUFFER_SIZE, &held);
  const std::size_t capacity = held > 0 ? static_cast<std::size_t>(held) : 0;
  // Arrays made again at about their old size go into the storage the buffer holds: fresh
  // storage costs the driver an allocation and the clearing of every page, several times the
  // copy itself at the sizes of real work. The storage is a little larger than the data, as a
  // write of the whole of it has the driver take fresh storage all the same. Storage far larger
  // than the data is let go, but for no data at all (flaps hidden, say: the storage is kept for
  // when there is again something to draw).
  if (bytes == 0) return false;
  if (!(bytes < capacity && capacity - bytes <= bytes / 2 + kSlack))
    glBufferData(target, static_cast<GLsizeiptr>(bytes + kSlack), nullptr, GL_STATIC_DRAW);
  return true;
}
}  // namespace

void GlArrayBuffer::Fill(const void* data, std::size_t bytes) {
  bytes_ = bytes;
  mapped_ = false;
  const GLenum target = elements_ ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
  if (ContextHasBuffers()) {
    std::vector<std::uint8_t>().swap(client_);
    if (Reserve(target, name_, bytes)) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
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
  bytes_ = bytes;
  mapped_ = false;
  const GLenum target = elements_ ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
  if (ContextHasBuffers()) {
    std::vector<std::uint8_t>().swap(client_);
    void* storage = nullptr;
    if (Reserve(target, name_, bytes)) storage = glMapBuffer(target, GL_WRITE_ONLY);
    glBindBuffer(target, 0);
    if (storage || bytes == 0) {
      mapped_ = storage != nullptr;
      return storage;
    }
    // The driver would not map it: written here, and given to the buffer object at Unmap.
  } else if (name_) {
    glDeleteBuffers(1, &name_);
    name_ = 0;
  }
  client_.resize(bytes);
  return bytes ? client_.data() : nullptr;
}

bool GlArrayBuffer::Unmap() {
  const GLenum target = elements_ ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
  if (mapped_) {
    mapped_ = false;
    glBindBuffer(target, name_);
    const bool kept = glUnmapBuffer(target) == GL_TRUE;
    glBindBuffer(target, 0);
    return kept;
  }
  if (name_ && !client_.empty()) {
    glBindBuffer(target, name_);
    glBufferSubData(target, 0, static_cast<GLsizeiptr>(client_.size()), client_.data());
    glBindBuffer(target, 0);
    std::vector<std::uint8_t>().swap(client_);
  }
  return true;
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
  mapped_ = false;
  bytes_ = 0;
  std::vector<std::uint8_t>().swap(client_);
}
