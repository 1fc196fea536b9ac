// Measurements of the tool's own code against emulated chips on a bus in this process, each
// with its baseline measured in the same run. Run under the umockdev preload (bench/run.sh
// does). Prints one tab-separated line per figure:
//   listing N tool_ms libudev_ms          filling the window's list against a bare libudev scan
//   transfers MODEL words click_transfers click_ms change_transfers change_ms
//             program_transfers program_word_writes
//             libftdi_read_transfers libftdi_read_ms libftdi_write_transfers libftdi_write_ms
//             ("-" where libftdi1 does not write the image), for every emulated model
//             that takes the change
//   relisting tool_ms                     a plug-in until the list shows the chip
//   memory PAIRS_DONE resident_kB         resident memory while the window is driven as a
//                                         user drives it: a click on Gerät 1, then
//                                         "Aktualisieren", with two chips; one line at each
//                                         checkpoint
#include "device/D2XXUnit.hpp"
#include "device/ftd2xx.h"
#include "platform/toolkit/application.hpp"
#include "platform/toolkit/forms.hpp"
#include "tools/emulator/emulator.hpp"
#include "ui/Unit1.hpp"

#include <ftdi.h>
#include <libudev.h>
#include <libusb.h>

#include <QApplication>
#include <QtTest/QTest>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace rarizoz;
using Clock = std::chrono::steady_clock;

double millisecondsOf(const std::function<void()>& action) {
    const auto start = Clock::now();
    action();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

class Chips {
public:
    Chips() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rarizoz-bench-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir_ = pattern;
        bus_ = std::make_unique<emulator::Bus>();
    }
    ~Chips() {
        bus_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    emulator::Chip& plug(const emulator::ChipModel& model, int number) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "BN%06d", number);
        const auto image = emulator::buildImage(
            model, emulator::ChipIdentity{0x1209, 0x0001, "Maker", "Bench Widget", serial});
        const auto file = dir_ / (std::string(serial) + ".img");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
        return bus_->plug(model, file);
    }

    emulator::Bus& bus() { return *bus_; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<emulator::Bus> bus_;
};

// What a bare libudev scan of the bus reads: every USB device's IDs and strings.
std::size_t udevScan() {
    udev* context = udev_new();
    udev_enumerate* enumerate = udev_enumerate_new(context);
    udev_enumerate_add_match_subsystem(enumerate, "usb");
    udev_enumerate_add_match_property(enumerate, "DEVTYPE", "usb_device");
    udev_enumerate_scan_devices(enumerate);
    std::size_t seen = 0;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
        udev_device* device =
            udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
        for (const char* name : {"idVendor", "idProduct", "bcdDevice", "serial", "product"}) {
            seen += udev_device_get_sysattr_value(device, name) != nullptr ? 1 : 0;
        }
        udev_device_unref(device);
    }
    udev_enumerate_unref(enumerate);
    udev_unref(context);
    return seen;
}

int listing(int count, int repeats) {
    Chips chips;
    for (int i = 0; i < count; ++i) {
        chips.plug(emulator::ChipType::FT232R, i + 1);
    }
    auto form = toolkit::makeForm<Unit1::TForm1>();
    if (form->ListView1->Items().Count() != count) {
        std::fprintf(stderr, "listed %d of %d chips\n", form->ListView1->Items().Count(), count);
        return 1;
    }
    std::vector<double> tool;
    std::vector<double> udev;
    for (int r = 0; r < repeats; ++r) {
        tool.push_back(millisecondsOf([&] { form->FillDeviceList(); }));
        udev.push_back(millisecondsOf([] { (void)udevScan(); }));
    }
    std::printf("listing\t%d\t%.3f\t%.3f\n", count, median(tool), median(udev));
    return 0;
}

struct ClickAndChange {
    unsigned clickTransfers = 0;
    double clickMs = 0;
    unsigned changeTransfers = 0;
    double changeMs = 0;
    unsigned programTransfers = 0; // FT_EE_Program's own, inside the change
    unsigned programWordWrites = 0;
};

