// The emulated chip's answers to EEPROM transfers and its injected faults.
#include "tools/emulator/chip_state.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace rarizoz::emulator {
namespace {

constexpr std::uint8_t kVendorIn = 0xC0;
constexpr std::uint8_t kVendorOut = 0x40;

ControlSetup readWord(std::uint16_t address) {
    return {kVendorIn, static_cast<std::uint8_t>(Request::ReadEeprom), 0, address, 2};
}

ControlSetup writeWord(std::uint16_t address, std::uint16_t value) {
    return {kVendorOut, static_cast<std::uint8_t>(Request::WriteEeprom), value, address, 0};
}

ControlSetup reset() {
    return {kVendorOut, static_cast<std::uint8_t>(Request::Reset), 0, 0, 0};
}

class ChipStateTest : public testing::Test {
protected:
    void SetUp() override {
        // A parameterised test's name holds a '/': the file must not land in
        // a directory that does not exist.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        file_ = std::filesystem::temp_directory_path() /
                ("rarizoz-chip-state-" + std::to_string(::getpid()) + "-" + name + ".bin");
        image_ = buildImage(ChipType::FT232BM, {0x1209, 0x0001, "Muster", "Adapter", "MU01"});
        serve(ChipType::FT232BM, image_);
    }
    void TearDown() override { std::filesystem::remove(file_); }

