#include "platform/d2xx/device_rows.hpp"
#include "platform/d2xx/usb_descriptors.hpp"

#include "tests/unit/d2xx/test_bytes.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace rarizoz::d2xx {
namespace {

using test::Bytes;
using test::ftdiInterface;
using test::InterfaceSpec;
using test::usbDescriptors;

UsbDeviceRecord record(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t bcd,
                       Bytes descriptors, std::string serial = "S1", std::string product = "P",
                       int bus = 1, int address = 2) {
    UsbDeviceRecord r;
    r.busNumber = bus;
    r.deviceAddress = address;
    r.vendorId = vendorId;
    r.productId = productId;
    r.bcdDevice = bcd;
    r.serial = std::move(serial);
    r.product = std::move(product);
    r.descriptors = std::move(descriptors);
    return r;
}

UsbDeviceRecord ftdiLike(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t bcd,
                         int interfaces) {
    std::vector<InterfaceSpec> specs;
    for (int i = 0; i < interfaces; ++i) {
        specs.push_back(ftdiInterface(static_cast<std::uint8_t>(i)));
    }
    return record(vendorId, productId, bcd, usbDescriptors(vendorId, productId, bcd, specs));
}

struct MatchCase {
    const char* name;
    UsbDeviceRecord device;
    std::optional<ChipFamily> family; // expected when matched
    int channels;                     // 0: not an FTDI chip
};

class MatchTest : public testing::TestWithParam<MatchCase> {};

INSTANTIATE_TEST_SUITE_P(
    Devices, MatchTest,
    testing::Values(
        MatchCase{"FtdiVidFt232r", ftdiLike(0x0403, 0x6001, 0x0600, 1), ChipFamily::FT232R, 1},
        MatchCase{"FtdiVidWithoutDescriptors", record(0x0403, 0x6001, 0x0400, {}), ChipFamily::BM,
                  1},
        MatchCase{"FtdiVidUnknownReleaseCountsInterfaces", ftdiLike(0x0403, 0x6099, 0x1234, 2),
                  std::nullopt, 2},
        MatchCase{"MakerPairFt232r", ftdiLike(0x1209, 0x0001, 0x0600, 1), ChipFamily::FT232R, 1},
        MatchCase{"MakerPairFt232bm", ftdiLike(0x1209, 0x0002, 0x0400, 1), ChipFamily::BM, 1},
        MatchCase{"MakerPairFt2232h", ftdiLike(0x1209, 0x0003, 0x0700, 2), ChipFamily::FT2232H, 2},
        MatchCase{"MakerPairFt4232h", ftdiLike(0x1209, 0x0004, 0x0800, 4), ChipFamily::FT4232H, 4},
        MatchCase{"MakerPairWrongInterfaceCount", ftdiLike(0x1209, 0x0003, 0x0700, 1), std::nullopt,
                  0},
        MatchCase{"MakerPairFt4232hWithTwoInterfaces", ftdiLike(0x1209, 0x0004, 0x0800, 2),
                  std::nullopt, 0},
        // A newer family shows one interface up to its channels, and lists what it shows.
        MatchCase{"MakerPairFt4232haWithOneInterface", ftdiLike(0x1209, 0x0003, 0x3600, 1),
                  ChipFamily::FT4232HA, 1},
        MatchCase{"MakerPairFt4232haWithTwoInterfaces", ftdiLike(0x1209, 0x0003, 0x3600, 2),
                  ChipFamily::FT4232HA, 2},
        MatchCase{"MakerPairFt4232haWithFourInterfaces", ftdiLike(0x1209, 0x0003, 0x3600, 4),
                  ChipFamily::FT4232HA, 4},
        MatchCase{"MakerPairFt4232haWithFiveInterfaces", ftdiLike(0x1209, 0x0003, 0x3600, 5),
                  std::nullopt, 0},
        MatchCase{"MakerPairFt4232haWithoutFtdiInterfaces", ftdiLike(0x1209, 0x0003, 0x3600, 0),
                  std::nullopt, 0},
        MatchCase{"MakerPairFt2232hpWithTwoInterfaces", ftdiLike(0x1209, 0x0005, 0x3000, 2),
                  ChipFamily::FT2232HP, 2},
        MatchCase{"MakerPairFt232hpWithTwoInterfaces", ftdiLike(0x1209, 0x0006, 0x3300, 2),
                  std::nullopt, 0},
        MatchCase{"FtdiVidFt4232haWithTwoInterfaces", ftdiLike(0x0403, 0x6048, 0x3600, 2),
                  ChipFamily::FT4232HA, 2},
        MatchCase{"FtdiVidFt4232haWithFourInterfaces", ftdiLike(0x0403, 0x6048, 0x3600, 4),
                  ChipFamily::FT4232HA, 4},
        MatchCase{"FtdiVidFt4232haWithoutDescriptors", record(0x0403, 0x6048, 0x3600, {}),
                  ChipFamily::FT4232HA, 1},
        MatchCase{"MakerPairNonFtdiRelease", ftdiLike(0x1209, 0x0001, 0x0100, 1), std::nullopt, 0},
        MatchCase{"ForeignHidWithFtdiRelease",
                  record(0x046D, 0xC52B, 0x0600,
                         usbDescriptors(0x046D, 0xC52B, 0x0600,
                                        {InterfaceSpec{0, 0x03, {{0x81, 0x03}}}})),
                  std::nullopt, 0},
        MatchCase{"ForeignVendorClassOtherEndpoints",
                  record(0x10C4, 0xEA60, 0x0600,
                         usbDescriptors(0x10C4, 0xEA60, 0x0600,
                                        {InterfaceSpec{0, 0xFF, {{0x81}, {0x01}}}})),
                  std::nullopt, 0},
        MatchCase{"ForeignInterruptEndpoints",
                  record(0x1234, 0x5678, 0x0600,
                         usbDescriptors(0x1234, 0x5678, 0x0600,
                                        {InterfaceSpec{0, 0xFF, {{0x81, 0x03}, {0x02, 0x03}}}})),
                  std::nullopt, 0},
        MatchCase{"ForeignThreeEndpoints",
                  record(0x1234, 0x5678, 0x0600,
                         usbDescriptors(0x1234, 0x5678, 0x0600,
                                        {InterfaceSpec{0, 0xFF, {{0x81}, {0x02}, {0x83}}}})),
                  std::nullopt, 0},
        MatchCase{"MakerPairWithoutDescriptors", record(0x1209, 0x0001, 0x0600, {}), std::nullopt,
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(MatchTest, RecognisesFtdiChips) {
    const std::optional<FtdiMatch> match = matchFtdiChip(GetParam().device);
    if (GetParam().channels == 0) {
        EXPECT_FALSE(match.has_value());
        return;
    }
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->family, GetParam().family);
    EXPECT_EQ(match->channels, GetParam().channels);
}

TEST(Match, FallsBackToDeviceDescriptorWhenAttributesAreMissing) {
    UsbDeviceRecord r = ftdiLike(0x1209, 0x0001, 0x0600, 1);
    r.vendorId.reset();
    r.productId.reset();
    r.bcdDevice.reset();
    const auto match = matchFtdiChip(r);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->family, ChipFamily::FT232R);
}

TEST(Match, EarlyBmWithoutSerialStringIsBm) {
    UsbDeviceRecord r = record(0x0403, 0x6001, 0x0200,
                               usbDescriptors(0x0403, 0x6001, 0x0200, {ftdiInterface(0)}, 0));
    EXPECT_EQ(matchFtdiChip(r)->family, ChipFamily::BM);
    r.descriptors = usbDescriptors(0x0403, 0x6001, 0x0200, {ftdiInterface(0)}, 3);
    EXPECT_EQ(matchFtdiChip(r)->family, ChipFamily::AM);
}

// Every cut of a maker-pair chip's descriptors is rejected, and none crashes.
TEST(Match, TruncatedDescriptorsNeverMatch) {
    const UsbDeviceRecord full = ftdiLike(0x1209, 0x0003, 0x0700, 2);
    ASSERT_TRUE(matchFtdiChip(full).has_value());
    for (std::size_t length = 0; length < full.descriptors.size(); ++length) {
        UsbDeviceRecord cut = full;
        cut.descriptors.resize(length);
        EXPECT_FALSE(matchFtdiChip(cut).has_value()) << "cut at " << length;
    }
}

TEST(Descriptors, RejectsMalformedLengths) {
    Bytes blob = usbDescriptors(0x1209, 0x0001, 0x0600, {ftdiInterface(0)});
    Bytes zeroLength = blob;
    zeroLength[18 + 9] = 0; // the interface descriptor claims length 0
    EXPECT_FALSE(parseUsbDescriptors(zeroLength).has_value());

    Bytes overlong = blob;
    overlong[18 + 9 + 9] = 200; // an endpoint running past the configuration
    EXPECT_FALSE(parseUsbDescriptors(overlong).has_value());

    Bytes totalTooBig = blob;
    totalTooBig[18 + 2] = 0xFF; // wTotalLength beyond the blob
    EXPECT_FALSE(parseUsbDescriptors(totalTooBig).has_value());

    Bytes notDevice = blob;
    notDevice[1] = 0x02;
    EXPECT_FALSE(parseUsbDescriptors(notDevice).has_value());
}

TEST(Descriptors, RejectsMissingEndpoints) {
    InterfaceSpec lying = ftdiInterface(0);
    lying.declaredEndpoints = 3;
    EXPECT_FALSE(parseUsbDescriptors(usbDescriptors(0x1209, 1, 0x0600, {lying})).has_value());
}

TEST(Descriptors, IgnoresAlternateSettingsForTheLayout) {
    InterfaceSpec alternate{0, 0x03, {{0x85, 0x03}}, 1};
    const auto parsed =
        parseUsbDescriptors(usbDescriptors(0x1209, 1, 0x0600, {ftdiInterface(0), alternate}));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->interfaces.size(), 2u);
    EXPECT_EQ(ftdiInterfaceCount(*parsed), 1);
}

TEST(Descriptors, RequiresInterfacesNumberedFromZero) {
    const auto parsed = parseUsbDescriptors(usbDescriptors(0x1209, 1, 0x0700, {ftdiInterface(1)}));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(ftdiInterfaceCount(*parsed), 0);
}

TEST(Rows, OneRowPerChannelWithLetters) {
    UsbDeviceRecord dual = ftdiLike(0x1209, 0x0003, 0x0700, 2);
    dual.serial = "FT123456";
    dual.product = "Dual RS232-HS";
    const auto rows = listDeviceRows(std::vector{dual});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].serialNumber, "FT123456A");
    EXPECT_EQ(rows[0].description, "Dual RS232-HS A");
    EXPECT_EQ(rows[0].channel, 0);
    EXPECT_EQ(rows[1].serialNumber, "FT123456B");
    EXPECT_EQ(rows[1].description, "Dual RS232-HS B");
    EXPECT_EQ(rows[1].channel, 1);
}

