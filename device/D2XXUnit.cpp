#include "device/D2XXUnit.hpp"

#include "device/listed_serial.hpp"
#include "device/program_data.hpp"
#include "device/status_text.hpp"
#include "platform/toolkit/dialogs.hpp"
#include "platform/toolkit/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace rarizoz::D2XXUnit {

FT_HANDLE DeviceHandle = nullptr;
bool ShowFTErrors = true;
DWORD DeviceCount = 0;
std::string DeviceString;
DWORD DeviceLocation = 0;
char OpenSerialBuf[kOpenSerialBufSize] = {};
char ManufacturerBuf[FT_MANUFACTURER_BUF_SIZE] = {};
char ManufacturerIdBuf[FT_MANUFACTURER_ID_BUF_SIZE] = {};
char DescriptionBuf[FT_DESCRIPTION_BUF_SIZE] = {};
char SerialNumberBuf[FT_SERIAL_NUMBER_BUF_SIZE] = {};
FT_PROGRAM_DATA EEProgramData = {};

namespace {

void ReportFTStatus(std::string_view Label, FT_STATUS Status) {
    if (!ShowFTErrors || Status == FT_OK) {
        return;
    }
    toolkit::MessageDlg(toolkit::fromLatin1(device::statusText(Label, Status)), toolkit::mtError,
                        toolkit::mbOK, 0);
}

FT_STATUS reported(std::string_view label, FT_STATUS status) {
    if (status != FT_OK) {
        ReportFTStatus(label, status);
    }
    return status;
}

void CopyToSerialBuf(const std::string& Serial) {
    OpenSerialBuf[0] = '\0';
    const std::size_t n = std::min(Serial.size(), kOpenSerialBufSize - 1);
    if (n != 0) {
        std::memcpy(OpenSerialBuf, Serial.data(), n);
        OpenSerialBuf[n] = '\0';
    }
}

// The text up to the first NUL, or the whole buffer when it holds none.
template <std::size_t N> std::string textOf(const char (&Buffer)[N]) {
    return std::string(Buffer, ::strnlen(Buffer, N));
}

void* indexArgument(DWORD deviceIndex) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(deviceIndex));
}

// Whether the open device is still the one with that serial; closed when it is not.
FT_STATUS confirmSerial(const std::string& Serial) {
    char shown[FT_SERIAL_NUMBER_BUF_SIZE] = {};
    const FT_STATUS info =
        FT_GetDeviceInfo(DeviceHandle, nullptr, nullptr, shown, nullptr, nullptr);
    const std::string reported = textOf(shown);
    if (info == FT_OK && device::listedSerial(reported) == device::listedSerial(Serial)) {
        return FT_OK;
    }
    FT_Close(DeviceHandle);
    return FT_DEVICE_NOT_FOUND;
}

} // namespace

FT_STATUS GetFTDeviceCount() {
    return reported(device::kLabelGetFTDeviceCount,
                    FT_ListDevices(&DeviceCount, nullptr, FT_LIST_NUMBER_ONLY));
}

FT_STATUS GetFTDeviceSerialNo(DWORD DeviceIndex) {
    const FT_STATUS status = FT_ListDevices(indexArgument(DeviceIndex), SerialNumberBuf,
                                            FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER);
    if (status == FT_OK) {
        DeviceString = textOf(SerialNumberBuf);
    }
    return reported(device::kLabelGetFTDeviceSerialNo, status);
}

FT_STATUS GetFTDeviceDescription(DWORD DeviceIndex) {
    const FT_STATUS status = FT_ListDevices(indexArgument(DeviceIndex), DescriptionBuf,
                                            FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
    if (status == FT_OK) {
        DeviceString = textOf(DescriptionBuf);
    }
    return reported(device::kLabelGetFTDeviceDescription, status);
}

FT_STATUS GetFTDeviceLocation(DWORD DeviceIndex) {
    DWORD location = 0;
    const FT_STATUS status = FT_ListDevices(indexArgument(DeviceIndex), &location,
                                            FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION);
    if (status == FT_OK) {
        DeviceLocation = location;
    }
    return reported(device::kLabelGetFTDeviceLocation, status);
}

FT_STATUS Open_USB_Device_By_Location(DWORD Location, const std::string& Serial) {
    void* place = reinterpret_cast<void*>(static_cast<std::uintptr_t>(Location));
    FT_STATUS status = FT_OpenEx(place, FT_OPEN_BY_LOCATION, &DeviceHandle);
    if (status == FT_OK) {
        status = confirmSerial(Serial);
    }
    return reported(device::kLabelOpenByLocation, status);
}

FT_STATUS Open_USB_Device_By_Serial_Number(const std::string& Serial) {
    CopyToSerialBuf(Serial);
    return reported(device::kLabelOpenBySerial,
                    FT_OpenEx(OpenSerialBuf, FT_OPEN_BY_SERIAL_NUMBER, &DeviceHandle));
}

FT_STATUS CloseFTDevice() {
    return reported(device::kLabelClose, FT_Close(DeviceHandle));
}

FT_STATUS ResetFTDevice() {
    return reported(device::kLabelReset, FT_ResetDevice(DeviceHandle));
}

FT_STATUS ReadFTDeviceEEPROM() {
    device::prepareProgramData(EEProgramData, ManufacturerBuf, ManufacturerIdBuf, DescriptionBuf,
                               SerialNumberBuf);
    return reported(device::kLabelRead, FT_EE_Read(DeviceHandle, &EEProgramData));
}

FT_STATUS ProgramFTDeviceEEPROM() {
    return reported(device::kLabelProgram, FT_EE_Program(DeviceHandle, &EEProgramData));
}

} // namespace rarizoz::D2XXUnit
