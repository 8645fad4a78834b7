#include "pack/application.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv) {
  // Test discovery runs the binary without ctest's environment.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  // Qt starts threads of its own; a death test then re-runs the binary
  // rather than forking it as it is.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vexmoor::pack::Application app(argc, argv);
  return RUN_ALL_TESTS();
}
