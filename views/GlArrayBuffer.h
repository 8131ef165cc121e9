#pragma once
// An array kept between frames for OpenGL to draw from: in a buffer object where the context
// has them, so that a frame drawing what it drew before sends no vertices (drawn from client
// memory, Mesa copies every vertex a draw reads before the draw), else in client memory.
//
// Fill it with the owning context current; Pointer() then gives what glVertexPointer and the
// like, or glDrawElements, take (an offset into the bound buffer, or the client address) after
// Bind(). The buffer's name lives in the context's share group: Release() with a context of that
// group current; without one the name stays with the group, which frees it when it goes.

#include <cstddef>
#include <cstdint>
#include <vector>

class GlArrayBuffer {
 public:
  // `elements`: holds indices for glDrawElements (GL_ELEMENT_ARRAY_BUFFER), else vertex data
  // (GL_ARRAY_BUFFER).
  explicit GlArrayBuffer(bool elements = false) : elements_(elements) {}
  ~GlArrayBuffer() = default;
  GlArrayBuffer(const GlArrayBuffer&) = delete;
  GlArrayBuffer& operator=(const GlArrayBuffer&) = delete;

  // Whether the current context has buffer objects (OpenGL 1.5, or the ARB extension before it).
  static bool ContextHasBuffers();
  // Tests: every array stays in client memory, as in a context without buffer objects.
  static void ForceClientMemory(bool force);

  // Takes `bytes` bytes from `data` (context current). In a buffer object the caller's data may
  // go; in client memory a copy is kept.
  void Fill(const void* data, std::size_t bytes);
  template <class T>
  void Fill(const std::vector<T>& v) {
    Fill(v.data(), v.size() * sizeof(T));
  }
  // Room for `bytes` bytes in the buffer object's storage, mapped for writing (context current),
  // so that an array can be written where it is drawn from with no copy of its own; null where
  // the context has no buffer objects or the storage cannot be mapped (then Fill). Unmap before
  // anything else is done with the buffer.
  void* Map(std::size_t bytes);
  // Ends what Map began; false when the storage was lost meanwhile (then the buffer holds nothing).
  bool Unmap();
  // Binds the buffer to its target, or unbinds any there for client memory.
  void Bind() const;
  // After Bind: the pointer argument of the gl*Pointer and draw calls for byte `offset`.
  const void* Pointer(std::size_t offset = 0) const;
  // Unbinds whatever buffer the array and element targets hold: client arrays again.
  static void UnbindAll();
  // Deletes the buffer object (a context of its share group current) and the client copy.
  void Release();
  // Forgets the buffer object without a context (its share group frees it) and the client copy.
  void Forget();

  std::size_t bytes() const { return bytes_; }
  bool empty() const { return bytes_ == 0; }

 private:
  // Binds the buffer object (made where there is none) with storage for `bytes` bytes.
  void Storage(std::size_t bytes);

  bool elements_;
  unsigned name_ = 0;
  std::size_t bytes_ = 0;
  std::vector<std::uint8_t> client_;  // used where there are no buffer objects
};
