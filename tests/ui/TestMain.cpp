#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/Application.h"

int main(int argc, char* argv[]) {
  // Test discovery runs this binary at build time without the tests' environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Bincoder::TApplication Application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
