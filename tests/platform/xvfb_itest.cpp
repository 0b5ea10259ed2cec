/*
 * Checks that the X display named by QUILLON_TEST_DISPLAY can be opened and offers the XTEST
 * extension.
 */
#include "support/test_services.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

TEST(XvfbService, DisplayOpensAndOffersXTest)
{
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_DISPLAY", "Xvfb");
    const std::string name = quillon::test::serviceEnv("QUILLON_TEST_DISPLAY");

    // unique_ptr calls its deleter only for a non-null pointer, so a failed open never reaches
    // XCloseDisplay.
    std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(name.c_str()), XCloseDisplay);
    ASSERT_NE(display, nullptr) << "cannot open display " << name;

    // The hot-key tests press keys through XTest.
    int opcode = 0;
    int event = 0;
    int error = 0;
    EXPECT_TRUE(XQueryExtension(display.get(), "XTEST", &opcode, &event, &error));
}
