// Window tests run without a screen, with the program's own application object.
#include <gtest/gtest.h>

#include <QtGlobal>

#include "app/scriv_application.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  scriv::ScrivApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
