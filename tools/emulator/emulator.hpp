// Emulated FTDI chips on an emulated USB bus, served under umockdev at the
// kernel interface (sysfs, /dev/bus/usb nodes, usbdevfs ioctls, uevents).
// For tests and the demo only; never linked into the product.
//
// A process that talks to the emulated chips (libusb, libftdi1, libudev) must
// run with LD_PRELOAD=libumockdev-preload.so.0. The bus may live in that
// process (integration tests) or in a parent that starts it (the launcher).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rarizoz::emulator {

enum class ChipType { FT232R, FT232BM, FT2232C, FT2232H, FT4232H, FT232H, FT230X, FT240X };

std::optional<ChipType> parseChipType(std::string_view name);
std::string_view chipTypeName(ChipType type);
// bcdDevice: 0x0600, 0x0400, 0x0500, 0x0700, 0x0800, 0x0900, 0x1000 (both FT-X).
std::uint16_t chipBcdDevice(ChipType type);
// The FT-X series: FT230X (a UART) and FT240X (a FIFO), one family with one
// memory layout.
bool chipIsFtx(ChipType type);
// Number of channels (interfaces): 2 for FT2232C and FT2232H, 4 for FT4232H,
// else 1.
int chipChannels(ChipType type);

// The memory a chip keeps its configuration in. FT232R and the FT-X have their
// own (64 words; 1024 words of MTP memory); the other families read an
// external Microwire EEPROM of 64, 128 or 256 words.
enum class EepromPart { Internal, C46, C56, C66 };

// "93C46", "93C56", "93C66". Internal is shown as "internal" but never
// named: a chip with its own memory takes no other.
std::optional<EepromPart> parseEepromPart(std::string_view name);
std::string_view eepromPartName(EepromPart part);

// The EEPROM type value an image records its part by: 0x46, 0x56, 0x66; 0
// for Internal.
std::uint8_t eepromPartTypeByte(EepromPart part);

// Whether a chip of that type can carry that part: Internal exactly for
// FT232R and the FT-X.
bool partFits(ChipType type, EepromPart part);

// A chip type with the EEPROM it carries. Made from a type alone it carries
// the part that type's chips usually have: FT232BM and FT2232C a 93C46, the H
// families a 93C56.
struct ChipModel {
    ChipModel(ChipType chipType); // implicit: a type stands for its usual model
    ChipModel(ChipType chipType, EepromPart part) : type(chipType), eeprom(part) {}

    ChipType type;
    EepromPart eeprom;
    // Another release number (bcdDevice) than the type's, for a family no
    // type models, such as the newer ones (0x2800 to 0x3600): a chip of the
    // type in everything else (channels, EEPROM, speed). Absent: the type's.
    std::optional<std::uint16_t> release;

    friend bool operator==(const ChipModel&, const ChipModel&) = default;
};

// The model with that release number; the type's own one leaves it absent.
ChipModel withRelease(ChipModel model, std::uint16_t release);

// The bcdDevice the chip reports: the model's release, else the type's.
std::uint16_t modelBcdDevice(const ChipModel& model);

// "FT232H:93C66", or the type's name for its usual part; "@3600" follows for
// another release number.
std::string modelName(const ChipModel& model);

// The EEPROM's size in bytes, which is also the image file's: 128 for the
// FT232R and a 93C46, 256 for a 93C56, 512 for a 93C66, 2048 for the FT-X.
// Addresses beyond it wrap, except where the chip answers its own data there
// (ownDataFromFile).
std::size_t chipImageSize(const ChipModel& model);

struct ChipIdentity {
    std::uint16_t vendorId = 0x0403;
    std::uint16_t productId = 0x6001;
    std::string manufacturer;
    std::string description;
    std::string serial; // empty: the image carries no serial number

    friend bool operator==(const ChipIdentity&, const ChipIdentity&) = default;
};

