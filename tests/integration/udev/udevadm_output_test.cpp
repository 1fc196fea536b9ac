// What udevadm test prints, as systemd 252 (Debian 12) and systemd 257 (Debian 13) print it.
#include "tests/integration/udev/udevadm_output.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::emulator::test {
namespace {

// Shortened from real runs on an FTDI chip with the shipped rule.
const char* const kSystemd252 = "Reading rules file: /etc/udev/rules.d/70-rarizoz-ftdi.rules\n"
                                "1-1: /etc/udev/rules.d/70-rarizoz-ftdi.rules:28 Importing "
                                "properties from results of builtin command 'usb_id'\n"
                                "  ID_BUS=ignored\n"
                                "DEVPATH=/devices/usb1/1-1\n"
                                "ID_USB_INTERFACES=:ffffff:\n"
                                "TAGS=:uaccess:seat:\n"
                                "CURRENT_TAGS=:uaccess:seat:\n"
                                "Unload module index\n";

// Holds a trap on each side of the section: an unindented ID_BUS line before the heading, and an
// indented ID_MODEL line after an unindented one has ended the section. The "Tags:" heading also
// closes the properties, though its lines are indented like them.
const char* const kSystemd257 = "This program is for debugging only, it does not run any program\n"
                                "specified by a RUN key.\n"
                                "\n"
                                "ID_BUS=not-a-property\n"
                                "Properties:\n"
                                "  DEVPATH=/devices/usb1/1-1\n"
                                "  ID_USB_INTERFACES=:ffffff:\n"
                                "  TAGS=:uaccess:seat:\n"
                                "Tags:\n"
                                "  uaccess\n"
                                "  seat\n"
                                "\n"
                                "Unload module index\n"
                                "  ID_MODEL=after-the-section\n";

// One expected list serves both layouts, so a caller need not know which systemd printed the text.
// The second command has quotes of its own, which must come through whole.
TEST(UdevadmRunCommands, AreTheCommandsInOrderInEitherForm) {
    const std::vector<std::string> expected{
        "kmod load ftdi_sio",
        "/bin/sh -c 'echo 1209 0001 > /sys/bus/usb-serial/drivers/ftdi_sio/new_id'"};
    // As systemd 252 and 257 print them, with the rule's log lines that name the same commands
    // before.
    const char* const systemd252 =
        "1-1: /etc/udev/rules.d/71-rarizoz-bind-1209-0001.rules:15 RUN 'kmod load ftdi_sio'\n"
        "ID_USB_INTERFACES=:ffffff:\n"
        "run: 'kmod load ftdi_sio'\n"
        "run: '/bin/sh -c 'echo 1209 0001 > /sys/bus/usb-serial/drivers/ftdi_sio/new_id''\n"
        "Unload module index\n";
    // The log line at the top names a command too, but it stands before "Queued commands:" and has
    // no RUN{...} prefix, so it must not add a third entry. The indented property line belongs to
    // another section and is passed over as well.
    const char* const systemd257 =
        "1-1: /etc/udev/rules.d/71-rarizoz-bind-1209-0001.rules:15 RUN 'kmod load ftdi_sio'\n"
        "Properties:\n"
        "  ID_USB_INTERFACES=:ffffff:\n"
        "Queued commands:\n"
        "  RUN{builtin} : kmod load ftdi_sio\n"
        "  RUN{program} : /bin/sh -c 'echo 1209 0001 > "
        "/sys/bus/usb-serial/drivers/ftdi_sio/new_id'\n"
        "\n"
        "Unload module index\n";
    EXPECT_EQ(udevadmRunCommands(systemd252), expected);
    EXPECT_EQ(udevadmRunCommands(systemd257), expected);
    // Neither sample queues a command: the first has no "run: '" line, and the indented lines of
    // the second stand under other headings.
    EXPECT_TRUE(udevadmRunCommands(kSystemd252).empty());
    EXPECT_TRUE(udevadmRunCommands(kSystemd257).empty());
    // The right prefix is not enough; without the heading above it the line does not count.
    EXPECT_TRUE(udevadmRunCommands("  RUN{program} : outside the section\n").empty());
}

// One question put to the parser: a whole output, the property asked for and the answer expected.
struct Case {
    const char* name;
    const char* output;
    const char* property;
    // nullopt means that the property must not be found, which differs from finding it with an
    // empty value.
    std::optional<std::string> value;
};

// Keeps gtest from printing the whole sample output as the parameter of a failed row.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Needs no fixture state: the parser works on strings alone, so these tests run without udevadm.
class UdevadmOutput : public testing::TestWithParam<Case> {};

TEST_P(UdevadmOutput, GivesThePropertyOfTheDeviceOnly) {
    const Case& c = GetParam();
    EXPECT_EQ(udevadmProperty(c.output, c.property), c.value);
}

// The rows with a value show that each layout is read, the nullopt rows that nothing else is taken
// for a property. In the older layout "  ID_BUS=ignored" fails because a property there must start
// its line. In the newer one ID_BUS and ID_MODEL fail by their place outside the section. Empty
// output has no lines, so the search ends at once.
INSTANTIATE_TEST_SUITE_P(
    Forms, UdevadmOutput,
    testing::Values(Case{"Systemd252Interfaces", kSystemd252, "ID_USB_INTERFACES", ":ffffff:"},
                    Case{"Systemd252Tags", kSystemd252, "TAGS", ":uaccess:seat:"},
                    Case{"Systemd252TakesNoIndentedLogLine", kSystemd252, "ID_BUS", std::nullopt},
                    Case{"Systemd252NoPrefixMatch", kSystemd252, "TAG", std::nullopt},
                    Case{"Systemd257Interfaces", kSystemd257, "ID_USB_INTERFACES", ":ffffff:"},
                    Case{"Systemd257Tags", kSystemd257, "TAGS", ":uaccess:seat:"},
                    Case{"Systemd257NothingBeforeTheHeading", kSystemd257, "ID_BUS", std::nullopt},
                    Case{"Systemd257NothingAfterTheSection", kSystemd257, "ID_MODEL", std::nullopt},
                    Case{"Systemd257TagsSectionIsNoProperty", kSystemd257, "uaccess", std::nullopt},
                    Case{"Empty", "", "TAGS", std::nullopt}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::emulator::test
