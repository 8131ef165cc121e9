// The software-renderer choice does not leak into programs started later.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/EglContext.h"

namespace {

// An unset variable gives nullopt, which is kept apart from one set to an empty value.
std::optional<std::string> Get(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

void Put(const char* name, const std::optional<std::string>& value) {
  // Putting nullopt unsets the variable, so an unset state is restored exactly.
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
}

TEST(EglEnvironment, SoftwareRendererVariablesGoBackOnceEglStarted) {
  // The user's values are saved here and put back at the end, so later tests see the same
  // environment.
  const auto libgl = Get("LIBGL_ALWAYS_SOFTWARE"), gallium = Get("GALLIUM_DRIVER");
  // Unset before, and set to a value of the user's before.
  for (const std::optional<std::string>& before : {std::optional<std::string>(), std::optional<std::string>("0")}) {
    Put("LIBGL_ALWAYS_SOFTWARE", before);
    Put("GALLIUM_DRIVER", before);
    SelectSoftwareRenderer();
    EXPECT_EQ(Get("LIBGL_ALWAYS_SOFTWARE"), std::optional<std::string>("1"));
    EXPECT_EQ(Get("GALLIUM_DRIVER"), std::optional<std::string>("llvmpipe"));
    std::string error;
    // Creating the context is the point after which both variables must have their earlier state
    // again, whether that was unset or "0".
    auto context = EglContext::Create(nullptr, &error);
    EXPECT_TRUE(context) << error;
    EXPECT_EQ(Get("LIBGL_ALWAYS_SOFTWARE"), before);
    EXPECT_EQ(Get("GALLIUM_DRIVER"), before);
  }
  Put("LIBGL_ALWAYS_SOFTWARE", libgl);
  Put("GALLIUM_DRIVER", gallium);
}

}  // namespace