// A valid EEPROM image for a chip of that model, with the checksum its family
// computes and the strings as USB string descriptors (UTF-8 in, UTF-16LE in
// the image), chipImageSize(model) bytes. The optional user area is placed
// right after the last string. Throws std::invalid_argument when the strings
// (plus user area) do not fit the chip's configuration area or are not valid
// UTF-8. The layout is described in eeprom_layout.hpp.
std::vector<std::uint8_t> buildImage(const ChipModel& model, const ChipIdentity& identity,
                                     std::span<const std::uint8_t> userArea = {});

// Stores the checksum the chip's family computes over the image (of
// chipImageSize(model) bytes) in the word where that family keeps it.
void storeChipChecksum(const ChipModel& model, std::span<std::uint8_t> image);

// Whether the chip finds that checksum right in the image.
bool chipChecksumValid(const ChipModel& model, std::span<const std::uint8_t> image);

// What a chip of that type enumerates with when its EEPROM is blank or
// invalid (bad checksum).
ChipIdentity defaultIdentity(ChipType type);

// The EEPROM a chip holds when its image file holds these bytes: the file is
// what was written into the part from address 0 on. A shorter file leaves the
// rest erased (0xFF); a longer one went on through the address wrap, so its
// later bytes overwrote the earlier ones, as a real part keeps an image made
// for a larger one.
// An FT232R's file of 256 bytes is the exception: a read-out of 128 words,
// whose upper half is the chip's own data (ownDataFromFile), not its EEPROM.
std::vector<std::uint8_t> eepromFromFile(const ChipModel& model,
                                         std::span<const std::uint8_t> file);

// The chip's own data that a file holds after the EEPROM: an FT232R answers
// reads of words 64-127 with it and writes there change nothing, so a read
// of 128 words carries it in its upper half. Empty for every other file, and
// for a chip whose reads beyond its EEPROM wrap.
std::vector<std::uint8_t> ownDataFromFile(const ChipModel& model,
                                          std::span<const std::uint8_t> file);

// What a chip enumerates with when its EEPROM holds the given contents: the
// image's VID, PID and strings when the configuration area holds data and the
// checksum the family computes, else defaultIdentity(type). Contents of any
// other size than chipImageSize(model) count as invalid.
ChipIdentity identityFromImage(const ChipModel& model, const std::vector<std::uint8_t>& image);

// A USB vendor and product ID, as a driver's ID table holds them.
struct UsbId {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;

    friend bool operator==(const UsbId&, const UsbId&) = default;
};

// A VID or PID: one to four hex digits, optionally after 0x.
std::optional<std::uint16_t> parseHex16(std::string_view text);

// The files of the emulated kernel driver ftdi_sio that take pairs written to
// them, under the bus's sysfs (Bus::rootDirectory() + "/sys/..."; a process
// under the preload opens them as /sys/...).
enum class DriverIdFile {
    NewId,       // /sys/bus/usb-serial/drivers/ftdi_sio/new_id
    RemoveId,    // /sys/bus/usb-serial/drivers/ftdi_sio/remove_id, which the kernel lacks
    UsbRemoveId, // /sys/bus/usb/drivers/ftdi_sio/remove_id, the kernel's own
};

// The file's path under the testbed's root: "/sys/bus/usb-serial/drivers/ftdi_sio/new_id".
std::string_view driverIdFilePath(DriverIdFile file);

// One line written to one of those files.
struct DriverIdWrite {
    DriverIdFile file = DriverIdFile::NewId;
    std::string text; // as written, without its line end

    friend bool operator==(const DriverIdWrite&, const DriverIdWrite&) = default;
};

class EmulatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// FTDI vendor requests the emulated chip understands.
enum class Request : std::uint8_t {
    Reset = 0x00,
    ModemControl = 0x01,
    SetFlowControl = 0x02,
    SetBaudRate = 0x03,
    SetData = 0x04,
    PollModemStatus = 0x05,
    SetEventChar = 0x06,
    SetErrorChar = 0x07,
    SetLatency = 0x09,
    GetLatency = 0x0A,
    SetBitMode = 0x0B,
    ReadPins = 0x0C,
    ReadEeprom = 0x90,
    WriteEeprom = 0x91,
    EraseEeprom = 0x92,
};

