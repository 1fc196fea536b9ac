#include "ui/Unit1.hpp"

#include "device/D2XXUnit.hpp"
#include "device/listed_serial.hpp"
#include "platform/toolkit/dialogs.hpp"
#include "platform/toolkit/text.hpp"
#include "platform/winapi/windows.hpp"
#include "ui/vid_pid_change.hpp"

#include <string>
#include <vector>

namespace rarizoz::Unit1 {

using namespace rarizoz::D2XXUnit;

TForm1* Form1 = nullptr;
u_usb::TComponentUSB* USBNotifier = nullptr;
std::string SelectedSerial;
bool DeviceSelected = false;
DWORD SelectedLocation = 0;

namespace {

// Counts fillings. A filling remembers its number; when the counter has moved on after a
// call that may have shown a dialog, a newer filling has rebuilt the list meanwhile, and
// the older one stops so that neither its stale row nor its later rows mix into the new.
unsigned long FillGeneration = 0;

const QString kConfirmation = QString::fromUtf8(kConfirmationText);
const QString kNoSelection = QStringLiteral("Markieren sie zuerst ein Device...");
const QString kAlreadyDefault = QString::fromUtf8(kAlreadyDefaultText);
const QString kDone = QString::fromUtf8(kDoneText);

// Reactions to device changes now running, the innermost one waiting or filling.
int nestedDeviceChanges = 0;

// A notification that came while the nesting was at its bound, not yet waited for.
struct HeldDeviceChange {
    bool held = false;
    winapi::DWORD start = 0;
    double waitMs = 0;

