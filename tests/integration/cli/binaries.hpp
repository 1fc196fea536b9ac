// The programs the command tests run.
#pragma once

#include <string>

namespace rarizoz::emulator {

inline const std::string kRarizoz = RARIZOZ_BINARY;
inline const std::string kLauncher = RARIZOZ_EMULATOR_BINARY;
// nobody, for a run without root.
inline constexpr const char* kUnprivilegedId = "65534";

} // namespace rarizoz::emulator
