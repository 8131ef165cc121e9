#include "support/GlWithoutBufferObjects.h"

#include <GL/gl.h>
#include <dlfcn.h>

#include <atomic>
#include <sstream>
#include <string>

namespace {

std::atomic<int> g_oldContexts{0};

using GetString = const GLubyte* (*)(GLenum);

GetString DriverGetString() {
  static const GetString driver = reinterpret_cast<GetString>(dlsym(RTLD_NEXT, "glGetString"));
  return driver;
}

}  // namespace

// Found before the driver's by every caller in the test program; answers as the driver does
// but while contexts are to look old.
extern "C" const GLubyte* GLAPIENTRY glGetString(GLenum name) {
  const GetString driver = DriverGetString();
  const GLubyte* answer = driver ? driver(name) : nullptr;
  if (g_oldContexts.load() == 0) return answer;
  if (name == GL_VERSION) return reinterpret_cast<const GLubyte*>("1.4 (no buffer objects)");
  if (name != GL_EXTENSIONS || !answer) return answer;
  // The driver's extensions less those that bring buffer objects.
  thread_local std::string kept;
  std::istringstream in(reinterpret_cast<const char*>(answer));
  std::string out, extension;
  while (in >> extension)
    if (extension.find("buffer_object") == std::string::npos) out += extension + ' ';
  kept = out;
  return reinterpret_cast<const GLubyte*>(kept.c_str());
}

namespace tvtest {

GlWithoutBufferObjects::GlWithoutBufferObjects(bool on) : on_(on) {
  if (on_) ++g_oldContexts;
}

GlWithoutBufferObjects::~GlWithoutBufferObjects() {
  if (on_) --g_oldContexts;
}

}  // namespace tvtest
