// After a write and a replug: which arriving device is the chip written, and what its pair
// and its channels' drivers say.
#include "driver/replug_verdict.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::driver {
namespace {

// The chip's pair before the write and the pair written to it. An arriving chip may show either:
// the old one means that the write did not last, which is the verdict's matter and not a reason to
// take it for another device.
constexpr UsbPair kBefore{0x1209, 0x0001};
constexpr UsbPair kAfter{0x0403, 0x6001};
// A pair that is neither the old nor the new one, for a device that has nothing to do with the
// chip.
constexpr UsbPair kStick{0x0781, 0x5567};

// The flag is true: the serial identifies the chip, and the port 1-1 is then only where it was
// last seen.
AwaitedChip bySerial() {
    return {"1-1", std::string("Q0000001"), true, kBefore, kAfter};
}
// The flag is false: the port identifies the chip. The serial still has a say, in two different
// ways: an empty string means the chip is known to have none, while nullopt means that it was not
// known.
AwaitedChip byPort(std::optional<std::string> serial = std::string()) {
    return {"1-1", std::move(serial), false, kBefore, kAfter};
}

struct ArrivalCase {
    const char* name;
    AwaitedChip chip;
    UsbDeviceFiles device;
    Arrival arrival;
};

void PrintTo(const ArrivalCase& c, std::ostream* os) {
    *os << c.name;
}

class ArrivalTest : public testing::TestWithParam<ArrivalCase> {};

// Takes no sysfs tree: the device is given as the values its files would hold.
TEST_P(ArrivalTest, TellsTheChipFromEveryOtherDevice) {
    EXPECT_EQ(arrivalOf(GetParam().chip, GetParam().device), GetParam().arrival);
}

// The pair is judged before the serial: the stick with a foreign serial is OtherDevice, not
// OtherSerial, and so is a device whose pair could not be read. By serial, the chip is recognised
// at port 1-4 as well as at 1-1. By port, the same pair at 1-2 is OtherPort, and a serial where
// the chip had none is OtherSerial. With nullopt as the earlier serial, NEW00001 proves nothing
// against the device and it is the chip.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArrivalTest,
    testing::Values(
        ArrivalCase{"BySerialWithItsNewPair",
                    bySerial(),
                    {"1-1", kAfter, "Q0000001", "A"},
                    Arrival::TheChip},
        ArrivalCase{"BySerialWithItsOldPair",
                    bySerial(),
                    {"1-1", kBefore, "Q0000001", "A"},
                    Arrival::TheChip},
        ArrivalCase{"BySerialAtAnotherPort",
                    bySerial(),
                    {"1-4", kAfter, "Q0000001", "A"},
                    Arrival::TheChip},
        ArrivalCase{"BySerialAnotherSerial",
                    bySerial(),
                    {"1-1", kAfter, "Q0000009", "A"},
                    Arrival::OtherSerial},
        ArrivalCase{"BySerialAnotherMakersDevice",
                    bySerial(),
                    {"1-1", kStick, "Q0000009", "S"},
                    Arrival::OtherDevice},
        ArrivalCase{"BySerialADeviceWithoutAPair",
                    bySerial(),
                    {"1-1", std::nullopt, "", ""},
                    Arrival::OtherDevice},
        ArrivalCase{"ByPortAtItsPort", byPort(), {"1-1", kAfter, "", "A"}, Arrival::TheChip},
        ArrivalCase{"ByPortAtAnotherPort", byPort(), {"1-2", kAfter, "", "A"}, Arrival::OtherPort},
        ArrivalCase{"ByPortWithASerialItHadNot",
                    byPort(),
                    {"1-1", kAfter, "Z9", "A"},
                    Arrival::OtherSerial},
        ArrivalCase{
            "ByPortAnotherMakersDevice", byPort(), {"1-1", kStick, "", "S"}, Arrival::OtherDevice},
        ArrivalCase{"ByPortASerialNotKnownBefore",
                    byPort(std::nullopt),
                    {"1-1", kAfter, "NEW00001", "A"},
                    Arrival::TheChip}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty driver name stands for an interface that no driver holds. Ports are the /dev names the
// driver made for it, none by default.
InterfaceDriver channel(int number, std::string driver, std::vector<std::string> ports = {}) {
    return InterfaceDriver{number, std::move(driver), std::move(ports)};
}

struct VerdictCase {
    const char* name;
    UsbPair shown;
    std::vector<InterfaceDriver> interfaces;
    // How many interfaces the chip should show. The list may be shorter while the kernel is still
    // setting the device up.
    int channels;
    ReplugVerdict verdict;
    // Whether waiting longer is pointless. It is separate from the verdict: a chip can be settled
    // and still not served.
    bool settled;
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

class VerdictTest : public testing::TestWithParam<VerdictCase> {};

// The awaited chip is the same in every case, so the pair shown and the interfaces alone make the
// difference.
TEST_P(VerdictTest, FromThePairAndTheChannels) {
    const VerdictCase& c = GetParam();
    EXPECT_EQ(replugVerdict(bySerial(), c.shown, c.interfaces, c.channels), c.verdict);
    // Takes no pair: whether the drivers have finished does not depend on which pair the chip came
    // back with.
    EXPECT_EQ(bindingSettled(c.interfaces, c.channels), c.settled);
}

// Served needs the new pair and, on each expected channel, ftdi_sio with a port. One interface of
// two, or ftdi_sio still without its ttyUSB, is NotServed and unsettled, as the rest may follow.
// usbfs makes no port, so it counts as settled without one. The pair comes first: the old pair is
// NotKept even with ftdi_sio and a port on it, and 0403:0000, neither old nor new, is OtherPair.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerdictTest,
    testing::Values(
        VerdictCase{"ServedOnItsChannel",
                    kAfter,
                    {channel(0, "ftdi_sio", {"/dev/ttyUSB0"})},
                    1,
                    ReplugVerdict::Served,
                    true},
        VerdictCase{
            "ServedOnBothChannels",
            kAfter,
            {channel(0, "ftdi_sio", {"/dev/ttyUSB0"}), channel(1, "ftdi_sio", {"/dev/ttyUSB1"})},
            2,
            ReplugVerdict::Served,
            true},
        VerdictCase{"OneOfTwoChannelsYet",
                    kAfter,
                    {channel(0, "ftdi_sio", {"/dev/ttyUSB0"})},
                    2,
                    ReplugVerdict::NotServed,
                    false},
        VerdictCase{"FtdiSioWithoutItsPortYet",
                    kAfter,
                    {channel(0, "ftdi_sio")},
                    1,
                    ReplugVerdict::NotServed,
                    false},
        VerdictCase{"NoDriver", kAfter, {channel(0, "")}, 1, ReplugVerdict::NotServed, false},
        VerdictCase{
            "AnotherDriver", kAfter, {channel(0, "usbfs")}, 1, ReplugVerdict::NotServed, true},
        VerdictCase{"NoChannelAtAll", kAfter, {}, 1, ReplugVerdict::NotServed, false},
        VerdictCase{"TheOldPair", kBefore, {channel(0, "")}, 1, ReplugVerdict::NotKept, false},
        VerdictCase{"TheOldPairServed",
                    kBefore,
                    {channel(0, "ftdi_sio", {"/dev/ttyUSB0"})},
                    1,
                    ReplugVerdict::NotKept,
                    true},
        VerdictCase{"NeitherPair",
                    UsbPair{0x0403, 0x0000},
                    {channel(0, "")},
                    1,
                    ReplugVerdict::OtherPair,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReasonCase {
    const char* name;
    // Only the interfaces are given, without the expected count, so a missing channel cannot be a
    // reason of its own.
    std::vector<InterfaceDriver> interfaces;
    NotServedReason reason;
};

void PrintTo(const ReasonCase& c, std::ostream* os) {
    *os << c.name;
}

class ReasonTest : public testing::TestWithParam<ReasonCase> {};

TEST_P(ReasonTest, SaysWhatHoldsTheChannels) {
    EXPECT_EQ(notServedReason(GetParam().interfaces), GetParam().reason);
}

// One channel in other hands decides, wherever it stands: usbfs on channel 1 is found although
// channel 0 is served, and cdc_acm on channel 0 outweighs the free channel 1. An empty list counts
// as NoDriver.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReasonTest,
    testing::Values(ReasonCase{"NoDriver", {channel(0, "")}, NotServedReason::NoDriver},
                    ReasonCase{"NoChannel", {}, NotServedReason::NoDriver},
                    ReasonCase{"AProgramThroughUsbfs",
                               {channel(0, "ftdi_sio", {"/dev/ttyUSB0"}), channel(1, "usbfs")},
                               NotServedReason::Usbfs},
                    ReasonCase{"AnotherKernelDriver",
                               {channel(0, "cdc_acm"), channel(1, "")},
                               NotServedReason::OtherDriver}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::driver
