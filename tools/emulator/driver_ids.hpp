// The pairs the kernel's ftdi_sio takes: its own table, and what is written
// to its new_id and remove_id files. The parsing is pure; DriverIdTable is
// thread-safe.
#pragma once

#include "tools/emulator/emulator.hpp"

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rarizoz::emulator {

inline constexpr std::string_view kFtdiSio = "ftdi_sio";
// ftdi_sio's folders in sysfs: the usb driver that holds interfaces, and the
// usb-serial driver that holds their ports; their devices' driver links
// point there.
inline constexpr std::string_view kUsbDriverFolder = "/sys/bus/usb/drivers/ftdi_sio";
inline constexpr std::string_view kSerialDriverFolder = "/sys/bus/usb-serial/drivers/ftdi_sio";

// The part of ftdi_sio's own table that the emulated chips can carry:
// FTDI's pairs for its families, 0403 with 6001, 6010, 6011, 6014 and 6015.
// The kernel's table holds many more (other makers' products on FTDI chips).
std::span<const UsbId> ftdiSioOwnIds();

// The pair a line written to new_id or remove_id names: two hex numbers of
// at most four digits each (optionally after 0x), separated by blanks, as in
// "1209 0001". The kernel's further optional fields of new_id (an interface
// class, a reference pair) may follow and are not looked at; the kernel
// would truncate wider numbers, which count as no pair here.
std::optional<UsbId> parseDriverIdLine(std::string_view line);

// The lines of a text written to such a file, each without its line end; a
// last line without one counts too, an empty text has none.
std::vector<std::string> writtenLines(std::string_view text);

// ftdi_sio's own pairs and those added through new_id, in the order added. A
// pair added twice is held twice, and remove_id takes out one, as the kernel
// keeps its dynamic IDs. Its lock is never held while another is taken.
class DriverIdTable {
public:
    bool takes(UsbId id) const;
    void add(UsbId id);
    // Takes out the first added copy of that pair; the driver's own table
    // stays as it is.
    void remove(UsbId id);
    // Each pair it takes once: its own, then the added ones in order.
    std::vector<UsbId> ids() const;

private:
    mutable std::mutex mutex_;
    std::vector<UsbId> added_;
};

} // namespace rarizoz::emulator
