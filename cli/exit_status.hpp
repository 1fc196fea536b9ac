// What the program's exit status says.
#pragma once

namespace rarizoz::cli {

enum ExitStatus : int {
    kExitDone = 0,   // done, also when nothing needed doing
    kExitFailed = 1, // a device, EEPROM, file or backup failure, or the question answered no
    kExitUsage = 2,  // the command line is wrong
};

} // namespace rarizoz::cli
