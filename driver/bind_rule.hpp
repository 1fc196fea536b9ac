// The udev rule that `rarizoz --bind` writes for one pair: at every plug-in of a device with
// that pair that looks like FTDI silicon it loads ftdi_sio and hands it the pair. Pure.
#pragma once

#include "driver/usb_pair.hpp"

#include <string>
#include <string_view>

namespace rarizoz::driver {

// "71-rarizoz-bind-1209-0001.rules": after the shipped 70-rarizoz-ftdi.rules.
std::string bindRuleFileName(UsbPair pair);

// The rule's text. Its first line is the marker that says it is ours, and for which pair.
std::string bindRuleText(UsbPair pair);

// Whether a rule file's text is the one we write for that pair: its first line is our marker
// for exactly that pair. A file without it is someone else's and is never changed.
bool isOurBindRule(std::string_view text, UsbPair pair);

} // namespace rarizoz::driver
