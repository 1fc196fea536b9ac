// Device access: the program's only user of the D2XX library. Each operation makes one
// D2XX call, returns its status unchanged and, when that status is not 0, has already
// shown an error dialog naming the operation and the failure.
//
// The state below is shared by every caller. SerialNumberBuf and DescriptionBuf serve
// both the enumeration and EEProgramData's strings: an enumeration call overwrites the
// strings the last EEPROM read stored, so ProgramFTDeviceEEPROM may only follow a
// ReadFTDeviceEEPROM of the same device with no enumeration call in between.
//
// Error dialogs are modal and keep dispatching events: another handler may run and call
// this module before the reporting operation returns.
#pragma once

#include "device/ftd2xx.h"

#include <cstddef>
#include <string>

namespace rarizoz::D2XXUnit {

inline constexpr std::size_t kOpenSerialBufSize = 50;

extern FT_HANDLE DeviceHandle;
extern bool ShowFTErrors;
// Number of devices, as the last count call left it.
extern DWORD DeviceCount;
// Bytes of the last serial number or description listed successfully, unconverted.
extern std::string DeviceString;
// Where the device of the last location query sits, as the library numbers places.
extern DWORD DeviceLocation;
extern char OpenSerialBuf[kOpenSerialBufSize];
extern char ManufacturerBuf[FT_MANUFACTURER_BUF_SIZE];
extern char ManufacturerIdBuf[FT_MANUFACTURER_ID_BUF_SIZE];
extern char DescriptionBuf[FT_DESCRIPTION_BUF_SIZE];
extern char SerialNumberBuf[FT_SERIAL_NUMBER_BUF_SIZE];
extern FT_PROGRAM_DATA EEProgramData;

FT_STATUS GetFTDeviceCount();
FT_STATUS GetFTDeviceSerialNo(DWORD DeviceIndex);
FT_STATUS GetFTDeviceDescription(DWORD DeviceIndex);
FT_STATUS GetFTDeviceLocation(DWORD DeviceIndex);
// The serial number is opened by its first 49 bytes at most.
FT_STATUS Open_USB_Device_By_Serial_Number(const std::string& Serial);
// Opens the device at that location, if it still shows that serial number as the list
// showed it: where several devices share a serial, or have none, the place tells them
// apart. Another device there, or none, is FT_DEVICE_NOT_FOUND, reported under the label
// of the open by serial number, since to the user both open the device of a row.
FT_STATUS Open_USB_Device_By_Location(DWORD Location, const std::string& Serial);
FT_STATUS CloseFTDevice();
FT_STATUS ResetFTDevice();
// Prepares EEProgramData in full (signatures, version 2, the four buffers, all else 0)
// before reading into it; the buffers themselves are not cleared.
FT_STATUS ReadFTDeviceEEPROM();
// Writes EEProgramData as it stands.
FT_STATUS ProgramFTDeviceEEPROM();

} // namespace rarizoz::D2XXUnit
