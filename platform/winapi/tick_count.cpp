#include "platform/winapi/windows.hpp"

#include <chrono>

namespace rarizoz::winapi {

DWORD GetTickCount() {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    // Truncating to 32 bits is the wrap at 2^32 ms.
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

} // namespace rarizoz::winapi
