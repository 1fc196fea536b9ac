#include "backup/backup_name.hpp"

#include <algorithm>
#include <ctime>
#include <vector>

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

bool digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool utcStampText(std::string_view text) {
    return text.size() == 16 && digits(text.substr(0, 8)) && text[8] == 'T' &&
           digits(text.substr(9, 6)) && text[15] == 'Z';
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(separator, at);
        parts.push_back(text.substr(at, next == std::string_view::npos ? next : next - at));
        if (next == std::string_view::npos) {
            return parts;
        }
        at = next + 1;
    }
}

} // namespace

std::optional<BackupName> parseBackupFileName(std::string_view name) {
    constexpr std::string_view kSuffix = ".bin";
    if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) {
        return std::nullopt;
    }
    const std::vector<std::string_view> parts =
        split(name.substr(0, name.size() - kSuffix.size()), '-');
    if (parts.size() < 3 || parts.size() > 4 || parts[0].empty() || parts[1].empty() ||
        !utcStampText(parts[2])) {
        return std::nullopt;
    }
    BackupName parsed{std::string(parts[0]), std::string(parts[1]), std::string(parts[2]), 1};
    if (parts.size() == 4) {
        if (!digits(parts[3]) || parts[3].size() > 4 || parts[3][0] == '0') {
            return std::nullopt;
        }
        parsed.attempt = static_cast<unsigned>(std::stoul(std::string(parts[3])));
        if (parsed.attempt < 2) {
            return std::nullopt;
        }
    }
    return parsed;
}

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
