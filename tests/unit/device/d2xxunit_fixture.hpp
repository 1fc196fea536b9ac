// Each test starts from the device module's start state.
#ifndef RARIZOZ_TESTS_UNIT_DEVICE_D2XXUNIT_FIXTURE_HPP
#define RARIZOZ_TESTS_UNIT_DEVICE_D2XXUNIT_FIXTURE_HPP

#include "device/D2XXUnit.hpp"
#include "tests/support/d2xxunit_state.hpp"
#include "tests/support/ftd2xx_script.hpp"

#include <gtest/gtest.h>

namespace rarizoz::D2XXUnit {

class D2XXUnitTest : public testing::Test {
protected:
    void SetUp() override { test::ResetD2XXUnit(); }

    static test::FtScript& Script() { return test::Script(); }
};

} // namespace rarizoz::D2XXUnit

#endif
