#include "tools/emulator/driver_ids.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace rarizoz::emulator {

namespace {

constexpr std::array<UsbId, 5> kOwnIds{{
    {0x0403, 0x6001},
    {0x0403, 0x6010},
    {0x0403, 0x6011},
    {0x0403, 0x6014},
    {0x0403, 0x6015},
}};

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// One field of the line: the blanks before it are skipped, and it ends at a
// blank or the line's end.
std::string_view nextField(std::string_view& rest) {
    while (!rest.empty() && blank(rest.front())) {
        rest.remove_prefix(1);
    }
    std::size_t end = 0;
    while (end < rest.size() && !blank(rest[end])) {
        ++end;
    }
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end);
    return field;
}

} // namespace

std::optional<std::uint16_t> parseHex16(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        const unsigned digit = std::isdigit(static_cast<unsigned char>(c))
                                   ? static_cast<unsigned>(c - '0')
                                   : static_cast<unsigned>(std::tolower(c) - 'a' + 10);
        value = value * 16 + digit;
    }
    return static_cast<std::uint16_t>(value);
}

std::string_view driverIdFilePath(DriverIdFile file) {
    switch (file) {
    case DriverIdFile::NewId:
        return "/sys/bus/usb-serial/drivers/ftdi_sio/new_id";
    case DriverIdFile::RemoveId:
        return "/sys/bus/usb-serial/drivers/ftdi_sio/remove_id";
    case DriverIdFile::UsbRemoveId:
        return "/sys/bus/usb/drivers/ftdi_sio/remove_id";
    }
    return {};
}

std::span<const UsbId> ftdiSioOwnIds() {
    return kOwnIds;
}

std::optional<UsbId> parseDriverIdLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const auto vendor = parseHex16(nextField(line));
    const auto product = parseHex16(nextField(line));
    if (!vendor || !product) {
        return std::nullopt;
    }
    return UsbId{*vendor, *product};
}

std::vector<std::string> writtenLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

bool DriverIdTable::takes(UsbId id) const {
    if (std::find(kOwnIds.begin(), kOwnIds.end(), id) != kOwnIds.end()) {
        return true;
    }
    std::lock_guard lock(mutex_);
    return std::find(added_.begin(), added_.end(), id) != added_.end();
}

void DriverIdTable::add(UsbId id) {
    std::lock_guard lock(mutex_);
    added_.push_back(id);
}

void DriverIdTable::remove(UsbId id) {
    std::lock_guard lock(mutex_);
    if (const auto it = std::find(added_.begin(), added_.end(), id); it != added_.end()) {
        added_.erase(it);
    }
}

std::vector<UsbId> DriverIdTable::ids() const {
    std::vector<UsbId> ids(kOwnIds.begin(), kOwnIds.end());
    std::lock_guard lock(mutex_);
    for (const UsbId id : added_) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(id);
        }
    }
    return ids;
}

} // namespace rarizoz::emulator
