// The real binary as a child of the test, on the test's emulated bus, with the rules folder,
// sysfs and the kernel's module folder under a system root of the test's own: for --bind,
// --unbind and --show. The emulated kernel's ftdi_sio takes a pair written to its new_id as
// the kernel does.
//
// No module can be loaded here, so a `modprobe` of the test's own comes first in PATH: it
// notes how it was called and ends as the test says.
#pragma once

#include "driver/bind_rule.hpp"
#include "driver/usb_pair.hpp"
#include "tests/integration/cli/bus_commands.hpp"
#include "tests/integration/emulator/test_support.hpp"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace rarizoz::emulator {

inline constexpr driver::UsbPair kPair{0x1209, 0x0001};

inline std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SystemRootTest : public BusCommandTest {
protected:
    void SetUp() override {
        BusCommandTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        std::filesystem::create_directories(rules());
        std::filesystem::create_directory_symlink(bus_->rootDirectory() + "/sys", root() / "sys");
        std::filesystem::create_directories(dir_ / "bin");
        const std::filesystem::path modprobe = dir_ / "bin" / "modprobe";
        std::ofstream(modprobe) << "#!/bin/sh\n"
                                << "echo \"$*\" >> '" << modprobeLog().string() << "'\n"
                                << "exit \"${RARIZOZ_TEST_MODPROBE_STATUS:-0}\"\n";
        using Perms = std::filesystem::perms;
        std::filesystem::permissions(modprobe, Perms::owner_all | Perms::group_read |
                                                   Perms::group_exec | Perms::others_read |
                                                   Perms::others_exec);
    }

    std::filesystem::path root() const { return dir_ / "system"; }
    std::filesystem::path rules() const { return root() / "etc/udev/rules.d"; }
    std::filesystem::path rule() const { return rules() / driver::bindRuleFileName(kPair); }
    std::filesystem::path modprobeLog() const { return dir_ / "modprobe.log"; }
    // The running kernel's module folder, where rarizoz looks for modules.alias.
    std::filesystem::path modules() const {
        struct utsname names {};
        ::uname(&names);
        return root() / "lib/modules" / names.release;
    }

    // What every run of the binary gets besides: the test's system root, its modprobe first in
    // PATH.
    test::EnvChanges environment(test::EnvChanges env) const override {
        const char* path = std::getenv("PATH");
        env.emplace_back("RARIZOZ_SYSTEM_ROOT", root().string());
        env.emplace_back("PATH", (dir_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
        env.emplace_back("LC_ALL", "C.UTF-8"); // the system's own messages in English
        return BusCommandTest::environment(std::move(env));
    }

    // Every name in the rules folder, temporary ones included.
    std::vector<std::string> ruleNames() const {
        std::vector<std::string> names;
        for (const std::filesystem::path& file : test::filesIn(rules())) {
            names.push_back(file.filename().string());
        }
        return names;
    }

    std::vector<DriverIdWrite> newIdWrites() const {
        std::vector<DriverIdWrite> writes;
        for (const DriverIdWrite& write : bus_->driverIdWrites()) {
            if (write.file == DriverIdFile::NewId) {
                writes.push_back(write);
            }
        }
        return writes;
    }
};

} // namespace rarizoz::emulator
