// Device definition records of the NAND algorithm.
#pragma once
#include <cstdint>

#include "include/DeviceTypes.h"

using ushort = uint16_t;
using uchar = uint8_t;

// Socket pin functions the controller drives.
using PIN_NAME_E = uint32_t;
enum PIN_LEVEL_E : uint32_t { PIN_LOW = 0, PIN_HIGH = 1 };

// The obsolete parameter set: no pins, no die values.
struct StdNandParams {
    uint32_t NumBlocks;
    uint32_t NumImageBlocks;
    uint32_t PagesPerBlock;
    uint32_t BlkBadMax;
    uint32_t DataWordsPerPage;
    uint32_t SpareWordsPerPage;
    uint32_t AleStyle;
    uint32_t ReadTimeout;
    uint32_t ResetTimeout;
};

struct StdNandParamsPins {
    uint32_t NumBlocks;
    uint32_t NumImageBlocks;
    uint32_t PagesPerBlock;
    uint32_t BlkBadMax;
    uint32_t DataWordsPerPage;
    uint32_t SpareWordsPerPage;
    uint32_t AleStyle;            // 0-7
    uint32_t ReadTimeout;
    uint32_t ResetTimeout;
    PIN_NAME_E PinWE;
    PIN_NAME_E PinOE;
    PIN_NAME_E PinALE;
    PIN_NAME_E PinCLE;
    PIN_NAME_E PinCE;
    PIN_NAME_E PinSE;
    const char* BBParamName;   // null: "Bad block handling type"
    uint32_t BlockAttrOffset;     // added to a block number when the host's flags are asked
    uchar Reserved44;
    uchar SMWaitStates;
    uchar Reserved46[2];
};

struct NAND_OTP_Sector {
    uint32_t ImageSector;
    uint32_t Block;
    uint32_t Page;
    uint32_t Column;
};

struct NAND_OTP_Info {
    uint32_t NumSectors;
    uchar NumEntryCmds;
    uchar EntryCmds[14];
    uchar Flags;               // bit 0 read confirm, bit 1 program confirm
    uchar ReadConfirmCmd;
    uchar ProgConfirmCmd;
    const NAND_OTP_Sector* Sectors;
};

struct NandDieInfo {
    uint32_t DeviceID;
    uint32_t CEPin;
    uint32_t FirstBlock;
    uint32_t LastBlock;
};

// Flag bits of the device parameters that the algorithm tests.
namespace devflags {
constexpr uint32_t kReadTwoByteCmd = 0x11;          // ReadOptions: second read command 0x30
constexpr uint32_t kReadMaskIrqAddr = 1u << 8;      // ReadOptions: mask interrupts in address cycles
constexpr uint32_t kReadCeToggle = 1u << 16;        // ReadOptions: CE high and low after a command
constexpr uint32_t kReadReadyBitSel = 1u << 23;     // ReadOptions: ready bit = bits 20-22
constexpr uint32_t kCmdResetBeforeProg = 1u << 0;
constexpr uint32_t kCmdResetAfterIdRound = 1u << 1;
constexpr uint32_t kCmdResetBeforeRead = 1u << 2;
constexpr uint32_t kCmdDieResetAfterVerify = 1u << 4;
constexpr uint32_t kCmdFFBeforeDutState = 1u << 5;
constexpr uint32_t kAlgEraseByScheme = 1u << 0;
constexpr uint32_t kAlgReadIdTwice = 1u << 1;
constexpr uint32_t kAlgStdPathOnly = 1u << 2;
constexpr uint32_t kAlgSubtractStartBlk = 1u << 12;
constexpr uint32_t kAlgMaskIrqReads = 1u << 30;
constexpr uint32_t kAlgReverseSupplies = 1u << 31;
}  // namespace devflags
