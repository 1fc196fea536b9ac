// Every family the listing shows, on every EEPROM part it can carry: listed,
// read, and changed to FTDI's pair or refused before anything is written.
// A change is checked three ways: byte for byte against the image read,
// by libftdi1's own decoder, and by the chip itself when it is plugged in
// again.
#include "tests/integration/d2xx/d2xx_fixture.hpp"

#include "platform/d2xx/eeprom_checksum.hpp"

#include "tests/integration/emulator/test_support.hpp"

#include <algorithm>
#include <string>

namespace rarizoz::d2xx::test {
namespace {

using emulator::Request;
using emulator::test::LibftdiView;

const ChipIdentity kWidget{0x1209, 0x0001, "Maker", "Widget", "FM000001"};
const Bytes kUserArea = {'U', 'S', 'E', 'R', 0x00, 0xFF, 0x5A};

struct FamilyCase {
    ChipModel model;
    std::string channels; // the letters the listing appends; empty for one channel
    FT_STATUS change;     // FT_OK: changed; FT_NOT_SUPPORTED: refused
    std::size_t checksumAt;
    unsigned wordsWritten;
    unsigned programTransfers; // every control transfer of FT_EE_Program
};

void PrintTo(const FamilyCase& c, std::ostream* os) {
    *os << emulator::modelName(c.model);
}

constexpr auto C46 = EepromPart::C46;
constexpr auto C56 = EepromPart::C56;
constexpr auto C66 = EepromPart::C66;
constexpr FT_STATUS kChanged = FT_OK;
constexpr FT_STATUS kRefused = FT_NOT_SUPPORTED;

// A change on a Microwire part sends the three words that change: the VID,
// the PID and the checksum. The FT232R and the FT-X are written whole, the
// FT-X without its 16 factory words. A change is the fresh read, the write's
// start (SIO reset, modem status, latency), the words, a read-back on a
// 93C46, and the verify over the read's words. The fresh read of an FT232R is
// its 64 words, of the FT-X 128; every Microwire family reads a 93C46's 64
// words and the two words of the upper half that show its wrap (the upper
// copy's checksum word is the one read back after the write), and the rest
// of a larger part. The FT232BM and the FT2232C refuse a larger part after
// the read: their datasheets and libftdi1 read such a part differently.
const FamilyCase kFamilies[] = {
    {ChipModel(ChipType::FT232R), "", kChanged, 0x7E, 64, 64 + 3 + 64 + 64},
    {ChipModel(ChipType::FT232BM, C46), "", kChanged, 0x7E, 3, 66 + 3 + 3 + 1 + 64},
    {ChipModel(ChipType::FT232BM, C56), "", kRefused, 0, 0, 128},
    {ChipModel(ChipType::FT232BM, C66), "", kRefused, 0, 0, 128},
    {ChipModel(ChipType::FT2232C, C46), "AB", kChanged, 0x7E, 3, 66 + 3 + 3 + 1 + 64},
    {ChipModel(ChipType::FT2232C, C56), "AB", kRefused, 0, 0, 128},
    {ChipModel(ChipType::FT2232C, C66), "AB", kRefused, 0, 0, 128},
    {ChipModel(ChipType::FT2232H, C46), "AB", kChanged, 0x7E, 3, 66 + 3 + 3 + 1 + 64},
    {ChipModel(ChipType::FT2232H, C56), "AB", kChanged, 0xFE, 3, 128 + 3 + 3 + 128},
    {ChipModel(ChipType::FT2232H, C66), "AB", kChanged, 0xFE, 3, 128 + 3 + 3 + 128},
    {ChipModel(ChipType::FT4232H, C46), "ABCD", kChanged, 0x7E, 3, 66 + 3 + 3 + 1 + 64},
    {ChipModel(ChipType::FT4232H, C56), "ABCD", kChanged, 0xFE, 3, 128 + 3 + 3 + 128},
    {ChipModel(ChipType::FT4232H, C66), "ABCD", kChanged, 0xFE, 3, 128 + 3 + 3 + 128},
    {ChipModel(ChipType::FT232H, C46), "", kChanged, 0x7E, 3, 66 + 3 + 3 + 1 + 64},
    {ChipModel(ChipType::FT232H, C56), "", kChanged, 0xFE, 3, 128 + 3 + 3 + 128},
    {ChipModel(ChipType::FT232H, C66), "", kChanged, 0xFE, 3, 128 + 3 + 3 + 128},
    {ChipModel(ChipType::FT230X), "", kChanged, 0xFE, 112, 128 + 3 + 112 + 128},
    {ChipModel(ChipType::FT240X), "", kChanged, 0xFE, 112, 128 + 3 + 112 + 128},
};

// The sample image, with data where the chip's checksum does not look: the
// FT-X's user area and the rest of its memory, a 93C66's upper 128 words.
Bytes sampleImage(const ChipModel& model) {
    Bytes image = emulator::buildImage(model, kWidget, kUserArea);
    const auto fill = [&image](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            image[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
    };
    if (emulator::chipIsFtx(model.type)) {
        fill(0x24, 0x80);
        fill(0x100, image.size());
    } else if (model.eeprom == C66 && model.type != ChipType::FT232BM &&
               model.type != ChipType::FT2232C) {
        fill(0x100, image.size());
    }
    return image;
}

class D2xxEveryFamily : public D2xxTest, public testing::WithParamInterface<FamilyCase> {
protected:
    void SetUp() override {
        D2xxTest::SetUp();
        original_ = sampleImage(GetParam().model);
        file_ = writeImage(emulator::test::testName(GetParam().model), original_);
        chip_ = &bus().plug(GetParam().model, file_);
    }

    // The serial number that opens channel `index` as the listing shows it.
    std::string serialOf(std::size_t index) const {
        const std::string& letters = GetParam().channels;
        return letters.empty() ? kWidget.serial : kWidget.serial + letters[index];
    }
    std::string lastChannelSerial() const {
        return serialOf(std::max<std::size_t>(GetParam().channels.size(), 1) - 1);
    }

    Bytes original_;
    std::filesystem::path file_;
    Chip* chip_ = nullptr;
};

TEST_P(D2xxEveryFamily, ListsOneRowPerChannel) {
    const std::string& letters = GetParam().channels;
    const std::size_t rows = std::max<std::size_t>(letters.size(), 1);
    ASSERT_EQ(deviceCount(), rows);
    for (std::size_t i = 0; i < rows; ++i) {
        EXPECT_EQ(listedSerial(static_cast<DWORD>(i)), serialOf(i));
        EXPECT_EQ(listedDescription(static_cast<DWORD>(i)),
                  letters.empty() ? kWidget.description : kWidget.description + " " + letters[i]);
    }
}

TEST_P(D2xxEveryFamily, ReadGivesTheIdsAndStrings) {
    FT_HANDLE handle = openBySerial(serialOf(0));
    PreparedRecord record;
    ASSERT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_OK});
    EXPECT_EQ(record.data().VendorId, kWidget.vendorId);
    EXPECT_EQ(record.data().ProductId, kWidget.productId);
    EXPECT_EQ(record.manufacturer(), kWidget.manufacturer);
    EXPECT_EQ(record.description(), kWidget.description);
    EXPECT_EQ(record.serialNumber(), kWidget.serial);
    EXPECT_EQ(FT_Close(handle), FT_STATUS{FT_OK});
}

TEST_P(D2xxEveryFamily, ChangesToFtdisPairOrRefusesBeforeWriting) {
    const FamilyCase& c = GetParam();
    FT_HANDLE handle = openBySerial(lastChannelSerial());
    PreparedRecord record;
    ASSERT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_OK});
    chip_->resetCounters();
    record.data().VendorId = 0x0403;
    record.data().ProductId = 0x6001;
    EXPECT_EQ(FT_EE_Program(handle, record.get()), c.change);
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), c.wordsWritten);
    EXPECT_EQ(chip_->transferCount(), c.programTransfers);
    ASSERT_EQ(FT_Close(handle), FT_STATUS{FT_OK});

    const Bytes after = chip_->eeprom();
    if (c.change != kChanged) {
        EXPECT_EQ(after, original_) << "a refused change writes nothing";
        return;
    }
    ASSERT_EQ(after.size(), original_.size());
    for (const std::size_t at : differingBytes(original_, after)) {
        EXPECT_TRUE((at >= 2 && at <= 5) || at == c.checksumAt || at == c.checksumAt + 1)
            << "byte 0x" << std::hex << at << " changed";
    }
    EXPECT_EQ(Bytes(after.begin() + 2, after.begin() + 6), (Bytes{0x03, 0x04, 0x01, 0x60}));

    const LibftdiView view =
        emulator::test::readWithLibftdi(chip_->busNumber(), chip_->deviceAddress());
    if (original_.size() == 128) {
        EXPECT_TRUE(std::equal(view.raw.begin(), view.raw.begin() + 128, view.raw.begin() + 128))
            << "both copies the chip answers carry the change";
    }
    EXPECT_EQ(view.decoded, 0) << "libftdi1's decoder takes the image";
    EXPECT_EQ(view.vendorId, 0x0403);
    EXPECT_EQ(view.productId, 0x6001);
    EXPECT_EQ(view.manufacturer, kWidget.manufacturer);
    EXPECT_EQ(view.product, kWidget.description);
    EXPECT_EQ(view.serial, kWidget.serial);

    // The chip, plugged in again, takes its configuration with the new pair.
    bus().unplug(*chip_);
    const Chip& again = bus().plug(c.model, file_);
    ChipIdentity changed = kWidget;
    changed.vendorId = 0x0403;
    changed.productId = 0x6001;
    EXPECT_EQ(again.identity(), changed);
}

