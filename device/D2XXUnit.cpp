#include "device/D2XXUnit.hpp"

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

FT_STATUS Reported(std::string_view Label, FT_STATUS Status) {
    if (Status != FT_OK) {
        ReportFTStatus(Label, Status);
    }
    return Status;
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
template <std::size_t N> std::string TextOf(const char (&Buffer)[N]) {
    return std::string(Buffer, ::strnlen(Buffer, N));
}

void* IndexArgument(DWORD DeviceIndex) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(DeviceIndex));
}

} // namespace

FT_STATUS GetFTDeviceCount() {
    return Reported(device::kLabelGetFTDeviceCount,
                    FT_ListDevices(&DeviceCount, nullptr, FT_LIST_NUMBER_ONLY));
}

FT_STATUS GetFTDeviceSerialNo(DWORD DeviceIndex) {
    const FT_STATUS status = FT_ListDevices(IndexArgument(DeviceIndex), SerialNumberBuf,
                                            FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER);
    if (status == FT_OK) {
        DeviceString = TextOf(SerialNumberBuf);
    }
    return Reported(device::kLabelGetFTDeviceSerialNo, status);
}

FT_STATUS GetFTDeviceDescription(DWORD DeviceIndex) {
    const FT_STATUS status = FT_ListDevices(IndexArgument(DeviceIndex), DescriptionBuf,
                                            FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
    if (status == FT_OK) {
        DeviceString = TextOf(DescriptionBuf);
    }
    return Reported(device::kLabelGetFTDeviceDescription, status);
}

FT_STATUS Open_USB_Device_By_Serial_Number(const std::string& Serial) {
    CopyToSerialBuf(Serial);
    return Reported(device::kLabelOpen,
                    FT_OpenEx(OpenSerialBuf, FT_OPEN_BY_SERIAL_NUMBER, &DeviceHandle));
}

FT_STATUS CloseFTDevice() {
    return Reported(device::kLabelClose, FT_Close(DeviceHandle));
}

FT_STATUS ResetFTDevice() {
    return Reported(device::kLabelReset, FT_ResetDevice(DeviceHandle));
}

FT_STATUS ReadFTDeviceEEPROM() {
    device::prepareProgramData(EEProgramData, ManufacturerBuf, ManufacturerIdBuf, DescriptionBuf,
                               SerialNumberBuf);
    return Reported(device::kLabelRead, FT_EE_Read(DeviceHandle, &EEProgramData));
}

FT_STATUS ProgramFTDeviceEEPROM() {
    return Reported(device::kLabelProgram, FT_EE_Program(DeviceHandle, &EEProgramData));
}

} // namespace rarizoz::D2XXUnit
