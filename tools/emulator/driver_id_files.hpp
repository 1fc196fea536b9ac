// ftdi_sio's files that take pairs (DriverIdFile), as plain files in the
// testbed, and a thread that takes what is written to them: each line is
// logged, then applied to the driver's table, and a pair taken through
// new_id then binds the driver wherever it can. A write is noticed when its
// writer closes the file (inotify), so it works for a writer in this process
// and in any other under the same testbed alike.
#pragma once

#include "tools/emulator/driver_ids.hpp"
#include "tools/emulator/emulator.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace rarizoz::emulator {

class DriverIdFiles {
public:
    // Makes the driver's folders in the testbed under root, the files
    // (empty), and starts the thread. attach runs after each pair new_id
    // takes, with this object's lock held; it must not call back into this
    // object. Throws EmulatorError when the files cannot be made or watched.
    DriverIdFiles(std::string root, DriverIdTable& table, std::function<void()> attach);
    // Stops the thread.
    ~DriverIdFiles();
    DriverIdFiles(const DriverIdFiles&) = delete;
    DriverIdFiles& operator=(const DriverIdFiles&) = delete;

    // Takes every write that completed before the call, in the order the
    // writers closed the files.
    void settle();
    // Every line taken so far.
    std::vector<DriverIdWrite> writes();

private:
    void watch();
    // These expect mutex_ held.
    // Each file that was closed after a write, in order, read from the
    // inotify queue without waiting.
    std::vector<DriverIdFile> closedFiles();
    void take(DriverIdFile file);
    void takeClosed();

    const std::string root_;
    DriverIdTable& table_;
    const std::function<void()> attach_;
    int inotify_ = -1;
    int wake_ = -1;                      // an eventfd that stops the thread
    std::map<int, std::string> folders_; // inotify watch -> the folder it watches

    // Held while writes are taken and applied.
    std::mutex mutex_;
    std::vector<DriverIdWrite> writes_;
    std::thread thread_;
};

} // namespace rarizoz::emulator
