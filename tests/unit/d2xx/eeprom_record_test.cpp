#include "platform/d2xx/eeprom_record.hpp"

#include "tests/support/prepared_record.hpp"
#include "tests/unit/d2xx/test_bytes.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace rarizoz::d2xx {
namespace {

using rarizoz::test::PreparedRecord;

EepromContents ft232rContents() {
    const test::Bytes image = test::ImageBuilder(128)
                                  .ids(0x1209, 0x0001)
                                  .byte(0x01, 0x40)
                                  .byte(0x09, 0x2D)
                                  .byte(0x0A, 0x08)
                                  .byte(0x14, 0x23)
                                  .strings("Maker", "Widget", "AB123456")
                                  .sealed();
    return std::get<EepromContents>(decodeEeprom(ChipFamily::FT232R, image));
}

struct UsableCase {
    const char* name;
    std::function<void(FT_PROGRAM_DATA&)> spoil;
};

class RecordUsableTest : public testing::TestWithParam<UsableCase> {};

INSTANTIATE_TEST_SUITE_P(
    Spoilt, RecordUsableTest,
    testing::Values(UsableCase{"Signature1", [](auto& d) { d.Signature1 = 1; }},
                    UsableCase{"Signature2", [](auto& d) { d.Signature2 = 0; }},
                    UsableCase{"Version1", [](auto& d) { d.Version = 1; }},
                    UsableCase{"Version3", [](auto& d) { d.Version = 3; }},
                    UsableCase{"Manufacturer", [](auto& d) { d.Manufacturer = nullptr; }},
                    UsableCase{"ManufacturerId", [](auto& d) { d.ManufacturerId = nullptr; }},
                    UsableCase{"Description", [](auto& d) { d.Description = nullptr; }},
                    UsableCase{"SerialNumber", [](auto& d) { d.SerialNumber = nullptr; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(RecordUsableTest, IsRefused) {
    PreparedRecord record;
    ASSERT_TRUE(recordUsable(record.get()));
    GetParam().spoil(record.data());
    EXPECT_FALSE(recordUsable(record.get()));
}

TEST(Record, NullIsNotUsable) {
    EXPECT_FALSE(recordUsable(nullptr));
}

TEST(Record, FillKeepsHeaderAndPointersAndTerminatesStrings) {
    PreparedRecord record;
    std::memset(record.serialBuffer(), 'x', FT_SERIAL_NUMBER_BUF_SIZE);
    const EepromContents chip = ft232rContents();
    fillRecord(chip, record.data());
    EXPECT_EQ(record.data().Signature2, 0xFFFFFFFFu);
    EXPECT_EQ(record.data().Version, 2u);
    EXPECT_EQ(record.data().SerialNumber, record.serialBuffer());
    EXPECT_EQ(record.data().VendorId, 0x1209);
    EXPECT_EQ(record.data().ProductId, 0x0001);
    EXPECT_EQ(record.data().MaxPower, 90);
    EXPECT_EQ(record.data().EndpointSize, 0x40);
    EXPECT_EQ(record.data().Cbus0, 3);
    EXPECT_EQ(record.manufacturer(), "Maker");
    EXPECT_EQ(record.manufacturerId(), "AB");
    EXPECT_EQ(record.description(), "Widget");
    EXPECT_EQ(record.serialNumber(), "AB123456");
}

TEST(Record, FillClearsFieldsLeftFromAnotherChip) {
    PreparedRecord record;
    record.data().Rev5 = 1;
    record.data().USBVersion = 0x0200;
    fillRecord(ft232rContents(), record.data());
    EXPECT_EQ(record.data().Rev5, 0);
    EXPECT_EQ(record.data().USBVersion, 0);
}

struct ChangeCase {
    const char* name;
    std::function<void(PreparedRecord&)> change;
    RecordChange expected;
};

class CompareTest : public testing::TestWithParam<ChangeCase> {};

INSTANTIATE_TEST_SUITE_P(
    Changes, CompareTest,
    testing::Values(
        ChangeCase{"Nothing", [](PreparedRecord&) {}, RecordChange::None},
        ChangeCase{"VendorId", [](PreparedRecord& r) { r.data().VendorId = 0x0403; },
                   RecordChange::VendorProduct},
        ChangeCase{"BothIds",
                   [](PreparedRecord& r) {
                       r.data().VendorId = 0x0403;
                       r.data().ProductId = 0x6001;
                   },
                   RecordChange::VendorProduct},
        ChangeCase{"OtherSerial",
                   [](PreparedRecord& r) { std::strcpy(r.serialBuffer(), "FT999999"); },
                   RecordChange::Strings},
        ChangeCase{"OtherDescription",
                   [](PreparedRecord& r) { std::strcpy(r.descriptionBuffer(), "Widget B"); },
                   RecordChange::Strings},
        ChangeCase{"OtherManufacturer", [](PreparedRecord& r) { r.manufacturerBuffer()[0] = 'm'; },
                   RecordChange::Strings},
        ChangeCase{"OtherManufacturerId",
                   [](PreparedRecord& r) { r.manufacturerIdBuffer()[1] = 'C'; },
                   RecordChange::Strings},
        ChangeCase{"UnterminatedSerial",
                   [](PreparedRecord& r) { std::memset(r.serialBuffer(), 'A', 16); },
                   RecordChange::Strings},
        ChangeCase{"StringsWinOverIds",
                   [](PreparedRecord& r) {
                       r.data().VendorId = 0x0403;
                       std::strcpy(r.serialBuffer(), "OTHER");
                   },
                   RecordChange::Strings},
        ChangeCase{"MaxPower", [](PreparedRecord& r) { r.data().MaxPower = 500; },
                   RecordChange::OtherFields},
        ChangeCase{"LastField", [](PreparedRecord& r) { r.data().RIsD2XX = 1; },
                   RecordChange::OtherFields},
        ChangeCase{"FieldAndIds",
                   [](PreparedRecord& r) {
                       r.data().ProductId = 0x6001;
                       r.data().PnP = 1;
                   },
                   RecordChange::OtherFields}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(CompareTest, ClassifiesTheChange) {
    const EepromContents chip = ft232rContents();
    PreparedRecord record;
    fillRecord(chip, record.data());
    GetParam().change(record);
    EXPECT_EQ(compareRecord(record.data(), chip), GetParam().expected);
}

} // namespace
} // namespace rarizoz::d2xx
