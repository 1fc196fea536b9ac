// The main window: the device list, the VID/PID boxes and the buttons, with their handlers.
#pragma once

#include "device/ftd2xx.h"
#include "notify/u_usb.hpp"
#include "platform/toolkit/controls.hpp"
#include "platform/toolkit/forms.hpp"
#include "platform/toolkit/listview.hpp"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <optional>
#include <string>

namespace rarizoz::Unit1 {

class TForm1 : public toolkit::TForm {
    Q_OBJECT
public:
    // Builds the layout and binds its handlers; FormCreate runs from AfterConstruction().
    explicit TForm1(QWidget* Owner = nullptr);
    ~TForm1() override;

    QGroupBox* GroupBox1;
    toolkit::TListView* ListView1;
    QLineEdit* vid;
    QLineEdit* pid;
    QLabel* Label1;
    QLabel* Label2;
    toolkit::TButton* Button1;
    toolkit::TButton* Button2;
    toolkit::TButton* Button3;
    toolkit::TPanel* Panel1;

    // Opens the chip of the selected row, reads its EEPROM and shows its Vendor and
    // Product ID. A failed open or read leaves no chip selected, and a selection dropped
    // while one of its error dialogs was open stays dropped.
    void ListView1Click(QObject* Sender);
    // The arrow keys (and their kin) move the highlight without reading the chip: the chip
    // read before is no longer the one highlighted, so no chip stays selected and the boxes
    // are emptied. Space or Enter then reads the highlighted one, as a click does.
    void listView1KeyboardMove(QObject* Sender);
    void Button2Click(QObject* Sender);
    // After a confirmation, writes FTDI's default VID and PID into the selected chip,
    // keeping the rest of the record read at selection time. Writes nothing once the
    // selection has been dropped, and restores the record's IDs after a failed write.
    void Button1Click(QObject* Sender);
    void FormCreate(QObject* Sender);
    void Button3Click(QObject* Sender);

    // Drops a selection if there is one, else fills the list anew.
    void RefreshDeviceList();
    // Rebuilds the list from a fresh device count: one row per device, "Gerät " and its
    // number, then serial number and description. A filling that is overtaken by another
    // one while it waits in an error dialog ends at once and leaves the list to the newer.
    void FillDeviceList();

    // The list follows the bus: each shows "Bitte warten...", waits (4000 ms after an
    // arrival, 250 ms after a removal) while messages go on, drops the selection, fills the
    // list anew and hides the panel. Notifications that come during the wait run nested.
    void DeviceArrived(QObject* Sender);
    void DeviceRemoved(QObject* Sender);

private:
    void followDeviceChange(double waitMs);
    // Where the row's device is to be opened: 0 (by its serial) unless the serial names other
    // rows too (device::namesMoreThanOne) or it has none; nothing when that cannot be told
    // (reported).
    std::optional<DWORD> placeOfRow(const toolkit::TListItem& row, const std::string& serial);
};

// How deep the reactions to device changes may nest. Within it every notification gives its
// own re-listing. A notification that comes while this many wait is held instead: the
// innermost waiting reaction waits for it too, as long as it would have waited itself, and
// then fills the list for all of them; so the stack stays bounded and the last filling still
// comes after the last notification.
inline constexpr int kMaxNestedDeviceChanges = 16;

// The single main window; set by start-up, cleared when it is destroyed. Does not own it.
extern TForm1* Form1;
// The device-change notifier; made by FormCreate and owned by the window. Does not own it.
extern u_usb::TComponentUSB* USBNotifier;
// The selected device: its serial number as the list showed it, in the bytes the device
// layer gave, and whether EEProgramData holds the record read from that very device.
extern std::string SelectedSerial;
extern bool DeviceSelected;
// Where the selected device sat when its row was clicked, as the device layer numbers
// places; 0 when its serial names one device, which is then opened by its serial.
extern DWORD SelectedLocation;

} // namespace rarizoz::Unit1
