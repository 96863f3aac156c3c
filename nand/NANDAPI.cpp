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

void NANDHardwareAPI::RestoreHWDefaults() {}
