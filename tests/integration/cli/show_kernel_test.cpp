// --show's line on the running kernel's ftdi_sio, from the modules.alias and
// modules.builtin.alias of the kernel's module folder under the test's system root
// (system_root_fixture.hpp), laid out as depmod writes them.
#include "tests/integration/cli/system_root_fixture.hpp"
#include "tests/integration/emulator/test_support.hpp"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::emulator {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::ProcessResult;

const std::string kModulesAlias = "# Aliases extracted from modules themselves.\n"
                                  "alias usb:v10C4pEA60d*dc*dsc*dp*ic*isc*ip*in* cp210x\n"
                                  "alias pci:v00008086d00001533sv*sd*bc*sc*i* igb\n"
                                  "alias usb:v0403p6001d*dc*dsc*dp*ic*isc*ip*in* ftdi_sio\n"
                                  "alias usb:v0403p6010d*dc*dsc*dp*ic*isc*ip*in* ftdi_sio\n"
                                  "alias usb:v0403pBCD9d*dc*dsc*dp*ic*isc*ip*in01* ftdi_sio\n"
                                  "alias usb:v1209p7001d*dc*dsc*dp*ic*isc*ip*in* ftdi_sio\n"
                                  "alias usb:v0403p60[0-9][0-9]d*dc*dsc*dp*ic*isc*ip*in* ftdi_sio\n"
                                  "alias usb:v067Bp2303d*dc*dsc*dp*ic*isc*ip*in* pl2303\n"
                                  "alias usb:v1209p0001d*dc*dsc*dp*ic*isc*ip*in* rarizoz_other\n";

// Lines of other forms around one of ftdi_sio's for 1209:7001.
const std::string kOddLines = "alias\n"
                              "alias usb:v1209p0001d*dc*dsc*dp*ic*isc*ip*in*\n"
                              "options ftdi_sio latency=1\n"
                              "\xff\xfe\x00\x01 garbage\n"s
                              "alias usb:v1209p7001d*dc*dsc*dp*ic*isc*ip*in* ftdi_sio extra\n"
                              "\talias  usb:v1209p7001d*dc*dsc*dp*ic*isc*ip*in*\tftdi_sio\r\n";

std::string release() {
    struct utsname names {};
    ::uname(&names);
    return names.release;
}

// What stands in the module folder: a file's text, nothing, or a folder in its place.
struct Entry {
    enum class Kind { Absent, Text, Folder } kind = Kind::Absent;
    std::string text;
};
const Entry kAbsent{};
Entry text(const std::string& text) {
    return Entry{Entry::Kind::Text, text};
}
const Entry kFolder{Entry::Kind::Folder, {}};

struct ShowCase {
    const char* name;
    ChipType type;
    driver::UsbPair pair;
    const char* serial; // as --show takes it
    Entry modules;
    Entry builtin;
    // The last line; "MODULES" stands for the module folder, "RELEASE" for the kernel's name.
    std::string says;
};

void PrintTo(const ShowCase& c, std::ostream* os) {
    *os << c.name;
}

std::string replaced(std::string text, const std::string& what, const std::string& by) {
    if (const std::size_t at = text.find(what); at != std::string::npos) {
        text.replace(at, what.size(), by);
    }
    return text;
}

void placeEntry(const fs::path& file, const Entry& entry) {
    switch (entry.kind) {
    case Entry::Kind::Absent:
        return;
    case Entry::Kind::Text:
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << entry.text;
        return;
    case Entry::Kind::Folder:
        fs::create_directories(file);
        return;
    }
}

class ShowKernel : public SystemRootTest, public testing::WithParamInterface<ShowCase> {
protected:
    void place(const fs::path& file, const Entry& entry) { placeEntry(file, entry); }
};

