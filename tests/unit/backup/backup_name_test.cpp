#include "backup/backup_name.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

namespace rarizoz::backup {
namespace {

// 2026-12-22 10:15:00 UTC.
constexpr std::chrono::sys_seconds kAt = std::chrono::sys_days{std::chrono::year{2026} / 12 / 22} +
                                         std::chrono::hours{10} + std::chrono::minutes{15};

struct NameCase {
    const char* name;
    std::string serial;
    const char* chipType;
    unsigned attempt;
    const char* expected;
};

class BackupNameTest : public testing::TestWithParam<NameCase> {};

INSTANTIATE_TEST_SUITE_P(
    Names, BackupNameTest,
    testing::Values(
        NameCase{"Plain", "VQ000001", "FT232R", 1, "VQ000001-FT232R-20261222T101500Z.bin"},
        NameCase{"SecondInTheSameSecond", "VQ000001", "FT232R", 2,
                 "VQ000001-FT232R-20261222T101500Z-2.bin"},
        NameCase{"ChannelLetterKept", "MU2232A", "FT2232H", 1,
                 "MU2232A-FT2232H-20261222T101500Z.bin"},
        NameCase{"SlashAndBlank", "a/b c", "FT232R", 1, "a_b_c-FT232R-20261222T101500Z.bin"},
        NameCase{"DashIsTheSeparator", "AB-12", "FT232R", 1, "AB_12-FT232R-20261222T101500Z.bin"},
        NameCase{"NoHiddenFile", "..", "FT232R", 1, "_.-FT232R-20261222T101500Z.bin"},
        NameCase{"SingleByteText", "M\xe4use\n", "FT232R", 1, "M_use_-FT232R-20261222T101500Z.bin"},
        NameCase{"NoSerial", "", "FT232BM", 1, "ohne_Seriennummer-FT232BM-20261222T101500Z.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(BackupNameTest, IsSerialTypeAndUtcTime) {
    const NameCase& c = GetParam();
    EXPECT_EQ(backupFileName(c.serial, c.chipType, kAt, c.attempt), c.expected);
}

TEST(BackupNameTest, NamesAreUtcWhateverTheLocalZone) {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    const auto later = kAt + std::chrono::hours{14} + std::chrono::seconds{59};
    EXPECT_EQ(backupFileName("X", "FT232R", later), "X-FT232R-20261223T001559Z.bin");
}

TEST(BackupNameTest, AnOverlongSerialIsCut) {
    const std::string part = safeNamePart(std::string(300, 'A'));
    EXPECT_EQ(part, std::string(64, 'A'));
}

// Every name backupFileName makes reads back as what it was made from.
TEST_P(BackupNameTest, ReadsBackAsWhatItWasMadeFrom) {
    const NameCase& c = GetParam();
    const std::optional<BackupName> parsed = parseBackupFileName(c.expected);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->serial, c.serial.empty() ? "ohne_Seriennummer" : safeNamePart(c.serial));
    EXPECT_EQ(parsed->chipType, safeNamePart(c.chipType));
    EXPECT_EQ(parsed->utcTime, "20261222T101500Z");
    EXPECT_EQ(parsed->attempt, c.attempt);
}

struct ForeignName {
    const char* name;
    const char* file;
};

void PrintTo(const ForeignName& c, std::ostream* os) {
    *os << c.name;
}

class ForeignNameTest : public testing::TestWithParam<ForeignName> {};

INSTANTIATE_TEST_SUITE_P(
    Names, ForeignNameTest,
    testing::Values(ForeignName{"NotABin", "VQ1-FT232R-20261222T101500Z.img"},
                    ForeignName{"NoType", "VQ1-20261222T101500Z.bin"},
                    ForeignName{"EmptySerial", "-FT232R-20261222T101500Z.bin"},
                    ForeignName{"LocalTime", "VQ1-FT232R-20261222T101500.bin"},
                    ForeignName{"ShortTime", "VQ1-FT232R-2026122T101500Z.bin"},
                    ForeignName{"FirstAttemptNumbered", "VQ1-FT232R-20261222T101500Z-1.bin"},
                    ForeignName{"LeadingZero", "VQ1-FT232R-20261222T101500Z-02.bin"},
                    ForeignName{"TooManyParts", "VQ1-FT232R-20261222T101500Z-2-3.bin"},
                    ForeignName{"TemporaryName", ".VQ1-FT232R-20261222T101500Z.bin.Ab12Cd"},
                    ForeignName{"JustTheSuffix", ".bin"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ForeignNameTest, IsNoBackupName) {
    EXPECT_EQ(parseBackupFileName(GetParam().file), std::nullopt);
}

} // namespace
} // namespace rarizoz::backup
