// Counting and listing: the calls made, DeviceCount and DeviceString.
#include "tests/support/dialog_answerer.hpp"
#include "tests/unit/device/d2xxunit_fixture.hpp"

#include <string>

namespace rarizoz::D2XXUnit {
namespace {

using test::FtFunction;

TEST_F(D2XXUnitTest, CountAsksForTheNumberOnlyIntoDeviceCount) {
    ftScript().devices = {{"A", "a"}, {"B", "b"}, {"C", "c"}};
    EXPECT_EQ(GetFTDeviceCount(), FT_OK);
    EXPECT_EQ(DeviceCount, 3u);
    ASSERT_EQ(ftScript().calls.size(), 1u);
    const test::FtCall& call = ftScript().calls.front();
    EXPECT_EQ(call.arg1, reinterpret_cast<std::uintptr_t>(&DeviceCount));
    EXPECT_EQ(call.arg2, nullptr);
    EXPECT_EQ(call.flags, 0x80000000u);
}

TEST_F(D2XXUnitTest, AFailedCountKeepsTheEarlierValueUnlessTheLibraryStoredOne) {
    test::DialogAnswerer answerer;
    DeviceCount = 5;
    ftScript().countStatus = FT_IO_ERROR;
    EXPECT_EQ(GetFTDeviceCount(), FT_IO_ERROR);
    EXPECT_EQ(DeviceCount, 5u);

    ftScript().countStoredOnFailure = 2;
    GetFTDeviceCount();
    EXPECT_EQ(DeviceCount, 2u);
    EXPECT_EQ(answerer.seen().size(), 2u);
}

TEST_F(D2XXUnitTest, ListingByIndexPassesTheIndexItsBufferAndItsFlags) {
    ftScript().devices = {{"A", "a"}, {"B", "b"}, {"C", "c"}};
    GetFTDeviceSerialNo(2);
    GetFTDeviceDescription(1);
    ASSERT_EQ(ftScript().calls.size(), 2u);
    EXPECT_EQ(ftScript().calls[0].arg1, 2u);
    EXPECT_EQ(ftScript().calls[0].arg2, static_cast<void*>(SerialNumberBuf));
    EXPECT_EQ(ftScript().calls[0].flags, 0x40000001u);
    EXPECT_EQ(ftScript().calls[1].arg1, 1u);
    EXPECT_EQ(ftScript().calls[1].arg2, static_cast<void*>(DescriptionBuf));
    EXPECT_EQ(ftScript().calls[1].flags, 0x40000002u);
}

struct TextCase {
    const char* name;
    bool serial; // else description
    std::string stored;
    std::string expected;
};

void PrintTo(const TextCase& Case, std::ostream* Out) {
    *Out << Case.name;
}

class DeviceStringFromBuffer : public D2XXUnitTest, public testing::WithParamInterface<TextCase> {};

TEST_P(DeviceStringFromBuffer, TakesTheBytesUpToTheFirstNulOrTheWholeBuffer) {
    const TextCase& c = GetParam();
    ftScript().devices = {{c.stored, c.stored}};
    DeviceString = "vorher";
    const FT_STATUS status = c.serial ? GetFTDeviceSerialNo(0) : GetFTDeviceDescription(0);
    EXPECT_EQ(status, FT_OK);
    EXPECT_EQ(DeviceString, c.expected);
}

const std::string k16(16, 'S');
const std::string k64(64, 'D');

INSTANTIATE_TEST_SUITE_P(
    Buffers, DeviceStringFromBuffer,
    testing::Values(TextCase{"SerialShort", true, "FT4ABCDE", "FT4ABCDE"},
                    TextCase{"SerialFullNoNul", true, k16, k16},
                    TextCase{"SerialNulLed", true, std::string("\0XYZ", 4), ""},
                    TextCase{"SerialBytesAsTheyAre", true, "\xC4\xFF\x01z", "\xC4\xFF\x01z"},
                    TextCase{"DescriptionShort", false, "USB <-> Serial", "USB <-> Serial"},
                    TextCase{"DescriptionFullNoNul", false, k64, k64},
                    TextCase{"DescriptionNulLed", false, std::string("\0abc", 4), ""},
                    TextCase{"DescriptionNulInside", false, std::string("ab\0cd", 5), "ab"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(D2XXUnitTest, AFullSerialBufferIsReadNoFurtherThanItsSixteenBytes) {
    // The description buffer behind it holds text: none of it may leak into the serial.
    ftScript().devices = {{k16, "Beschreibung"}};
    GetFTDeviceDescription(0);
    GetFTDeviceSerialNo(0);
    EXPECT_EQ(DeviceString, k16);
}

TEST_F(D2XXUnitTest, AFailedQueryKeepsTheEarlierText) {
    test::DialogAnswerer answerer;
    ftScript().devices = {{"SER0", "DESC0"}};
    ftScript().failureBytes = "Muell";
    GetFTDeviceSerialNo(0);
    ASSERT_EQ(DeviceString, "SER0");

    ftScript().descriptionStatus[0] = FT_IO_ERROR;
    EXPECT_EQ(GetFTDeviceDescription(0), FT_IO_ERROR);
    EXPECT_EQ(DeviceString, "SER0");

    ftScript().serialStatus[0] = FT_DEVICE_NOT_FOUND;
    EXPECT_EQ(GetFTDeviceSerialNo(0), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(DeviceString, "SER0");
    EXPECT_EQ(answerer.texts(), (QStringList{"GetFTDeviceDescription - General IO error...",
                                             "GetFTDeviceSerialNo - Device not found..."}));
}

TEST_F(D2XXUnitTest, TheStringIsTakenBeforeTheErrorDialogCanLetOthersIn) {
    // A handler run inside the dialog sees the text of the call that succeeded before it.
    ftScript().devices = {{"SER0", "DESC0"}, {"SER1", "DESC1"}};
    ftScript().descriptionStatus[1] = FT_IO_ERROR;
    GetFTDeviceSerialNo(1);
    std::string seenInside;
    test::DialogAnswerer answerer({test::Answer::click("OK", [&] { seenInside = DeviceString; })});
    GetFTDeviceDescription(1);
    EXPECT_EQ(seenInside, "SER1");
}

} // namespace
} // namespace rarizoz::D2XXUnit
