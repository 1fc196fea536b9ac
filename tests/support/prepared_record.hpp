// FT_PROGRAM_DATA prepared as the program prepares it before a read, with its
// four string buffers of exactly 64, 16, 64 and 16 bytes on the heap, so that
// AddressSanitizer catches a write past any of them.
#pragma once

#include "device/ftd2xx.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rarizoz::test {

class PreparedRecord {
public:
    PreparedRecord();
    PreparedRecord(const PreparedRecord&) = delete;
    PreparedRecord& operator=(const PreparedRecord&) = delete;

    FT_PROGRAM_DATA* get() { return &data_; }
    FT_PROGRAM_DATA& data() { return data_; }
    const FT_PROGRAM_DATA& data() const { return data_; }

    // The buffers' texts up to their NUL (a buffer without one: all its bytes).
    std::string manufacturer() const;
    std::string manufacturerId() const;
    std::string description() const;
    std::string serialNumber() const;

    char* manufacturerBuffer() { return manufacturer_.get(); }
    char* manufacturerIdBuffer() { return manufacturerId_.get(); }
    char* descriptionBuffer() { return description_.get(); }
    char* serialBuffer() { return serialNumber_.get(); }

    // Record and buffers byte for byte, to show a call left them alone.
    std::vector<std::uint8_t> snapshot() const;

private:
    std::unique_ptr<char[]> manufacturer_;
    std::unique_ptr<char[]> manufacturerId_;
    std::unique_ptr<char[]> description_;
    std::unique_ptr<char[]> serialNumber_;
    FT_PROGRAM_DATA data_{};
};

} // namespace rarizoz::test
