// The chip behind the node: libftdi1 and libusb open it, read and write its
// EEPROM, and meet the injected faults.
#include "tests/integration/emulator/test_support.hpp"
#include "tests/integration/emulator/usb_handles.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>

namespace rarizoz::emulator {
namespace {

constexpr std::uint8_t kVendorOut = 0x40;
constexpr std::uint8_t kVendorIn = 0xC0;
constexpr unsigned kTimeoutMs = 5000;

class ChipTransfers : public test::EmulatedBusTest {
protected:
    Chip& plugSample(const ChipModel& model,
                     const ChipIdentity& identity = test::sampleIdentity()) {
        image_ = buildImage(model, identity, std::vector<std::uint8_t>{0x5A, 0xA5});
        return plugImage(model, image_);
    }

    std::filesystem::path imagePath() const { return dir_ / "chip.img"; }

    test::Ftdi openFtdi(const Chip& chip) {
        return test::openFtdi(chip.busNumber(), chip.deviceAddress());
    }

    static int writeWord(ftdi_context* ftdi, std::uint16_t address, std::uint16_t value) {
        return libusb_control_transfer(ftdi->usb_dev, kVendorOut, 0x91, value, address, nullptr, 0,
                                       kTimeoutMs);
    }

    static int readWord(ftdi_context* ftdi, std::uint16_t address, std::uint16_t& value) {
        unsigned char data[2] = {};
        const int n = libusb_control_transfer(ftdi->usb_dev, kVendorIn, 0x90, 0, address, data, 2,
                                              kTimeoutMs);
        value = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
        return n;
    }

    std::vector<std::uint8_t> image_;
};

class EmulatorTransfers : public ChipTransfers {};

// The chip's node as a usbfs client holds it, for the URB calls libusb makes.
class UsbfsNode {
public:
    explicit UsbfsNode(const Chip& chip)
        : fd_(::open(chip.devicePath().c_str(), O_RDWR | O_CLOEXEC)) {}
    ~UsbfsNode() { close(); }
    UsbfsNode(const UsbfsNode&) = delete;
    UsbfsNode& operator=(const UsbfsNode&) = delete;

    int fd() const { return fd_; }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    // The call's result, and errno when it failed.
    std::pair<int, int> submit(usbdevfs_urb& urb) const { return call(USBDEVFS_SUBMITURB, &urb); }
    std::pair<int, int> reap(void*& urb) const { return call(USBDEVFS_REAPURBNDELAY, &urb); }

private:
    std::pair<int, int> call(unsigned long request, void* arg) const {
        errno = 0;
        const int result = ::ioctl(fd_, request, arg);
        return {result, result < 0 ? errno : 0};
    }

    int fd_;
};

// A read of the chip's latency timer, one byte after the setup packet.
struct LatencyUrb {
    std::array<unsigned char, 9> buffer{kVendorIn, 0x0A, 0, 0, 0, 0, 1, 0, 0};
    // Apart: the URB ends in a flexible array.
    std::unique_ptr<usbdevfs_urb> held = std::make_unique<usbdevfs_urb>();
    usbdevfs_urb& urb = *held;

