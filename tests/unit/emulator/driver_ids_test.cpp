// What the emulated ftdi_sio makes of the lines written to its new_id and
// remove_id files, and the pairs it takes.
#include "tools/emulator/driver_ids.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::emulator {

void PrintTo(const UsbId& id, std::ostream* os) {
    *os << std::hex << id.vendorId << ":" << id.productId << std::dec;
}

namespace {

struct LineCase {
    const char* name;
    std::string line;
    std::optional<UsbId> pair;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class DriverIdLine : public testing::TestWithParam<LineCase> {};

TEST_P(DriverIdLine, NamesAPairOrNone) {
    EXPECT_EQ(parseDriverIdLine(GetParam().line), GetParam().pair);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DriverIdLine,
    testing::Values(LineCase{"Pair", "1209 0001", UsbId{0x1209, 0x0001}},
                    LineCase{"UpperCase", "0403 60FF", UsbId{0x0403, 0x60FF}},
                    LineCase{"WithPrefixes", "0x1209 0X0001", UsbId{0x1209, 0x0001}},
                    LineCase{"ShortNumbers", "1 2", UsbId{0x0001, 0x0002}},
                    LineCase{"TabsAndBlanksAround", " \t1209\t 0001 ", UsbId{0x1209, 0x0001}},
                    LineCase{"CarriageReturn", "1209 0001\r", UsbId{0x1209, 0x0001}},
                    LineCase{"InterfaceClassAfter", "1209 0001 ff", UsbId{0x1209, 0x0001}},
                    LineCase{"ReferencePairAfter", "1209 0001 0 0403 6001", UsbId{0x1209, 0x0001}},
                    LineCase{"Empty", "", std::nullopt},
                    LineCase{"OneNumber", "1209", std::nullopt},
                    LineCase{"NotHex", "12g9 0001", std::nullopt},
                    LineCase{"TrailingLetters", "1209 0001x", std::nullopt},
                    LineCase{"FiveDigits", "12090 0001", std::nullopt},
                    LineCase{"PrefixAlone", "0x 0001", std::nullopt},
                    LineCase{"Comma", "1209,0001", std::nullopt},
                    LineCase{"Words", "hello world", std::nullopt}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

struct TextCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class WrittenText : public testing::TestWithParam<TextCase> {};

TEST_P(WrittenText, IsTakenLineByLine) {
    EXPECT_EQ(writtenLines(GetParam().text), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WrittenText,
    testing::Values(TextCase{"Nothing", "", {}}, TextCase{"OneLine", "1209 0001\n", {"1209 0001"}},
                    TextCase{"NoLineEnd", "1209 0001", {"1209 0001"}},
                    TextCase{"TwoLines", "1209 0001\nbad\n", {"1209 0001", "bad"}},
                    TextCase{"EmptyLine", "\n", {""}},
                    TextCase{"EmptyLineBetween", "a\n\nb", {"a", "", "b"}}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

const std::vector<UsbId> kOwn{
    {0x0403, 0x6001}, {0x0403, 0x6010}, {0x0403, 0x6011}, {0x0403, 0x6014}, {0x0403, 0x6015}};

TEST(DriverIdTable, TakesFtdisOwnPairsOnly) {
    const DriverIdTable table;
    for (const UsbId id : kOwn) {
        EXPECT_TRUE(table.takes(id));
    }
    EXPECT_FALSE(table.takes({0x1209, 0x0001}));
    EXPECT_FALSE(table.takes({0x0403, 0x0000}));
    EXPECT_EQ(table.ids(), kOwn);
    EXPECT_EQ(std::vector<UsbId>(ftdiSioOwnIds().begin(), ftdiSioOwnIds().end()), kOwn);
}

TEST(DriverIdTable, HoldsAPairAsOftenAsItWasAddedAndRemovesOneCopyAtATime) {
    DriverIdTable table;
    table.add({0x1209, 0x0001});
    table.add({0x1209, 0x0002});
    table.add({0x1209, 0x0001});
    auto expected = kOwn;
    expected.push_back({0x1209, 0x0001});
    expected.push_back({0x1209, 0x0002});
    EXPECT_EQ(table.ids(), expected) << "each pair once";

    table.remove({0x1209, 0x0001});
    EXPECT_TRUE(table.takes({0x1209, 0x0001})) << "added twice, removed once";
    table.remove({0x1209, 0x0001});
    EXPECT_FALSE(table.takes({0x1209, 0x0001}));
    table.remove({0x1209, 0x0001});
    EXPECT_TRUE(table.takes({0x1209, 0x0002}));
}

TEST(DriverIdTable, KeepsItsOwnPairsWhateverIsRemoved) {
    DriverIdTable table;
    table.remove({0x0403, 0x6001});
    EXPECT_TRUE(table.takes({0x0403, 0x6001}));
    table.add({0x0403, 0x6001});
    table.remove({0x0403, 0x6001});
    EXPECT_TRUE(table.takes({0x0403, 0x6001}));
    EXPECT_EQ(table.ids(), kOwn);
}

TEST(DriverIdFilePath, NamesEachFileInSysfs) {
    EXPECT_EQ(driverIdFilePath(DriverIdFile::NewId), "/sys/bus/usb-serial/drivers/ftdi_sio/new_id");
    EXPECT_EQ(driverIdFilePath(DriverIdFile::RemoveId),
              "/sys/bus/usb-serial/drivers/ftdi_sio/remove_id");
    EXPECT_EQ(driverIdFilePath(DriverIdFile::UsbRemoveId),
              "/sys/bus/usb/drivers/ftdi_sio/remove_id");
}

} // namespace
} // namespace rarizoz::emulator
