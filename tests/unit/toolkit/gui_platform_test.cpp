// What was asked of Qt for the window, from the arguments and the environment, and what Qt's
// own messages say of the platforms it tried.
#include "platform/toolkit/gui_platform.hpp"

#include <gtest/gtest.h>

#include <optional>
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

TEST_P(PlatformRequestTest, IsWhatWasAsked) {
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

struct ReportCase {
    const char* name;
    const char* message;
    std::optional<QtPlatformReport> report;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

class QtPlatformReportTest : public testing::TestWithParam<ReportCase> {};

TEST_P(QtPlatformReportTest, NamesThePlatformAndWhetherItWasFound) {
    const std::optional<QtPlatformReport> report =
        platformReportOf(QString::fromUtf8(GetParam().message));
    ASSERT_EQ(report.has_value(), GetParam().report.has_value());
    if (report) {
        EXPECT_EQ(report->platform.toStdString(), GetParam().report->platform.toStdString());
        EXPECT_EQ(report->found, GetParam().report->found);
    }
}

// The texts as Qt 6.4 and 6.8 log them in category qt.qpa.plugin.
INSTANTIATE_TEST_SUITE_P(
    Messages, QtPlatformReportTest,
    testing::Values(
        ReportCase{"NotInstalled", "Could not find the Qt platform plugin \"no-such\" in \"\"",
                   QtPlatformReport{QStringLiteral("no-such"), false}},
        ReportCase{"InstalledButDidNotStart",
                   "Could not load the Qt platform plugin \"xcb\" in \"\" even though it was "
                   "found.",
                   QtPlatformReport{QStringLiteral("xcb"), true}},
        ReportCase{"WithAPluginPath",
                   "Could not load the Qt platform plugin \"Wayland-EGL\" in "
                   "\"/opt/plugins\" even though it was found.",
                   QtPlatformReport{QStringLiteral("wayland-egl"), true}},
        ReportCase{"AnotherMessage", "Failed to create wl_display (No such file or directory)",
                   std::nullopt},
        ReportCase{"NoClosingQuote", "Could not find the Qt platform plugin \"xcb", std::nullopt},
        ReportCase{"AnEmptyName", "Could not find the Qt platform plugin \"\" in \"\"",
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Qt's fatal message when no platform starts.
const char* const kNoPlatform =
    "This application failed to start because no Qt platform plugin could be initialized. "
    "Reinstalling the application may fix this problem.\n\nAvailable platform plugins are: "
    "eglfs, linuxfb, minimal, minimalegl, offscreen, vkkhrdisplay, vnc, wayland-egl, wayland, "
    "xcb.\n";

TEST(QtFatalMessage, SaysNoPlatformStartedAndListsTheInstalledOnes) {
    EXPECT_TRUE(isNoPlatformMessage(QString::fromUtf8(kNoPlatform)));
    EXPECT_FALSE(isNoPlatformMessage(QStringLiteral("Cannot create window: no screens available")));
    EXPECT_EQ(availablePlatformsOf(QString::fromUtf8(kNoPlatform)),
              (QStringList{"eglfs", "linuxfb", "minimal", "minimalegl", "offscreen", "vkkhrdisplay",
                           "vnc", "wayland-egl", "wayland", "xcb"}));
    EXPECT_EQ(availablePlatformsOf(QStringLiteral(
                  "This application failed to start because no Qt platform plugin could be "
                  "initialized.")),
              QStringList{});
}

TEST(NoPlatformExplanation, TakesThePlatformsQtReportedOverWhatWasAsked) {
    const QStringList arguments{QStringLiteral("rarizoz"), QStringLiteral("-platform"),
                                QStringLiteral("offscreen")};
    const NoPlatform none =
        explainNoPlatform(arguments, {{QStringLiteral("no-such"), false}}, QString());
    ASSERT_EQ(none.failures.size(), 1u);
    EXPECT_EQ(none.failures[0].platform, QStringLiteral("no-such"));
    EXPECT_EQ(none.failures[0].reason, PlatformFailure::Reason::NoPlugin);
    EXPECT_TRUE(none.request.named);

    // Where Qt reported none, the platforms asked for, installed as its fatal message says.
    const NoPlatform asked = explainNoPlatform(
        {QStringLiteral("rarizoz"), QStringLiteral("-platform"), QStringLiteral("minimal;nope")},
        {}, QString::fromUtf8(kNoPlatform));
    ASSERT_EQ(asked.failures.size(), 2u);
    EXPECT_EQ(asked.failures[0].reason, PlatformFailure::Reason::DidNotStart);
    EXPECT_EQ(asked.failures[1].reason, PlatformFailure::Reason::NoPlugin);
    EXPECT_EQ(asked.failures[1].platform, QStringLiteral("nope"));
}

} // namespace
} // namespace rarizoz::toolkit
