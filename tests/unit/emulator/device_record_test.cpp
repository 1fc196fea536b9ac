// The interfaces an emulated device shows in sysfs, read from its descriptors.
#include "tools/emulator/device_record.hpp"
#include "tools/emulator/enumeration.hpp"
#include "tools/emulator/usb_descriptors.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::emulator {
namespace {

std::vector<std::uint8_t> chip(ChipType type) {
    return chipSysfsDescriptors(type, defaultEnumeration(type));
}

// A chip's descriptors with one more interface descriptor (an alternate setting of interface
// 0) appended, or cut to that many bytes.
std::vector<std::uint8_t> withAlternateSetting(ChipType type) {
    auto d = chip(type);
    d.insert(d.end(), {9, 0x04, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0});
    return d;
}

std::vector<std::uint8_t> cut(ChipType type, std::size_t size) {
    auto d = chip(type);
    d.resize(size);
    return d;
}

std::vector<std::uint8_t> withZeroLength(ChipType type) {
    auto d = chip(type);
    d[18 + 9] = 0; // the first interface descriptor's length
    return d;
}

struct Case {
    const char* name;
    std::vector<std::uint8_t> descriptors;
    int port;
    std::vector<std::string> interfaces;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class RecordInterfaces : public testing::TestWithParam<Case> {};

TEST_P(RecordInterfaces, AreTheFirstSettingOfEachInterfaceUnderTheDevice) {
    const Case& c = GetParam();
    UsbDeviceRecord record;
    record.port = c.port;
    record.descriptors = c.descriptors;
    EXPECT_EQ(recordInterfacePaths(record), c.interfaces);
    // Each interface has a paragraph of its own in the record, after the device's.
    const std::string text = recordText(record);
    const std::vector<std::string> paragraphs = recordInterfaceTexts(record);
    ASSERT_EQ(paragraphs.size(), c.interfaces.size());
    EXPECT_EQ(text.find("P: " + recordDevicePath(record) + "\n"), 0u);
    EXPECT_EQ(recordDeviceText(record).find("\n\n"), std::string::npos) << "one paragraph";
    for (std::size_t i = 0; i < c.interfaces.size(); ++i) {
        EXPECT_EQ(paragraphs[i].find("P: " + c.interfaces[i] + "\n"), 0u) << paragraphs[i];
        EXPECT_NE(text.find("\n\n" + paragraphs[i]), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, RecordInterfaces,
    testing::Values(
        Case{"FT232R", chip(ChipType::FT232R), 3, {"/devices/usb1/1-3/1-3:1.0"}},
        Case{"FT4232H",
             chip(ChipType::FT4232H),
             1,
             {"/devices/usb1/1-1/1-1:1.0", "/devices/usb1/1-1/1-1:1.1", "/devices/usb1/1-1/1-1:1.2",
              "/devices/usb1/1-1/1-1:1.3"}},
        Case{"RootHub", rootHubSysfsDescriptors(), 0, {"/devices/usb1/1-0:1.0"}},
        Case{"Disk",
             foreignSysfsDescriptors(0x0781, 0x5567, 0x0200, true, true),
             2,
             {"/devices/usb1/1-2/1-2:1.0"}},
        Case{"AlternateSettingIsNoInterface",
             withAlternateSetting(ChipType::FT232R),
             1,
             {"/devices/usb1/1-1/1-1:1.0"}},
        Case{"InterfaceCutShort",
             cut(ChipType::FT2232H, 18 + 9 + 9 + 7 + 7 + 5),
             1,
             {"/devices/usb1/1-1/1-1:1.0"}},
        Case{"ConfigurationOnly", cut(ChipType::FT232R, 18 + 9), 1, {}},
        Case{"ZeroLengthDescriptorEndsTheList", withZeroLength(ChipType::FT2232H), 1, {}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A model with another release number shows it in sysfs and is its type in everything else.
TEST(RecordRelease, IsTheModelsWithTheTypesInterfaces) {
    const ChipModel model = withRelease(ChipModel(ChipType::FT2232H), 0x3600);
    UsbDeviceRecord record;
    record.port = 1;
    record.descriptors = chipSysfsDescriptors(model, defaultEnumeration(ChipType::FT2232H));
    EXPECT_NE(recordDeviceText(record).find("\nA: bcdDevice=3600\\n"), std::string::npos)
        << recordDeviceText(record);
    EXPECT_EQ(recordInterfacePaths(record),
              (std::vector<std::string>{"/devices/usb1/1-1/1-1:1.0", "/devices/usb1/1-1/1-1:1.1"}));
    record.descriptors = chip(ChipType::FT2232H);
    EXPECT_NE(recordDeviceText(record).find("\nA: bcdDevice=0700\\n"), std::string::npos);
}

} // namespace
} // namespace rarizoz::emulator
