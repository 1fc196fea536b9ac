#include "backup/backup_writer.hpp"

#include "backup/backup_name.hpp"
#include "tests/support/temp_files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace rarizoz::backup {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

const std::chrono::sys_seconds kAt = std::chrono::sys_days{std::chrono::year{2026} / 12 / 22} +
                                     std::chrono::hours{10} + std::chrono::minutes{15};

std::vector<std::uint8_t> sampleImage(std::uint8_t seed) {
    std::vector<std::uint8_t> image(128);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(seed + i);
    }
    return image;
}

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class BackupWriterTest : public testing::Test {
protected:
    std::filesystem::path folder() const { return dir_ / "state" / "rarizoz" / "backups"; }
    BackupResult store(const std::vector<std::uint8_t>& bytes, LinkCall link = &::link) {
        return storeBackup(folder(), BackupImage{"VQ000001", "FT232R", bytes}, kAt, link);
    }

    TempDir dir_;
};

TEST_F(BackupWriterTest, StoresTheImageUnderItsNameWithMode0600) {
    // Even a permissive umask must not widen the file's mode.
    const mode_t previous = ::umask(0);
    const std::vector<std::uint8_t> image = sampleImage(1);
    const BackupResult result = store(image);
    ::umask(previous);

    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result))
        << failureText(std::get<BackupFailure>(result));
    const auto& path = std::get<std::filesystem::path>(result);
    EXPECT_EQ(path, folder() / "VQ000001-FT232R-20261222T101500Z.bin");
    EXPECT_EQ(readFile(path), image);
    EXPECT_EQ(modeOf(path), 0600u);
    // The folders it had to make are the user's alone; nothing else is left in the last one.
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(dir_ / "state"), 0700u);
    EXPECT_EQ(namesIn(folder()), std::set<std::string>{path.filename().string()});
}

TEST_F(BackupWriterTest, ASecondBackupInTheSameSecondGetsANameOfItsOwn) {
    const std::vector<std::uint8_t> first = sampleImage(1);
    const std::vector<std::uint8_t> second = sampleImage(2);
    const BackupResult a = store(first);
    const BackupResult b = store(second);
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(a));
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(b));
    EXPECT_EQ(std::get<std::filesystem::path>(b).filename(),
              "VQ000001-FT232R-20261222T101500Z-2.bin");
    EXPECT_EQ(readFile(std::get<std::filesystem::path>(a)), first);
    EXPECT_EQ(readFile(std::get<std::filesystem::path>(b)), second);
}

TEST_F(BackupWriterTest, AnExistingFileIsNeverReplaced) {
    std::filesystem::create_directories(folder());
    const auto taken = folder() / backupFileName("VQ000001", "FT232R", kAt);
    const std::vector<std::uint8_t> older = {0xDE, 0xAD};
    writeFile(taken, older);

    const BackupResult result = store(sampleImage(3));
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result));
    EXPECT_NE(std::get<std::filesystem::path>(result), taken);
    EXPECT_EQ(readFile(taken), older);
    EXPECT_EQ(readFile(std::get<std::filesystem::path>(result)), sampleImage(3));
}

int failingLink(const char* /*existing*/, const char* /*name*/) {
    errno = EIO;
    return -1;
}

TEST_F(BackupWriterTest, AFailureBetweenWriteAndLinkLeavesNoFile) {
    const BackupResult result = store(sampleImage(4), &failingLink);
    ASSERT_TRUE(std::holds_alternative<BackupFailure>(result));
    const BackupFailure& failure = std::get<BackupFailure>(result);
    EXPECT_EQ(failure.step, BackupStep::Link);
    EXPECT_EQ(failure.error, EIO);
    // Neither a final name nor the temporary file stays behind.
    EXPECT_TRUE(namesIn(folder()).empty());
}

TEST_F(BackupWriterTest, AFolderThatCannotBeMadeStopsBeforeAnyFile) {
    // A plain file where a folder must go: no rights can make that writable.
    writeFile(dir_ / "state", {0x00});
    const BackupResult result = store(sampleImage(5));
    ASSERT_TRUE(std::holds_alternative<BackupFailure>(result));
    const BackupFailure& failure = std::get<BackupFailure>(result);
    EXPECT_EQ(failure.step, BackupStep::Folder);
    EXPECT_EQ(failure.error, ENOTDIR);
    EXPECT_EQ(failure.path, dir_ / "state");
    EXPECT_EQ(failureText(failure), "Keine Sicherung des EEPROM möglich: " +
                                        (dir_ / "state").string() + ": Not a directory");
}

} // namespace
} // namespace rarizoz::backup
