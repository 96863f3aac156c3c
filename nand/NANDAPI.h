// The algorithm's only way to the programmer's FPGA NAND controller: registers, pins,
// address and command cycles, the gang data and compare ports, the page state machine,
// block RAM and the mass-storage stream engine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "include/AlgorithmTypes.h"
#include "lm/LM_Phapi.h"
#include "nand/NandDefs.h"
#include "platform/ProgAPI.h"

struct NAND_API_PARMS {
    uint32_t PageSize;        // words per page, data plus spare
    uint32_t NumAddrBytes;    // address cycles per page address
    uint32_t DataWidth;       // 8 or 16
    uint32_t WaitStates;      // state-machine wait states
    uint8_t TwoByteReadCmd;   // nonzero: the read command has a second byte
    uint32_t uSdelayBusyPoll; // delay before busy polling, microseconds
};

constexpr uint32_t HL_PAGE_RAM_SIZE = 0x4800;
constexpr uint32_t HL_PAGE_RAM_WINDOW = 0xFA824000u;

class alignas(kPooledObjectAlign) NANDHardwareAPI {
public:
    static NANDHardwareAPI* CreateObj();
    void DeleteObj();

    static void* operator new(std::size_t, void* where) { return where; }
    static void operator delete(void*, void*) {}
    static void operator delete(void*) {}

    NANDHardwareAPI();
    virtual ~NANDHardwareAPI();

    int Initialize(FlashProgAPI* host, bool legacy);
    bool SpeedUpInstalled() const { return m_bAccelerated; }
    bool IsDUTSpecificCESupported() const { return m_bAccelerated && m_Revision >= 5; }
    bool IsHLSupported() const { return m_HLRevision >= 2; }
    uint16_t FPGAVersion() const { return m_FPGAVersion; }
    uint8_t Revision() const { return m_Revision; }
    uint8_t HLRevision() const { return m_HLRevision; }
    bool IsHL() const { return m_FPGAVersion == 0xF112; }

    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
    void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint8_t dutMask);
    void ExtPinEnable(bool on);
    void SetDataPins(uint16_t value, bool drive);
    void RestoreHWDefaults();

    // Address and command cycles.
    void AddrWriteSet(const uint16_t bytes[4]);
    void SetCLE(bool on);
    void SetALE(bool on);

    // Gang data and compare ports. The 16-bit forms take a byte buffer of device words
    // (word k = data[2k] << 8 | data[2k+1]) and a count of words. The counting compares
    // fill firstExceed[4] (zeroed first) with element index | bit errors << 24 for each DUT
    // that passed the allowance; it may be null.
    void DataWriteBuff8(const uint8_t* data, uint32_t bytes);
    void DataWriteBuff16(const uint8_t* data, uint32_t words);
    uint16_t DataCompareBuff8(const uint8_t* data, uint32_t bytes);
    uint16_t DataCompareBuff16(const uint8_t* data, uint32_t words);
    uint16_t DataCompareBuff8(const uint8_t* data, uint32_t bytes, int allowed, uint32_t* firstExceed);
    uint16_t DataCompareBuff16(const uint8_t* data, uint32_t words, int allowed, uint32_t* firstExceed);

    // Self-tests of the accelerated FPGAs.
    void FPGARegisterTest();
    void FPGATest_BRAM();

    // Page state machine.
    void SM_InitNandParameters(NAND_API_PARMS* p);
    void SetFPGADefaults();
    void SM_Clear();
    void SM_SetNandAddr(const uint32_t* cycles, bool second);
    void CopyData2BRAM(const uint8_t* data, bool second, uint32_t bytes);
    void SM_DataWriteBuff8(uint32_t words, bool second);
    int SM_DataCompareBuff8(uint32_t words, bool second, bool firstMode);
    uint8_t SM_ProgData_GetResult();
    uint8_t SM_VerData_GetResult();
    uint32_t SM_BitErrors() const;  // the bit-error result register: four bits per DUT
    void SM_SetInterleavedVerify(bool on);
    void SM_SetSwitchMask(int ramMux, int dataInput);
    void SM_ResetSwitchMask();

    // Accelerated stream engine (HL FPGA).
    void HL_StartOp(AlgorithmTypes::DEV_OP_E op, uint32_t words, uint32_t ramOffset, bool firstMode,
                    bool countBytes, bool second);
    void HL_CopyBRAMBuffer(uint8_t* dest, uint32_t bytes, uint32_t ramOffset, bool countBytes);
    void HL_SetBRAM_Mux(int m);
    void HL_DataInputSel(int s);
    void HL_MassStorageSetAddrWrapMode(int on);
    int HL_MassStorageGetCurrentBRAMBuffer();
    void HL_MassStorageSetBRAMAddr(uint32_t addr);
    void SD_MassStorageLoad(bool secondHalf);
    void SD_MassStorageLoad(int sectors);
    void SD_MassStorageSetNumPages(int n);
    void SD_MassStorageWaitDone();
    void HL_Reset();

    void ExceptionThrow(uint32_t code, uint16_t line, const char* source, const char* message);
    // One event-log text, as written.
    void PostEvent(const std::string& text);

    // Register addresses the algorithm reaches directly.
    uint32_t GangData() const { return m_GangData; }
    uint32_t CompareReg() const { return m_Compare; }
    uint32_t ControlReg() const { return m_Control; }
    uint32_t SocketDataReg(int dut) const { return m_SocketData[dut]; }
    uint32_t SocketReadBackReg(int dut) const { return m_SocketReadBack[dut]; }
    uint32_t PerSocketSelectReg() const { return m_PerSocketSelect; }
    uint32_t LegacyConfigReg() const { return m_LegacyConfig; }
    uint32_t AleBit() const { return m_AleBit; }
    uint32_t CleBit() const { return m_CleBit; }
    uint32_t SwitchMaskValue(int i) const { return m_SwitchMaskValue[i]; }
    uint8_t DataWidth() const { return m_DataWidth; }
    bool Legacy() const { return m_bLegacy; }
    uint32_t BramBase() const { return m_FPGA_BRAM_p; }
    uint32_t Bram3Base() const { return m_FPGA_BRAM3_p; }
    uint32_t PinControlReg() const { return m_PinControl; }
    uint32_t StrobeTimingReg() const { return m_StrobeTiming; }
    PIN_NAME_E PinCE() const { return m_pinCE; }

    // Words of the host buffer of the block-RAM test: the HL FPGA copies 4,608 words.
    static constexpr uint32_t kBramTestWords = 4096;
    static constexpr uint32_t kHlBramWords = HL_PAGE_RAM_SIZE / 4;

