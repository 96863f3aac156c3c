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
void NANDHardwareAPI::ExceptionThrow(uint32_t code, uint16_t line, const char* source, const char* message) {
    if (m_host) m_host->ExceptionThrow(code, line, source, message);
    else LM_Phapi::ExceptionThrow(code, line, source, message);
}
uint32_t GetAdxRegValue(PIN_NAME_E pin) { return pin >= 160 && pin <= 191 ? 1u << (pin - 160) : 0; }
