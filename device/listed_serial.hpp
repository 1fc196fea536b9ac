// A serial number as FT_ListDevices lists it, and which rows of a listing it names: the one
// rule that the D2XX library's open by serial, the window and the commands follow.
#pragma once

#include "device/ftd2xx.h"

#include <cstddef>
#include <string_view>

namespace rarizoz::device {

// The characters of a serial that the 16-byte buffers of FT_ListDevices and FT_GetDeviceInfo
// hold; a longer one is cut there.
inline constexpr std::size_t kListedSerialLength = FT_SERIAL_NUMBER_BUF_SIZE - 1;

// The serial as those buffers show it.
inline std::string_view listedSerial(std::string_view serial) {
    return serial.substr(0, kListedSerialLength);
}

// Whether a serial names the row listed with `rowSerial`: it is that serial in full, or as
// the listing cut it, so that what the list showed opens the chip.
inline bool namesRow(std::string_view serial, std::string_view rowSerial) {
    return serial == rowSerial || serial == listedSerial(rowSerial);
}

// Whether a serial names more than one of the rows listed with these serials. Cloned chips
// often share one: FT_OpenEx by that serial then opens none of them, and only a row's place
// tells it apart.
template <typename RowSerials>
bool namesMoreThanOne(const RowSerials& rowSerials, std::string_view serial) {
    std::size_t named = 0;
    for (const auto& rowSerial : rowSerials) {
        if (namesRow(serial, rowSerial) && ++named > 1) {
            return true;
        }
    }
    return false;
}

} // namespace rarizoz::device
