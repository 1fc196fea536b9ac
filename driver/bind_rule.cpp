#include "driver/bind_rule.hpp"

#include "driver/udev_releases.hpp"

namespace rarizoz::driver {

namespace {

std::string marker(UsbPair pair) {
    return "# RARIZOZ-BIND " + pairText(pair);
}

// The same test for FTDI silicon as 70-rarizoz-ftdi.rules: another device that happens to
// carry the pair (a USB disk, a keyboard) must not be handed to ftdi_sio. The driver is
// loaded first: a maker's pair does not load it by itself.
constexpr std::string_view kTemplate =
    R"(# Written by rarizoz --bind: hands every USB device with VID:PID @PAIR@ that looks
# like FTDI silicon to the kernel's ftdi_sio driver when it is plugged in.
# "sudo rarizoz --unbind @PAIR@" removes this file again; udev notices by itself.

ACTION!="add", GOTO="@END@"
SUBSYSTEM!="usb", GOTO="@END@"
ENV{DEVTYPE}!="usb_device", GOTO="@END@"
ATTR{idVendor}!="@VENDOR@", GOTO="@END@"
ATTR{idProduct}!="@PRODUCT@", GOTO="@END@"
ATTR{bDeviceClass}!="00", GOTO="@END@"
ATTR{bcdDevice}!="@FTDI_RELEASE_NUMBERS@", GOTO="@END@"
ENV{ID_USB_INTERFACES}=="", IMPORT{builtin}="usb_id"
ENV{ID_USB_INTERFACES}!=":ffffff:", GOTO="@END@"
RUN{builtin}+="kmod load ftdi_sio"
RUN+="/bin/sh -c 'echo @ID@ > /sys/bus/usb-serial/drivers/ftdi_sio/new_id'"

LABEL="@END@"
)";

void replaceAll(std::string& text, std::string_view name, const std::string& value) {
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size())) {
        text.replace(at, name.size(), value);
    }
}

} // namespace

std::string bindRuleFileName(UsbPair pair) {
    std::string name = pairText(pair);
    name[4] = '-';
    return "71-rarizoz-bind-" + name + ".rules";
}

std::string bindRuleText(UsbPair pair) {
    const std::string text = pairText(pair);
    std::string rule = marker(pair) + "\n" + std::string(kTemplate);
    replaceAll(rule, kReleaseNumbersPlaceholder, udevReleaseNumbers());
    replaceAll(rule, "@PAIR@", text);
    replaceAll(rule, "@VENDOR@", text.substr(0, 4));
    replaceAll(rule, "@PRODUCT@", text.substr(5, 4));
    replaceAll(rule, "@ID@", driverIdText(pair));
    replaceAll(rule, "@END@", "rarizoz_bind_" + text.substr(0, 4) + "_" + text.substr(5, 4));
    return rule;
}

bool isOurBindRule(std::string_view text, UsbPair pair) {
    const std::string expected = marker(pair) + "\n";
    return text.substr(0, expected.size()) == expected;
}

} // namespace rarizoz::driver
