#pragma once
// Contexts as old as the program still draws in: while a GlWithoutBufferObjects lives (made
// with `on` true), every OpenGL context of the test program says it is OpenGL 1.4 and lists no
// buffer-object extension, as a driver without buffer objects does, so the views keep their
// arrays in client memory. The program itself is not told anything: it asks the context, and
// the test program's glGetString answers in the old driver's place.

namespace tvtest {

class GlWithoutBufferObjects {
 public:
  explicit GlWithoutBufferObjects(bool on = true);
  ~GlWithoutBufferObjects();
  GlWithoutBufferObjects(const GlWithoutBufferObjects&) = delete;
  GlWithoutBufferObjects& operator=(const GlWithoutBufferObjects&) = delete;

 private:
  bool on_;
};

}  // namespace tvtest
