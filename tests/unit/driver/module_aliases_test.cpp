// The module aliases of modules.alias as depmod writes them, and which of a chip's interfaces
// ftdi_sio's match, as modprobe and udev would load it for them.
#include "driver/ftdi_sio_aliases.hpp"
#include "driver/module_aliases.hpp"
#include "driver/usb_modalias.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace rarizoz::driver {
namespace {

using namespace std::string_literals;

// An excerpt as depmod writes the file: its heading, many modules in the order of their
// names, ftdi_sio's entries whole (do_usb_entry: VID and PID as four upper-case digits, the
// other fields `*`), two naming interface 1 (a board whose interface 0 is its JTAG), a PID
// pattern, an entry with a release range (bcdDevice 0x0400 to 0x0699, as do_usb_entry writes
// it), and another driver's entry for a pair ftdi_sio lacks.
const std::string kModulesAlias =
    "# Aliases extracted from modules themselves.\n"
    "alias usb:v10C4pEA60d*dc*dsc*dp*ic*isc*ip*in* cp210x\n"
    "alias usb:v1A86p7523d*dc*dsc*dp*ic*isc*ip*in* ch341\n"
    "alias pci:v00008086d00001533sv*sd*bc*sc*i* igb\n"
    "alias usb:v0403p6001d*dc*dsc*dp*ic*isc*ip*in* ftdi_sio\n"
    "alias usb:v0403p6010d*dc*dsc*dp*ic*isc*ip*in* ftdi_sio\n"
    "alias usb:v0403p6011d*dc*dsc*dp*ic*isc*ip*in* ftdi_sio\n"
    "alias usb:v0403pBCD9d*dc*dsc*dp*ic*isc*ip*in01* ftdi_sio\n"
    "alias usb:v0403p8A98d*dc*dsc*dp*ic*isc*ip*in01* ftdi_sio\n"
    "alias usb:v1457p5118d*dc*dsc*dp*ic*isc*ip*in* ftdi_sio\n"
    "alias usb:v0403p60[0-9][0-9]d*dc*dsc*dp*ic*isc*ip*in* ftdi_sio\n"
    "alias usb:v1209p7001d0[4-6]*dc*dsc*dp*ic*isc*ip*in* ftdi_sio\n"
    "alias usb:v067Bp2303d*dc*dsc*dp*ic*isc*ip*in* pl2303\n"
    "alias usb:v1209p0002d0[4-6]*dc*dsc*dp*ic*isc*ip*in* rarizoz_other\n"
    "alias usb:v*p*d*dc*dsc*dp*ic08isc06ip50in* usb_storage\n";

// The patterns come back as written, with `*` and `[0-9]` unexpanded, and in file order. The igb
// check shows that the module name alone selects a line: a pci alias is returned just like a usb
// one.
TEST(ModuleAliases, AreThePatternsOfThatModulesAliasLinesInOrder) {
    EXPECT_EQ(moduleAliases(kModulesAlias, "ftdi_sio"),
              (std::vector<std::string>{
                  "usb:v0403p6001d*dc*dsc*dp*ic*isc*ip*in*",
                  "usb:v0403p6010d*dc*dsc*dp*ic*isc*ip*in*",
                  "usb:v0403p6011d*dc*dsc*dp*ic*isc*ip*in*",
                  "usb:v0403pBCD9d*dc*dsc*dp*ic*isc*ip*in01*",
                  "usb:v0403p8A98d*dc*dsc*dp*ic*isc*ip*in01*",
                  "usb:v1457p5118d*dc*dsc*dp*ic*isc*ip*in*",
                  "usb:v0403p60[0-9][0-9]d*dc*dsc*dp*ic*isc*ip*in*",
                  "usb:v1209p7001d0[4-6]*dc*dsc*dp*ic*isc*ip*in*",
              }));
    EXPECT_EQ(moduleAliases(kModulesAlias, "igb"),
              std::vector<std::string>{"pci:v00008086d00001533sv*sd*bc*sc*i*"});
    // "ftdi" is the beginning of "ftdi_sio", so a comparison by prefix would wrongly return eight
    // patterns here.
    EXPECT_TRUE(moduleAliases(kModulesAlias, "ftdi").empty()) << "a module's whole name only";
    EXPECT_TRUE(moduleAliases("", "ftdi_sio").empty());
}

struct LineCase {
    const char* name;
    std::string text;
    // An empty list means that the text holds no usable line; a bad line is no error.
    std::vector<std::string> patterns; // of ftdi_sio
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class AliasLines : public testing::TestWithParam<LineCase> {};

// Text goes in and patterns come out, so no file is needed and bytes such as NUL can be tested
// directly.
TEST_P(AliasLines, OfAnotherFormAreSkipped) {
    EXPECT_EQ(moduleAliases(GetParam().text, "ftdi_sio"), GetParam().patterns);
}

const std::string kPattern = "usb:v0403p6001d*dc*dsc*dp*ic*isc*ip*in*";

// A line counts if it is exactly `alias`, a pattern and a module, with blanks, tabs or a carriage
// return around them ignored. ftdi-sio equals ftdi_sio, since module names treat dash and
// underscore alike. The NUL case needs the `s` suffix: a plain literal would end at the NUL and
// test a shorter line. Bytes that are not ASCII pass through unchanged, and a pattern listed twice
// is returned twice.
INSTANTIATE_TEST_SUITE_P(
    Lines, AliasLines,
    testing::Values(
        LineCase{"Comment", "# alias " + kPattern + " ftdi_sio\n", {}},
        LineCase{"AnotherKeyword", "options " + kPattern + " ftdi_sio\n", {}},
        LineCase{"AKeywordThatOnlyBeginsSo", "aliases " + kPattern + " ftdi_sio\n", {}},
        LineCase{"NoModule", "alias " + kPattern + "\n", {}},
        LineCase{"OneFieldTooMany", "alias " + kPattern + " ftdi_sio extra\n", {}},
        LineCase{
            "BlankAndEmptyLines", "\n   \n\t\nalias " + kPattern + " ftdi_sio\n\n", {kPattern}},
        LineCase{"TabsAndSpacesAround", "  alias\t" + kPattern + " \t ftdi_sio  \n", {kPattern}},
        LineCase{"WindowsLineEnds", "alias " + kPattern + " ftdi_sio\r\n", {kPattern}},
        LineCase{"NoLineEndAtTheEnd", "alias " + kPattern + " ftdi_sio", {kPattern}},
        LineCase{"ModuleNamedWithADash", "alias " + kPattern + " ftdi-sio\n", {kPattern}},
        LineCase{"ANulInThePattern", "alias usb:v*\0p6001 ftdi_sio\n"s, {}},
        LineCase{"BytesBeyondAscii", "alias usb:v\xff\xfe ftdi_sio\n\xc3\x28\n", {"usb:v\xff\xfe"}},
        LineCase{"ABadLineBetweenGoodOnes",
                 "alias " + kPattern + " ftdi_sio\nalias broken\nalias " + kPattern + " ftdi_sio\n",
                 {kPattern, kPattern}}),
    [](const auto& info) { return std::string(info.param.name); });

// The fields run in a fixed order: vendor, product, release, the device's class triple, the
// interface's class triple, the interface number. Hex digits are upper case and padded, as
// depmod's patterns are compared with this text letter by letter.
TEST(UsbModalias, IsTheKernelsNameOfTheInterface) {
    // Two channels give two entries that differ only in the interface number, in00 and in01.
    const std::vector<UsbInterfaceIds> ft2232 = ftdiChipInterfaces({0x0403, 0xBCD9}, 0x0700, 2);
    // Asserted, not expected, because the next lines index both elements.
    ASSERT_EQ(ft2232.size(), 2u);
    EXPECT_EQ(usbModalias(ft2232[0]), "usb:v0403pBCD9d0700dc00dsc00dp00icFFiscFFipFFin00");
    EXPECT_EQ(usbModalias(ft2232[1]), "usb:v0403pBCD9d0700dc00dsc00dp00icFFiscFFipFFin01");
    // The device class fields and the interface number are not set below, and the expected text
    // shows them as 00. The case therefore also covers the struct's defaults, and that the
    // interface class is not fixed to FTDI's FF.
    UsbInterfaceIds disk;
    disk.pair = {0x0781, 0x5567};
    disk.bcdDevice = 0x0126;
    disk.interfaceClass = 0x08;
    disk.interfaceSubClass = 0x06;
    disk.interfaceProtocol = 0x50;
    EXPECT_EQ(usbModalias(disk), "usb:v0781p5567d0126dc00dsc00dp00ic08isc06ip50in00");
}

struct ChipCase {
    const char* name;
    UsbPair pair;
    std::uint16_t bcdDevice;
    // The number of interfaces the chip is given, numbered from 0.
    int channels;
    std::optional<std::vector<int>> taken; // nothing: ftdi_sio does not take it
};

void PrintTo(const ChipCase& c, std::ostream* os) {
    *os << c.name;
}

class FtdiSioTable : public testing::TestWithParam<ChipCase> {};

TEST_P(FtdiSioTable, TakesTheInterfacesItsAliasesMatch) {
    const ChipCase& c = GetParam();
    // Both files are given as already read, so the matching is tested without a file system.
    // kModulesAlias is the excerpt's text in this namespace, which is why the file's name is
    // spelled out.
    const AliasFile modules{AliasFile::State::Read, "modules.alias", 0, kModulesAlias};
    // A missing built-in list must not turn the answer into CannotTell, since modules.alias was
    // read and lists ftdi_sio.
    const AliasFile builtin{AliasFile::State::Missing, "modules.builtin.alias", ENOENT, {}};
    const KernelTakes answer =
        answerFromAliasFiles(modules, builtin, ftdiChipInterfaces(c.pair, c.bcdDevice, c.channels));
    if (c.taken) {
        ASSERT_TRUE(std::holds_alternative<Takes>(answer)) << answer.index();
        EXPECT_EQ(std::get<Takes>(answer).interfaces, *c.taken);
    } else {
        ASSERT_TRUE(std::holds_alternative<DoesNotTake>(answer)) << answer.index();
        // The excerpt has ftdi_sio lines, so a refusal here concerns the chip and never an absent
        // driver.
        EXPECT_TRUE(std::get<DoesNotTake>(answer).driverListed);
    }
}

// PID 6042 fits 60[0-9][0-9], while 60A0 fails at the A. The entry for BCD9 ends in in01*, so a
// two-channel chip gets {1} and a one-channel chip, which has only in00, gets nothing. Release
// 0600 fits d0[4-6]*, 0700 does not. Pair 1209:0002 at release 0600 does match a pattern, but that
// line belongs to rarizoz_other and must not count. 0x8a98 matches only if the PID is written as
// 8A98.
INSTANTIATE_TEST_SUITE_P(
    Chips, FtdiSioTable,
    testing::Values(
        ChipCase{"FtdisDefaultPair", {0x0403, 0x6001}, 0x0600, 1, std::vector<int>{0}},
        ChipCase{"AMakersPairListed", {0x1457, 0x5118}, 0x0600, 1, std::vector<int>{0}},
        ChipCase{"AMakersPairNotListed", {0x1209, 0x0001}, 0x0600, 1, std::nullopt},
        ChipCase{"BothChannelsOfAFamilyPair", {0x0403, 0x6010}, 0x0700, 2, std::vector<int>{0, 1}},
        ChipCase{"APidThePatternCovers", {0x0403, 0x6042}, 0x0600, 1, std::vector<int>{0}},
        ChipCase{"APidBeyondThePattern", {0x0403, 0x60A0}, 0x0600, 1, std::nullopt},
        ChipCase{"APatternsPidAtAnotherVendor", {0x1209, 0x6042}, 0x0600, 1, std::nullopt},
        ChipCase{"HexLettersOfThePid", {0x0403, 0x8a98}, 0x0700, 2, std::vector<int>{1}},
        ChipCase{"AnEntryThatNamesInterfaceOne", {0x0403, 0xBCD9}, 0x0500, 2, std::vector<int>{1}},
        ChipCase{"ThatEntryOnAOneChannelChip", {0x0403, 0xBCD9}, 0x0600, 1, std::nullopt},
        ChipCase{"AReleaseInTheRange", {0x1209, 0x7001}, 0x0600, 1, std::vector<int>{0}},
        ChipCase{"AReleaseBeyondTheRange", {0x1209, 0x7001}, 0x0700, 2, std::nullopt},
        ChipCase{"AnotherDriversPair", {0x1209, 0x0002}, 0x0600, 1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::driver