    double remainingMs(winapi::DWORD now) const {
        return waitMs - static_cast<double>(static_cast<winapi::DWORD>(now - start));
    }
};
HeldDeviceChange heldChange;

// Of two held notifications the one whose wait ends later stands for both.
void holdDeviceChange(double waitMs) {
    const winapi::DWORD now = winapi::GetTickCount();
    if (!heldChange.held || heldChange.remainingMs(now) < waitMs) {
        heldChange = {true, now, waitMs};
    }
}

// Waits for what is held, and for what comes to be held meanwhile.
void waitForHeldDeviceChanges() {
    while (heldChange.held) {
        const double remaining = heldChange.remainingMs(winapi::GetTickCount());
        heldChange.held = false;
        u_usb::Delay(remaining);
    }
}

// Opens the device as its row was told apart: by its place where the row has one.
FT_STATUS openDevice(const std::string& serial, DWORD location) {
    return location != 0 ? Open_USB_Device_By_Location(location, serial)
                         : Open_USB_Device_By_Serial_Number(serial);
}

class NestingLevel {
public:
    NestingLevel() { ++nestedDeviceChanges; }
    ~NestingLevel() { --nestedDeviceChanges; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
};

} // namespace

TForm1::~TForm1() {
    if (Form1 == this) {
        Form1 = nullptr;
    }
    if (USBNotifier != nullptr && USBNotifier->parent() == this) {
        USBNotifier = nullptr;
    }
}

void TForm1::FormCreate(QObject* /*Sender*/) {
    USBNotifier = new u_usb::TComponentUSB(this);
    USBNotifier->OnUSBRemove = toolkit::bind(this, &TForm1::DeviceRemoved);
    USBNotifier->OnUSBArrival = toolkit::bind(this, &TForm1::DeviceArrived);
    RefreshDeviceList();
}

void TForm1::RefreshDeviceList() {
    if (DeviceSelected) {
        DeviceSelected = false;
        return;
    }
    FillDeviceList();
}

void TForm1::FillDeviceList() {
    const unsigned long generation = ++FillGeneration;
    const auto overtaken = [generation] { return FillGeneration != generation; };

    ListView1->Items().Clear();
    GetFTDeviceCount();
    if (overtaken()) {
        return;
    }
    const DWORD n = DeviceCount;
    if (n == 0 || n > kMaxListedDevices) {
        return;
    }
    for (DWORD i = 0; i < n; ++i) {
        toolkit::TListItem row = ListView1->Items().Add();
        row.SetCaption(QStringLiteral("Gerät ") + QString::number(i + 1));
        GetFTDeviceSerialNo(i);
        if (overtaken()) {
            return;
        }
        row.AddSubItem(toolkit::fromLatin1(DeviceString));
        GetFTDeviceDescription(i);
        if (overtaken()) {
            return;
        }
        row.AddSubItem(toolkit::fromLatin1(DeviceString));
    }
}

void TForm1::ListView1Click(QObject* /*Sender*/) {
    if (ListView1->SelCount() == 0) {
        return;
    }
    const toolkit::TListItem row = ListView1->Selected();
    const std::string serial = toolkit::toLatin1(row.SubItems().value(0));
    // The clicked row is highlighted now: a chip an earlier click selected must not stay
    // selected behind it, whatever this click's open gives.
    DeviceSelected = false;
    const std::optional<DWORD> location = placeOfRow(row, serial);
    if (!location || openDevice(serial, *location) != FT_OK) {
        return;
    }
    SelectedSerial = serial;
    SelectedLocation = *location;
    // Set before the reset and the read, never after them: a device change handled in one
    // of their error dialogs drops the selection for good.
    DeviceSelected = true;
    ResetFTDevice();
    if (ReadFTDeviceEEPROM() != FT_OK) {
        // The record is not this chip's.
        DeviceSelected = false;
    }
    vid->setText(hexId(EEProgramData.VendorId));
    pid->setText(hexId(EEProgramData.ProductId));
    CloseFTDevice();
}

std::optional<DWORD> TForm1::placeOfRow(const toolkit::TListItem& row, const std::string& serial) {
    std::vector<std::string> rowSerials;
    for (int i = 0; i < ListView1->Items().Count(); ++i) {
        rowSerials.push_back(toolkit::toLatin1(ListView1->Items().Item(i).SubItems().value(0)));
    }
    if (!serial.empty() && !device::namesMoreThanOne(rowSerials, serial)) {
        return DWORD{0};
    }
    // The list's row k stands for the device of index k at the last filling, which the
    // library still answers from.
    if (row.Index() < 0 || GetFTDeviceLocation(static_cast<DWORD>(row.Index())) != FT_OK) {
        return std::nullopt;
    }
    return DeviceLocation;
}

void TForm1::listView1KeyboardMove(QObject* /*Sender*/) {
    DeviceSelected = false;
    vid->clear();
    pid->clear();
}

void TForm1::Button1Click(QObject* /*Sender*/) {
    using toolkit::MessageDlg;
    if (MessageDlg(kConfirmation, toolkit::mtInformation, toolkit::mbYes | toolkit::mbNo, 0) !=
        toolkit::mrYes) {
        return;
    }
    if (!DeviceSelected) {
        MessageDlg(kNoSelection, toolkit::mtCustom, toolkit::mbOK, 0);
        return;
    }
    if (openDevice(SelectedSerial, SelectedLocation) != FT_OK) {
        return;
    }
    ResetFTDevice();
    // A device change handled while the reset's error dialog was open has listed the
    // devices anew, and the listing overwrote the record's strings: it may no longer be
    // this chip's record.
    if (!DeviceSelected) {
        CloseFTDevice();
        MessageDlg(kNoSelection, toolkit::mtCustom, toolkit::mbOK, 0);
        return;
    }
    if (EEProgramData.VendorId == kFtdiVendorId || EEProgramData.ProductId == kFtdiProductId) {
        MessageDlg(kAlreadyDefault, toolkit::mtCustom, toolkit::mbOK, 0);
        CloseFTDevice();
        return;
    }
    const WORD readVendorId = EEProgramData.VendorId;
    const WORD readProductId = EEProgramData.ProductId;
    EEProgramData.VendorId = kFtdiVendorId;
    EEProgramData.ProductId = kFtdiProductId;
    const FT_STATUS written = ProgramFTDeviceEEPROM();
    if (written != FT_OK) {
        // The chip still holds the IDs read: a second press is to try again.
        EEProgramData.VendorId = readVendorId;
        EEProgramData.ProductId = readProductId;
    }
    CloseFTDevice();
    if (written == FT_OK) {
        MessageDlg(kDone, toolkit::mtInformation, toolkit::mbOK, 0);
    }
}

void TForm1::DeviceArrived(QObject* /*Sender*/) {
    followDeviceChange(4000);
}

void TForm1::DeviceRemoved(QObject* /*Sender*/) {
    followDeviceChange(250);
}

void TForm1::followDeviceChange(double waitMs) {
    Panel1->show();
    if (nestedDeviceChanges >= kMaxNestedDeviceChanges) {
        holdDeviceChange(waitMs);
        return;
    }
    const NestingLevel level;
    u_usb::Delay(waitMs);
    do {
        waitForHeldDeviceChanges();
        DeviceSelected = false;
        FillDeviceList();
        // One held while the filling waited in an error dialog still needs its own filling.
    } while (heldChange.held);
    Panel1->hide();
}

void TForm1::Button3Click(QObject* /*Sender*/) {
    RefreshDeviceList();
}

void TForm1::Button2Click(QObject* /*Sender*/) {
    Close();
}

} // namespace rarizoz::Unit1
