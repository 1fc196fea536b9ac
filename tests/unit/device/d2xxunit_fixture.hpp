// Each test starts from the device module's start state.
#pragma once

#include "device/D2XXUnit.hpp"
#include "tests/support/d2xxunit_state.hpp"
#include "tests/support/ftd2xx_script.hpp"

#include <gtest/gtest.h>

namespace rarizoz::D2XXUnit {

class D2XXUnitTest : public testing::Test {
protected:
    void SetUp() override { test::resetD2XXUnit(); }

    static test::FtScript& ftScript() { return test::ftScript(); }
};

} // namespace rarizoz::D2XXUnit
