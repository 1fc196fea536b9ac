// Chips plugged and unplugged in quick succession while the window fills its list, while a
// click on a row waits in an error dialog, and while a change waits for its confirmation.
// Afterwards the list shows exactly the chips on the bus, and no chip was written.
#include "tests/integration/window/window_fixture.hpp"

#include "device/D2XXUnit.hpp"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>

namespace rarizoz::window::test {
namespace {

using emulator::Request;
using Clock = std::chrono::steady_clock;

enum class During { Filling, RowClick, Change };

struct StormCase {
    const char* name;
    During during;
};

void PrintTo(const StormCase& c, std::ostream* os) {
    *os << c.name;
}

class StormTest : public WindowTest, public testing::WithParamInterface<StormCase> {
protected:
    Chip& plugNumbered(int number) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "ST%06d", number);
        const Bytes image = emulator::buildImage(
            ChipType::FT232R, ChipIdentity{0x1209, 0x0001, "Maker", "Storm Widget", serial});
        Chip& chip = plugImage(ChipType::FT232R, image, std::string(serial) + ".img");
        images_[&chip] = image;
        return chip;
    }

    // Each tick of a timer (it fires in whatever event loop runs: a dialog's, a wait's) plugs
    // a new chip or unplugs the oldest one still on the bus, until `steps` are done.
    void startStorm(int steps) {
        stepsLeft_ = steps;
        storm_.setInterval(3);
        QObject::connect(&storm_, &QTimer::timeout, [this] {
            if (stepsLeft_-- <= 0) {
                storm_.stop();
                return;
            }
            if (stepsLeft_ % 3 == 2) {
                for (auto& [chip, image] : images_) {
                    if (chip->present() && chip != keep_) {
                        bus_->unplug(*chip);
                        break;
                    }
                }
            } else {
                plugNumbered(next_++);
            }
        });
        storm_.start();
    }

    // Runs the event loop until the storm is over.
    void waitForTheStorm() {
        const auto start = Clock::now();
        while (storm_.isActive() && Clock::now() - start < std::chrono::seconds(30)) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        EXPECT_FALSE(storm_.isActive()) << "the storm did not end";
    }

    // Runs the event loop until the reactions to the storm have settled: the list has shown
    // the same rows, with the panel hidden, for a while.
    void settle() {
        const auto start = Clock::now();
        auto stableSince = Clock::now();
        std::vector<QStringList> last = rows();
        while (Clock::now() - start < std::chrono::seconds(60)) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            const std::vector<QStringList> now = rows();
            if (now != last || form().Panel1->isVisible()) {
                last = now;
                stableSince = Clock::now();
            } else if (Clock::now() - stableSince > std::chrono::milliseconds(500)) {
                return;
            }
        }
        ADD_FAILURE() << "the list did not settle";
    }

    std::vector<QString> serialsOnTheBus() const {
        std::vector<std::pair<int, QString>> present;
        for (const auto& [chip, image] : images_) {
            if (chip->present()) {
                present.emplace_back(chip->deviceAddress(),
                                     QString::fromStdString(chip->identity().serial));
            }
        }
        std::sort(present.begin(), present.end());
        std::vector<QString> serials;
        for (const auto& entry : present) {
            serials.push_back(entry.second);
        }
        return serials;
    }

    std::vector<QString> listedSerials() const {
        std::vector<QString> serials;
        for (const QStringList& row : rows()) {
            serials.push_back(row.value(1));
        }
        return serials;
    }

    void expectNothingWritten() {
        for (const auto& [chip, image] : images_) {
            EXPECT_EQ(chip->transferCount(Request::WriteEeprom), 0u) << chip->identity().serial;
            EXPECT_EQ(chip->eeprom(), image) << chip->identity().serial;
        }
    }

    std::map<Chip*, Bytes> images_;
    Chip* keep_ = nullptr; // the chip a click or change works on stays plugged
    int next_ = 1;
    int stepsLeft_ = 0;
    QTimer storm_;
};

constexpr int kStormSteps = 24;

TEST_P(StormTest, TheListEndsRightAndNothingIsWritten) {
    keep_ = &plugNumbered(next_++);
    plugNumbered(next_++);
    openWindow();
    ASSERT_EQ(rows().size(), 2u);
    for (auto& [chip, image] : images_) {
        chip->resetCounters();
    }

    std::vector<SeenDialog> dialogs;
    switch (GetParam().during) {
    case During::Filling:
        // The first plug's reaction fills the list while the others come and go.
        startStorm(kStormSteps);
        waitForTheStorm();
        break;
    case During::RowClick:
        // The reset's transfer stalls: the click waits in its error dialog.
        keep_->failTransferAt(3);
        startStorm(kStormSteps);
        dialogs = clickRow(0, {Answer::click(QStringLiteral("OK"), [this] { waitForTheStorm(); })});
        EXPECT_FALSE(dialogs.empty());
        break;
    case During::Change:
        ASSERT_TRUE(clickRow(0).empty());
        ASSERT_TRUE(Unit1::DeviceSelected);
        startStorm(kStormSteps);
        dialogs =
            pressChange({Answer::click(QStringLiteral("&Ja"), [this] { waitForTheStorm(); })});
        // The storm dropped the selection: the confirmed change has no chip to write.
        ASSERT_EQ(dialogs.size(), 2u) << describe(dialogs);
        EXPECT_EQ(dialogs[1].message, kNoSelectionText);
        break;
    }
    settle();

    EXPECT_EQ(listedSerials(), serialsOnTheBus());
    for (const QStringList& row : rows()) {
        EXPECT_EQ(row.size(), 3);
    }
    EXPECT_FALSE(Unit1::DeviceSelected);
    expectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(During, StormTest,
                         testing::Values(StormCase{"AFilling", During::Filling},
                                         StormCase{"ARowClick", During::RowClick},
                                         StormCase{"AChange", During::Change}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::window::test
