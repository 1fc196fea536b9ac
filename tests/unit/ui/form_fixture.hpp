// A main window over the scripted D2XX calls, with every module's state as at start.
#pragma once

#include "device/D2XXUnit.hpp"
#include "platform/toolkit/forms.hpp"
#include "tests/support/d2xxunit_state.hpp"
#include "tests/support/dialog_answerer.hpp"
#include "tests/support/ftd2xx_script.hpp"
#include "tests/support/list_clicks.hpp"
#include "ui/Unit1.hpp"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::Unit1 {

struct Row {
    QString caption;
    QStringList subItems;
    bool operator==(const Row&) const = default;
};

inline void PrintTo(const Row& R, std::ostream* Out) {
    *Out << R.caption.toStdString() << " [";
    for (const QString& text : R.subItems) {
        *Out << '"' << text.toStdString() << "\" ";
    }
    *Out << ']';
}

inline void resetModules() {
    test::resetD2XXUnit();
    DeviceSelected = false;
    SelectedSerial.clear();
    SelectedLocation = 0;
}

// Serial "<Prefix>SN<i>", description "<Prefix> Gerät <i>" in Latin-1 bytes, as a chip holds them.
inline std::vector<test::ScriptedDevice> sampleDevices(int count, const char* prefix = "FT") {
    std::vector<test::ScriptedDevice> devices;
    for (int i = 0; i < count; ++i) {
        devices.push_back({std::string(prefix) + "SN" + std::to_string(i),
                           std::string(prefix) + " Ger\xE4t " + std::to_string(i)});
    }
    return devices;
}

inline std::vector<Row> rowsOf(const TForm1& form) {
    std::vector<Row> rows;
    const toolkit::TListItems& items = form.ListView1->Items();
    for (int i = 0; i < items.Count(); ++i) {
        rows.push_back({items.Item(i).Caption(), items.Item(i).SubItems()});
    }
    return rows;
}

// The rows a filling of these devices gives when every query succeeds.
inline std::vector<Row> rowsFor(const std::vector<test::ScriptedDevice>& devices) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        rows.push_back({QStringLiteral("Gerät %1").arg(i + 1),
                        {QString::fromLatin1(devices[i].serial.c_str()),
                         QString::fromLatin1(devices[i].description.c_str())}});
    }
    return rows;
}

// A chip on the scripted bus: listed with its serial, read with its IDs by whoever
// opened it by that serial, or by its place (the scripted location of its index).
struct ScriptedChip {
    std::string serial;
    WORD vendorId;
    WORD productId;
};

// Puts the chips on the bus. Every read fills the record as the chip last opened holds
// it: its IDs, a few further fields and its strings, as the library would.
inline void serveChips(const std::vector<ScriptedChip>& chips) {
    test::FtScript& script = test::ftScript();
    script.devices.clear();
    for (const ScriptedChip& chip : chips) {
        script.devices.push_back({chip.serial, "Adapter " + chip.serial});
    }
    script.readFills = [chips](FT_PROGRAM_DATA& Record) {
        const auto opens = test::ftScript().callsOf(test::FtFunction::OpenEx);
        const bool byPlace = !opens.empty() && opens.back().flags == FT_OPEN_BY_LOCATION;
        const std::optional<std::size_t> placed = test::ftScript().openedByLocation;
        for (std::size_t i = 0; i < chips.size(); ++i) {
            const ScriptedChip& chip = chips[i];
            if (byPlace ? placed == i : !opens.empty() && opens.back().openText == chip.serial) {
                Record.VendorId = chip.vendorId;
                Record.ProductId = chip.productId;
                Record.MaxPower = 90;
                Record.SerNumEnable = 1;
                std::snprintf(Record.Manufacturer, FT_MANUFACTURER_BUF_SIZE, "Muster GmbH");
                std::snprintf(Record.SerialNumber, FT_SERIAL_NUMBER_BUF_SIZE, "%s",
                              chip.serial.c_str());
            }
        }
    };
}

// The D2XX functions called so far, in order.
inline std::vector<test::FtFunction> functionsCalled() {
    std::vector<test::FtFunction> functions;
    for (const test::FtCall& call : test::ftScript().calls) {
        functions.push_back(call.function);
    }
    return functions;
}

class FormTest : public testing::Test {
protected:
    void SetUp() override { resetModules(); }

    // The form as start-up makes it: FormCreate has filled the list from the script.
    void makeForm() { form = toolkit::makeForm<TForm1>(); }

    // The form on screen, so that mouse clicks reach its controls.
    void showForm() {
        makeForm();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // A left click in the list: on the middle of a row's first cell, or below the rows.
    void clickRow(int index) { test::clickListRow(*form->ListView1, index); }
    void clickBelowTheRows() { test::clickBelowListRows(*form->ListView1); }

    static test::FtScript& ftScript() { return test::ftScript(); }
    std::vector<Row> listedRows() const { return rowsOf(*form); }

    std::unique_ptr<TForm1> form;
};

} // namespace rarizoz::Unit1