    // A chip of that model served from a file with these bytes.
    void serve(const ChipModel& model, const std::vector<std::uint8_t>& file) {
        std::ofstream(file_, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
        chip_ = std::make_unique<ChipState>(
            model, file_, file, enumerationFromImage(model, eepromFromFile(model, file)));
    }

    std::uint16_t wordAt(std::uint16_t address) {
        const ControlResult read = chip_->control(readWord(address), {});
        EXPECT_EQ(read.status, TransferStatus::Completed) << "word " << address;
        return read.data.size() == 2 ? static_cast<std::uint16_t>(read.data[0] | read.data[1] << 8)
                                     : 0;
    }

    std::vector<std::uint8_t> fileBytes() const {
        std::ifstream in(file_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TransferStatus send(const ControlSetup& setup) { return chip_->control(setup, {}).status; }

    std::filesystem::path file_;
    std::vector<std::uint8_t> image_;
    std::unique_ptr<ChipState> chip_;
};

TEST_F(ChipStateTest, ReadsWordsLittleEndianAndWrapsPastItsSize) {
    const ControlResult vid = chip_->control(readWord(1), {});
    EXPECT_EQ(vid.status, TransferStatus::Completed);
    EXPECT_EQ(vid.data, (std::vector<std::uint8_t>{0x09, 0x12}));
    // A 93C46 has 64 words and ignores the address bit it lacks.
    EXPECT_EQ(chip_->control(readWord(64 + 1), {}).data, vid.data);
}

TEST_F(ChipStateTest, AWriteReachesTheEepromAndItsFile) {
    EXPECT_EQ(send(writeWord(1, 0x0403)), TransferStatus::Completed);
    std::vector<std::uint8_t> expected = image_;
    expected[2] = 0x03;
    expected[3] = 0x04;
    EXPECT_EQ(chip_->eeprom(), expected);
    EXPECT_EQ(fileBytes(), expected);
}

TEST_F(ChipStateTest, IgnoredWritesAreAcknowledgedButNotStored) {
    chip_->setWritesIgnored(true);
    EXPECT_EQ(send(writeWord(1, 0x0403)), TransferStatus::Completed);
    EXPECT_EQ(chip_->eeprom(), image_);
    EXPECT_EQ(fileBytes(), image_);
}

// A chip that forgets: the write reads back, but its image file keeps what it held.
TEST_F(ChipStateTest, ForgottenWritesReadBackButNeverReachTheFile) {
    chip_->setWritesForgotten(true);
    EXPECT_EQ(send(writeWord(1, 0x0403)), TransferStatus::Completed);
    std::vector<std::uint8_t> expected = image_;
    expected[2] = 0x03;
    expected[3] = 0x04;
    EXPECT_EQ(chip_->eeprom(), expected);
    EXPECT_EQ(fileBytes(), image_);
}

struct FaultCase {
    const char* name;
    void (ChipState::*arm)(unsigned);
    ControlSetup transfer;
    TransferStatus failure;
};

class ChipFaults : public ChipStateTest,
                   public testing::WithParamInterface<std::tuple<FaultCase, unsigned>> {};

// Armed at k, the k-th matching transfer from then on fails, once; the others complete.
TEST_P(ChipFaults, FireOnceAtTheKthTransfer) {
    const auto& [fault, k] = GetParam();
    (chip_.get()->*fault.arm)(k);
    std::vector<TransferStatus> seen;
    for (unsigned i = 1; i <= 5; ++i) {
        seen.push_back(send(fault.transfer));
    }
    for (unsigned i = 1; i <= 5; ++i) {
        EXPECT_EQ(seen[i - 1], i == k ? fault.failure : TransferStatus::Completed)
            << "transfer " << i;
    }
}

TEST_P(ChipFaults, ZeroDisarms) {
    const auto& [fault, k] = GetParam();
    (chip_.get()->*fault.arm)(k);
    (chip_.get()->*fault.arm)(0);
    for (unsigned i = 1; i <= 5; ++i) {
        EXPECT_EQ(send(fault.transfer), TransferStatus::Completed) << "transfer " << i;
    }
}

const FaultCase kFaults[] = {
    {"EepromRead", &ChipState::failEepromReadAt, readWord(3), TransferStatus::Stalled},
    {"EepromWrite", &ChipState::failEepromWriteAt, writeWord(3, 0x1234), TransferStatus::Stalled},
    {"Unplug", &ChipState::unplugAtTransfer, reset(), TransferStatus::Vanished},
    {"AnyTransfer", &ChipState::failTransferAt, reset(), TransferStatus::Stalled},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChipFaults,
                         testing::Combine(testing::ValuesIn(kFaults), testing::Values(1u, 2u, 5u)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "At" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST_F(ChipStateTest, AStalledWriteChangesNothing) {
    chip_->failEepromWriteAt(1);
    EXPECT_EQ(send(writeWord(1, 0x0403)), TransferStatus::Stalled);
    EXPECT_EQ(chip_->eeprom(), image_);
    EXPECT_EQ(fileBytes(), image_);
}

TEST_F(ChipStateTest, OnlyEepromReadsCountTowardsAReadFault) {
    chip_->failEepromReadAt(2);
    EXPECT_EQ(send(reset()), TransferStatus::Completed);
    EXPECT_EQ(send(writeWord(0, 0)), TransferStatus::Completed);
    EXPECT_EQ(send(readWord(0)), TransferStatus::Completed);
    EXPECT_EQ(send(readWord(0)), TransferStatus::Stalled);
}

// Whatever the request: the counted transfer stalls and changes nothing, the
// ones around it are answered.
TEST_F(ChipStateTest, EveryKindOfTransferCountsTowardsAnAnyTransferFault) {
    chip_->failTransferAt(3);
    EXPECT_EQ(send(reset()), TransferStatus::Completed);
    EXPECT_EQ(send(readWord(0)), TransferStatus::Completed);
    EXPECT_EQ(send(writeWord(1, 0x0403)), TransferStatus::Stalled);
    EXPECT_EQ(chip_->eeprom(), image_);
    EXPECT_EQ(send(writeWord(1, 0x0403)), TransferStatus::Completed);
    EXPECT_EQ(chip_->control(readWord(1), {}).data, (std::vector<std::uint8_t>{0x03, 0x04}));
}

TEST_F(ChipStateTest, CountsTransfersByRequest) {
    send(readWord(0));
    send(readWord(1));
    send(writeWord(1, 0x0403));
    send(reset());
    EXPECT_EQ(chip_->transferCount(Request::ReadEeprom), 2u);
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), 1u);
    EXPECT_EQ(chip_->transferCount(), 4u);
    chip_->resetCounters();
    EXPECT_EQ(chip_->transferCount(), 0u);
}

// The device descriptor names the chip's family by its type, whatever the
// image's release word says: a real FT232BL's image says 0x0200.
TEST_F(ChipStateTest, TheReleaseNumberIsTheTypesNotTheImages) {
    std::vector<std::uint8_t> image = image_;
    image[0x06] = 0x00;
    image[0x07] = 0x02;
    storeChipChecksum(ChipType::FT232BM, image);
    serve(ChipType::FT232BM, image);
    const ControlSetup device{0x80, 0x06, 0x0100, 0, 18};
    const ControlResult descriptor = chip_->control(device, {});
    ASSERT_EQ(descriptor.data.size(), 18u);
    EXPECT_EQ(descriptor.data[12], 0x00);
    EXPECT_EQ(descriptor.data[13], 0x04);
}

// An FT232R served from a read of 128 words: its 64-word EEPROM, then its own
// data, which reads answer and writes leave as it is, in the chip and in the file.
class Ft232rReadOut : public ChipStateTest {
protected:
    void SetUp() override {
        ChipStateTest::SetUp();
        eeprom_ = buildImage(ChipType::FT232R, {0x1209, 0x7001, "Muster", "Adapter", "MU02"});
        file128Words_ = eeprom_;
        for (std::size_t i = 0; i < 128; ++i) {
            file128Words_.push_back(static_cast<std::uint8_t>(0xC0 ^ i));
        }
        serve(ChipType::FT232R, file128Words_);
    }

    std::uint16_t fileWord(std::size_t word) const {
        return static_cast<std::uint16_t>(file128Words_[2 * word] | file128Words_[2 * word + 1]
                                                                        << 8);
    }

    std::vector<std::uint8_t> eeprom_;
    std::vector<std::uint8_t> file128Words_;
};

TEST_F(Ft232rReadOut, ReadsAnswerTheEepromThenTheChipsOwnData) {
    EXPECT_EQ(chip_->eeprom(), eeprom_);
    for (const std::uint16_t word : {0, 1, 63, 64, 100, 127}) {
        EXPECT_EQ(wordAt(word), fileWord(word)) << "word " << word;
    }
    EXPECT_EQ(wordAt(128 + 1), fileWord(1)) << "past word 127 the address wraps";
}

TEST_F(Ft232rReadOut, AWriteToTheOwnDataChangesNothing) {
    EXPECT_EQ(send(writeWord(70, 0x1234)), TransferStatus::Completed);
    EXPECT_EQ(wordAt(70), fileWord(70));
    EXPECT_EQ(chip_->eeprom(), eeprom_);
    EXPECT_EQ(fileBytes(), file128Words_);
}

TEST_F(Ft232rReadOut, AWriteToTheEepromKeepsTheFilesUpperHalf) {
    EXPECT_EQ(send(writeWord(1, 0x0403)), TransferStatus::Completed);
    std::vector<std::uint8_t> expected = file128Words_;
    expected[2] = 0x03;
    expected[3] = 0x04;
    EXPECT_EQ(fileBytes(), expected);
    EXPECT_EQ(chip_->eeprom(), std::vector<std::uint8_t>(expected.begin(), expected.begin() + 128));
    EXPECT_EQ(wordAt(64 + 1), fileWord(64 + 1)) << "no wrap onto the EEPROM";
}

TEST_F(Ft232rReadOut, AnEepromOnlyFileStillWraps) {
    serve(ChipType::FT232R, eeprom_);
    EXPECT_EQ(wordAt(64 + 1), wordAt(1));
    EXPECT_EQ(send(writeWord(64 + 2, 0x6001)), TransferStatus::Completed);
    EXPECT_EQ(wordAt(2), 0x6001);
    EXPECT_EQ(fileBytes().size(), 128u);
}

} // namespace
} // namespace rarizoz::emulator