class Chip {
public:
    virtual ~Chip() = default;

    virtual ChipType type() const = 0;
    virtual const ChipModel& model() const = 0;
    virtual const std::filesystem::path& imageFile() const = 0;
    // The sysfs path of the USB device, e.g. /sys/devices/.../usb1/1-3.
    virtual std::string sysfsPath() const = 0;
    virtual int busNumber() const = 0;
    virtual int deviceAddress() const = 0;
    // The usbdevfs node, e.g. /dev/bus/usb/001/002.
    virtual std::string devicePath() const = 0;
    // What the chip enumerated with when it was plugged (sysfs strings and
    // the string descriptors it answers).
    virtual const ChipIdentity& identity() const = 0;

    // The EEPROM as the chip holds it now (also in imageFile() at every write,
    // where the chip's own data may follow it).
    virtual std::vector<std::uint8_t> eeprom() const = 0;
    // True once a write could not be stored in imageFile(): that transfer
    // stalled and the EEPROM kept what it held, as a chip that cannot store
    // the write.
    virtual bool imageFileFailed() const = 0;

    // Faults, counted from the moment they are set, 1-based: the k-th EEPROM
    // read (0x90) or write (0x91) transfer from now fails with a stall; the
    // k-th control transfer of any kind from now makes the chip vanish (the
    // transfer fails with "no device", the "remove" uevent is sent and the
    // device disappears from the bus). Each fault fires once. 0 clears it.
    virtual void failEepromReadAt(unsigned k) = 0;
    virtual void failEepromWriteAt(unsigned k) = 0;
    virtual void unplugAtTransfer(unsigned k) = 0;
    // The k-th control transfer of any kind from now stalls, once.
    virtual void failTransferAt(unsigned k) = 0;
    // The k-th EEPROM write from now and every one after it stall: an EEPROM
    // that stopped taking writes. Replaces failEepromWriteAt's fault and is
    // replaced by it; 0 clears it.
    virtual void failEepromWritesFrom(unsigned k) = 0;

    // A write to the EEPROM is acknowledged but not stored (a chip whose
    // EEPROM silently ignores writes), while set.
    virtual void setWritesIgnored(bool ignored) = 0;
    // A write is taken and read back as any, but only until the chip leaves
    // the bus: it never reaches the image file, so the chip plugged again from
    // that file is as it was before (a clone that does not keep a write over
    // a power cycle), while set.
    virtual void setWritesForgotten(bool forgotten) = 0;

    // Control transfers seen so far with that vendor request.
    virtual unsigned transferCount(Request request) const = 0;
    virtual unsigned transferCount() const = 0; // all control transfers
    virtual void resetCounters() = 0;

    // The kernel's driver for the chip's interfaces is ftdi_sio, loaded from
    // the bus's start (see Bus). It holds an interface from the plug on when
    // it takes the pair the chip enumerated with, or from the moment a write
    // to new_id adds that pair, until a client detaches it through usbdevfs
    // (libusb_detach_kernel_driver, or a claim with auto-detach) or the chip
    // leaves; a client's attach (USBDEVFS_CONNECT) binds it again while it
    // takes the pair. sysfs shows each of these moves as the kernel does: the
    // interface's driver link, its usb-serial port ttyUSBn with its tty and
    // /dev node, and their uevents. A claim through usbfs is not shown there
    // (the kernel links such an interface to the driver usbfs).
    // Each of these queries first takes every write to the driver's files
    // that completed before the call.

    // Whether ftdi_sio holds that interface now, as the chip's usbdevfs node
    // tells a client (GETDRIVER names it). While the chip is on the bus this
    // agrees with interfaceDriver.
    virtual bool kernelDriverBound(int interfaceNumber) const = 0;
    // The driver holding that interface now, as its driver link in sysfs
    // names it: "ftdi_sio", or empty while none does and once the chip left.
    virtual std::string interfaceDriver(int interfaceNumber) const = 0;
    // The tty of that interface's serial port while ftdi_sio holds it
    // ("ttyUSB0", whose node is /dev/ttyUSB0); else empty.
    virtual std::string interfaceTty(int interfaceNumber) const = 0;

