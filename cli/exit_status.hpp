// What the program's exit status says.
#pragma once

namespace rarizoz::cli {

enum ExitStatus : int {
    kExitDone = 0,   // done, also when nothing needed doing
    kExitFailed = 1, // a device, EEPROM, file or backup failure, the question answered no, or
                     // no display for the window
    kExitUsage = 2,  // the command line is wrong
};

} // namespace rarizoz::cli
