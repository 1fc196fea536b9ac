#include "tests/integration/window/window_fixture.hpp"

#include "device/D2XXUnit.hpp"
#include "platform/toolkit/forms.hpp"
#include "tests/support/d2xxunit_state.hpp"
#include "tests/support/list_clicks.hpp"
#include "tests/support/tick_script.hpp"
#include "ui/vid_pid_change.hpp"

#include <QtTest/QTest>

#include <cstdlib>

namespace rarizoz::window::test {

namespace {

// None of these tests needs a display; a worker or client they start inherits this.
const bool kOffscreen = [] { return ::setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0; }();

} // namespace

const QString kNoSelectionText = QStringLiteral("Markieren sie zuerst ein Device...");

Bytes withFtdiIds(const ChipModel& model, Bytes image) {
    image[2] = Unit1::kFtdiVendorId & 0xFF;
    image[3] = Unit1::kFtdiVendorId >> 8;
    image[4] = Unit1::kFtdiProductId & 0xFF;
    image[5] = Unit1::kFtdiProductId >> 8;
    emulator::storeChipChecksum(model, image);
    return image;
}

bool writeRefused(const ChipModel& model) {
    return ((model.type == ChipType::FT232BM || model.type == ChipType::FT2232C) &&
            model.eeprom != emulator::EepromPart::C46) ||
           model.release.has_value();
}

bool isError(const SeenDialog& dialog) {
    return dialog.kind == toolkit::mtError;
}

bool isDone(const SeenDialog& dialog) {
    return dialog.message == QString::fromUtf8(Unit1::kDoneText);
}

std::string describe(const std::vector<SeenDialog>& dialogs) {
    std::string text;
    for (const SeenDialog& dialog : dialogs) {
        text += (isError(dialog) ? "[error] " : "[") + dialog.caption.toStdString() + "] " +
                dialog.message.left(40).toStdString() + "; ";
    }
    return text.empty() ? "no dialog" : text;
}

void WindowTest::TearDown() {
    closeWindow();
    EmulatedBusTest::TearDown();
}

WindowDriver::~WindowDriver() = default;

void WindowDriver::openWindow() {
    // Waits of the device-change reactions pass in loop passes, not in real time.
    rarizoz::test::resetTicks();
    rarizoz::test::resetD2XXUnitState();
    Unit1::DeviceSelected = false;
    Unit1::SelectedSerial.clear();
    form_ = toolkit::makeForm<Unit1::TForm1>();
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
}

void WindowDriver::closeWindow() {
    form_.reset();
}

std::vector<QStringList> WindowDriver::rows() const {
    std::vector<QStringList> out;
    const toolkit::TListItems& items = form_->ListView1->Items();
    for (int i = 0; i < items.Count(); ++i) {
        out.push_back(QStringList{items.Item(i).Caption()} + items.Item(i).SubItems());
    }
    return out;
}

std::vector<SeenDialog> WindowDriver::clickRow(int index, std::vector<Answer> plan) {
    rarizoz::test::DialogAnswerer answerer(std::move(plan));
    rarizoz::test::clickListRow(*form_->ListView1, index);
    return answerer.seen();
}

std::vector<SeenDialog> WindowDriver::pressChange(std::vector<Answer> plan) {
    rarizoz::test::DialogAnswerer answerer(std::move(plan));
    form_->Button1->click();
    return answerer.seen();
}

} // namespace rarizoz::window::test
