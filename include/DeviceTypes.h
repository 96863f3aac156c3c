// Records of a device definition, as the host also reads them.
#pragma once
#include <cstdint>

struct DEVPARMS {
    uint32_t Reserved0;
    uint32_t AdapterCode;
    uint8_t Reserved8;
    uint8_t Reserved9;
    uint16_t MakerID;
    uint16_t DeviceID;
    uint8_t DataWidth;
    uint8_t ReservedF;
    uint32_t DeviceSize;     // words
    uint32_t NumSectors;
    uint16_t NumPins;
    uint16_t PowerValue1;
    uint16_t PowerValue2;
    uint16_t PowerValue3;
    uint32_t Reserved20;
    uint32_t EraseTimeout;
    uint32_t ProgTimeout;
    uint32_t Reserved2C;
    uint32_t BBMarkPos;
    uint32_t ReadOptions;
    uint32_t CmdOptions;
    uint32_t AlgOptions;
    uint8_t Reserved40[20];
};

struct DEVPIN {
    uint32_t Function;   // PIN_NAME_E; 31 = unused
    uint32_t Kind;
};
using DEVPINS = DEVPIN;

struct DEVSECTORS {
    uint32_t FirstBlockStart;
    uint32_t FirstBlockEnd;
    uint32_t LastBlockStart;
    uint32_t LastBlockEnd;
};

// A run of equal sectors. A list of groups ends at one whose count or size is 0.
struct DEVSECTORGROUPS {
    uint32_t Start;   // word address of the group's first sector
    uint32_t Count;   // sectors in the group
    uint32_t Size;    // words per sector
};
struct DEVPARMS_64;

struct StdNandParamsPins;
struct NAND_OTP_Info;
struct NandDieInfo;

// One device definition: the tables an algorithm object is built from. `sectors` or
// `groups` (a device without a sector table) describes the device's sectors; `dies`, when
// given, one entry per die; `use8BitMarks`: 8-bit bad-block marks on a 16-bit device.
struct DeviceDefinition {
    const char* name;
    DEVPARMS* parms;
    DEVPINS* pins;
    DEVSECTORS* sectors;
    DEVSECTORGROUPS* groups;
    StdNandParamsPins* params;
    NAND_OTP_Info* otp;
    NandDieInfo* dies;
    bool use8BitMarks;
};
