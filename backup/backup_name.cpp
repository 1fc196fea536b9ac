#include "backup/backup_name.hpp"

#include <ctime>

namespace rarizoz::backup {

namespace {

// Far above any serial number a chip can store; keeps a name within NAME_MAX.
constexpr std::size_t kMaxPartLength = 64;

bool keptInName(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '+';
}

std::string utcStamp(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return std::string(text, length);
}

} // namespace

std::string safeNamePart(std::string_view text) {
    std::string part;
    for (const char c : text.substr(0, kMaxPartLength)) {
        part.push_back(keptInName(c) ? c : '_');
    }
    if (!part.empty() && part.front() == '.') {
        part.front() = '_';
    }
    return part;
}

std::string backupFileName(std::string_view serial, std::string_view chipType,
                           std::chrono::system_clock::time_point at, unsigned attempt) {
    std::string name = serial.empty() ? std::string("ohne_Seriennummer") : safeNamePart(serial);
    name += '-';
    name += safeNamePart(chipType);
    name += '-';
    name += utcStamp(at);
    if (attempt > 1) {
        name += '-';
        name += std::to_string(attempt);
    }
    name += ".bin";
    return name;
}

} // namespace rarizoz::backup