TEST(Rows, OrderedByBusAddressChannelAndForeignDevicesLeftOut) {
    UsbDeviceRecord a = ftdiLike(0x0403, 0x6001, 0x0600, 1);
    a.busNumber = 2;
    a.deviceAddress = 1;
    a.serial = "LATE";
    UsbDeviceRecord b = ftdiLike(0x1209, 0x0003, 0x0700, 2);
    b.busNumber = 1;
    b.deviceAddress = 9;
    b.serial = "MID";
    UsbDeviceRecord c = ftdiLike(0x0403, 0x6001, 0x0400, 1);
    c.busNumber = 1;
    c.deviceAddress = 3;
    c.serial = "EARLY";
    UsbDeviceRecord foreign =
        record(0x046D, 0xC52B, 0x0600,
               usbDescriptors(0x046D, 0xC52B, 0x0600, {InterfaceSpec{0, 0x03, {{0x81, 0x03}}}}),
               "MOUSE", "Mouse", 1, 1);
    const auto rows = listDeviceRows(std::vector{a, b, foreign, c});
    std::vector<std::string> serials;
    for (const auto& row : rows) {
        serials.push_back(row.serialNumber);
    }
    EXPECT_EQ(serials, (std::vector<std::string>{"EARLY", "MIDA", "MIDB", "LATE"}));
}

