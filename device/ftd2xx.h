// The D2XX calls this program makes, declared from their documented behaviour.
// The implementation over libftdi1 lives in platform/d2xx.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t UCHAR;

typedef DWORD FT_STATUS;
typedef void* FT_HANDLE;

enum {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
    FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
    FT_FAILED_TO_WRITE_DEVICE = 10,
    FT_EEPROM_READ_FAILED = 11,
    FT_EEPROM_WRITE_FAILED = 12,
    FT_EEPROM_ERASE_FAILED = 13,
    FT_EEPROM_NOT_PRESENT = 14,
    FT_EEPROM_NOT_PROGRAMMED = 15,
    FT_INVALID_ARGS = 16,
    FT_NOT_SUPPORTED = 17,
    FT_OTHER_ERROR = 18
};

#define FT_LIST_NUMBER_ONLY 0x80000000u
#define FT_LIST_BY_INDEX 0x40000000u
#define FT_OPEN_BY_SERIAL_NUMBER 1u
#define FT_OPEN_BY_DESCRIPTION 2u
// A location names where a chip sits: its USB port and, on a chip of several, the
// channel. FT_ListDevices by index gives it as a DWORD; FT_OpenEx takes it in place of
// the pointer. Here a location is a number this library gives each port and channel it
// has listed, the same for as long as the program runs; 0 is none.
#define FT_OPEN_BY_LOCATION 4u

// The chip types FT_GetDeviceInfo tells, as D2XX numbers them.
typedef DWORD FT_DEVICE;
enum {
    FT_DEVICE_BM = 0,
    FT_DEVICE_AM = 1,
    FT_DEVICE_UNKNOWN = 3,
    FT_DEVICE_2232C = 4,
    FT_DEVICE_232R = 5,
    FT_DEVICE_2232H = 6,
    FT_DEVICE_4232H = 7,
    FT_DEVICE_232H = 8,
    FT_DEVICE_X_SERIES = 9
};

// Buffer sizes the caller provides for the four EEPROM strings.
#define FT_MANUFACTURER_BUF_SIZE 64
#define FT_MANUFACTURER_ID_BUF_SIZE 16
#define FT_DESCRIPTION_BUF_SIZE 64
#define FT_SERIAL_NUMBER_BUF_SIZE 16

// The EEPROM record, version 2. Field order is part of the interface.
typedef struct ft_program_data {
    DWORD Signature1; // 0x00000000
    DWORD Signature2; // 0xFFFFFFFF
    DWORD Version;    // 2 for this layout
    WORD VendorId;
    WORD ProductId;
    char* Manufacturer;
    char* ManufacturerId;
    char* Description;
    char* SerialNumber;
    WORD MaxPower; // mA
    WORD PnP;
    WORD SelfPowered;
    WORD RemoteWakeup;
    // BM
    UCHAR Rev4;
    UCHAR IsoIn;
    UCHAR IsoOut;
    UCHAR PullDownEnable;
    UCHAR SerNumEnable;
    UCHAR USBVersionEnable;
    WORD USBVersion;
    // FT2232C
    UCHAR Rev5;
    UCHAR IsoInA;
    UCHAR IsoInB;
    UCHAR IsoOutA;
    UCHAR IsoOutB;
    UCHAR PullDownEnable5;
    UCHAR SerNumEnable5;
    UCHAR USBVersionEnable5;
    WORD USBVersion5;
    UCHAR AIsHighCurrent;
    UCHAR BIsHighCurrent;
    UCHAR IFAIsFifo;
    UCHAR IFAIsFifoTar;
    UCHAR IFAIsFastSer;
    UCHAR AIsVCP;
    UCHAR IFBIsFifo;
    UCHAR IFBIsFifoTar;
    UCHAR IFBIsFastSer;
    UCHAR BIsVCP;
    // FT232R
    UCHAR UseExtOsc;
    UCHAR HighDriveIOs;
    UCHAR EndpointSize;
    UCHAR PullDownEnableR;
    UCHAR SerNumEnableR;
    UCHAR InvertTXD;
    UCHAR InvertRXD;
    UCHAR InvertRTS;
    UCHAR InvertCTS;
    UCHAR InvertDTR;
    UCHAR InvertDSR;
    UCHAR InvertDCD;
    UCHAR InvertRI;
    UCHAR Cbus0;
    UCHAR Cbus1;
    UCHAR Cbus2;
    UCHAR Cbus3;
    UCHAR Cbus4;
    UCHAR RIsD2XX;
} FT_PROGRAM_DATA, *PFT_PROGRAM_DATA;

#define FT_PROGRAM_DATA_SIGNATURE1 0x00000000u
#define FT_PROGRAM_DATA_SIGNATURE2 0xFFFFFFFFu
#define FT_PROGRAM_DATA_VERSION 2u

FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags);
FT_STATUS FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle);
FT_STATUS FT_Close(FT_HANDLE ftHandle);
FT_STATUS FT_ResetDevice(FT_HANDLE ftHandle);
FT_STATUS FT_EE_Read(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData);
FT_STATUS FT_EE_Program(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData);
// What an open handle's chip is: its type, its VID and PID as (VID << 16) | PID, and its
// serial number and description as FT_ListDevices lists them (16 and 64 bytes). Any of
// the pointers may be null; Dummy is not used.
FT_STATUS FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* lpftDevice, DWORD* lpdwID,
                           char* SerialNumber, char* Description, void* Dummy);

#ifdef __cplusplus
}
#endif
