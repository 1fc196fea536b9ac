#include "backup/backup_folder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace rarizoz::backup {
namespace {

struct FolderCase {
    const char* name;
    const char* xdgStateHome;
    const char* home;
    std::optional<std::string> expected;
};

class BackupFolderTest : public testing::TestWithParam<FolderCase> {};

INSTANTIATE_TEST_SUITE_P(
    Variables, BackupFolderTest,
    testing::Values(
        FolderCase{"StateHomeWins", "/var/state", "/home/u", "/var/state/rarizoz/backups"},
        FolderCase{"DefaultUnderHome", nullptr, "/home/u", "/home/u/.local/state/rarizoz/backups"},
        FolderCase{"EmptyStateHomeIgnored", "", "/home/u", "/home/u/.local/state/rarizoz/backups"},
        FolderCase{"RelativeStateHomeIgnored", "state", "/home/u",
                   "/home/u/.local/state/rarizoz/backups"},
        FolderCase{"StateHomeWithoutHome", "/s", nullptr, "/s/rarizoz/backups"},
        FolderCase{"NeitherSet", nullptr, nullptr, std::nullopt},
        FolderCase{"RelativeHomeOnly", nullptr, "home", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(BackupFolderTest, FollowsTheXdgRules) {
    const std::optional<std::filesystem::path> folder =
        backupFolder(GetParam().xdgStateHome, GetParam().home);
    if (GetParam().expected) {
        ASSERT_TRUE(folder.has_value());
        EXPECT_EQ(folder->string(), *GetParam().expected);
    } else {
        EXPECT_FALSE(folder.has_value()) << *folder;
    }
}

} // namespace
} // namespace rarizoz::backup