// A two-channel chip at 1-4.2 with a serial, and a one-channel chip without one at 1-1.
std::vector<UsbDeviceRecord> dualAndSingle() {
    UsbDeviceRecord dual = ftdiLike(0x1209, 0x0003, 0x0700, 2);
    dual.name = "1-4.2";
    dual.deviceAddress = 7;
    dual.serial = "FT123456";
    dual.product = "Dual RS232-HS";
    UsbDeviceRecord single = ftdiLike(0x0403, 0x6001, 0x0600, 1);
    single.name = "1-1";
    single.deviceAddress = 3;
    single.serial = "";
    return {dual, single};
}

TEST(Chips, OnePerDeviceWithWhereItSitsAndWithoutChannelLetters) {
    const auto chips = listChipRows(dualAndSingle());
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0].portPath, "1-1");
    EXPECT_EQ(chips[0].family, ChipFamily::FT232R);
    EXPECT_EQ(chips[0].channels, 1);
    EXPECT_EQ(chips[0].serialNumber, "");
    EXPECT_EQ(chips[1].portPath, "1-4.2");
    EXPECT_EQ(chips[1].deviceAddress, 7);
    EXPECT_EQ(chips[1].family, ChipFamily::FT2232H);
    EXPECT_EQ(chips[1].channels, 2);
    EXPECT_EQ(chips[1].serialNumber, "FT123456");
    EXPECT_EQ(chips[1].description, "Dual RS232-HS");

    EXPECT_EQ(chips[1].vendorId, 0x1209) << "the pair on the bus now";
    EXPECT_EQ(chips[1].productId, 0x0003);

    const auto rows = listDeviceRows(dualAndSingle());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].portPath, "1-4.2") << "every channel's row names its device's place";
}