TEST_P(ShowKernel, SaysWhetherFtdiSioTakesThePairAndExitsAsTheShowDid) {
    const ShowCase& c = GetParam();
    const Chip& chip = plugChip(c.serial, c.type, c.pair);
    place(modules() / "modules.alias", c.modules);
    place(modules() / "modules.builtin.alias", c.builtin);

    const std::string serial = c.type == ChipType::FT2232H ? std::string(c.serial) + "B" : c.serial;
    const ProcessResult shown = rarizoz({"--show", serial});
    EXPECT_EQ(shown.status, 0) << "information only: the show itself worked\n" << shown.err;
    EXPECT_EQ(shown.err, "");
    const std::string line =
        replaced(replaced(c.says, "MODULES", modules().string()), "RELEASE", release()) + "\n";
    ASSERT_GE(shown.out.size(), line.size()) << shown.out;
    EXPECT_EQ(shown.out.substr(shown.out.size() - line.size()), line) << shown.out;
    EXPECT_EQ(chip.eeprom(), images_.front().second) << "--show writes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShowKernel,
    testing::Values(
        ShowCase{"AMakersPairListed",
                 ChipType::FT232R,
                 {0x1209, 0x7001},
                 "MK000001",
                 text(kModulesAlias),
                 text(""),
                 "Kernel RELEASE: ftdi_sio nimmt 1209:7001 von sich aus"},
        ShowCase{"AMakersPairNotListed",
                 ChipType::FT232R,
                 {0x1209, 0x0001},
                 "MK000002",
                 text(kModulesAlias),
                 text(""),
                 "Kernel RELEASE: ftdi_sio nimmt 1209:0001 nicht von sich aus"},
        ShowCase{"APidThePatternCovers",
                 ChipType::FT232R,
                 {0x0403, 0x6042},
                 "MK000003",
                 text(kModulesAlias),
                 kAbsent,
                 "Kernel RELEASE: ftdi_sio nimmt 0403:6042 von sich aus"},
        ShowCase{"AnEntryForTheSecondChannelOnly",
                 ChipType::FT2232H,
                 {0x0403, 0xBCD9},
                 "MK2232",
                 text(kModulesAlias),
                 text(""),
                 "Kernel RELEASE: ftdi_sio nimmt 0403:bcd9 von sich aus, nur Kanal B"},
        ShowCase{"ABuiltInFtdiSio",
                 ChipType::FT232R,
                 {0x1209, 0x7001},
                 "MK000004",
                 text("alias usb:v067Bp2303d*dc*dsc*dp*ic*isc*ip*in* pl2303\n"),
                 text(kModulesAlias),
                 "Kernel RELEASE: ftdi_sio nimmt 1209:7001 von sich aus"},
        ShowCase{"OnlyModulesBuiltinAlias",
                 ChipType::FT232R,
                 {0x1209, 0x7001},
                 "MK000005",
                 kAbsent,
                 text(kModulesAlias),
                 "Kernel RELEASE: ftdi_sio nimmt 1209:7001 von sich aus"},
        ShowCase{"LinesOfAnotherForm",
                 ChipType::FT232R,
                 {0x1209, 0x7001},
                 "MK000006",
                 text(kOddLines),
                 kAbsent,
                 "Kernel RELEASE: ftdi_sio nimmt 1209:7001 von sich aus"},
        ShowCase{"OnlyLinesOfAnotherForm",
                 ChipType::FT232R,
                 {0x1209, 0x0001},
                 "MK000007",
                 text("alias\noptions ftdi_sio latency=1\n\xff\xfe\n"),
                 kAbsent,
                 "Kernel RELEASE: kein ftdi_sio in modules.alias oder modules.builtin.alias"},
        ShowCase{"NoModulesAlias",
                 ChipType::FT232R,
                 {0x1209, 0x0001},
                 "MK000008",
                 kAbsent,
                 kAbsent,
                 "Ob ftdi_sio 1209:0001 von sich aus nimmt, lässt sich hier nicht sagen: "
                 "MODULES/modules.alias fehlt"},
        ShowCase{"AModulesAliasThatCannotBeRead",
                 ChipType::FT232R,
                 {0x1209, 0x0001},
                 "MK000009",
                 kFolder,
                 text(kModulesAlias),
                 "Ob ftdi_sio 1209:0001 von sich aus nimmt, lässt sich hier nicht sagen: "
                 "MODULES/modules.alias lässt sich nicht lesen (Is a directory)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NewPairCase {
    const char* name;
    const char* pair; // --pair's
    std::string says; // the closing line's last; "RELEASE" for the kernel's name
};

class NewPairKernel : public SystemRootTest {
protected:
    void place(const fs::path& file, const Entry& entry) { placeEntry(file, entry); }
};

// After --reset --pair, whether the kernel's ftdi_sio takes the chip at its next plug-in.
TEST_F(NewPairKernel, TheClosingLineSaysWhetherFtdiSioWillTakeTheNewPair) {
    for (const NewPairCase& c :
         {NewPairCase{"Listed", "1209:7001",
                      "Nach dem erneuten Anschliessen nimmt ftdi_sio (Kernel RELEASE) den Chip mit "
                      "1209:7001 von sich aus."},
          NewPairCase{"NotListed", "1209:7002",
                      "ftdi_sio (Kernel RELEASE) nimmt 1209:7002 nicht von sich aus: nach dem "
                      "erneuten Anschliessen braucht es sudo rarizoz --bind --port 1-1."}}) {
        SCOPED_TRACE(c.name);
        place(modules() / "modules.alias", text(kModulesAlias));
        if (images_.empty()) {
            plugChip("", ChipType::FT232R, {0x0403, 0x6001});
        }
        const ProcessResult reset =
            rarizoz({"--reset", "--port", "1-1", "--pair", c.pair, "--yes"});
        ASSERT_EQ(reset.status, 0) << reset.err;
        const std::string line = replaced(c.says, "RELEASE", release()) + "\n";
        ASSERT_GE(reset.out.size(), line.size()) << reset.out;
        EXPECT_EQ(reset.out.substr(reset.out.size() - line.size()), line) << reset.out;
    }
}

} // namespace
} // namespace rarizoz::emulator