INSTANTIATE_TEST_SUITE_P(Models, D2xxEveryFamily, testing::ValuesIn(kFamilies),
                         [](const auto& info) {
                             return emulator::test::testName(info.param.model);
                         });

class D2xxLargerPartOfAnOlderFamily : public D2xxTest,
                                      public testing::WithParamInterface<ChipModel> {};

// An FT232BM or FT2232C whose larger part holds a 128-word image with its
// checksum in word 0x7F, as libftdi1 writes one: read that way too, still
// refused.
TEST_P(D2xxLargerPartOfAnOlderFamily, IsReadAsLibftdiWritesItAndRefused) {
    Bytes image = emulator::buildImage(GetParam(), kWidget);
    for (std::size_t i = 0x80; i < 0xFE; ++i) {
        image[i] = static_cast<std::uint8_t>(i * 5 + 3);
    }
    image[0x7E] ^= 0x01; // no longer right as 64 words
    storeChecksum(image, ChecksumRule{0x7F});
    Chip& chip = plugImage(GetParam(), image, kWidget);

    FT_HANDLE handle =
        openBySerial(GetParam().type == ChipType::FT2232C ? "FM000001A" : "FM000001");
    PreparedRecord record;
    ASSERT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_OK});
    EXPECT_EQ(record.data().VendorId, kWidget.vendorId);
    EXPECT_EQ(record.data().ProductId, kWidget.productId);
    record.data().VendorId = 0x0403;
    record.data().ProductId = 0x6001;
    EXPECT_EQ(FT_EE_Program(handle, record.get()), FT_STATUS{FT_NOT_SUPPORTED});
    EXPECT_EQ(chip.eeprom(), image);
}

INSTANTIATE_TEST_SUITE_P(Models, D2xxLargerPartOfAnOlderFamily,
                         testing::Values(ChipModel(ChipType::FT232BM, C56),
                                         ChipModel(ChipType::FT2232C, C66)),
                         [](const auto& info) { return emulator::test::testName(info.param); });

} // namespace
} // namespace rarizoz::d2xx::test
