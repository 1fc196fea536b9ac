#include "platform/d2xx/eeprom_record.hpp"

#include "platform/d2xx/text_encoding.hpp"

#include <cstring>
#include <string_view>
#include <tuple>

namespace rarizoz::d2xx {

namespace {

// Every field after the four string pointers; assignable for a mutable record.
template <class Record> auto otherFields(Record& d) {
    return std::tie(d.MaxPower, d.PnP, d.SelfPowered, d.RemoteWakeup, d.Rev4, d.IsoIn, d.IsoOut,
                    d.PullDownEnable, d.SerNumEnable, d.USBVersionEnable, d.USBVersion, d.Rev5,
                    d.IsoInA, d.IsoInB, d.IsoOutA, d.IsoOutB, d.PullDownEnable5, d.SerNumEnable5,
                    d.USBVersionEnable5, d.USBVersion5, d.AIsHighCurrent, d.BIsHighCurrent,
                    d.IFAIsFifo, d.IFAIsFifoTar, d.IFAIsFastSer, d.AIsVCP, d.IFBIsFifo,
                    d.IFBIsFifoTar, d.IFBIsFastSer, d.BIsVCP, d.UseExtOsc, d.HighDriveIOs,
                    d.EndpointSize, d.PullDownEnableR, d.SerNumEnableR, d.InvertTXD, d.InvertRXD,
                    d.InvertRTS, d.InvertCTS, d.InvertDTR, d.InvertDSR, d.InvertDCD, d.InvertRI,
                    d.Cbus0, d.Cbus1, d.Cbus2, d.Cbus3, d.Cbus4, d.RIsD2XX);
}

std::string_view bounded(const char* buffer, std::size_t size) {
    return {buffer, strnlen(buffer, size)};
}

bool sameString(const char* buffer, std::size_t size, const std::string& chip) {
    // A buffer without NUL holds size characters, which no decoded string has.
    return bounded(buffer, size) == chip;
}

} // namespace

bool recordUsable(const FT_PROGRAM_DATA* record) {
    return record != nullptr && record->Signature1 == FT_PROGRAM_DATA_SIGNATURE1 &&
           record->Signature2 == FT_PROGRAM_DATA_SIGNATURE2 &&
           record->Version == FT_PROGRAM_DATA_VERSION && record->Manufacturer != nullptr &&
           record->ManufacturerId != nullptr && record->Description != nullptr &&
           record->SerialNumber != nullptr;
}

void fillRecord(const EepromContents& chip, FT_PROGRAM_DATA& record) {
    record.VendorId = chip.fields.VendorId;
    record.ProductId = chip.fields.ProductId;
    otherFields(record) = otherFields(chip.fields);
    storeCut(chip.manufacturer, record.Manufacturer, FT_MANUFACTURER_BUF_SIZE);
    storeCut(chip.manufacturerId, record.ManufacturerId, FT_MANUFACTURER_ID_BUF_SIZE);
    storeCut(chip.description, record.Description, FT_DESCRIPTION_BUF_SIZE);
    storeCut(chip.serialNumber, record.SerialNumber, FT_SERIAL_NUMBER_BUF_SIZE);
}

RecordChange compareRecord(const FT_PROGRAM_DATA& record, const EepromContents& chip) {
    if (!sameString(record.Manufacturer, FT_MANUFACTURER_BUF_SIZE, chip.manufacturer) ||
        !sameString(record.ManufacturerId, FT_MANUFACTURER_ID_BUF_SIZE, chip.manufacturerId) ||
        !sameString(record.Description, FT_DESCRIPTION_BUF_SIZE, chip.description) ||
        !sameString(record.SerialNumber, FT_SERIAL_NUMBER_BUF_SIZE, chip.serialNumber)) {
        return RecordChange::Strings;
    }
    if (otherFields(record) != otherFields(chip.fields)) {
        return RecordChange::OtherFields;
    }
    if (record.VendorId != chip.fields.VendorId || record.ProductId != chip.fields.ProductId) {
        return RecordChange::VendorProduct;
    }
    return RecordChange::None;
}

} // namespace rarizoz::d2xx
