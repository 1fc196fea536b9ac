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
        std::ofstream(file_, std::ios::binary)
            .write(reinterpret_cast<const char*>(image_.data()),
                   static_cast<std::streamsize>(image_.size()));
        chip_ = std::make_unique<ChipState>(ChipType::FT232BM, file_, image_,
                                            enumerationFromImage(ChipType::FT232BM, image_));
    }
    void TearDown() override { std::filesystem::remove(file_); }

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

} // namespace
} // namespace rarizoz::emulator
