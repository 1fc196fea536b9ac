// The real window over clones that share a serial and chips without one: each row's click
// reads, and its change writes, the chip of that row alone, and a chip gone from its place
// in between is not found.
#include "tests/integration/window/window_fixture.hpp"

#include "ui/Unit1.hpp"

#include <QtTest/QTest>

#include <string>
#include <vector>

namespace rarizoz::window::test {
namespace {

const std::vector<Answer> kYes{Answer::click("&Ja")};

struct Served {
    Chip* chip;
    Bytes image;
};

class TwoAlikeTest : public WindowTest, public testing::WithParamInterface<const char*> {
protected:
    Served plug(std::uint16_t productId, const std::string& name) {
        const Bytes image = emulator::buildImage(
            ChipType::FT232R, ChipIdentity{0x1209, productId, "Maker", "Clone", GetParam()});
        return Served{&plugImage(ChipType::FT232R, image, name), image};
    }
};

// Row 2 first, then row 1: both end at 0403:6001, each written by its own row's change.
TEST_P(TwoAlikeTest, EachRowsChangeWritesItsOwnChip) {
    const Served first = plug(0x0001, "first.img");
    const Served second = plug(0x0002, "second.img");
    openWindow();
    ASSERT_EQ(rows().size(), 2u);

    EXPECT_TRUE(clickRow(1).empty());
    EXPECT_EQ(form().pid->text(), QStringLiteral("0002"));
    EXPECT_EQ(first.chip->transferCount(), 0u) << "the other row's chip is not opened";
    std::vector<SeenDialog> seen = pressChange(kYes);
    ASSERT_EQ(seen.size(), 2u) << describe(seen);
    EXPECT_TRUE(isDone(seen[1])) << describe(seen);
    EXPECT_EQ(second.chip->eeprom(), withFtdiIds(ChipType::FT232R, second.image));
    EXPECT_EQ(first.chip->eeprom(), first.image);
    EXPECT_EQ(first.chip->transferCount(), 0u);

    EXPECT_TRUE(clickRow(0).empty());
    EXPECT_EQ(form().pid->text(), QStringLiteral("0001"));
    seen = pressChange(kYes);
    ASSERT_EQ(seen.size(), 2u) << describe(seen);
    EXPECT_TRUE(isDone(seen[1])) << describe(seen);
    EXPECT_EQ(first.chip->eeprom(), withFtdiIds(ChipType::FT232R, first.image));
    EXPECT_EQ(second.chip->eeprom(), withFtdiIds(ChipType::FT232R, second.image));
}

// Unplugged after its row was read: nothing is written, and the other chip, which shows
// the same serial, is not taken in its place. Where the window has not heard of it yet, the
// change finds no chip at the row's place.
TEST_P(TwoAlikeTest, AChipGoneFromItsPlaceUnheardOfIsNotFound) {
    const Served first = plug(0x0001, "first.img");
    const Served second = plug(0x0002, "second.img");
    openWindow();
    ASSERT_TRUE(clickRow(1).empty());
    Unit1::USBNotifier->OnUSBRemove = {};
    bus().unplug(*second.chip);

    const std::vector<SeenDialog> seen = pressChange(kYes);
    ASSERT_EQ(seen.size(), 2u) << describe(seen);
    EXPECT_EQ(seen[1].message.toStdString(),
              "Open_USB_Device_By_Serial_Number - Device not found...");
    EXPECT_EQ(first.chip->eeprom(), first.image);
    EXPECT_EQ(first.chip->transferCount(), 0u);
}

// Where the window has heard of it, it has dropped the selection.
TEST_P(TwoAlikeTest, AChipGoneBeforeTheQuestionLeavesNoSelection) {
    const Served first = plug(0x0001, "first.img");
    const Served second = plug(0x0002, "second.img");
    openWindow();
    ASSERT_TRUE(clickRow(1).empty());
    bus().unplug(*second.chip);
    ASSERT_TRUE(QTest::qWaitFor([this] { return rows().size() == 1; }, 5000));

    const std::vector<SeenDialog> seen = pressChange(kYes);
    ASSERT_EQ(seen.size(), 2u) << describe(seen);
    EXPECT_EQ(seen[1].message, kNoSelectionText);
    EXPECT_EQ(first.chip->eeprom(), first.image);
    EXPECT_EQ(first.chip->transferCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Serials, TwoAlikeTest, testing::Values("A50285BI", ""),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return *info.param == '\0' ? std::string("NoSerial")
                                                        : std::string(info.param);
                         });

} // namespace
} // namespace rarizoz::window::test
