// Handler tests run on Qt's offscreen platform: no display is needed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/userint.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (InitUserInterface(0, argv, 0) == 0) return 1;
    return RUN_ALL_TESTS();
}
