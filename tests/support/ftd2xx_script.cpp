#include "tests/support/ftd2xx_script.hpp"

#include "device/listed_serial.hpp"

#include <algorithm>
#include <cstring>

namespace rarizoz::test {

namespace {

FtScript& scriptInstance() {
    static FtScript script;
    return script;
}

void store(const std::string& text, char* buffer, std::size_t size) {
    const std::size_t n = std::min(text.size(), size);
    std::memcpy(buffer, text.data(), n);
    if (n < size) {
        buffer[n] = '\0';
    }
}

DWORD locationOf(DWORD index) {
    const FtScript& script = scriptInstance();
    if (index < script.devices.size() && script.devices[index].location != 0) {
        return script.devices[index].location;
    }
    return index + 1;
}

FT_STATUS listByIndex(FtCall& call, char* buffer, std::size_t size,
                      const std::map<DWORD, FT_STATUS>& statuses,
                      std::string ScriptedDevice::*text) {
    FtScript& script = scriptInstance();
    const auto index = static_cast<DWORD>(call.arg1);
    FT_STATUS status = index < script.devices.size() ? FT_OK : FT_DEVICE_NOT_FOUND;
    if (const auto it = statuses.find(index); it != statuses.end()) {
        status = it->second;
    }
    if (status == FT_OK) {
        store(index < script.devices.size() ? script.devices[index].*text : std::string(), buffer,
              size);
    } else if (script.failureBytes) {
        store(*script.failureBytes, buffer, size);
    }
    return status;
}

void copyRecord(FtCall& call, const FT_PROGRAM_DATA* record) {
    call.recordAddress = const_cast<PFT_PROGRAM_DATA>(record);
    const auto* bytes = reinterpret_cast<const unsigned char*>(record);
    call.recordBytes.assign(bytes, bytes + sizeof(FT_PROGRAM_DATA));
    std::memcpy(&call.record, record, sizeof(FT_PROGRAM_DATA));
}

} // namespace

std::vector<FtCall> FtScript::callsOf(FtFunction function) const {
    std::vector<FtCall> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
                 [function](const FtCall& call) { return call.function == function; });
    return found;
}

FtScript& ftScript() {
    return scriptInstance();
}

void resetScript() {
    scriptInstance() = FtScript{};
}

} // namespace rarizoz::test

using rarizoz::test::FtCall;
using rarizoz::test::FtFunction;
using rarizoz::test::ftScript;

extern "C" {

FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) {
    FtCall call;
    call.function = FtFunction::ListDevices;
    call.arg1 = reinterpret_cast<std::uintptr_t>(pArg1);
    call.arg2 = pArg2;
    call.flags = Flags;
    ftScript().calls.push_back(call);

    auto& script = ftScript();
    if (Flags == FT_LIST_NUMBER_ONLY) {
        auto* count = static_cast<DWORD*>(pArg1);
        if (script.countStatus == FT_OK) {
            *count = script.countValue.value_or(static_cast<DWORD>(script.devices.size()));
        } else if (script.countStoredOnFailure) {
            *count = *script.countStoredOnFailure;
        }
        return script.countStatus;
    }
    if (Flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER)) {
        return rarizoz::test::listByIndex(call, static_cast<char*>(pArg2),
                                          FT_SERIAL_NUMBER_BUF_SIZE, script.serialStatus,
                                          &rarizoz::test::ScriptedDevice::serial);
    }
    if (Flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION)) {
        return rarizoz::test::listByIndex(call, static_cast<char*>(pArg2), FT_DESCRIPTION_BUF_SIZE,
                                          script.descriptionStatus,
                                          &rarizoz::test::ScriptedDevice::description);
    }
    if (Flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION)) {
        const auto index = static_cast<DWORD>(call.arg1);
        FT_STATUS status = index < script.devices.size() ? FT_OK : FT_DEVICE_NOT_FOUND;
        if (const auto it = script.locationStatus.find(index); it != script.locationStatus.end()) {
            status = it->second;
        }
        if (status == FT_OK) {
            *static_cast<DWORD*>(pArg2) = rarizoz::test::locationOf(index);
        }
        return status;
    }
    return FT_INVALID_PARAMETER;
}