// The row click's and the change's D2XX calls as the window makes them.
ClickAndChange clickAndChange(emulator::Chip& chip, const std::string& serial) {
    using namespace D2XXUnit;
    ClickAndChange figures;
    chip.resetCounters();
    figures.clickMs = millisecondsOf([&] {
        Open_USB_Device_By_Serial_Number(serial);
        ResetFTDevice();
        ReadFTDeviceEEPROM();
        CloseFTDevice();
    });
    figures.clickTransfers = chip.transferCount();
    chip.resetCounters();
    unsigned before = 0;
    figures.changeMs = millisecondsOf([&] {
        Open_USB_Device_By_Serial_Number(serial);
        ResetFTDevice();
        EEProgramData.VendorId = 0x0403;
        EEProgramData.ProductId = 0x6001;
        before = chip.transferCount();
        ProgramFTDeviceEEPROM();
        figures.programTransfers = chip.transferCount() - before;
        CloseFTDevice();
    });
    figures.changeTransfers = chip.transferCount();
    figures.programWordWrites = chip.transferCount(emulator::Request::WriteEeprom);
    return figures;
}

// libftdi1's own EEPROM read, and its write of the same image with FTDI's IDs (its
// decode and build first, which it requires).
bool libftdiReadAndWrite(emulator::Chip& chip, unsigned& readTransfers, double& readMs,
                         unsigned& writeTransfers, double& writeMs) {
    ftdi_context* ftdi = ftdi_new();
    libusb_device** devices = nullptr;
    const ssize_t n = libusb_get_device_list(ftdi->usb_ctx, &devices);
    libusb_device* device = nullptr;
    for (ssize_t i = 0; i < n; ++i) {
        if (libusb_get_device_address(devices[i]) == chip.deviceAddress()) {
            device = devices[i];
        }
    }
    ftdi->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    const bool opened = device != nullptr && ftdi_usb_open_dev(ftdi, device) == 0;
    libusb_free_device_list(devices, 1);
    bool ok = opened;
    if (ok) {
        chip.resetCounters();
        readMs = millisecondsOf([&] { ok = ftdi_read_eeprom(ftdi) == 0; });
        readTransfers = chip.transferCount();
        ok = ok && ftdi_eeprom_decode(ftdi, 0) == 0;
        ftdi_set_eeprom_value(ftdi, VENDOR_ID, 0x0403);
        ftdi_set_eeprom_value(ftdi, PRODUCT_ID, 0x6001);
        ok = ok && ftdi_eeprom_build(ftdi) >= 0;
        chip.resetCounters();
        writeMs = millisecondsOf([&] { ok = ok && ftdi_write_eeprom(ftdi) == 0; });
        writeTransfers = chip.transferCount();
        ftdi_usb_close(ftdi);
    }
    ftdi_free(ftdi);
    return ok;
}

// Every emulated chip type on every memory it can carry that takes a change: an FT232BM or
// FT2232C on a 93C56 or 93C66 refuses it after the read, in an error dialog.
std::vector<emulator::ChipModel> everyModel() {
    using emulator::ChipType;
    using emulator::EepromPart;
    std::vector<emulator::ChipModel> models;
    for (const ChipType type :
         {ChipType::FT232R, ChipType::FT232BM, ChipType::FT2232C, ChipType::FT2232H,
          ChipType::FT4232H, ChipType::FT232H, ChipType::FT230X, ChipType::FT240X}) {
        for (const EepromPart part :
             {EepromPart::Internal, EepromPart::C46, EepromPart::C56, EepromPart::C66}) {
            const bool refused =
                (type == ChipType::FT232BM || type == ChipType::FT2232C) && part != EepromPart::C46;
            if (emulator::partFits(type, part) && !refused) {
                models.emplace_back(type, part);
            }
        }
    }
    return models;
}

