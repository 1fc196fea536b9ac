// A fresh emulated bus per test, image files in a temporary directory, and
// the caller's side of the D2XX calls.
#pragma once

#include "device/ftd2xx.h"
#include "tests/integration/emulator/usb_handles.hpp"
#include "tests/support/emulated_bus.hpp"
#include "tests/support/prepared_record.hpp"
#include "tools/emulator/emulator.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rarizoz::d2xx::test {

using Bytes = std::vector<std::uint8_t>;
using emulator::Chip;
using emulator::ChipIdentity;
using emulator::ChipModel;
using emulator::ChipType;
using emulator::EepromPart;

using rarizoz::test::PreparedRecord;

// The emulated bus with the caller's side of the D2XX calls.
class D2xxTest : public rarizoz::test::EmulatedBusTest {
protected:
    void TearDown() override;

    Bytes fileBytes(const std::filesystem::path& file) const;

    // Plugs a chip whose EEPROM carries that identity (and user area).
    Chip& plugChip(const ChipModel& model, const ChipIdentity& identity,
                   const Bytes& userArea = {});
    using EmulatedBusTest::plugImage;
    // Plugs a chip with exactly that image; the kernel's strings are `enumerated`.
    Chip& plugImage(const ChipModel& model, const Bytes& image, const ChipIdentity& enumerated);

    // D2XX calls as the program makes them.
    DWORD deviceCount();
    std::optional<std::string> listedSerial(DWORD index);
    std::optional<std::string> listedDescription(DWORD index);
    FT_HANDLE openBySerial(const std::string& serial); // fails the test unless FT_OK
    FT_STATUS tryOpen(const std::string& serial, FT_HANDLE& handle);

    static ChipIdentity identity(std::uint16_t vendorId, std::uint16_t productId,
                                 const std::string& description, const std::string& serial);

private:
    std::vector<FT_HANDLE> opened_;
};

// The image with bytes that a rebuild would clear set to non-zero values, and
// the checksum made valid again by the chip's rule.
Bytes withReservedBytes(const ChipModel& model, Bytes image);

// Byte offsets at which two images differ.
std::vector<std::size_t> differingBytes(const Bytes& a, const Bytes& b);

// libftdi1's own read and decode of the chip (channel A); a chip it cannot
// read fails the test.
inline emulator::test::LibftdiView readWithLibftdi(const Chip& chip) {
    return emulator::test::readWithLibftdi(chip.busNumber(), chip.deviceAddress());
}

} // namespace rarizoz::d2xx::test
