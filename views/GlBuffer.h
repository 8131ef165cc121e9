#pragma once
// A vertex buffer object for arrays a view keeps from frame to frame: filled once when the arrays
// are made, then drawn from as often as needed without sending the vertices again (the software
// renderer copies vertices drawn from client memory before every draw). Where the current
// context has no buffer objects, Fill says so and the caller keeps drawing from client memory.
//
// The buffer belongs to the context current when it was filled: use, fill and release it with
// that context current. In any other context, even one sharing objects with it, ValidHere says
// no, and the caller fills a buffer again.

#include <cstddef>

class GlBuffer {
 public:
  GlBuffer() = default;
  GlBuffer(const GlBuffer&) = delete;
  GlBuffer& operator=(const GlBuffer&) = delete;
  // The name is left to the context: call Release with it current first.
  ~GlBuffer() = default;

  // Whether the current context has buffer objects (OpenGL 1.5, or the ARB extension).
  static bool Supported();

  // Replaces the contents with `bytes` bytes from `data` (an empty buffer for 0). False when the
  // context has no buffer objects or could not hold the data: nothing is bound then, and the
  // buffer holds nothing.
  bool Fill(const void* data, std::size_t bytes);
  // True when the buffer holds what the last Fill gave it and the current context is the one it
  // was filled in.
  bool ValidHere() const;
  // Binds the buffer as the array buffer (the gl*Pointer offsets then count from its start);
  // Unbind goes back to client memory.
  void Bind() const;
  static void Unbind();
  std::size_t bytes() const { return bytes_; }

  // Deletes the buffer; with its context current.
  void Release();
  // Forgets the buffer without deleting it (its context is gone).
  void Forget();

 private:
  unsigned name_ = 0;
  std::size_t bytes_ = 0;
  bool filled_ = false;
  const void* context_ = nullptr;
};
