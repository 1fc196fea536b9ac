// What a running child of the test has printed so far, read through /proc from the file its
// standard output goes to (runProcess captures it in one): so that a test acts once the
// binary waits for it, and only then.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace rarizoz::emulator::test {

inline std::string printedSoFar(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/fd/1", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// True once the child's standard output holds `text`; false, with a failure, when the child
// has not printed it within a minute (a bound for a hung run, not a timing check).
inline bool awaitPrinted(int pid, const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end) {
        if (printedSoFar(pid).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "never printed: " << text << "\nprinted:\n" << printedSoFar(pid);
    return false;
}

// The line the commands print once they listen for the replug.
inline const std::string kReplugRequest = "Bitte das Gerät jetzt aus- und wieder einstecken";

// One line to rarizoz-emulator's control FIFO, which it holds open.
inline void sendControl(const std::string& fifo, const std::string& line) {
    std::ofstream out(fifo);
    out << line << '\n';
    out.close();
    EXPECT_TRUE(out) << "cannot write to " << fifo;
}

} // namespace rarizoz::emulator::test