int transfers() {
    for (const emulator::ChipModel& model : everyModel()) {
        Chips chips;
        emulator::Chip& ours = chips.plug(model, 1);
        emulator::Chip& theirs = chips.plug(model, 2);
        const std::string serial =
            std::string("BN000001") + (emulator::chipChannels(model.type) > 1 ? "A" : "");
        unsigned readTransfers = 0, writeTransfers = 0;
        double readMs = 0, writeMs = 0;
        const ClickAndChange figures = clickAndChange(ours, serial);
        // libftdi1 refuses some families' images (its builder); those get no baseline.
        const bool baseline =
            libftdiReadAndWrite(theirs, readTransfers, readMs, writeTransfers, writeMs);
        std::printf("transfers\t%s\t%zu\t%u\t%.1f\t%u\t%.1f\t%u\t%u",
                    emulator::modelName(model).c_str(), emulator::chipImageSize(model) / 2,
                    figures.clickTransfers, figures.clickMs, figures.changeTransfers,
                    figures.changeMs, figures.programTransfers, figures.programWordWrites);
        if (baseline) {
            std::printf("\t%u\t%.1f\t%u\t%.1f\n", readTransfers, readMs, writeTransfers, writeMs);
        } else {
            std::printf("\t-\t-\t-\t-\n");
        }
    }
    return 0;
}

int relisting() {
    Chips chips;
    auto form = toolkit::makeForm<Unit1::TForm1>();
    form->show();
    QApplication::processEvents();
    const auto start = Clock::now();
    chips.plug(emulator::ChipType::FT232R, 1);
    while (form->ListView1->Items().Count() == 0) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (Clock::now() - start > std::chrono::seconds(30)) {
            std::fprintf(stderr, "the plugged chip was not listed within 30 s\n");
            return 1;
        }
    }
    std::printf("relisting\t%.1f\n",
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    return 0;
}

// VmRSS of this process, in kB.
long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// Runs what the clicks queued, the repaints among them, as the event loop would.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

int memory(int pairs) {
    Chips chips;
    chips.plug(emulator::ChipType::FT232R, 1);
    chips.plug(emulator::ChipType::FT232R, 2);
    auto form = toolkit::makeForm<Unit1::TForm1>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()) || form->ListView1->Items().Count() != 2) {
        std::fprintf(stderr, "the window did not come up with both chips\n");
        return 1;
    }
    form->activateWindow();
    (void)QTest::qWaitForWindowActive(form.get());
    const QPoint firstRow =
        form->ListView1->visualRect(form->ListView1->model()->index(0, 0)).center();
    const std::vector<int> checkpoints{1, 10, 50, 100, 200, 300, 400, 500, 600, 700, 800, 900};
    for (int done = 1; done <= pairs; ++done) {
        QTest::mouseClick(form->ListView1->viewport(), Qt::LeftButton, Qt::NoModifier, firstRow);
        settle();
        if (!Unit1::DeviceSelected || form->vid->text() != QStringLiteral("1209")) {
            std::fprintf(stderr, "pair %d: the click selected no chip\n", done);
            return 1;
        }
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        settle();
        if (done == pairs ||
            std::find(checkpoints.begin(), checkpoints.end(), done) != checkpoints.end()) {
            std::printf("memory\t%d\t%ld\n", done, residentKilobytes());
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string what = argc > 1 ? argv[1] : "";
    int qtArgCount = 1; // Qt is handed the program name alone
    toolkit::TApplication application(qtArgCount, argv);
    toolkit::Application->Initialize();
    if (what == "listing" && argc == 4) {
        return listing(std::atoi(argv[2]), std::atoi(argv[3]));
    }
    if (what == "transfers") {
        return transfers();
    }
    if (what == "relisting") {
        return relisting();
    }
    if (what == "memory" && argc == 3) {
        return memory(std::atoi(argv[2]));
    }
    std::fprintf(stderr, "usage: rarizoz-bench listing COUNT REPEATS | transfers | relisting | "
                         "memory PAIRS\n");
    return 2;
}
