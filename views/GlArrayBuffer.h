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

  // Takes `bytes` bytes from `data` (context current). In a buffer object the caller's data may
  // go; in client memory a copy is kept.
  void Fill(const void* data, std::size_t bytes);
  template <class T>
  void Fill(const std::vector<T>& v) {
    Fill(v.data(), v.size() * sizeof(T));
  }
  // In place of Fill, for an array made straight into its storage (context current): room for
  // `bytes` bytes, which any thread may write until Unmap. Where the context can map the buffer
  // object, this is its own storage and the array is never held twice; else client memory (kept,
  // or given to the buffer object at Unmap). Null for no bytes.
  void* Map(std::size_t bytes);
  // Ends the writing (context current). False when the driver lost what was written: the array
  // must be made again.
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
  bool elements_;
  unsigned name_ = 0;
  std::size_t bytes_ = 0;
  bool mapped_ = false;  // Map gave the buffer object's storage
  std::vector<std::uint8_t> client_;  // used where there are no buffer objects
};
