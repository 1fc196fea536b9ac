// The real main window over the real D2XX library and emulated chips: the list, a click on a
// row and the change, with the modal dialogs answered and recorded as they come.
#pragma once

#include "tests/integration/emulator/test_support.hpp"
#include "tests/support/dialog_answerer.hpp"
#include "ui/Unit1.hpp"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rarizoz::window::test {

using Bytes = std::vector<std::uint8_t>;
using emulator::Chip;
using emulator::ChipIdentity;
using emulator::ChipModel;
using emulator::ChipType;
using rarizoz::test::Answer;
using rarizoz::test::SeenDialog;

// What a change is to leave in the chip: the image with FTDI's IDs in bytes 2-5 and the
// checksum made anew by the chip's own rule, every other byte as it was.
Bytes withFtdiIds(const ChipModel& model, Bytes image);

// The no-selection text of the change, as the window shows it.
extern const QString kNoSelectionText;

// The BM and 2232C families on a part larger than 64 words: read either way, written never
// (which of two layouts the chip follows cannot be told). And a chip at a newer family's
// release number (a model with a release of its own): read as the H families' parts are,
// written never (no real image has shown their layout yet).
bool writeRefused(const ChipModel& model);

bool isError(const SeenDialog& dialog);
bool isDone(const SeenDialog& dialog);
// "FT_EE_Read  - EEPROM read failed...", one per dialog, with a mark for the error kind.
std::string describe(const std::vector<SeenDialog>& dialogs);

// Drives the window: made as at start-up, its list read, its row clicked, its button pressed.
class WindowDriver {
public:
    ~WindowDriver();

    // Starts as the program does: every module's state as at start, then the window made
    // (FormCreate fills the list) and shown.
    void openWindow();
    void closeWindow();

    // The rows: caption, serial number, description.
    std::vector<QStringList> rows() const;

    // A left click on the row, with the dialogs it brings answered as planned (the rest
    // with OK); returns every dialog seen.
    std::vector<SeenDialog> clickRow(int index, std::vector<Answer> plan = {});
    // A press of Button1, with the dialogs answered likewise.
    std::vector<SeenDialog> pressChange(std::vector<Answer> plan);

    Unit1::TForm1& form() { return *form_; }

private:
    std::unique_ptr<Unit1::TForm1> form_;
};

// An emulated bus in this process and the window over it.
class WindowTest : public emulator::test::EmulatedBusTest, public WindowDriver {
protected:
    void TearDown() override;
};

} // namespace rarizoz::window::test
