// A second program using the D2XX library on the same emulated chips, run
// as a child process of a test (under its bus) or under rarizoz-emulator.
//   d2xx_client program SERIAL VID PID [--wait]
//       opens, resets and reads the chip as the window does, then (after a
//       line on stdin with --wait) sets VID and PID and programs it
//   d2xx_client read SERIAL [--wait]
//       opens and resets, then (after a line on stdin with --wait) reads
// Prints one line per step: "ready", "read STATUS VID PID", "program STATUS".
// Exits 0 when it got through the steps whatever their statuses, 2 for bad
// arguments, 3 when the chip did not open.
#include "device/ftd2xx.h"
#include "tests/support/prepared_record.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

using rarizoz::test::PreparedRecord;

void say(const std::string& line) {
    std::cout << line << std::endl;
}

void awaitGo() {
    say("ready");
    std::string line;
    std::getline(std::cin, line);
}

void read(FT_HANDLE handle, PreparedRecord& record) {
    const FT_STATUS status = FT_EE_Read(handle, record.get());
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x %04x", record.data().VendorId, record.data().ProductId);
    say("read " + std::to_string(status) + " " + ids);
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    const bool program = mode == "program" && (argc == 5 || argc == 6);
    const bool readOnly = mode == "read" && (argc == 3 || argc == 4);
    if (!program && !readOnly) {
        std::fprintf(stderr, "d2xx_client: bad arguments\n");
        return 2;
    }
    const bool wait = std::string(argv[argc - 1]) == "--wait";

    std::string serial = argv[2];
    FT_HANDLE handle = nullptr;
    if (FT_OpenEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle) != FT_OK) {
        std::fprintf(stderr, "d2xx_client: cannot open %s\n", serial.c_str());
        return 3;
    }
    FT_ResetDevice(handle);
    const auto record = std::make_unique<PreparedRecord>();
    if (readOnly) {
        if (wait) {
            awaitGo();
        }
        read(handle, *record);
    } else {
        read(handle, *record);
        if (wait) {
            awaitGo();
        }
        record->data().VendorId = static_cast<WORD>(std::strtoul(argv[3], nullptr, 16));
        record->data().ProductId = static_cast<WORD>(std::strtoul(argv[4], nullptr, 16));
        say("program " + std::to_string(FT_EE_Program(handle, record->get())));
    }
    FT_Close(handle);
    return 0;
}