    // True while the chip is on the bus.
    virtual bool present() const = 0;
};

class Bus {
public:
    // Makes the testbed with bus 1 and its root hub (1d6b:0002, devnum 1).
    // Only one Bus may exist at a time in a process (the testbed owns the
    // process's UMOCKDEV_DIR). Throws EmulatorError when umockdev cannot be
    // set up or another Bus exists.
    Bus();
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // Plugs in a chip whose EEPROM is the image in that file (made by
    // buildImage, or any bytes: a file of another size than the EEPROM's is
    // taken as eepromFromFile says). Sends the kernel's uevents in its order:
    // "add" for the device, then for each interface its "add" and, where
    // ftdi_sio takes the chip's pair, the interface's binding ("add" for its
    // port ttyUSBn and for the port's tty, "bind" for the port and for the
    // interface), and last "bind" for the device.
    // Throws EmulatorError when the type cannot carry the model's part, the
    // file cannot be read or a chip served from that file is already present.
    // The returned chip stays valid (and queryable) until the Bus is
    // destroyed, also after it left the bus.
    Chip& plug(const ChipModel& model, const std::filesystem::path& imageFile);

    // Takes the device off the bus with the kernel's uevents: for each
    // interface, where ftdi_sio holds it, "remove" for the tty, "unbind" and
    // "remove" for the port, "unbind" for the interface; then "remove" for
    // the interface; last "unbind" and "remove" for the device. Does nothing
    // for a chip that already left.
    void unplug(Chip& chip);
    // The present chip served from that file, or null.
    Chip* find(const std::filesystem::path& imageFile);
    // The image files of the chips served so far, present or gone, that
    // could not take a write (Chip::imageFileFailed).
    std::vector<std::filesystem::path> failedImageFiles() const;

    // A USB device that is no FTDI chip (no ioctl emulation), for listing tests.
    // No kernel driver takes its interfaces, whatever its pair.
    void plugForeignDevice(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t bcdDevice,
                           const std::string& product, const std::string& serial);

    // Plugs a chip whose sysfs strings are given explicitly instead of being
    // derived from the image: to model what the kernel reports for chips with
    // odd string descriptors (over-long serials, say).
    Chip& plugWithIdentity(const ChipModel& model, const std::filesystem::path& imageFile,
                           const ChipIdentity& enumerated);

    // The testbed's root directory (what UMOCKDEV_DIR names).
    std::string rootDirectory() const;

    // The kernel driver ftdi_sio, loaded on the bus from its start. It takes
    // a chip whose enumerated pair is in its table (FTDI's own: 0403 with
    // 6001, 6010, 6011, 6014 or 6015) or was added through new_id, and makes
    // a serial port of each of its interfaces (see Chip). Its files
    // (DriverIdFile) are plain files in the testbed: a line "VVVV PPPP" (hex)
    // written to new_id adds that pair, and then the driver binds every
    // interface of a present chip it takes that no driver holds; a line
    // written to a remove_id file takes an added pair out again (its own
    // table stays), and chips it holds stay bound until they leave or a
    // client detaches it. A line that is not a pair changes nothing (the
    // kernel's write would fail with EINVAL; these writes cannot fail). The
    // bus takes each write a moment after the writer closed the file, from a
    // thread of its own, and empties the file again; every query here, and
    // plug(), first takes every write that completed before the call. A
    // writer that truncates a file again before the bus took the last write
    // to it replaces that write.

    // Every line written to the driver's files so far, in order.
    std::vector<DriverIdWrite> driverIdWrites() const;
    // The pairs the driver takes now: its own table, then those added
    // through new_id and not removed, each once.
    std::vector<UsbId> driverIds() const;

    // Whether this process itself runs under the umockdev preload, so that
    // in-process libusb/libudev see the bus. Call only after a Bus exists.
    static bool preloadActive();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace rarizoz::emulator
