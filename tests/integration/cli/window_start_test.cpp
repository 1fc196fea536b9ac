// The window's start as the real binary makes it: Qt's own options, the platform Qt takes,
// and one line where no platform starts; the commands need no display.
#include "cli/command_line.hpp"
#include "tests/integration/cli/launcher_fixture.hpp"
#include "tests/integration/emulator/test_support.hpp"
#include "tests/integration/emulator/usb_handles.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace rarizoz::emulator {
namespace {

TEST_F(CommandLineTest, HelpAndVersionNeedNoBus) {
    const ProcessResult help = runProcess({kRarizoz, "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out, cli::helpText().toStdString());
    const ProcessResult version = runProcess({kRarizoz, "--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out.rfind("rarizoz (VIR/UVE Rarizoz) ", 0), 0u) << version.out;
}

// This process's environment without the umockdev preload and without anything that names
// a display or a Qt platform, with `more` on top.
test::EnvChanges withoutDisplay(const test::EnvChanges& more = {}) {
    test::EnvChanges changes;
    for (const char* name : {"LD_PRELOAD", "UMOCKDEV_DIR", "DISPLAY", "WAYLAND_DISPLAY",
                             "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
        changes.emplace_back(name, std::nullopt);
    }
    changes.insert(changes.end(), more.begin(), more.end());
    return changes;
}

// Whether the process has loaded the library: its code is mapped executable (a plugin's
// metadata is only read, never executed).
bool hasLoaded(int pid, const std::string& library) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(" r-xp ") != std::string::npos && line.find(library) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Whether the process has ended (and waits to be reaped).
bool hasEnded(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    return end == std::string::npos || text.compare(end, 3, ") Z") == 0;
}

// Runs the window with that environment until Qt has loaded the offscreen platform's plugin,
// then ends it.
ProcessResult runUntilOffscreen(const std::vector<std::string>& argv, const test::EnvChanges& env,
                                bool& offscreen) {
    return test::runProcessWithEnv(argv, env, [&offscreen](int pid) {
        // A guard against hanging, not a time the start must keep.
        for (int polls = 0; polls < 2000 && !offscreen && !hasEnded(pid); ++polls) {
            offscreen = hasLoaded(pid, "libqoffscreen.so");
            if (!offscreen) {
                ::usleep(10000);
            }
        }
        ::kill(pid, SIGTERM);
    });
}

TEST_F(CommandLineTest, QtsOwnOptionsReachQt) {
    // With no display at all the window comes up all the same on the platform -platform
    // names: Qt loads that one's plugin. The program is ended once it has.
    bool offscreen = false;
    const ProcessResult result =
        runUntilOffscreen({kRarizoz, "-platform", "offscreen"}, withoutDisplay(), offscreen);
    EXPECT_TRUE(offscreen) << result.err;
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.err;
    EXPECT_EQ(result.err.find("Kein Fenster"), std::string::npos) << result.err;
}

// What the process has written to its standard error so far (a file, for runProcessWithEnv).
std::string errorSoFar(int pid) {
    std::ifstream err("/proc/" + std::to_string(pid) + "/fd/2");
    return std::string((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
}

// Qt decides which platform starts: the first of a list that is not installed gives way to
// the next. What Qt says while it starts still reaches standard error once the application
// object is made; the program is ended when it has.
TEST_F(CommandLineTest, QtTriesTheNextPlatformAndItsMessagesStay) {
    bool offscreen = false;
    const ProcessResult result = test::runProcessWithEnv(
        {kRarizoz, "-style", "no-such-style"},
        withoutDisplay({{"QT_QPA_PLATFORM", "no-such-platform;offscreen"}}), [&](int pid) {
            // A guard against hanging, not a time the start must keep.
            for (int polls = 0; polls < 2000 && !hasEnded(pid); ++polls) {
                offscreen = offscreen || hasLoaded(pid, "libqoffscreen.so");
                if (offscreen && errorSoFar(pid).find("no-such-style") != std::string::npos) {
                    break;
                }
                ::usleep(10000);
            }
            ::kill(pid, SIGTERM);
        });
    EXPECT_TRUE(offscreen) << result.err;
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.err;
    EXPECT_NE(result.err.find("Could not find the Qt platform plugin \"no-such-platform\""),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("no-such-style"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Kein Fenster"), std::string::npos) << result.err;
}

struct NoWindowCase {
    const char* name;
    test::EnvChanges env;
    std::vector<std::string> args;
    const char* reason; // DIR: the test's folder
};

void PrintTo(const NoWindowCase& c, std::ostream* os) {
    *os << c.name;
}

class NoWindowTest : public CommandLineTest, public ::testing::WithParamInterface<NoWindowCase> {};

// Where Qt would find no platform to start (and abort), the program says so in one line and
// ends with 1 before it makes the window's application object.
TEST_P(NoWindowTest, SaysWhyInOneLineAndEndsWith1) {
    const auto withDir = [this](std::string text) {
        for (std::size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR")) {
            text.replace(at, 3, dir_.path().string());
        }
        return text;
    };
    test::EnvChanges env;
    for (const auto& [name, value] : GetParam().env) {
        env.emplace_back(name, value ? std::optional(withDir(*value)) : std::nullopt);
    }
    std::vector<std::string> argv{kRarizoz};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    const ProcessResult result = test::runProcessWithEnv(argv, withoutDisplay(env));
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.err,
              "rarizoz: Kein Fenster möglich: " + withDir(GetParam().reason) +
                  ". Ohne Bildschirm arbeiten die Befehle, die rarizoz --help nennt.\n");
    EXPECT_EQ(result.out, "");
}

// No X server listens at display 4242 of this machine.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoWindowTest,
    ::testing::Values(
        NoWindowCase{"NoDisplayAtAll", {}, {}, "weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt"},
        // "--" ends the options: with nothing after it, it is the window.
        NoWindowCase{"EndOfOptions", {}, {"--"}, "weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt"},
        NoWindowCase{"AnUnknownPlatform",
                     {},
                     {"-platform", "no-such-platform"},
                     "keine Qt-Plattform \"no-such-platform\""},
        NoWindowCase{"AnUnknownPlatformInTheEnvironment",
                     {{"QT_QPA_PLATFORM", "no-such-platform"}},
                     {},
                     "keine Qt-Plattform \"no-such-platform\""},
        NoWindowCase{"TheArgumentBeatsTheEnvironment",
                     {{"QT_QPA_PLATFORM", "offscreen"}},
                     {"-platform", "no-such-platform"},
                     "keine Qt-Plattform \"no-such-platform\""},
        NoWindowCase{"AnXDisplayWithoutServer",
                     {{"DISPLAY", ":4242"}},
                     {},
                     "die X-Anzeige \":4242\" nimmt keine Verbindung an"},
        NoWindowCase{"TheDisplayArgument",
                     {},
                     {"-display", ":4242"},
                     "die X-Anzeige \":4242\" nimmt keine Verbindung an"},
        NoWindowCase{"AWaylandDisplayWithoutCompositor",
                     {{"WAYLAND_DISPLAY", "DIR/no-compositor"}},
                     {},
                     "kein Wayland-Compositor an \"DIR/no-compositor\"; DISPLAY ist nicht gesetzt"},
        NoWindowCase{"EachOfAListInQtsOrder",
                     {{"QT_QPA_PLATFORM", "no-such-platform;xcb"}, {"DISPLAY", ":4242"}},
                     {},
                     "keine Qt-Plattform \"no-such-platform\"; die X-Anzeige \":4242\" nimmt "
                     "keine Verbindung an"},
        NoWindowCase{"WaylandWithoutARuntimeDirectory",
                     {{"XDG_RUNTIME_DIR", std::nullopt}},
                     {"-platform", "wayland"},
                     "kein Wayland-Compositor an \"wayland-0\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLineTest, ACommandNeedsNoDisplay) {
    const ProcessResult result =
        test::runProcessWithEnv({kLauncher, "run", "--", kRarizoz, "--list"}, withoutDisplay());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

} // namespace
} // namespace rarizoz::emulator
