// The D2XX library in a program that rarizoz-emulator runs, as the window
// runs in the end-to-end tests and the demo.
#include "tests/integration/emulator/test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rarizoz::d2xx::test {
namespace {

using emulator::test::runProcess;

const std::string kLauncher = RARIZOZ_EMULATOR_BINARY;
const std::string kClient = D2XX_CLIENT_BINARY;

TEST(D2xxUnderTheEmulator, AChangeTheImageFileCannotTakeFailsAndSoDoesTheRun) {
    const emulator::test::TempDir dir;
    const std::string image = (dir / "chip.img").string();
    emulator::test::writeFile(image,
                              emulator::buildImage(emulator::ChipType::FT232R,
                                                   emulator::ChipIdentity{0x1209, 0x0001, "Maker",
                                                                          "Widget", "PG000001"}));
    // Root may write a file whatever its mode: a directory takes its place
    // once the chip is plugged. The command itself ends well.
    const auto result = runProcess({kLauncher, "run", "--chip", "FT232R=" + image, "--", "sh", "-c",
                                    "rm '" + image + "' && mkdir '" + image + "' && '" + kClient +
                                        "' program PG000001 0403 6001; echo client $?"});
    EXPECT_EQ(result.out, "read 0 1209 0001\nprogram 12\nclient 0\n") << result.err;
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find(image), std::string::npos) << result.err;
}

} // namespace
} // namespace rarizoz::d2xx::test
