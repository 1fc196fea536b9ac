// The text of a failed D2XX call, as the device access layer's error dialog shows it:
// the operation's label directly followed by a fixed suffix per status. The command line
// reports failures in the same words.
#pragma once

#include "device/ftd2xx.h"

#include <array>
#include <string>
#include <string_view>

namespace rarizoz::device {

// The labels of the operations, each naming the call behind it. "FT_EE_Read " ends in a
// blank.
inline constexpr std::string_view kLabelGetFTDeviceCount = "GetFTDeviceCount";
inline constexpr std::string_view kLabelGetFTDeviceSerialNo = "GetFTDeviceSerialNo";
inline constexpr std::string_view kLabelGetFTDeviceDescription = "GetFTDeviceDescription";
inline constexpr std::string_view kLabelGetFTDeviceLocation = "GetFTDeviceLocation";
inline constexpr std::string_view kLabelOpenBySerial = "Open_USB_Device_By_Serial_Number";
// A failed open by location is reported under the open by serial number's label: to the user
// both open the device of a row.
inline constexpr std::string_view kLabelOpenByLocation = kLabelOpenBySerial;
inline constexpr std::string_view kLabelClose = "FT_Close";
inline constexpr std::string_view kLabelReset = "FT_ResetDevice";
inline constexpr std::string_view kLabelRead = "FT_EE_Read ";
inline constexpr std::string_view kLabelProgram = "FT_EE_Program";

// Indexed by status; 0 and everything above 17 have no text.
inline constexpr std::array<std::string_view, 18> kStatusSuffix{
    "",
    " - Invalid handle...",
    " - Device not found...",
    " - Device not opened...",
    " - General IO error...",
    " - Insufficient resources...",
    " - Invalid parameter...",
    " - Invalid baud rate...",
    " Device not opened for erase...",
    " Device not opened for write...",
    " - Failed to write...",
    " - EEPROM read failed...",
    " - EEPROM write failed...",
    " - EEPROM erase failed...",
    " - EEPROM not present...",
    " - EEPROM not programmed...",
    " - Invalid arguments...",
    " - Other error ...",
};

// The label and the suffix for a status of 1 to 17; empty for 0 and above 17.
inline std::string statusText(std::string_view label, FT_STATUS status) {
    std::string text;
    if (status != FT_OK && status < kStatusSuffix.size()) {
        text.append(label).append(kStatusSuffix[status]);
    }
    return text;
}

} // namespace rarizoz::device