TEST(Chips, AnyChannelsSerialNamesTheChipOnce) {
    UsbDeviceRecord dual = ftdiLike(0x1209, 0x0003, 0x0700, 2);
    dual.name = "1-2";
    dual.serial = "FT123456";
    UsbDeviceRecord single = ftdiLike(0x1209, 0x0001, 0x0600, 1);
    single.name = "1-3";
    single.deviceAddress = 3;
    single.serial = "CLONE";
    UsbDeviceRecord clone = single;
    clone.name = "1-4";
    clone.deviceAddress = 4;
    const std::vector records{dual, single, clone};
    for (const char* channel : {"FT123456A", "FT123456B"}) {
        const auto chips = chipsWithSerial(records, channel);
        ASSERT_EQ(chips.size(), 1u) << channel;
        EXPECT_EQ(chips[0].portPath, "1-2");
    }
    EXPECT_TRUE(chipsWithSerial(records, "FT123456").empty()) << "a two-channel chip's serial "
                                                                 "names a channel";
    EXPECT_EQ(chipsWithSerial(records, "CLONE").size(), 2u);
    EXPECT_TRUE(chipsWithSerial(records, "NONE").empty());
}

TEST(Rows, KernelStringsBecomeSingleByteText) {
    UsbDeviceRecord r = ftdiLike(0x0403, 0x6001, 0x0600, 1);
    r.serial = "A\xC3\xBC"           // u-umlaut, Latin-1 0xFC
               "\xE2\x82\xAC";       // euro sign, beyond one byte
    r.product = "Ger\xC3\xA4t \xFF"; // a stray byte that is no UTF-8
    const auto rows = listDeviceRows(std::vector{r});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].serialNumber, "A\xFC?");
    EXPECT_EQ(rows[0].description, "Ger\xE4t ?");
}

