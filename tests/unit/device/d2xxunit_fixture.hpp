// Puts the device module and the scripted D2XX calls back to their start state.
#ifndef RARIZOZ_TESTS_UNIT_DEVICE_D2XXUNIT_FIXTURE_HPP
#define RARIZOZ_TESTS_UNIT_DEVICE_D2XXUNIT_FIXTURE_HPP

#include "device/D2XXUnit.hpp"
#include "tests/support/ftd2xx_script.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace rarizoz::D2XXUnit {

class D2XXUnitTest : public testing::Test {
protected:
    void SetUp() override {
        test::ResetScript();
        DeviceHandle = nullptr;
        ShowFTErrors = true;
        DeviceCount = 0;
        DeviceString.clear();
        std::memset(OpenSerialBuf, 0, sizeof OpenSerialBuf);
        std::memset(ManufacturerBuf, 0, sizeof ManufacturerBuf);
        std::memset(ManufacturerIdBuf, 0, sizeof ManufacturerIdBuf);
        std::memset(DescriptionBuf, 0, sizeof DescriptionBuf);
        std::memset(SerialNumberBuf, 0, sizeof SerialNumberBuf);
        std::memset(&EEProgramData, 0, sizeof EEProgramData);
    }

    static test::FtScript& Script() { return test::Script(); }
};

} // namespace rarizoz::D2XXUnit

#endif
