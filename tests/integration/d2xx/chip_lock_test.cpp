// One writer per chip: two processes on the two channels of one FT2232H.
#include "tests/integration/d2xx/client_process.hpp"
#include "tests/integration/d2xx/d2xx_fixture.hpp"

#include "platform/d2xx/eeprom_patch.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace rarizoz::d2xx::test {
namespace {

const ChipIdentity kWidget{0x1209, 0x0001, "Maker", "Widget", "PG000001"};
// The FT2232H on its 93C56 keeps the checksum of 128 words in the last.
const ChecksumRule kChecksum{0x7F};

// Where in this process's change (through channel A) the other process
// (through channel B) starts: after that many control transfers of the change,
// which on a 256-byte EEPROM makes 128 reads, a reset, a modem-status poll and
// a latency, 128 writes and 128 reads back. 0: once the change has returned.
struct StartPoint {
    const char* name;
    unsigned afterTransfers;
};

enum class Second { Program, Read };

void PrintTo(const StartPoint& point, std::ostream* os) {
    *os << point.name;
}

void PrintTo(Second second, std::ostream* os) {
    *os << (second == Second::Program ? "Program" : "Read");
}

// An FT2232H opened through channel A and read, its record set to FTDI's pair.
class D2xxTwoChannels : public D2xxTest {
protected:
    void SetUp() override {
        D2xxTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        original_ = emulator::buildImage(ChipType::FT2232H, kWidget);
        chip_ = &plugImage(ChipType::FT2232H, original_, kWidget);
        handle_ = openBySerial("PG000001A");
        ASSERT_EQ(FT_ResetDevice(handle_), FT_STATUS{FT_OK});
        ASSERT_EQ(FT_EE_Read(handle_, record_.get()), FT_STATUS{FT_OK});
        record_.data().VendorId = 0x0403;
        record_.data().ProductId = 0x6001;
    }

    Bytes original_;
    Chip* chip_ = nullptr;
    FT_HANDLE handle_ = nullptr;
    PreparedRecord record_;
};

class D2xxChipLock : public D2xxTwoChannels,
                     public testing::WithParamInterface<std::tuple<StartPoint, Second>> {};

INSTANTIATE_TEST_SUITE_P(
    Sweep, D2xxChipLock,
    testing::Combine(testing::Values(StartPoint{"AtTheStart", 1}, StartPoint{"DuringTheRead", 64},
                                     StartPoint{"AtTheFirstWord", 132}, StartPoint{"MidWrite", 196},
                                     StartPoint{"AtTheLastWord", 259},
                                     StartPoint{"DuringTheReadBack", 330},
                                     StartPoint{"AfterTheChange", 0}),
                     testing::Values(Second::Program, Second::Read)),
    [](const auto& info) {
        return testing::PrintToString(std::get<0>(info.param)) +
               testing::PrintToString(std::get<1>(info.param));
    });

TEST_P(D2xxChipLock, TheSecondWaitsForTheFirstChange) {
    const auto [start, second] = GetParam();
    // The other process has read the chip already, as the window had when
    // the user pressed the button; its change is another PID.
    ClientProcess other(
        second == Second::Program
            ? std::vector<std::string>{"program", "PG000001B", "0403", "6015", "--wait"}
            : std::vector<std::string>{"read", "PG000001B", "--wait"});
    ASSERT_TRUE(other.started());
    if (second == Second::Program) {
        ASSERT_EQ(other.nextLine(), "read 0 1209 0001");
    }
    ASSERT_EQ(other.nextLine(), "ready");

    chip_->resetCounters();
    std::atomic<bool> done{false};
    FT_STATUS first = FT_OTHER_ERROR;
    std::thread change([&] {
        first = FT_EE_Program(handle_, record_.get());
        done = true;
    });
    if (start.afterTransfers == 0) {
        change.join();
    } else {
        while (!done && chip_->transferCount() < start.afterTransfers) {
            std::this_thread::yield();
        }
    }
    other.go();
    const std::string answer = other.nextLine();
    if (change.joinable()) {
        change.join();
    }
    EXPECT_EQ(other.wait(), 0);

    // Every change that reported success is in the chip, or was followed
    // by a later one that did: the other process began its own after this
    // one had, so it comes last.
    EXPECT_EQ(first, FT_STATUS{FT_OK});
    const Bytes ours = withVendorProduct(original_, kChecksum, 0x0403, 0x6001);
    if (second == Second::Program) {
        EXPECT_EQ(answer, "program 0");
        EXPECT_EQ(chip_->eeprom(), withVendorProduct(original_, kChecksum, 0x0403, 0x6015));
    } else {
        EXPECT_EQ(answer, "read 0 0403 6001") << "a read sees the change whole";
        EXPECT_EQ(chip_->eeprom(), ours);
    }
    EXPECT_EQ(fileBytes(chip_->imageFile()), chip_->eeprom());
}

using D2xxChipHeld = D2xxTwoChannels;

TEST_F(D2xxChipHeld, ElsewhereIsNeitherReadNorWrittenUntilReleased) {
    // Anyone may hold the chip's lock: the USB device's own sysfs node.
    const int held = ::open(chip_->sysfsPath().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    chip_->resetCounters();

    EXPECT_EQ(FT_EE_Program(handle_, record_.get()), FT_STATUS{FT_EEPROM_WRITE_FAILED});
    PreparedRecord fresh;
    const Bytes before = fresh.snapshot();
    EXPECT_EQ(FT_EE_Read(handle_, fresh.get()), FT_STATUS{FT_EEPROM_READ_FAILED});
    EXPECT_EQ(fresh.snapshot(), before);
    EXPECT_EQ(chip_->transferCount(), 0u) << "the chip was not touched";
    EXPECT_EQ(chip_->eeprom(), original_);

    ::close(held);
    EXPECT_EQ(FT_EE_Program(handle_, record_.get()), FT_STATUS{FT_OK});
    EXPECT_EQ(chip_->eeprom(), withVendorProduct(original_, kChecksum, 0x0403, 0x6001));
}

TEST_F(D2xxTwoChannels, AHolderThatDiesLetsGo) {
    ClientProcess other({"read", "PG000001B", "--wait"});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.nextLine(), "ready");
    chip_->resetCounters();
    other.go();
    // Killed in the middle of its read, with the lock held.
    while (chip_->transferCount() < 20) {
        std::this_thread::yield();
    }
    other.kill();
    EXPECT_EQ(FT_EE_Program(handle_, record_.get()), FT_STATUS{FT_OK});
    EXPECT_EQ(chip_->eeprom(), withVendorProduct(original_, kChecksum, 0x0403, 0x6001));
}

} // namespace
} // namespace rarizoz::d2xx::test
