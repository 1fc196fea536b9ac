// Reading what `udevadm test` prints about the device it ran the rules for. Pure.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rarizoz::emulator::test {

// The value udevadm gave one property of the device, if it printed that property. Up to
// systemd 252 each property is a line of its own, at the start of the line; from systemd 257
// on the properties are indented under a heading "Properties:", which ends at the next line
// that is not indented.
std::optional<std::string> udevadmProperty(const std::string& output, const std::string& name);

// The commands udevadm would run for the device, in order, builtins ("kmod load x") and
// programs alike. Up to systemd 252 each is a line "run: 'COMMAND'"; from systemd 257 on they
// are indented under a heading "Queued commands:", each as "RUN{builtin} : COMMAND" or
// "RUN{program} : COMMAND".
std::vector<std::string> udevadmRunCommands(const std::string& output);

} // namespace rarizoz::emulator::test
