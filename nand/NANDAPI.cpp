// Placeholder bodies: the controller interface lands with its own sources.
#include "nand/NANDAPI.h"

#include "lm/LM_Phapi.h"

NANDHardwareAPI* NANDHardwareAPI::CreateObj() {
    void* mem = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
    return mem ? new (mem) NANDHardwareAPI() : nullptr;
}

void NANDHardwareAPI::DeleteObj() {
    this->~NANDHardwareAPI();
    LM_Phapi::AlignedBufFree(this);
}

NANDHardwareAPI::NANDHardwareAPI() {}
NANDHardwareAPI::~NANDHardwareAPI() { RestoreHWDefaults(); }

int NANDHardwareAPI::Initialize(FlashProgAPI* host, bool legacy) {
    m_bLegacy = legacy;
    m_host = host;
    return host ? 0 : 1;
}

void NANDHardwareAPI::InitPins(PIN_NAME_E, PIN_NAME_E, PIN_NAME_E, PIN_NAME_E, PIN_NAME_E) {}
void NANDHardwareAPI::PinSet(PIN_NAME_E, PIN_LEVEL_E) {}
void NANDHardwareAPI::ExtPinSet(PIN_NAME_E, PIN_LEVEL_E, uint8_t) {}
void NANDHardwareAPI::ExtPinEnable(bool) {}
void NANDHardwareAPI::SetDataPins(uint16_t, bool) {}
void NANDHardwareAPI::RestoreHWDefaults() {}
void NANDHardwareAPI::AddrWriteSet(const uint16_t*) {}
void NANDHardwareAPI::SetCLE(bool) {}
void NANDHardwareAPI::SetALE(bool) {}
void NANDHardwareAPI::DataWriteBuff8(const uint8_t*, uint32_t) {}
void NANDHardwareAPI::DataWriteBuff16(const uint16_t*, uint32_t) {}
uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t*, uint32_t) { return 0; }
uint16_t NANDHardwareAPI::DataCompareBuff16(const uint16_t*, uint32_t) { return 0; }
uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t*, uint32_t, int, uint32_t*) { return 0; }
uint16_t NANDHardwareAPI::DataCompareBuff16(const uint16_t*, uint32_t, int, uint32_t*) { return 0; }
void NANDHardwareAPI::FPGARegisterTest() {}
void NANDHardwareAPI::FPGATest_BRAM() {}
void NANDHardwareAPI::SM_InitNandParameters(NAND_API_PARMS*) {}
void NANDHardwareAPI::SetFPGADefaults() {}
void NANDHardwareAPI::SM_Clear() {}
void NANDHardwareAPI::SM_SetNandAddr(const uint32_t*, bool) {}
void NANDHardwareAPI::CopyData2BRAM(const uint8_t*, bool, uint32_t) {}
void NANDHardwareAPI::SM_DataWriteBuff8(uint32_t, bool) {}
int NANDHardwareAPI::SM_DataCompareBuff8(uint32_t, bool, bool) { return 0; }
uint8_t NANDHardwareAPI::SM_ProgData_GetResult() { return 0; }
uint8_t NANDHardwareAPI::SM_VerData_GetResult() { return 0; }
uint32_t NANDHardwareAPI::SM_BitErrors() const { return 0; }
void NANDHardwareAPI::SM_SetInterleavedVerify(bool) {}
void NANDHardwareAPI::SM_SetSwitchMask(int, int) {}
void NANDHardwareAPI::SM_ResetSwitchMask() {}
void NANDHardwareAPI::HL_StartOp(AlgorithmTypes::DEV_OP_E, uint32_t, uint32_t, bool, bool, bool) {}
void NANDHardwareAPI::HL_CopyBRAMBuffer(uint8_t*, uint32_t, uint32_t, bool) {}
void NANDHardwareAPI::HL_SetBRAM_Mux(int) {}
void NANDHardwareAPI::HL_DataInputSel(int) {}
void NANDHardwareAPI::HL_MassStorageSetAddrWrapMode(int) {}
int NANDHardwareAPI::HL_MassStorageGetCurrentBRAMBuffer() { return 0; }
void NANDHardwareAPI::HL_MassStorageSetBRAMAddr(uint32_t) {}
void NANDHardwareAPI::SD_MassStorageLoad(bool) {}
void NANDHardwareAPI::SD_MassStorageLoad(int) {}
void NANDHardwareAPI::SD_MassStorageSetNumPages(int) {}
void NANDHardwareAPI::SD_MassStorageWaitDone() {}
void NANDHardwareAPI::HL_Reset() {}
void NANDHardwareAPI::ExceptionThrow(uint32_t code, uint16_t line, const char* source, const char* message) {
    if (m_host) m_host->ExceptionThrow(code, line, source, message);
    else LM_Phapi::ExceptionThrow(code, line, source, message);
}
uint32_t GetAdxRegValue(PIN_NAME_E pin) { return pin >= 160 && pin <= 191 ? 1u << (pin - 160) : 0; }
