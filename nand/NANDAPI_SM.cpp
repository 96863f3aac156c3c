// Placeholder: the page state machine and the stream engine land with their own change.
#include "nand/NANDAPI.h"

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
