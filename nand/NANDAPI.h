// The algorithm's way to the programmer's FPGA NAND controller.
#pragma once
#include <cstddef>
#include <cstdint>

#include "nand/NandDefs.h"
#include "platform/ProgAPI.h"

class NANDHardwareAPI {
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
    bool IsHLSupported() const { return m_HLRevision >= 2; }
    void RestoreHWDefaults();

protected:
    FlashProgAPI* m_host = nullptr;
    uint16_t m_FPGAVersion = 12;
    uint8_t m_Revision = 0;
    uint8_t m_HLRevision = 0;
    uint8_t m_DataWidth = 8;
    bool m_bLegacy = false;
    bool m_bAccelerated = false;
};
