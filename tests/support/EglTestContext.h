#pragma once
// Base fixture for tests that draw or make textures with OpenGL: every test gets its own current
// context on Mesa's software renderer. Creating the context must work on every machine the tests
// run on (surfaceless EGL needs no display), so a failure fails the test with EGL's reason
// instead of skipping it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/EglContext.h"

class EglTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A further context sharing objects with the primary one (not made current). Fails the
  // current test and returns null when it cannot be made.
  std::unique_ptr<EglContext> CreateSharedContext();

  std::unique_ptr<EglContext> primary_;
};

// Creates a context for code outside a fixture; the reason of a failure goes to *error.
std::unique_ptr<EglContext> CreateTestEglContext(const EglContext* shareWith, std::string* error);
