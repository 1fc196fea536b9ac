#include "platform/d2xx/eeprom_decode.hpp"
#include "platform/d2xx/eeprom_family.hpp"

#include "tests/unit/d2xx/test_bytes.hpp"

#include <gtest/gtest.h>

#include <random>

namespace rarizoz::d2xx {
namespace {

using test::Bytes;
using test::ImageBuilder;

// A string descriptor written by hand at `offset` of a 128-byte image.
Bytes withDescriptor(std::size_t offset, std::uint8_t length, std::uint8_t type,
                     std::string_view text, std::size_t size = 128) {
    Bytes image(size, 0);
    image.at(offset) = length;
    if (offset + 1 < size) {
        image[offset + 1] = type;
    }
    for (std::size_t i = 0; i < text.size() && offset + 3 + 2 * i < size; ++i) {
        image[offset + 2 + 2 * i] = static_cast<std::uint8_t>(text[i]);
    }
    return image;
}

struct StringCase {
    const char* name;
    Bytes image;
    std::uint8_t pointer;
    std::uint8_t length;
    std::size_t buffer;
    std::string expected;
};

class StringBoundsTest : public testing::TestWithParam<StringCase> {};

const std::string kLong = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

INSTANTIATE_TEST_SUITE_P(
    Cases, StringBoundsTest,
    testing::Values(
        StringCase{"Plain", withDescriptor(0x18, 8, 3, "ABC"), 0x98, 8, 64, "ABC"},
        StringCase{"PointerWithoutHighBit", withDescriptor(0x18, 8, 3, "ABC"), 0x18, 8, 64, "ABC"},
        StringCase{"UpperHalfOfLargeImage", withDescriptor(0x9A, 8, 3, "XYZ", 256), 0x9A, 8, 64,
                   "XYZ"},
        StringCase{"LongerThanSerialBuffer", withDescriptor(0x18, 42, 3, kLong), 0x98, 42, 16,
                   kLong.substr(0, 15)},
        StringCase{"LongerThanDescriptionBuffer", withDescriptor(0x00, 0xFE, 3, kLong + kLong),
                   0x80, 0xFE, 64, (kLong + kLong).substr(0, 63)},
        StringCase{"RunsPastImageEnd", withDescriptor(0x70, 0xFE, 3, "0123456"), 0xF0, 0xFE, 64,
                   "0123456"},
        StringCase{"OddLengthDropsHalfCharacter", withDescriptor(0x18, 7, 3, "ABC"), 0x98, 7, 64,
                   "AB"},
        StringCase{"ZeroLength", withDescriptor(0x18, 8, 3, "ABC"), 0x98, 0, 64, ""},
        StringCase{"LengthOne", withDescriptor(0x18, 8, 3, "ABC"), 0x98, 1, 64, ""},
        StringCase{"HeaderOnly", withDescriptor(0x18, 2, 3, "ABC"), 0x98, 2, 64, ""},
        StringCase{"NotAStringDescriptor", withDescriptor(0x18, 8, 4, "ABC"), 0x98, 8, 64, ""},
        StringCase{"OffsetAtLastByte", withDescriptor(0x7F, 8, 3, ""), 0xFF, 8, 64, ""},
        StringCase{"EndsAtNulCharacter", withDescriptor(0x18, 10, 3, std::string("AB\0D", 4)), 0x98,
                   10, 64, "AB"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(StringBoundsTest, StaysWithinImageAndBuffer) {
    const StringCase& c = GetParam();
    const std::string text = decodeEepromString(c.image, c.pointer, c.length, c.buffer);
    EXPECT_EQ(text, c.expected);
    EXPECT_LT(text.size(), c.buffer);
}

// Images the way each family's EEPROM holds them.
Bytes bmImage() {
    return ImageBuilder(128)
        .ids(0x1209, 0x0002)
        .word(0x06, 0x0400)
        .byte(0x08, 0xC0) // self powered
        .byte(0x09, 0x32) // 100 mA
        .byte(0x0A, 0x1D) // iso in, pull-downs, serial, USB version
        .word(0x0C, 0x0110)
        .byte(0x14, 0x46)
        .strings("Maker", "Widget BM", "BM000042")
        .sealed();
}

Bytes ft232rImage() {
    return ImageBuilder(128)
        .ids(0x1209, 0x0001)
        .byte(0x00, 0x0E) // D2XX driver, high drive, external oscillator
        .byte(0x01, 0x40)
        .byte(0x08, 0xA0) // remote wakeup
        .byte(0x09, 0x2D)
        .byte(0x0A, 0x0C) // pull-downs, serial
        .byte(0x0B, 0x81) // TXD and RI inverted
        .byte(0x14, 0x23)
        .byte(0x15, 0x10)
        .byte(0x16, 0x05)
        .strings("FTDI", "FT232R USB UART", "A9XYZ123")
        .sealed();
}

Bytes ft2232cImage() {
    return ImageBuilder(128, 0x1A)
        .ids(0x1209, 0x0005)
        .byte(0x00, 0x19) // A: FIFO, VCP, high current
        .byte(0x01, 0x02) // B: opto serial
        .byte(0x08, 0x80)
        .byte(0x09, 0x4B)
        .byte(0x0A, 0x0A) // iso out, serial
        .word(0x0C, 0x0200)
        .byte(0x14, 0x46)
        .strings("Maker", "Dual", "FTC00001")
        .sealed();
}

Bytes ft2232hImage() {
    return ImageBuilder(256, 0x9A)
        .ids(0x1209, 0x0003)
        .byte(0x00, 0x08)
        .byte(0x01, 0x08)
        .byte(0x08, 0x80)
        .byte(0x09, 0x32)
        .byte(0x0A, 0x08)
        .byte(0x18, 0x56)
        .strings("Maker", "Dual RS232-HS", "FTH00001")
        .sealed();
}

// The FT-X's configuration: strings after its factory data, a user area
// that its checksum leaves out.
const ChecksumRule kFtxRule{0x7F, WordRange{0x12, 0x40}};

Bytes ftxImage() {
    ImageBuilder builder(256, 0xA0);
    builder.ids(0x1209, 0x0006)
        .word(0x06, 0x1000)
        .byte(0x08, 0x80)
        .byte(0x09, 0x2D)
        .byte(0x0A, 0x08);
    for (std::size_t at = 0x24; at < 0x80; ++at) {
        builder.byte(at, static_cast<std::uint8_t>(at)); // user area
    }
    for (std::size_t at = 0x80; at < 0xA0; ++at) {
        builder.byte(at, static_cast<std::uint8_t>(0x5A ^ at)); // factory data
    }
    return builder.strings("FTDI", "FT230X Basic UART", "DK0AB1CD").sealed(kFtxRule);
}

template <class T> const EepromContents& contentsOf(const T& result) {
    return std::get<EepromContents>(result);
}

TEST(Decode, Bm) {
    const auto result = decodeEeprom(ChipFamily::BM, bmImage());
    ASSERT_TRUE(std::holds_alternative<EepromContents>(result));
    const EepromContents& c = contentsOf(result);
    const FT_PROGRAM_DATA& d = c.fields;
    EXPECT_EQ(d.VendorId, 0x1209);
    EXPECT_EQ(d.ProductId, 0x0002);
    EXPECT_EQ(d.MaxPower, 100);
    EXPECT_EQ(d.SelfPowered, 1);
    EXPECT_EQ(d.RemoteWakeup, 0);
    EXPECT_EQ(d.Rev4, 1);
    EXPECT_EQ(d.IsoIn, 1);
    EXPECT_EQ(d.IsoOut, 0);
    EXPECT_EQ(d.PullDownEnable, 1);
    EXPECT_EQ(d.SerNumEnable, 1);
    EXPECT_EQ(d.USBVersionEnable, 1);
    EXPECT_EQ(d.USBVersion, 0x0110);
    EXPECT_EQ(d.Rev5, 0);
    EXPECT_EQ(d.EndpointSize, 0);
    EXPECT_EQ(c.manufacturer, "Maker");
    EXPECT_EQ(c.description, "Widget BM");
    EXPECT_EQ(c.serialNumber, "BM000042");
    EXPECT_EQ(c.manufacturerId, "BM");
}

TEST(Decode, Ft232r) {
    const auto result = decodeEeprom(ChipFamily::FT232R, ft232rImage());
    ASSERT_TRUE(std::holds_alternative<EepromContents>(result));
    const FT_PROGRAM_DATA& d = contentsOf(result).fields;
    EXPECT_EQ(d.MaxPower, 90);
    EXPECT_EQ(d.RemoteWakeup, 1);
    EXPECT_EQ(d.UseExtOsc, 1);
    EXPECT_EQ(d.HighDriveIOs, 1);
    EXPECT_EQ(d.RIsD2XX, 1);
    EXPECT_EQ(d.EndpointSize, 0x40);
    EXPECT_EQ(d.PullDownEnableR, 1);
    EXPECT_EQ(d.SerNumEnableR, 1);
    EXPECT_EQ(d.InvertTXD, 1);
    EXPECT_EQ(d.InvertRXD, 0);
    EXPECT_EQ(d.InvertDCD, 0);
    EXPECT_EQ(d.InvertRI, 1);
    EXPECT_EQ(d.Cbus0, 3);
    EXPECT_EQ(d.Cbus1, 2);
    EXPECT_EQ(d.Cbus2, 0);
    EXPECT_EQ(d.Cbus3, 1);
    EXPECT_EQ(d.Cbus4, 5);
    EXPECT_EQ(d.Rev4, 0);
    EXPECT_EQ(d.SerNumEnable, 0) << "BM fields stay clear on an R chip";
    EXPECT_EQ(contentsOf(result).description, "FT232R USB UART");
    EXPECT_EQ(contentsOf(result).manufacturerId, "A9");
}

TEST(Decode, Ft2232c) {
    const auto result = decodeEeprom(ChipFamily::FT2232C, ft2232cImage());
    ASSERT_TRUE(std::holds_alternative<EepromContents>(result));
    const FT_PROGRAM_DATA& d = contentsOf(result).fields;
    EXPECT_EQ(d.Rev5, 1);
    EXPECT_EQ(d.IsoInA, 0);
    EXPECT_EQ(d.IsoOutA, 1);
    EXPECT_EQ(d.SerNumEnable5, 1);
    EXPECT_EQ(d.USBVersion5, 0x0200);
    EXPECT_EQ(d.IFAIsFifo, 1);
    EXPECT_EQ(d.IFAIsFastSer, 0);
    EXPECT_EQ(d.AIsVCP, 1);
    EXPECT_EQ(d.AIsHighCurrent, 1);
    EXPECT_EQ(d.IFBIsFifo, 0);
    EXPECT_EQ(d.IFBIsFastSer, 1);
    EXPECT_EQ(d.BIsVCP, 0);
    EXPECT_EQ(d.BIsHighCurrent, 0);
    EXPECT_EQ(contentsOf(result).serialNumber, "FTC00001");
}

TEST(Decode, Ft2232hHasOnlyCommonFieldsInVersion2) {
    const auto result = decodeEeprom(ChipFamily::FT2232H, ft2232hImage());
    ASSERT_TRUE(std::holds_alternative<EepromContents>(result));
    const EepromContents& c = contentsOf(result);
    EXPECT_EQ(c.fields.VendorId, 0x1209);
    EXPECT_EQ(c.fields.ProductId, 0x0003);
    EXPECT_EQ(c.fields.MaxPower, 100);
    EXPECT_EQ(c.fields.Rev5, 0);
    EXPECT_EQ(c.fields.AIsVCP, 0);
    EXPECT_EQ(c.description, "Dual RS232-HS");
    EXPECT_EQ(c.serialNumber, "FTH00001");
}

TEST(Decode, FtxHasOnlyCommonFieldsAndItsUserAreaOutsideTheChecksum) {
    const auto result = decodeEeprom(ChipFamily::FTX, ftxImage());
    ASSERT_TRUE(std::holds_alternative<EepromContents>(result));
    const EepromContents& c = contentsOf(result);
    EXPECT_EQ(c.fields.VendorId, 0x1209);
    EXPECT_EQ(c.fields.ProductId, 0x0006);
    EXPECT_EQ(c.fields.MaxPower, 90);
    EXPECT_EQ(c.manufacturer, "FTDI");
    EXPECT_EQ(c.description, "FT230X Basic UART");
    EXPECT_EQ(c.serialNumber, "DK0AB1CD");

    Bytes userData = ftxImage();
    userData[0x40] ^= 0xFF;
    EXPECT_TRUE(std::holds_alternative<EepromContents>(decodeEeprom(ChipFamily::FTX, userData)));
    Bytes factoryData = ftxImage();
    factoryData[0x90] ^= 0x01;
    EXPECT_EQ(std::get<DecodeError>(decodeEeprom(ChipFamily::FTX, factoryData)),
              DecodeError::BadChecksum);
}

TEST(Decode, AmHasNoBmFields) {
    Bytes image =
        ImageBuilder(128).ids(0x0403, 0x6001).byte(0x0A, 0x1F).strings("M", "D", "AM1").sealed();
    const auto result = decodeEeprom(ChipFamily::AM, image);
    ASSERT_TRUE(std::holds_alternative<EepromContents>(result));
    EXPECT_EQ(contentsOf(result).fields.Rev4, 0);
    EXPECT_EQ(contentsOf(result).fields.SerNumEnable, 0);
}

TEST(Decode, ManufacturerIdFromShortOrMissingSerial) {
    Bytes oneChar = ImageBuilder(128).strings("M", "D", "X").sealed();
    EXPECT_EQ(contentsOf(decodeEeprom(ChipFamily::BM, oneChar)).manufacturerId, "X");
    Bytes none = ImageBuilder(128).string(0x0E, "M").string(0x10, "D").sealed();
    const auto result = decodeEeprom(ChipFamily::BM, none);
    EXPECT_EQ(contentsOf(result).serialNumber, "");
    EXPECT_EQ(contentsOf(result).manufacturerId, "");
}

struct RefusalCase {
    const char* name;
    std::optional<ChipFamily> family;
    Bytes image;
    DecodeError expected;
};

Bytes sealedBy(Bytes image, const ChecksumRule& rule) {
    storeChecksum(image, rule);
    return image;
}

Bytes damaged(Bytes image) {
    image[0x30] ^= 0x01;
    return image;
}

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    testing::Values(
        RefusalCase{"Blank128", ChipFamily::FT232R, Bytes(128, 0xFF), DecodeError::Blank},
        RefusalCase{"Blank256", ChipFamily::FT2232H, Bytes(256, 0xFF), DecodeError::Blank},
        RefusalCase{"BadChecksum", ChipFamily::BM, damaged(bmImage()), DecodeError::BadChecksum},
        RefusalCase{"AllZero", ChipFamily::BM, Bytes(128, 0), DecodeError::BadChecksum},
        RefusalCase{"WrongSize", ChipFamily::BM, Bytes(64, 0), DecodeError::BadSize},
        RefusalCase{"FtxUnderTheLastWordRule", ChipFamily::FTX,
                    sealedBy(ftxImage(), test::lastWordRule(256)), DecodeError::BadChecksum},
        RefusalCase{"FtxOf64Words", ChipFamily::FTX, bmImage(), DecodeError::BadSize},
        RefusalCase{"Ft232rOf128Words", ChipFamily::FT232R, ft2232hImage(), DecodeError::BadSize},
        RefusalCase{"UnknownFamily", std::nullopt, bmImage(), DecodeError::UnsupportedChip}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(RefusalTest, IsNotTakenAsData) {
    const auto result = decodeEeprom(GetParam().family, GetParam().image);
    ASSERT_TRUE(std::holds_alternative<DecodeError>(result));
    EXPECT_EQ(std::get<DecodeError>(result), GetParam().expected);
}

// Random bytes with a valid checksum: whatever the pointers and lengths say,
// the decode stays inside the image (ASan watches) and inside the buffers.
TEST(Decode, GarbageWithValidChecksumStaysBounded) {
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> byteValue(0, 255);
    for (int round = 0; round < 3000; ++round) {
        const std::size_t size = round % 2 == 0 ? 128 : 256;
        Bytes image(size);
        for (auto& b : image) {
            b = static_cast<std::uint8_t>(byteValue(random));
        }
        if (round % 3 == 0) {
            image[0x0F] = 0xFE; // huge lengths
            image[0x11] = 0xFF;
            image[0x13] = 0xFD;
        }
        for (ChipFamily family :
             {ChipFamily::AM, ChipFamily::BM, ChipFamily::FT2232C, ChipFamily::FT232R,
              ChipFamily::FT2232H, ChipFamily::FT4232H, ChipFamily::FT232H, ChipFamily::FTX}) {
            const std::optional<EepromLayout> layout = eepromLayout(family, size);
            if (!layout) {
                continue; // not a size this family's EEPROM comes in
            }
            storeChecksum(image, layout->checksum);
            const auto result = decodeEeprom(family, image);
            if (std::holds_alternative<DecodeError>(result)) {
                continue; // an all-0xFF draw is blank, nothing else fails
            }
            const EepromContents& c = contentsOf(result);
            EXPECT_LT(c.manufacturer.size(), 64u);
            EXPECT_LT(c.description.size(), 64u);
            EXPECT_LT(c.serialNumber.size(), 16u);
            EXPECT_LE(c.manufacturerId.size(), 2u);
        }
    }
}

} // namespace
} // namespace rarizoz::d2xx
