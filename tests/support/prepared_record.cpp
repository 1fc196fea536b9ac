#include "tests/support/prepared_record.hpp"

#include "device/program_data.hpp"

#include <cstring>

namespace rarizoz::test {

namespace {

std::string textOf(const char* buffer, std::size_t size) {
    return std::string(buffer, ::strnlen(buffer, size));
}

} // namespace

PreparedRecord::PreparedRecord()
    : manufacturer_(new char[FT_MANUFACTURER_BUF_SIZE]()),
      manufacturerId_(new char[FT_MANUFACTURER_ID_BUF_SIZE]()),
      description_(new char[FT_DESCRIPTION_BUF_SIZE]()),
      serialNumber_(new char[FT_SERIAL_NUMBER_BUF_SIZE]()) {
    device::prepareProgramData(data_, manufacturer_.get(), manufacturerId_.get(),
                               description_.get(), serialNumber_.get());
}

std::string PreparedRecord::manufacturer() const {
    return textOf(manufacturer_.get(), FT_MANUFACTURER_BUF_SIZE);
}

std::string PreparedRecord::manufacturerId() const {
    return textOf(manufacturerId_.get(), FT_MANUFACTURER_ID_BUF_SIZE);
}

std::string PreparedRecord::description() const {
    return textOf(description_.get(), FT_DESCRIPTION_BUF_SIZE);
}

std::string PreparedRecord::serialNumber() const {
    return textOf(serialNumber_.get(), FT_SERIAL_NUMBER_BUF_SIZE);
}

std::vector<std::uint8_t> PreparedRecord::snapshot() const {
    std::vector<std::uint8_t> out(sizeof data_);
    std::memcpy(out.data(), &data_, sizeof data_);
    const auto append = [&out](const char* buffer, std::size_t size) {
        out.insert(out.end(), buffer, buffer + size);
    };
    append(manufacturer_.get(), FT_MANUFACTURER_BUF_SIZE);
    append(manufacturerId_.get(), FT_MANUFACTURER_ID_BUF_SIZE);
    append(description_.get(), FT_DESCRIPTION_BUF_SIZE);
    append(serialNumber_.get(), FT_SERIAL_NUMBER_BUF_SIZE);
    return out;
}

} // namespace rarizoz::test