protected:
    uint16_t CompareCounting(const uint8_t* data, uint32_t n, bool words, int allowed, uint32_t* firstExceed);
    uint16_t CompareElements(const uint8_t* data, uint32_t n, bool words);

    // Register addresses, in the order of the controller's map.
    uint32_t m_SingleSktBase = 0;
    uint32_t m_GangData = 0;
    uint32_t m_Compare = 0;
    uint32_t m_Control = 0;
    uint32_t m_SocketData[4] = {0, 0, 0, 0};
    uint32_t m_SocketReadBack[4] = {0, 0, 0, 0};
    uint32_t m_PerSocketSelect = 0;
    uint32_t m_LegacyConfig = 0;
    uint32_t m_StrobeTiming = 0;
    uint32_t m_LegacyPinA = 0;
    uint32_t m_LegacyPinB = 0;
    uint32_t m_ExtPinEnable = 0;
    uint32_t m_ExtPinLevels = 0;
    uint32_t m_FPGA_BRAM_p = 0;
    uint32_t m_SMAddrBlock = 0;
    uint32_t m_FPGA_BRAM3_p = 0;
    uint32_t m_SMControl = 0;
    uint32_t m_SM_COUNT_REG = 0;
    uint32_t m_SM_START_ADDR_REG = 0;
    uint32_t m_SwitchMask[3] = {0, 0, 0};
    uint32_t m_PinControl = 0;
    uint32_t m_SM_COMP_Q_REG = 0;
    uint32_t m_BitErrorResult = 0;
    uint32_t m_SM_BUSYWAIT_REG = 0;
    uint32_t m_MassStorage[9] = {};
    uint32_t m_MassStorageBRAMAddr = 0;
    uint32_t m_HLPageRamOffset = 0;

    uint32_t m_HLBufferHalf = 0;
    uint32_t m_SwitchMaskValue[3] = {0, 0, 0};
    uint32_t m_AleBit = 0;
    uint32_t m_CleBit = 0;
    uint32_t m_SecondBufferOffset = 0;
    FlashProgAPI* m_host = nullptr;
    PIN_NAME_E m_pinCE = 0, m_pinWE = 0, m_pinOE = 0, m_pinALE = 0, m_pinCLE = 0;
    uint16_t m_FPGAVersion = 12;
    uint8_t m_Revision = 0;
    uint8_t m_HLRevision = 0;
    uint8_t m_DataWidth = 8;
    bool m_bLegacy = false;
    bool m_bAccelerated = false;
    // A page operation was started and its result not yet collected.
    bool m_bSMResultPending = false;
};

// 1 << (pin - 160) for pins 160 to 191, else 0.
uint32_t GetAdxRegValue(PIN_NAME_E pin);