FT_STATUS FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) {
    FtCall call;
    call.function = FtFunction::OpenEx;
    call.openArg = pArg1;
    call.flags = Flags;
    call.handleOut = pHandle;
    auto& script = ftScript();
    FT_STATUS status = script.openStatus;
    if (Flags == FT_OPEN_BY_LOCATION) {
        status = script.locationOpenStatus.value_or(script.openStatus);
        script.openedByLocation.reset();
        for (std::size_t i = 0; i < script.devices.size(); ++i) {
            if (rarizoz::test::locationOf(static_cast<DWORD>(i)) ==
                reinterpret_cast<std::uintptr_t>(pArg1)) {
                script.openedByLocation = i;
            }
        }
    } else {
        const auto* text = static_cast<const char*>(pArg1);
        // The caller passes its 50-byte serial buffer.
        call.openText = std::string(text, ::strnlen(text, 50));
        call.openBuffer = std::string(text, 50);
    }
    script.calls.push_back(call);
    if (status == FT_OK) {
        *pHandle = script.openHandle;
    }
    return status;
}

FT_STATUS FT_Close(FT_HANDLE ftHandle) {
    FtCall call;
    call.function = FtFunction::Close;
    call.handle = ftHandle;
    ftScript().calls.push_back(call);
    return ftScript().closeStatus;
}

FT_STATUS FT_ResetDevice(FT_HANDLE ftHandle) {
    FtCall call;
    call.function = FtFunction::ResetDevice;
    call.handle = ftHandle;
    ftScript().calls.push_back(call);
    return ftScript().resetStatus;
}

FT_STATUS FT_EE_Read(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData) {
    FtCall call;
    call.function = FtFunction::EE_Read;
    call.handle = ftHandle;
    rarizoz::test::copyRecord(call, pData);
    ftScript().calls.push_back(call);
    if (ftScript().readFills) {
        ftScript().readFills(*pData);
    }
    return ftScript().readStatus;
}

FT_STATUS FT_EE_Program(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData) {
    FtCall call;
    call.function = FtFunction::EE_Program;
    call.handle = ftHandle;
    rarizoz::test::copyRecord(call, pData);
    ftScript().calls.push_back(call);
    return ftScript().programStatus;
}

FT_STATUS FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* lpftDevice, DWORD* lpdwID,
                           char* SerialNumber, char* Description, void* /*Dummy*/) {
    FtCall call;
    call.function = FtFunction::GetDeviceInfo;
    call.handle = ftHandle;
    auto& script = ftScript();
    script.calls.push_back(call);
    if (script.infoStatus != FT_OK) {
        return script.infoStatus;
    }
    const rarizoz::test::ScriptedDevice* opened =
        script.openedByLocation ? &script.devices[*script.openedByLocation] : nullptr;
    if (lpftDevice != nullptr) {
        *lpftDevice = FT_DEVICE_232R;
    }
    if (lpdwID != nullptr) {
        *lpdwID = 0x04036001;
    }
    if (SerialNumber != nullptr) {
        const std::string serial =
            script.infoSerial.value_or(opened != nullptr ? opened->serial : std::string());
        rarizoz::test::store(std::string(rarizoz::device::listedSerial(serial)), SerialNumber,
                             FT_SERIAL_NUMBER_BUF_SIZE);
    }
    if (Description != nullptr) {
        const std::string description = opened != nullptr ? opened->description : std::string();
        rarizoz::test::store(description.substr(0, FT_DESCRIPTION_BUF_SIZE - 1), Description,
                             FT_DESCRIPTION_BUF_SIZE);
    }
    return FT_OK;
}

} // extern "C"