    LatencyUrb() {
        urb.type = USBDEVFS_URB_TYPE_CONTROL;
        urb.endpoint = 0;
        urb.buffer = buffer.data();
        urb.buffer_length = static_cast<int>(buffer.size());
    }
};

constexpr std::pair<int, int> kDone{0, 0};
constexpr std::pair<int, int> kNothingToReap{-1, EAGAIN};
constexpr std::pair<int, int> kNoDevice{-1, ENODEV};

class ChipTransfersByModel : public ChipTransfers,
                             public ::testing::WithParamInterface<test::ModelFacts> {};

TEST_P(ChipTransfersByModel, LibftdiReadsTheImageWithTheAddressWrapOfThePart) {
    const auto& facts = GetParam();
    Chip& chip = plugSample(facts.model, test::ftdiPairIdentity(facts.model.type));
    ASSERT_TRUE(chip.kernelDriverBound(0));
    auto ftdi = openFtdi(chip);
    ASSERT_TRUE(ftdi && ftdi->usb_dev);
    EXPECT_FALSE(chip.kernelDriverBound(0)) << "libftdi detaches ftdi_sio";

    chip.resetCounters();
    ASSERT_EQ(ftdi_read_eeprom(ftdi.get()), 0) << ftdi_get_error_string(ftdi.get());
    EXPECT_EQ(chip.transferCount(Request::ReadEeprom), 128u);
    EXPECT_EQ(chip.transferCount(), 128u);

    int size = 0;
    ASSERT_EQ(ftdi_get_eeprom_value(ftdi.get(), CHIP_SIZE, &size), 0);
    EXPECT_EQ(static_cast<std::size_t>(size), facts.libftdiSize);
    std::vector<std::uint8_t> buffer(256);
    ASSERT_EQ(ftdi_get_eeprom_buf(ftdi.get(), buffer.data(), static_cast<int>(buffer.size())), 0);
    const std::size_t shown = std::min<std::size_t>(image_.size(), 256);
    EXPECT_TRUE(std::equal(image_.begin(), image_.begin() + static_cast<std::ptrdiff_t>(shown),
                           buffer.begin()));
    if (image_.size() == 128) {
        EXPECT_TRUE(std::equal(image_.begin(), image_.end(), buffer.begin() + 128))
            << "a 64-word EEPROM answers the upper addresses with its lower half";
    }
}

TEST_P(ChipTransfersByModel, WrittenWordIsInTheFileAtOnce) {
    Chip& chip = plugSample(GetParam().model);
    auto ftdi = openFtdi(chip);
    ASSERT_TRUE(ftdi && ftdi->usb_dev);
    const std::uint16_t words = static_cast<std::uint16_t>(image_.size() / 2);

    ASSERT_EQ(writeWord(ftdi.get(), 5, 0xBEEF), 0);
    auto expected = image_;
    expected[10] = 0xEF;
    expected[11] = 0xBE;
    EXPECT_EQ(test::readFile(imagePath()), expected);
    EXPECT_EQ(chip.eeprom(), expected);

    // Address lines beyond the EEPROM are not decoded.
    ASSERT_EQ(writeWord(ftdi.get(), static_cast<std::uint16_t>(words + 3), 0x1234), 0);
    expected[6] = 0x34;
    expected[7] = 0x12;
    EXPECT_EQ(test::readFile(imagePath()), expected);
    std::uint16_t value = 0;
    ASSERT_EQ(readWord(ftdi.get(), static_cast<std::uint16_t>(2 * words + 5), value), 2);
    EXPECT_EQ(value, 0xBEEF);
    EXPECT_EQ(chip.transferCount(Request::WriteEeprom), 2u);
}

TEST_P(ChipTransfersByModel, EraseBlanksTheFile) {
    Chip& chip = plugSample(GetParam().model);
    auto ftdi = openFtdi(chip);
    ASSERT_TRUE(ftdi && ftdi->usb_dev);
    ASSERT_EQ(
        libusb_control_transfer(ftdi->usb_dev, kVendorOut, 0x92, 0, 0, nullptr, 0, kTimeoutMs), 0);
    const std::vector<std::uint8_t> blank(image_.size(), 0xFF);
    EXPECT_EQ(test::readFile(imagePath()), blank);
    EXPECT_EQ(chip.eeprom(), blank);
    EXPECT_EQ(chip.identity(), test::sampleIdentity()) << "enumerated strings stay until replug";
}

INSTANTIATE_TEST_SUITE_P(Emulator, ChipTransfersByModel, ::testing::ValuesIn(test::modelFacts()),
                         [](const auto& info) { return test::testName(info.param.model); });

TEST_F(EmulatorTransfers, LibftdiWritesAWholeImageWordByWord) {
    Chip& chip = plugSample(ChipType::FT232R);
    auto ftdi = openFtdi(chip);
    ASSERT_TRUE(ftdi && ftdi->usb_dev);
    ASSERT_EQ(ftdi_read_eeprom(ftdi.get()), 0);
    ASSERT_EQ(ftdi_eeprom_decode(ftdi.get(), 0), 0);
    ASSERT_GE(ftdi_eeprom_build(ftdi.get()), 0) << ftdi_get_error_string(ftdi.get());

    auto patched = image_;
    patched[4] = 0x02; // PID 0x0002
    storeChipChecksum(ChipType::FT232R, patched);
    ASSERT_EQ(ftdi_set_eeprom_buf(ftdi.get(), patched.data(), static_cast<int>(patched.size())), 0);
    chip.resetCounters();
    ASSERT_EQ(ftdi_write_eeprom(ftdi.get()), 0) << ftdi_get_error_string(ftdi.get());
    EXPECT_EQ(chip.transferCount(Request::WriteEeprom), 64u);
    EXPECT_EQ(chip.transferCount(Request::Reset), 1u);
    EXPECT_EQ(chip.transferCount(Request::PollModemStatus), 1u);
    EXPECT_EQ(chip.transferCount(Request::SetLatency), 1u);
    EXPECT_EQ(test::readFile(imagePath()), patched);
    EXPECT_EQ(identityFromImage(ChipType::FT232R, test::readFile(imagePath())).productId, 2);
}

TEST_F(EmulatorTransfers, UnknownOrMisdirectedRequestsStall) {
    Chip& chip = plugSample(ChipType::FT232R);
    auto ftdi = openFtdi(chip);
    ASSERT_TRUE(ftdi && ftdi->usb_dev);
    unsigned char data[2];
    EXPECT_EQ(libusb_control_transfer(ftdi->usb_dev, kVendorIn, 0x55, 0, 0, data, 2, kTimeoutMs),
              LIBUSB_ERROR_PIPE);
    EXPECT_EQ(
        libusb_control_transfer(ftdi->usb_dev, kVendorOut, 0x90, 0, 0, nullptr, 0, kTimeoutMs),
        LIBUSB_ERROR_PIPE);
    EXPECT_EQ(libusb_control_transfer(ftdi->usb_dev, 0x20, 0x00, 0, 0, nullptr, 0, kTimeoutMs),
              LIBUSB_ERROR_PIPE)
        << "class requests";
    EXPECT_EQ(test::readFile(imagePath()), image_);
}

TEST_F(EmulatorTransfers, SerialDataMovesOverTheBulkEndpoints) {
    Chip& chip = plugSample(ChipType::FT232R);
    auto ftdi = openFtdi(chip);
    ASSERT_TRUE(ftdi && ftdi->usb_dev);
    unsigned char text[] = "hello";
    EXPECT_EQ(ftdi_write_data(ftdi.get(), text, 5), 5);
    unsigned char buffer[64];
    EXPECT_EQ(ftdi_read_data(ftdi.get(), buffer, sizeof buffer), 0) << "nothing received";
    int transferred = 0;
    ASSERT_EQ(
        libusb_bulk_transfer(ftdi->usb_dev, 0x81, buffer, sizeof buffer, &transferred, kTimeoutMs),
        0);
    EXPECT_EQ(transferred, 2) << "just the modem and line status bytes";
}

TEST_F(EmulatorTransfers, ReadFaultFiresOnceAtTheKthRead) {
    Chip& chip = plugSample(ChipType::FT232R);
    auto ftdi = openFtdi(chip);
    ASSERT_TRUE(ftdi && ftdi->usb_dev);
    ASSERT_EQ(writeWord(ftdi.get(), 40, 0x4242), 0) << "writes do not count";
    chip.failEepromReadAt(3);
    std::uint16_t value = 0;
    EXPECT_EQ(readWord(ftdi.get(), 0, value), 2);
    EXPECT_EQ(readWord(ftdi.get(), 1, value), 2);
    EXPECT_EQ(readWord(ftdi.get(), 2, value), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(readWord(ftdi.get(), 2, value), 2);
    EXPECT_EQ(value, image_[4] | (image_[5] << 8));
    EXPECT_EQ(ftdi_read_eeprom(ftdi.get()), 0);
}

TEST_F(EmulatorTransfers, ClearedFaultDoesNotFire) {
    Chip& chip = plugSample(ChipType::FT232R);
    auto ftdi = openFtdi(chip);
    ASSERT_TRUE(ftdi && ftdi->usb_dev);
    chip.failEepromReadAt(1);
    chip.failEepromWriteAt(1);
    chip.unplugAtTransfer(1);
    chip.failEepromReadAt(0);
    chip.failEepromWriteAt(0);
    chip.unplugAtTransfer(0);
    std::uint16_t value = 0;
    EXPECT_EQ(readWord(ftdi.get(), 0, value), 2);
    EXPECT_EQ(writeWord(ftdi.get(), 1, 0x0101), 0);
    EXPECT_TRUE(chip.present());
}

TEST_F(EmulatorTransfers, WriteFaultStallsTheKthWriteAndStoresNothing) {
    Chip& chip = plugSample(ChipType::FT232BM);
    auto ftdi = openFtdi(chip);
    ASSERT_TRUE(ftdi && ftdi->usb_dev);
    chip.failEepromWriteAt(2);
    EXPECT_EQ(writeWord(ftdi.get(), 20, 0x1111), 0);
    EXPECT_EQ(writeWord(ftdi.get(), 21, 0x2222), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(writeWord(ftdi.get(), 22, 0x3333), 0);
    const auto file = test::readFile(imagePath());
    EXPECT_EQ(file[40] | (file[41] << 8), 0x1111);
    EXPECT_EQ(file[42] | (file[43] << 8), image_[42] | (image_[43] << 8));
    EXPECT_EQ(file[44] | (file[45] << 8), 0x3333);
}

TEST_F(EmulatorTransfers, LastingWriteFaultStallsEveryWriteFromTheKth) {
    Chip& chip = plugSample(ChipType::FT232R);
    auto ftdi = openFtdi(chip);
    ASSERT_TRUE(ftdi && ftdi->usb_dev);
    chip.failEepromWritesFrom(2);
    EXPECT_EQ(writeWord(ftdi.get(), 20, 0x1111), 0);
    EXPECT_EQ(writeWord(ftdi.get(), 21, 0x2222), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(writeWord(ftdi.get(), 22, 0x3333), LIBUSB_ERROR_PIPE);
    chip.failEepromWritesFrom(0);
    EXPECT_EQ(writeWord(ftdi.get(), 23, 0x4444), 0);
    const auto file = test::readFile(imagePath());
    EXPECT_EQ(file[40] | (file[41] << 8), 0x1111);
    EXPECT_EQ(file[44] | (file[45] << 8), image_[44] | (image_[45] << 8));
    EXPECT_EQ(file[46] | (file[47] << 8), 0x4444);
}

TEST_F(EmulatorTransfers, IgnoredWritesAreAcknowledgedButNotStored) {
    Chip& chip = plugSample(ChipType::FT2232H);
    auto ftdi = openFtdi(chip);
    ASSERT_TRUE(ftdi && ftdi->usb_dev);
    chip.setWritesIgnored(true);
    EXPECT_EQ(writeWord(ftdi.get(), 1, 0xFFFF), 0);
    EXPECT_EQ(
        libusb_control_transfer(ftdi->usb_dev, kVendorOut, 0x92, 0, 0, nullptr, 0, kTimeoutMs), 0);
    EXPECT_EQ(test::readFile(imagePath()), image_);
    EXPECT_EQ(chip.eeprom(), image_);
    chip.setWritesIgnored(false);
    EXPECT_EQ(writeWord(ftdi.get(), 1, 0xFFFF), 0);
    EXPECT_EQ(test::readFile(imagePath())[2], 0xFF);
}

TEST_F(EmulatorTransfers, ChipVanishesAtTheKthTransfer) {
    test::UsbMonitor monitor;
    Chip& chip = plugSample(ChipType::FT232R);
    auto added = monitor.next();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->action, "add");
    auto ftdi = openFtdi(chip);
    ASSERT_TRUE(ftdi && ftdi->usb_dev);

    chip.resetCounters();
    chip.unplugAtTransfer(3);
    std::uint16_t value = 0;
    EXPECT_EQ(readWord(ftdi.get(), 0, value), 2);
    EXPECT_EQ(writeWord(ftdi.get(), 1, 0x0000), 0);
    EXPECT_EQ(readWord(ftdi.get(), 2, value), LIBUSB_ERROR_NO_DEVICE);

    EXPECT_FALSE(chip.present());
    EXPECT_FALSE(std::filesystem::exists(chip.sysfsPath()));
    EXPECT_FALSE(std::filesystem::exists(chip.devicePath()));
    EXPECT_EQ(bus_->find(imagePath()), nullptr);
    EXPECT_EQ(readWord(ftdi.get(), 0, value), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(monitor.next(3),
              (std::vector<test::UsbMonitor::Event>{{"bind", chip.sysfsPath(), "usb_device"},
                                                    {"unbind", chip.sysfsPath(), "usb_device"},
                                                    {"remove", chip.sysfsPath(), "usb_device"}}));
    EXPECT_EQ(chip.transferCount(), 3u);
}

TEST_F(EmulatorTransfers, AnUrbIsReapedOnceFromItsOwnDescriptorAndGoesWithItsClose) {
    Chip& chip = plugSample(ChipType::FT232R);
    UsbfsNode first(chip);
    UsbfsNode second(chip);
    ASSERT_GE(first.fd(), 0);
    ASSERT_GE(second.fd(), 0);
    LatencyUrb latency;
    ASSERT_EQ(first.submit(latency.urb), kDone);
    void* reaped = nullptr;
    EXPECT_EQ(second.reap(reaped), kNothingToReap) << "another descriptor's URB";
    ASSERT_EQ(first.reap(reaped), kDone);
    EXPECT_EQ(reaped, &latency.urb);
    EXPECT_EQ(latency.urb.status, 0);
    EXPECT_EQ(latency.urb.actual_length, 1);
    EXPECT_EQ(latency.buffer[8], 16) << "the latency timer as at power-up";
    EXPECT_EQ(first.reap(reaped), kNothingToReap);

    ASSERT_EQ(first.submit(latency.urb), kDone);
    first.close();
    UsbfsNode third(chip);
    ASSERT_GE(third.fd(), 0);
    EXPECT_EQ(third.reap(reaped), kNothingToReap) << "the URB of the closed descriptor";
    EXPECT_EQ(chip.transferCount(), 2u);
}

TEST_F(EmulatorTransfers, AnUrbCompletedBeforeTheChipLeftIsStillReaped) {
    Chip& chip = plugSample(ChipType::FT232R);
    UsbfsNode node(chip);
    ASSERT_GE(node.fd(), 0);
    LatencyUrb before;
    ASSERT_EQ(node.submit(before.urb), kDone);
    bus_->unplug(chip);

    LatencyUrb after;
    EXPECT_EQ(node.submit(after.urb), kNoDevice);
    void* reaped = nullptr;
    ASSERT_EQ(node.reap(reaped), kDone);
    EXPECT_EQ(reaped, &before.urb);
    EXPECT_EQ(before.urb.status, 0);
    EXPECT_EQ(node.reap(reaped), kNoDevice);
}

// A short file holds what was written from address 0; the rest of the part
// is erased. The first write stores the whole part.
TEST_F(EmulatorTransfers, WrongSizedFileIsTakenAsWrittenFromAddressZeroAndRewrittenWhole) {
    const auto file = dir_ / "short.img";
    test::writeFile(file, {1, 2, 3, 4, 5});
    Chip& chip = bus_->plug(ChipType::FT232R, file);
    EXPECT_EQ(chip.identity(), defaultIdentity(ChipType::FT232R));
    auto expected = std::vector<std::uint8_t>(128, 0xFF);
    std::copy_n(std::vector<std::uint8_t>{1, 2, 3, 4, 5}.begin(), 5, expected.begin());
    EXPECT_EQ(chip.eeprom(), expected);
    auto ftdi = openFtdi(chip);
    ASSERT_TRUE(ftdi && ftdi->usb_dev);
    ASSERT_EQ(writeWord(ftdi.get(), 0, 0x1234), 0);
    expected[0] = 0x34;
    expected[1] = 0x12;
    EXPECT_EQ(test::readFile(file), expected);
}

} // namespace
} // namespace rarizoz::emulator
