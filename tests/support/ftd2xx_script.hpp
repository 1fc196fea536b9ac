// A scripted stand-in for the D2XX calls, for unit tests of the layers above them.
// The test sets what the bus holds and how each call answers; every call is recorded
// with its arguments as they were at the time of the call.
#pragma once

#include "device/ftd2xx.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rarizoz::test {

enum class FtFunction {
    ListDevices,
    OpenEx,
    Close,
    ResetDevice,
    EE_Read,
    EE_Program,
    GetDeviceInfo
};

struct ScriptedDevice {
    // Raw bytes. A serial of 16 or a description of 64 bytes fills its buffer with no NUL.
    std::string serial;
    std::string description;
    // What the by-index location query gives; 0: the device's index + 1.
    DWORD location = 0;
};

struct FtCall {
    FtFunction function = FtFunction::ListDevices;
    // FT_ListDevices: the first argument as a number, the second, the flags.
    std::uintptr_t arg1 = 0;
    void* arg2 = nullptr;
    DWORD flags = 0;
    // FT_OpenEx: the bytes of the NUL-terminated text, and the 50 bytes from its address;
    // by location, the location and no text.
    void* openArg = nullptr;
    std::string openText;
    std::string openBuffer;
    FT_HANDLE* handleOut = nullptr;
    // The handle passed to the other calls.
    FT_HANDLE handle = nullptr;
    // FT_EE_Read and FT_EE_Program: the record's address, and its bytes at the call
    // (padding included) with a typed copy of them.
    PFT_PROGRAM_DATA recordAddress = nullptr;
    std::vector<unsigned char> recordBytes;
    FT_PROGRAM_DATA record{};
};

struct FtScript {
    std::vector<ScriptedDevice> devices;

    // Count form. On success the value stored is countValue if set, else the number of
    // devices; on failure nothing is stored unless countStoredOnFailure is set.
    FT_STATUS countStatus = FT_OK;
    std::optional<DWORD> countValue;
    std::optional<DWORD> countStoredOnFailure;

    // By-index form; an index without an entry succeeds when the device exists and gives
    // FT_DEVICE_NOT_FOUND otherwise. A failing call writes failureBytes into the buffer
    // when set, to show that the caller does not read it.
    std::map<DWORD, FT_STATUS> serialStatus;
    std::map<DWORD, FT_STATUS> descriptionStatus;
    std::map<DWORD, FT_STATUS> locationStatus;
    std::optional<std::string> failureBytes;

    FT_STATUS openStatus = FT_OK;
    // By location: when set, the status of an open by location (else openStatus).
    std::optional<FT_STATUS> locationOpenStatus;
    // FT_GetDeviceInfo: its status, and the serial it reports: when unset, the serial of
    // the device whose location the last open by location named (empty for none).
    FT_STATUS infoStatus = FT_OK;
    std::optional<std::string> infoSerial;
    FT_HANDLE openHandle = reinterpret_cast<FT_HANDLE>(static_cast<std::uintptr_t>(0x5a17));
    FT_STATUS closeStatus = FT_OK;
    FT_STATUS resetStatus = FT_OK;
    FT_STATUS readStatus = FT_OK;
    // Runs on every FT_EE_Read, whatever its status, to play the library's part.
    std::function<void(FT_PROGRAM_DATA&)> readFills;
    FT_STATUS programStatus = FT_OK;

    std::vector<FtCall> calls;
    // The device the last open by location found, as an index into devices.
    std::optional<std::size_t> openedByLocation;

    std::vector<FtCall> callsOf(FtFunction function) const;
};

// The script every stand-in call answers from.
FtScript& ftScript();
// Back to an empty bus, every call succeeding, nothing recorded.
void resetScript();

} // namespace rarizoz::test
