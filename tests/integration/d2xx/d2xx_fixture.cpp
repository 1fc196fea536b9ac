#include "tests/integration/d2xx/d2xx_fixture.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace rarizoz::d2xx::test {

void D2xxTest::TearDown() {
    for (FT_HANDLE handle : opened_) {
        FT_Close(handle); // whatever a test left open; unknown handles are refused
    }
    EmulatedBusTest::TearDown();
}

Bytes D2xxTest::fileBytes(const std::filesystem::path& file) const {
    return rarizoz::test::readFile(file);
}

Chip& D2xxTest::plugChip(const ChipModel& model, const ChipIdentity& identity,
                         const Bytes& userArea) {
    const Bytes image = emulator::buildImage(model, identity, userArea);
    return bus().plug(model, writeImage(std::string(emulator::chipTypeName(model.type)), image));
}

Chip& D2xxTest::plugImage(const ChipModel& model, const Bytes& image,
                          const ChipIdentity& enumerated) {
    return bus().plugWithIdentity(
        model, writeImage(std::string(emulator::chipTypeName(model.type)), image), enumerated);
}

DWORD D2xxTest::deviceCount() {
    DWORD count = 0xDEADBEEF;
    EXPECT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_STATUS{FT_OK});
    return count;
}

namespace {

std::optional<std::string> listed(DWORD index, DWORD what, std::size_t size) {
    std::vector<char> buffer(size, 'x');
    const FT_STATUS status =
        FT_ListDevices(reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)), buffer.data(),
                       FT_LIST_BY_INDEX | what);
    if (status != FT_OK) {
        return std::nullopt;
    }
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    EXPECT_NE(end, buffer.end()) << "not terminated within the buffer";
    return std::string(buffer.begin(), end);
}

} // namespace

std::optional<std::string> D2xxTest::listedSerial(DWORD index) {
    return listed(index, FT_OPEN_BY_SERIAL_NUMBER, FT_SERIAL_NUMBER_BUF_SIZE);
}

std::optional<std::string> D2xxTest::listedDescription(DWORD index) {
    return listed(index, FT_OPEN_BY_DESCRIPTION, FT_DESCRIPTION_BUF_SIZE);
}

FT_STATUS D2xxTest::tryOpen(const std::string& serial, FT_HANDLE& handle) {
    std::string buffer = serial; // owns the terminator
    const FT_STATUS status = FT_OpenEx(buffer.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle);
    if (status == FT_OK) {
        opened_.push_back(handle);
    }
    return status;
}

FT_HANDLE D2xxTest::openBySerial(const std::string& serial) {
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(tryOpen(serial, handle), FT_STATUS{FT_OK}) << "opening " << serial;
    return handle;
}

ChipIdentity D2xxTest::identity(std::uint16_t vendorId, std::uint16_t productId,
                                const std::string& description, const std::string& serial) {
    return ChipIdentity{vendorId, productId, "Maker", description, serial};
}

Bytes withReservedBytes(const ChipModel& model, Bytes image) {
    switch (model.type) {
    case ChipType::FT232R:
        image[0x17] = 0xA5;
        break;
    case ChipType::FT232BM:
        image[0x15] = 0x5A;
        image[0x17] = 0xC3;
        break;
    case ChipType::FT2232H:
        // On a 93C46 the strings lie there.
        if (model.eeprom != EepromPart::C46) {
            image[0x1A] = 0x3C;
            image[0x40] = 0x96;
        }
        break;
    default:
        break;
    }
    image[image.size() - 4] = 0x77;
    emulator::storeChipChecksum(model, image);
    return image;
}

std::vector<std::size_t> differingBytes(const Bytes& a, const Bytes& b) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i >= a.size() || i >= b.size() || a[i] != b[i]) {
            at.push_back(i);
        }
    }
    return at;
}

} // namespace rarizoz::d2xx::test
