#include "tests/support/ftd2xx_script.hpp"

#include <algorithm>
#include <cstring>

namespace rarizoz::test {

namespace {

FtScript& Instance() {
    static FtScript script;
    return script;
}

void Store(const std::string& Text, char* Buffer, std::size_t Size) {
    const std::size_t n = std::min(Text.size(), Size);
    std::memcpy(Buffer, Text.data(), n);
    if (n < Size) {
        Buffer[n] = '\0';
    }
}

FT_STATUS ListByIndex(FtCall& Call, char* Buffer, std::size_t Size,
                      const std::map<DWORD, FT_STATUS>& Statuses,
                      std::string ScriptedDevice::*Text) {
    FtScript& script = Instance();
    const auto index = static_cast<DWORD>(Call.arg1);
    FT_STATUS status = index < script.devices.size() ? FT_OK : FT_DEVICE_NOT_FOUND;
    if (const auto it = Statuses.find(index); it != Statuses.end()) {
        status = it->second;
    }
    if (status == FT_OK) {
        Store(index < script.devices.size() ? script.devices[index].*Text : std::string(), Buffer,
              Size);
    } else if (script.failureBytes) {
        Store(*script.failureBytes, Buffer, Size);
    }
    return status;
}

void CopyRecord(FtCall& Call, const FT_PROGRAM_DATA* Record) {
    Call.recordAddress = const_cast<PFT_PROGRAM_DATA>(Record);
    const auto* bytes = reinterpret_cast<const unsigned char*>(Record);
    Call.recordBytes.assign(bytes, bytes + sizeof(FT_PROGRAM_DATA));
    std::memcpy(&Call.record, Record, sizeof(FT_PROGRAM_DATA));
}

} // namespace

std::vector<FtCall> FtScript::CallsOf(FtFunction function) const {
    std::vector<FtCall> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
                 [function](const FtCall& call) { return call.function == function; });
    return found;
}

FtScript& Script() {
    return Instance();
}

void ResetScript() {
    Instance() = FtScript{};
}

} // namespace rarizoz::test

using rarizoz::test::FtCall;
using rarizoz::test::FtFunction;
using rarizoz::test::Script;

extern "C" {

FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) {
    FtCall call;
    call.function = FtFunction::ListDevices;
    call.arg1 = reinterpret_cast<std::uintptr_t>(pArg1);
    call.arg2 = pArg2;
    call.flags = Flags;
    Script().calls.push_back(call);

    auto& script = Script();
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
        return rarizoz::test::ListByIndex(call, static_cast<char*>(pArg2),
                                          FT_SERIAL_NUMBER_BUF_SIZE, script.serialStatus,
                                          &rarizoz::test::ScriptedDevice::serial);
    }
    if (Flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION)) {
        return rarizoz::test::ListByIndex(call, static_cast<char*>(pArg2), FT_DESCRIPTION_BUF_SIZE,
                                          script.descriptionStatus,
                                          &rarizoz::test::ScriptedDevice::description);
    }
    return FT_INVALID_PARAMETER;
}

FT_STATUS FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) {
    FtCall call;
    call.function = FtFunction::OpenEx;
    call.openArg = pArg1;
    call.flags = Flags;
    call.handleOut = pHandle;
    const auto* text = static_cast<const char*>(pArg1);
    // The caller passes its 50-byte serial buffer.
    call.openText = std::string(text, ::strnlen(text, 50));
    call.openBuffer = std::string(text, 50);
    Script().calls.push_back(call);
    if (Script().openStatus == FT_OK) {
        *pHandle = Script().openHandle;
    }
    return Script().openStatus;
}

FT_STATUS FT_Close(FT_HANDLE ftHandle) {
    FtCall call;
    call.function = FtFunction::Close;
    call.handle = ftHandle;
    Script().calls.push_back(call);
    return Script().closeStatus;
}

FT_STATUS FT_ResetDevice(FT_HANDLE ftHandle) {
    FtCall call;
    call.function = FtFunction::ResetDevice;
    call.handle = ftHandle;
    Script().calls.push_back(call);
    return Script().resetStatus;
}

FT_STATUS FT_EE_Read(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData) {
    FtCall call;
    call.function = FtFunction::EE_Read;
    call.handle = ftHandle;
    rarizoz::test::CopyRecord(call, pData);
    Script().calls.push_back(call);
    if (Script().readFills) {
        Script().readFills(*pData);
    }
    return Script().readStatus;
}

FT_STATUS FT_EE_Program(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData) {
    FtCall call;
    call.function = FtFunction::EE_Program;
    call.handle = ftHandle;
    rarizoz::test::CopyRecord(call, pData);
    Script().calls.push_back(call);
    return Script().programStatus;
}

} // extern "C"
