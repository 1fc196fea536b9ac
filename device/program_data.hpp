// FT_PROGRAM_DATA as it goes into FT_EE_Read: signatures, version 2, the four string
// buffers, every other field zero.
#pragma once

#include "device/ftd2xx.h"

#include <cstring>

namespace rarizoz::device {

// The buffers must hold FT_MANUFACTURER_BUF_SIZE, FT_MANUFACTURER_ID_BUF_SIZE,
// FT_DESCRIPTION_BUF_SIZE and FT_SERIAL_NUMBER_BUF_SIZE bytes; they are not cleared.
inline void prepareProgramData(FT_PROGRAM_DATA& record, char* manufacturer, char* manufacturerId,
                               char* description, char* serialNumber) {
    std::memset(&record, 0, sizeof record);
    record.Signature1 = FT_PROGRAM_DATA_SIGNATURE1;
    record.Signature2 = FT_PROGRAM_DATA_SIGNATURE2;
    record.Version = FT_PROGRAM_DATA_VERSION;
    record.Manufacturer = manufacturer;
    record.ManufacturerId = manufacturerId;
    record.Description = description;
    record.SerialNumber = serialNumber;
}

} // namespace rarizoz::device
