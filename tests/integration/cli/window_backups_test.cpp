// The window's backups over the real D2XX library and an emulated chip: a change that may
// have left the chip half-written says so in one line on standard error, with the backup
// it kept and the command that writes it back.
#include "cli/backups.hpp"
#include "device/ftd2xx.h"
#include "platform/d2xx/ftd2xx_extensions.hpp"
#include "tests/integration/emulator/test_support.hpp"
#include "tests/support/prepared_record.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace rarizoz::emulator {
namespace {

class WindowBackupsTest : public test::EmulatedBusTest {
protected:
    void SetUp() override {
        EmulatedBusTest::SetUp();
        ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        cli::keepBackupsForTheWindow();
        chip_ = &plugImage(ChipType::FT232R, buildImage(ChipType::FT232R, kWidget));
        ASSERT_EQ(FT_OpenEx(const_cast<char*>("WB000001"), FT_OPEN_BY_SERIAL_NUMBER, &handle_),
                  FT_STATUS{FT_OK});
    }
    void TearDown() override {
        FT_Close(handle_);
        d2xx::setBeforeEepromWrite({});
        d2xx::setAfterEepromWrite({});
        ::unsetenv("XDG_STATE_HOME");
        EmulatedBusTest::TearDown();
    }

    // The window's change to FTDI's pair; what it said on standard error.
    std::string change(FT_STATUS expected) {
        rarizoz::test::PreparedRecord record;
        EXPECT_EQ(FT_EE_Read(handle_, record.get()), FT_STATUS{FT_OK});
        record.data().VendorId = 0x0403;
        record.data().ProductId = 0x6001;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(FT_EE_Program(handle_, record.get()), expected);
        return ::testing::internal::GetCapturedStderr();
    }

    std::vector<std::filesystem::path> backupFiles() const {
        return test::filesIn(dir_ / "state" / "rarizoz" / "backups");
    }

    const ChipIdentity kWidget{0x1209, 0x0001, "Maker", "Widget", "WB000001"};
    Chip* chip_ = nullptr;
    FT_HANDLE handle_ = nullptr;
};

TEST_F(WindowBackupsTest, AChangeThatCouldNotBeUndoneNamesItsBackupAndTheRescue) {
    // The EEPROM stops taking writes halfway: neither the change nor its restore lands.
    chip_->failEepromWritesFrom(20);
    const std::string said = change(d2xx::kNotRestored);
    const std::vector<std::filesystem::path> kept = backupFiles();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(said, "rarizoz: WB000001: Das EEPROM kann halb beschrieben sein; zurück mit "
                    "rarizoz --rescue " +
                        kept[0].string() + "\n");
}

TEST_F(WindowBackupsTest, AChangeThatWentWellSaysNothing) {
    EXPECT_EQ(change(FT_STATUS{FT_OK}), "");
    EXPECT_EQ(backupFiles().size(), 1u);
}

TEST_F(WindowBackupsTest, AFailedChangeThatWasUndoneSaysNothingMore) {
    chip_->failEepromWriteAt(20);
    EXPECT_EQ(change(FT_STATUS{FT_EEPROM_WRITE_FAILED}), "");
}

} // namespace
} // namespace rarizoz::emulator
