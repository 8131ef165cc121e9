/*
 * Makes the OpenGL contexts of the fixture: the renderer is chosen once per process, SetUp makes a
 * primary context current, CreateSharedContext adds contexts that share with it, and TearDown
 * releases the current context before destroying the primary.
 */
#include "EglTestContext.h"

#include <mutex>

std::unique_ptr<EglContext> CreateTestEglContext(const EglContext* shareWith, std::string* error) {
  static std::once_flag once;
  // std::call_once runs the selection exactly once, before the first context is created, even when
  // several tests or threads create contexts.
  std::call_once(once, [] { SelectSoftwareRenderer(); });
  return EglContext::Create(shareWith, error);
}

void EglTest::SetUp() {
  std::string error;
  primary_ = CreateTestEglContext(nullptr, &error);
  ASSERT_NE(primary_, nullptr) << "no OpenGL context through EGL: " << error;
  ASSERT_TRUE(primary_->MakeCurrent()) << "the EGL context cannot be made current";
}

void EglTest::TearDown() {
  EglContext::ReleaseCurrent();
  primary_.reset();
}

std::unique_ptr<EglContext> EglTest::CreateSharedContext() {
  std::string error;
  auto context = CreateTestEglContext(primary_.get(), &error);
  EXPECT_NE(context, nullptr) << "no shared OpenGL context through EGL: " << error;
  return context;
}
