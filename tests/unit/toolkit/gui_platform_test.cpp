// Which platforms Qt will try for the window, from the arguments and the environment, as Qt
// itself decides it.
#include "platform/toolkit/gui_platform.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::toolkit {
namespace {

struct RequestCase {
    const char* name;
    std::vector<const char*> arguments; // after the program's name
    PlatformEnvironment env;
    QStringList platforms;
    bool named;
    const char* xDisplay;
};

void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

class PlatformRequestTest : public testing::TestWithParam<RequestCase> {};

TEST_P(PlatformRequestTest, IsWhatQtTries) {
    QStringList arguments{QStringLiteral("rarizoz")};
    for (const char* argument : GetParam().arguments) {
        arguments << QString::fromUtf8(argument);
    }
    const PlatformRequest request = platformRequest(arguments, GetParam().env);
    EXPECT_EQ(request.platforms, GetParam().platforms);
    EXPECT_EQ(request.named, GetParam().named);
    EXPECT_EQ(request.xDisplay.toStdString(), GetParam().xDisplay);
}

const PlatformEnvironment kNothingSet{};
const PlatformEnvironment kX11{{}, ":0", {}, "x11"};

INSTANTIATE_TEST_SUITE_P(
    Requests, PlatformRequestTest,
    testing::Values(
        RequestCase{"NothingSetIsXcbWithoutADisplay", {}, kNothingSet, {"xcb"}, false, ""},
        RequestCase{"AnX11Session", {}, kX11, {"xcb"}, false, ":0"},
        RequestCase{"WaylandDisplayComesFirst",
                    {},
                    {{}, ":0", "wayland-1", {}},
                    {"wayland", "xcb"},
                    false,
                    ":0"},
        RequestCase{"AWaylandSessionWithoutItsDisplay",
                    {},
                    {{}, {}, {}, "wayland"},
                    {"wayland", "xcb"},
                    false,
                    ""},
        RequestCase{"TheEnvironmentNamesOne",
                    {},
                    {"offscreen", ":0", "wayland-1", {}},
                    {"offscreen"},
                    true,
                    ":0"},
        RequestCase{"AListWithOptionsInAnyCase",
                    {},
                    {"Wayland-EGL;xcb:nomitshm", {}, {}, {}},
                    {"wayland-egl", "xcb"},
                    true,
                    ""},
        RequestCase{"TheArgumentBeatsTheEnvironment",
                    {"-platform", "minimal"},
                    {"offscreen", {}, {}, {}},
                    {"minimal"},
                    true,
                    ""},
        RequestCase{"TwoDashes", {"--platform", "offscreen"}, kX11, {"offscreen"}, true, ":0"},
        RequestCase{"TheLastArgumentCounts",
                    {"-platform", "xcb", "-style", "fusion", "-platform", "no-such"},
                    kX11,
                    {"no-such"},
                    true,
                    ":0"},
        // Qt reads a platform only as the argument after -platform.
        RequestCase{
            "WithEqualsQtDoesNotTakeIt", {"-platform=offscreen"}, kX11, {"xcb"}, false, ":0"},
        RequestCase{"AnEmptyName", {"-platform", ""}, kX11, {}, true, ":0"},
        RequestCase{
            "TheDisplayArgumentBeatsDisplay", {"-display", ":7"}, kX11, {"xcb"}, false, ":7"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::toolkit
