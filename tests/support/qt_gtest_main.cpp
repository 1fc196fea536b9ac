// Test entry for binaries that need the GUI: one application object for the whole run.
#include "platform/toolkit/application.hpp"
#include "platform/toolkit/utf8_locale.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // The character set the program gives itself, so that Qt says nothing of the locale.
    rarizoz::toolkit::useUtf8Characters();
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery) must work without any display.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    rarizoz::toolkit::TApplication application(argc, argv);
    rarizoz::toolkit::Application->Initialize();
    return RUN_ALL_TESTS();
}
