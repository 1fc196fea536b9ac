// What --show and the closing line of a change to another pair say for each answer on the
// running kernel's ftdi_sio.
#include "cli/kernel_takes.hpp"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cerrno>
#include <ostream>
#include <string>

namespace rarizoz::cli {
namespace {

// One answer about the kernel's table with the two texts expected for it: `shown` is checked
// against shownLine, `afterChange` against newPairLine, both called with the same pair and channel
// count.
struct LineCase {
    const char* name;
    driver::KernelTakes answer;
    // The chip's channels decide whether a line names them: Takes{{0, 1}} of 2 gets no addition,
    // Takes{{1}} of 2 ends in "nur Kanal B", because channel numbers start at 0.
    int channels;
    // "RELEASE" stands for the running kernel's name.
    std::string shown;
    std::string afterChange;
};

// GoogleTest finds this overload through the type's namespace and prints the case's name in a
// failure instead of the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

// Replaces the first "RELEASE" and no later one, so an expected text may hold it once. A text
// without it, as in the CannotTell cases, comes back unchanged.
std::string withRelease(std::string text) {
    // The braces zero the struct, so `release` is an empty string if uname fails; its result is
    // not looked at.
    struct utsname names {};
    ::uname(&names);
    if (const std::size_t at = text.find("RELEASE"); at != std::string::npos) {
        // 7 is the length of "RELEASE"; a longer placeholder would need a new count here.
        text.replace(at, 7, names.release);
    }
    return text;
}

class KernelTakesLines : public testing::TestWithParam<LineCase> {};

TEST_P(KernelTakesLines, SayWhatTheKernelsTableMakesOfThePair) {
    const LineCase& c = GetParam();
    // The texts show this pair as four hex digits each, 1209:7001, so a change here must be made
    // in the table too.
    const driver::UsbPair pair{0x1209, 0x7001};
    EXPECT_EQ(shownLine(c.answer, pair, c.channels).toStdString(), withRelease(c.shown));
    // The serial appears in one expected text, NotListed, where it completes the command to run:
    // sudo rarizoz --bind MK2232A.
    EXPECT_EQ(newPairLine(c.answer, pair, c.channels, QStringLiteral("MK2232A")).toStdString(),
              withRelease(c.afterChange));
}

using driver::CannotTell;

// The flag in DoesNotTake separates a pair that is not listed (true) from a kernel without
// ftdi_sio (false), whose line names no pair. For NoSuchFile the text says "fehlt" and leaves the
// error number out, while Unreadable spells EACCES out as "Permission denied", the system's
// English wording.
INSTANTIATE_TEST_SUITE_P(
    Answers, KernelTakesLines,
    testing::Values(
        LineCase{"EveryChannel", driver::Takes{{0, 1}}, 2,
                 "Kernel RELEASE: ftdi_sio nimmt 1209:7001 von sich aus",
                 "Nach dem erneuten Anschliessen nimmt ftdi_sio (Kernel RELEASE) den Chip mit "
                 "1209:7001 von sich aus."},
        LineCase{"OneChannelOfTwo", driver::Takes{{1}}, 2,
                 "Kernel RELEASE: ftdi_sio nimmt 1209:7001 von sich aus, nur Kanal B",
                 "Nach dem erneuten Anschliessen nimmt ftdi_sio (Kernel RELEASE) den Chip mit "
                 "1209:7001 von sich aus, nur Kanal B."},
        LineCase{"NotListed", driver::DoesNotTake{true}, 2,
                 "Kernel RELEASE: ftdi_sio nimmt 1209:7001 nicht von sich aus",
                 "ftdi_sio (Kernel RELEASE) nimmt 1209:7001 nicht von sich aus: nach dem "
                 "erneuten Anschliessen braucht es sudo rarizoz --bind MK2232A."},
        LineCase{"NoFtdiSioAtAll", driver::DoesNotTake{false}, 1,
                 "Kernel RELEASE: kein ftdi_sio in modules.alias oder modules.builtin.alias",
                 "Kernel RELEASE: kein ftdi_sio in modules.alias oder modules.builtin.alias."},
        LineCase{
            "NoSuchFile",
            CannotTell{CannotTell::Reason::NoSuchFile, "/lib/modules/6.1/modules.alias", ENOENT}, 1,
            "Ob ftdi_sio 1209:7001 von sich aus nimmt, lässt sich hier nicht sagen: "
            "/lib/modules/6.1/modules.alias fehlt",
            "Ob ftdi_sio 1209:7001 von sich aus nimmt, lässt sich hier nicht sagen: "
            "/lib/modules/6.1/modules.alias fehlt."},
        LineCase{
            "Unreadable",
            CannotTell{CannotTell::Reason::Unreadable, "/lib/modules/6.1/modules.alias", EACCES}, 1,
            "Ob ftdi_sio 1209:7001 von sich aus nimmt, lässt sich hier nicht sagen: "
            "/lib/modules/6.1/modules.alias lässt sich nicht lesen (Permission denied)",
            "Ob ftdi_sio 1209:7001 von sich aus nimmt, lässt sich hier nicht sagen: "
            "/lib/modules/6.1/modules.alias lässt sich nicht lesen (Permission denied)."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::cli