TEST(Rows, SerialLookup) {
    std::vector<DeviceRow> rows(4);
    rows[0].serialNumber = "FT000001";
    rows[1].serialNumber = "CLONE";
    rows[2].serialNumber = "CLONE";
    rows[3].serialNumber = "LONGSERIAL0123456789"; // 20 characters
    EXPECT_EQ(rowsWithSerial(rows, "FT000001").size(), 1u);
    EXPECT_EQ(rowsWithSerial(rows, "FT00000").size(), 0u);
    EXPECT_EQ(rowsWithSerial(rows, "FT0000011").size(), 0u);
    EXPECT_EQ(rowsWithSerial(rows, "CLONE").size(), 2u);
    EXPECT_EQ(rowsWithSerial(rows, "ft000001").size(), 0u);
    // In full, or as the 16-byte listing buffer showed it.
    ASSERT_EQ(rowsWithSerial(rows, "LONGSERIAL0123456789").size(), 1u);
    ASSERT_EQ(rowsWithSerial(rows, "LONGSERIAL01234").size(), 1u);
    EXPECT_EQ(rowsWithSerial(rows, "LONGSERIAL01234")[0], &rows[3]);
    EXPECT_EQ(rowsWithSerial(rows, "LONGSERIAL0123").size(), 0u);
}

struct SeveralCase {
    const char* serial;
    bool moreThanOne;
};

// What opens no row by serial: the same rule the window asks of its list.
TEST(Rows, ASerialNamesMoreThanOneRowInFullOrAsListed) {
    std::vector<DeviceRow> rows(5);
    rows[0].serialNumber = "FT000001";
    rows[1].serialNumber = "CLONE";
    rows[2].serialNumber = "CLONE";
    rows[3].serialNumber = "LONGSERIAL01234A"; // a two-channel chip's, cut to the same 15
    rows[4].serialNumber = "LONGSERIAL01234B";
    for (const SeveralCase& c :
         {SeveralCase{"FT000001", false}, SeveralCase{"CLONE", true}, SeveralCase{"NONE", false},
          SeveralCase{"LONGSERIAL01234", true}, SeveralCase{"LONGSERIAL01234A", false}}) {
        EXPECT_EQ(namesMoreThanOneRow(rows, c.serial), c.moreThanOne) << c.serial;
        EXPECT_EQ(rowsWithSerial(rows, c.serial).size() > 1, c.moreThanOne) << c.serial;
    }
}

TEST(Chips, EachChannelsRowIsTheListingsAndTheChipIsFoundByItsPort) {
    const std::vector<UsbDeviceRecord> records = dualAndSingle();
    const std::vector<ChipRow> chips = listChipRows(records);
    const std::vector<DeviceRow> rows = listDeviceRows(records);

    const std::optional<ChipRow> atPort = chipAtPort(chips, "1-4.2");
    ASSERT_TRUE(atPort.has_value());
    EXPECT_EQ(atPort->serialNumber, "FT123456");
    EXPECT_FALSE(chipAtPort(chips, "1-4").has_value()) << "a hub's port is not the chip's";
    EXPECT_FALSE(chipAtPort(chips, "1-9").has_value());
    EXPECT_FALSE(chipAtPort(chips, "").has_value());

    const std::optional<DeviceRow> channelB = channelRow(*atPort, 1);
    ASSERT_TRUE(channelB.has_value());
    EXPECT_EQ(channelB->serialNumber, rows[2].serialNumber);
    EXPECT_EQ(channelB->serialNumber, "FT123456B");
    EXPECT_EQ(channelB->description, "Dual RS232-HS B");
    EXPECT_EQ(channelB->chipSerial, "FT123456");
    EXPECT_EQ(channelB->channel, 1);
    EXPECT_FALSE(channelRow(*atPort, 2).has_value());
    EXPECT_FALSE(channelRow(*atPort, -1).has_value());
    EXPECT_FALSE(channelRow(chips[0], 1).has_value()) << "a single channel";
    EXPECT_EQ(channelRow(chips[0], 0)->chipSerial, "") << "a chip that gives no serial";
}

} // namespace
} // namespace rarizoz::d2xx
