// Puts the device module and the scripted D2XX calls back to their start state,
// so each test begins as the program does.
#pragma once

#include "device/D2XXUnit.hpp"
#include "tests/support/ftd2xx_script.hpp"

#include <cstring>

namespace rarizoz::test {

// The device module alone, for tests over the real D2XX library.
inline void resetD2XXUnitState() {
    using namespace rarizoz::D2XXUnit;
    DeviceHandle = nullptr;
    ShowFTErrors = true;
    DeviceCount = 0;
    DeviceString.clear();
    DeviceLocation = 0;
    std::memset(OpenSerialBuf, 0, sizeof OpenSerialBuf);
    std::memset(ManufacturerBuf, 0, sizeof ManufacturerBuf);
    std::memset(ManufacturerIdBuf, 0, sizeof ManufacturerIdBuf);
    std::memset(DescriptionBuf, 0, sizeof DescriptionBuf);
    std::memset(SerialNumberBuf, 0, sizeof SerialNumberBuf);
    std::memset(&EEProgramData, 0, sizeof EEProgramData);
}

inline void resetD2XXUnit() {
    resetScript();
    resetD2XXUnitState();
}

} // namespace rarizoz::test
