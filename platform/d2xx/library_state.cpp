/*
 * Holds the one process-wide library state and the steps shared by opens and EEPROM writes.
 * openRow() turns a listed device into an open chip owned by the handle table. WriteHooks notes
 * the chip's word count when a write reaches its before step, and finished() derives from the
 * difference how the write ended.
 */
#include "platform/d2xx/library_state.hpp"

namespace rarizoz::d2xx {

Library& library() {
    static Library instance;
    return instance;
}

// On a failed open no handle is added and *pHandle keeps its value.
FT_STATUS openRow(Library& lib, const DeviceRow& row, std::string serial, FT_HANDLE* pHandle) {
    auto opened = FtdiChip::open(row.busNumber, row.deviceAddress, row.channel);
    if (const OpenFailure* failure = std::get_if<OpenFailure>(&opened)) {
        switch (*failure) {
        case OpenFailure::NotFound:
            return FT_DEVICE_NOT_FOUND;
        case OpenFailure::NotOpened:
            return FT_DEVICE_NOT_OPENED;
        case OpenFailure::Resources:
            return FT_INSUFFICIENT_RESOURCES;
        }
    }
    auto device = std::make_unique<OpenDevice>();
    device->chip = std::get<std::unique_ptr<FtdiChip>>(std::move(opened));
    device->family = row.family;
    device->channel = row.channel;
    // Copied before the next line moves serial away.
    device->hookSerial = row.chipSerial.empty() ? std::string() : serial;
    device->serial = std::move(serial);
    device->description = row.description;
    device->vendorId = row.vendorId;
    device->productId = row.productId;
    *pHandle = lib.handles.add(std::move(device));
    return FT_OK;
}

namespace {

// A failed write that sent words and does not say it may have left them returned to the
// original, verified (writeVerified).
WriteEnd writeEnd(FT_STATUS status, std::size_t wordsSent) {
    if (status == kNotRestored) {
        return WriteEnd::MaybeHalfWritten;
    }
    if (wordsSent == 0) {
        return WriteEnd::Untouched;
    }
    return status == FT_OK ? WriteEnd::Written : WriteEnd::PutBack;
}

} // namespace

BeforeWrite WriteHooks::before() {
    return [this](std::span<const std::uint8_t> image) {
        reached_ = true;
        // The chip counts since its open, so this write's share is a difference: 40 here and 43 at
        // the end means 3 words.
        sentBefore_ = device_.chip->wordsSent();
        const BeforeEepromWrite& hook = library().beforeWrite;
        return !hook || hook(ImageToReplace{device_.hookSerial, chipType(), image});
    };
}

FT_STATUS WriteHooks::finished(FT_STATUS status) const {
    const AfterEepromWrite& hook = library().afterWrite;
    // A write that ended before its before step is not reported. One the before hook refused is,
    // since reached_ is set ahead of that call.
    if (reached_ && hook) {
        hook(FinishedWrite{device_.hookSerial, chipType(), status,
                           writeEnd(status, device_.chip->wordsSent() - sentBefore_)});
    }
    return status;
}

std::string_view WriteHooks::chipType() const {
    return device_.family ? chipTypeName(*device_.family) : "FTDI";
}

} // namespace rarizoz::d2xx
