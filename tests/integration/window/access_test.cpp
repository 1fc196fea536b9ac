// A user without rights on the chip's device node: the chip is listed (the names come from
// sysfs), a click on its row shows the open's error dialog, and nothing reaches the chip.
// The user's window runs in a child of this test under setpriv, on this test's emulated bus.
#include "tests/integration/window/window_fixture.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace rarizoz::window::test {
namespace {

constexpr const char* kClientVariable = "RARIZOZ_ACCESS_CLIENT";
// nobody: no group, no rights on a node that only root may open.
constexpr const char* kUnprivilegedId = "65534";
const ChipIdentity kIdentity{0x1209, 0x0001, "Maker", "Locked Widget", "AC000001"};

// The window as the unprivileged user sees it; run only by the test below.
class AccessClient : public testing::Test, public WindowDriver {
protected:
    void SetUp() override {
        if (std::getenv(kClientVariable) == nullptr) {
            GTEST_SKIP() << "the user's side of UnprivilegedUser.SeesTheChipButCannotOpenIt";
        }
    }
};

TEST_F(AccessClient, DISABLED_Window) {
    ASSERT_NE(::geteuid(), 0u) << "the client must not run as root";
    openWindow();
    const std::vector<QStringList> listed = rows();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], (QStringList{QStringLiteral("Gerät 1"), QStringLiteral("AC000001"),
                                      QStringLiteral("Locked Widget")}));

    const std::vector<SeenDialog> click = clickRow(0);
    ASSERT_EQ(click.size(), 1u) << describe(click);
    EXPECT_TRUE(isError(click[0]));
    EXPECT_EQ(click[0].message,
              QStringLiteral("Open_USB_Device_By_Serial_Number - Device not opened..."));
    EXPECT_FALSE(Unit1::DeviceSelected);
    EXPECT_EQ(form().vid->text(), QString());

    const std::vector<SeenDialog> change = pressChange({Answer::click(QStringLiteral("&Ja"))});
    ASSERT_EQ(change.size(), 2u) << describe(change);
    EXPECT_EQ(change[1].message, kNoSelectionText);
}

class UnprivilegedUser : public WindowTest {};

TEST_F(UnprivilegedUser, SeesTheChipButCannotOpenIt) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run the user's window as another user";
    }
    Chip& chip = plugImage(ChipType::FT232R, emulator::buildImage(ChipType::FT232R, kIdentity));
    const Bytes before = chip.eeprom();

    // umockdev keeps its testbed private to root. The user may pass through it and read the
    // emulated sysfs, as on a real system, and reach umockdev's own plumbing: the sockets it
    // answers ioctls on, and the testbed folder, where it puts the sockets that stand in for
    // a udev monitor's netlink socket. The node is root's alone.
    const std::filesystem::path root = bus_->rootDirectory();
    ASSERT_EQ(::chmod(root.c_str(), 01733), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "ioctl")) {
        if (entry.is_socket()) {
            ASSERT_EQ(::chmod(entry.path().c_str(), 0777), 0) << entry.path();
        }
    }
    const std::filesystem::path node = root / chip.devicePath().substr(1);
    ASSERT_TRUE(std::filesystem::exists(node)) << node;
    ASSERT_EQ(::chmod(node.c_str(), 0600), 0);
    ASSERT_EQ(::chown(node.c_str(), 0, 0), 0);
    chip.resetCounters();

    const emulator::test::ProcessResult client = emulator::test::runProcessWithEnv(
        {"setpriv", std::string("--reuid=") + kUnprivilegedId,
         std::string("--regid=") + kUnprivilegedId, "--clear-groups",
         std::filesystem::read_symlink("/proc/self/exe").string(),
         "--gtest_filter=AccessClient.DISABLED_Window", "--gtest_also_run_disabled_tests"},
        {{kClientVariable, "1"},
         {"UMOCKDEV_DIR", root.string()},
         {"HOME", "/nonexistent"},
         {"XDG_RUNTIME_DIR", std::nullopt}});
    EXPECT_EQ(client.status, 0) << client.out << client.err;
    EXPECT_NE(client.out.find("[       OK ] AccessClient.DISABLED_Window"), std::string::npos)
        << client.out << client.err;

    EXPECT_EQ(chip.transferCount(), 0u);
    EXPECT_EQ(chip.eeprom(), before);
}

} // namespace
} // namespace rarizoz::window::test
