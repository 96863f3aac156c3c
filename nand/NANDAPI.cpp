// The controller interface: register map, FPGA kinds, self-tests, pins, address and
// command cycles, gang data and compare ports.
#include "nand/NANDAPI.h"

#include <cstdlib>

#include "lm/LM_Phapi.h"
#include "platform/bus.h"
#include "platform/byteorder.h"
#include "platform/ose.h"

namespace {

// Fixed addresses of the mass-storage registers.
constexpr uint32_t kMassStorageRegs[9] = {0xFA800218u, 0xFA800224u, 0xFA800228u, 0xFA800230u, 0xFA800234u,
                                          0xFA80023Cu, 0xFA800240u, 0xFA800248u, 0xFA80024Cu};

// The register test's patterns; they advance with every pass for the module's life.
uint16_t g_RegTestPatterns[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                                  0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};

constexpr uint32_t kBramFill[8] = {0x12345678u, 0x00000000u, 0xFFFFFFFFu, 0x55555555u,
                                   0xAAAAAAAAu, 0x55AA55AAu, 0x00FF00FFu, 0xFF00FF00u};

// Each step clears the lowest set bit, so the loop runs once per set bit: 0xC becomes 0x8, then 0,
// and the result is 2.
int bitCount(uint32_t v) {
    int n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

// A host buffer released on every exit.
class HostBuffer {
public:
    // The allocation may yield null, so users test get() before writing.
    HostBuffer(FlashProgAPI* host, uint32_t bytes)
        : host_(host), p_(static_cast<uint8_t*>(host->BufAlloc(bytes))) {}
    ~HostBuffer() {
        if (p_) host_->BufFree(p_);
    }
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;
    uint8_t* get() const { return p_; }
    // Frees early; the null left behind keeps the destructor from freeing the same buffer twice.
    void release() {
        if (p_) host_->BufFree(p_);
        p_ = nullptr;
    }

private:
    FlashProgAPI* host_;
    uint8_t* p_;
};

}  // namespace

// Builds the object in a pool buffer, or returns null when the pool has none. Pair it with
// DeleteObj: the class's operator delete is empty, so a plain delete would never hand the buffer
// back.
NANDHardwareAPI* NANDHardwareAPI::CreateObj() {
    void* mem = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
    return mem ? new (mem) NANDHardwareAPI() : nullptr;
}

// The destructor has to run before the buffer is freed, because it still reads the register
// addresses and the host pointer stored in the object.
void NANDHardwareAPI::DeleteObj() {
    this->~NANDHardwareAPI();
    LM_Phapi::AlignedBufFree(this);
}

NANDHardwareAPI::NANDHardwareAPI() {}

// Straight to the host: the wrapper that splits long texts would drop their line ends.
void NANDHardwareAPI::PostEvent(const std::string& text) { m_host->Post2EvtLog(text.c_str()); }

// Resets the hardware through m_host, so the host given to Initialize must outlive this object.
NANDHardwareAPI::~NANDHardwareAPI() {
    // A destructor must not let the host's error through: it would end the process.
    try {
        RestoreHWDefaults();
    } catch (const HostError& e) {
        dbgprintf("NANDHardwareAPI: RestoreHWDefaults failed: %s\n", e.what());
    }
}

// Maps the registers, identifies the FPGA, then tests it if it is accelerated; returns 0 on
// success and 1 on failure. It must come before any register access, since the addresses are 0
// until then. With a null host it stops early, and RestoreHWDefaults later does nothing.
int NANDHardwareAPI::Initialize(FlashProgAPI* host, bool legacy) {
    m_bLegacy = legacy;
    m_host = host;
    if (!host) return 1;
    m_bAccelerated = false;
    m_HLRevision = 0;

    m_SingleSktBase = host->SingleSktBaseAddrGet();
    m_GangData = host->GangSktBaseAddrGet();
    m_Compare = host->GangCmpAddrGet();
    m_Control = host->RegisterPtrGet(4);
    for (uint32_t i = 0; i < 4; ++i) m_SocketData[i] = host->RegisterPtrGet(i);
    for (uint32_t i = 0; i < 4; ++i) m_SocketReadBack[i] = host->RegisterPtrGet(13 + i);
    m_PerSocketSelect = host->RegisterPtrGet(7);
    m_LegacyConfig = host->RegisterPtrGet(26);
    m_StrobeTiming = host->RegisterPtrGet(21);
    m_LegacyPinA = host->RegisterPtrGet(8);
    m_LegacyPinB = host->RegisterPtrGet(9);
    m_ExtPinEnable = host->RegisterPtrGet(5);

    // The remaining registers sit at fixed offsets in the 64 KB-aligned region of the control
    // register. A control address of 0x12345678 would give base 0x12340000 and block RAM at
    // 0x12350000.
    const uint32_t base = m_Control & 0xFFFF0000u;
    m_ExtPinLevels = base + 0xA8;
    m_FPGA_BRAM_p = base + 0x10000;
    m_SMAddrBlock = base + 0x12000;
    m_FPGA_BRAM3_p = base + 0x14000;
    m_SMControl = base + 0x80;
    m_SM_COUNT_REG = base + 0x84;
    m_SM_START_ADDR_REG = base + 0x88;
    m_SwitchMask[0] = base + 0x90;
    m_SwitchMask[1] = base + 0x94;
    m_SwitchMask[2] = base + 0x98;
    m_PinControl = base + 0xA0;
    m_SM_COMP_Q_REG = base + 0x8C;
    m_BitErrorResult = base + 0xA4;
    m_SM_BUSYWAIT_REG = base + 0xAC;
    for (int i = 0; i < 9; ++i) m_MassStorage[i] = kMassStorageRegs[i];
    m_MassStorageBRAMAddr = base + 0x250;
    m_HLPageRamOffset = base + 0xB0;

    // One register carries both numbers: 0x0500F111 reads as version 0xF111, revision 5. Bits 16
    // to 23 are ignored.
    uint32_t reg12 = bus::read32(host->RegisterPtrGet(12));
    m_FPGAVersion = static_cast<uint16_t>(reg12 & 0xFFFF);
    m_Revision = static_cast<uint8_t>(reg12 >> 24);
    {
        std::string line = strprintf("FPGA version (0x%X; revision %d)\n", m_FPGAVersion, m_Revision);
        dbgprintf("%s", line.c_str());
        PostEvent(line);
    }

    // Versions with a zero top digit are the standard kind, and 8 is the lowest accepted.
    // m_bAccelerated stays false for them, so the self-tests below are skipped.
    if ((m_FPGAVersion & 0xF000) == 0) {
        if (m_FPGAVersion < 8) {
            PostEvent(strprintf("I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n",
                                m_FPGAVersion));
            ExceptionThrow(hosterror::kSetting, __LINE__, __FILE__, "wrong FPGA version");
            return 1;
        }
        PostEvent(strprintf("Using standard FPGA (0x%X)\n", m_FPGAVersion));
    } else if (m_FPGAVersion == 0xF019) {
        PostEvent(strprintf("Using Nandx16 TSOP FPGA (0x%X)\n", m_FPGAVersion));
    } else if (m_FPGAVersion == 0xF110 || m_FPGAVersion == 0xF111) {
        PostEvent(strprintf("Using Nand accelerated FPGA (0x%X; revision %d)\n", m_FPGAVersion, m_Revision));
        m_bAccelerated = true;
        if (m_Revision < 3) {
            std::string msg = strprintf("obsolete FPGA revision 0x%X", m_Revision);
            dbgprintf("%s", msg.c_str());
            // Cleared before the throw because the destructor still runs RestoreHWDefaults after a
            // failed Initialize, and that touches the state machine when this flag is set. The HL
            // branch below does the same.
            m_bAccelerated = false;
            ExceptionThrow(hosterror::kAssert, __LINE__, __FILE__, msg.c_str());
            return 1;
        }
    } else if (m_FPGAVersion == 0xF112) {
        // The HL revision is kept apart and m_Revision zeroed, so checks on m_Revision, such as
        // the one for DUT-specific CE, do not mistake an HL revision for one of the 0xF110 family.
        m_HLRevision = m_Revision;
        m_Revision = 0;
        PostEvent(strprintf("Using Nand-HL FPGA (0x%X; revision %d)\n", m_FPGAVersion, m_HLRevision));
        m_bAccelerated = true;
        if (m_HLRevision < 2) {
            std::string msg = strprintf("obsolete FPGA revision 0x%X", m_HLRevision);
            dbgprintf("%s", msg.c_str());
            m_bAccelerated = false;
            ExceptionThrow(hosterror::kAssert, __LINE__, __FILE__, msg.c_str());
            return 1;
        }
        // The HL block RAM is the page RAM's two halves.
        m_FPGA_BRAM_p = base + 0x18000;
        // Half of 0x4800 is 0x2400, so the second half starts at base + 0x1A400.
        m_FPGA_BRAM3_p = m_FPGA_BRAM_p + HL_PAGE_RAM_SIZE / 2;
        if (m_FPGA_BRAM3_p - m_FPGA_BRAM_p != HL_PAGE_RAM_SIZE / 2) {
            ExceptionThrow(hosterror::kAssert, __LINE__, __FILE__,
                           "assert failed: (DWORD)m_FPGA_BRAM3_p - (DWORD)m_FPGA_BRAM_p == HL_PAGE_RAM_SIZE/2");
            return 1;
        }
    }

    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    theLM_Phapi.SetFPGAAccessWS(-1);

    // Needs the final block RAM addresses, which the HL branch changes, so it comes last. A
    // passing register test goes on to the block RAM test.
    if (m_bAccelerated) FPGARegisterTest();
    return 0;
}

// Turns the pin numbers into ALE and CLE bits for m_Control and into switch mask values, which are
// only stored here. An unsupported pin ends the method early, after some registers have already
// been changed. SetCLE, SetALE and AddrWriteSet depend on the bits chosen here.
void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) {
    m_pinCE = ce;
    m_pinWE = we;
    m_pinOE = oe;
    m_pinALE = ale;
    m_pinCLE = cle;
    // The values below are gathered with OR, so bits from an earlier call must go first;
    // m_PinControl is zeroed for the same reason.
    m_SwitchMaskValue[1] = 0;
    m_SwitchMaskValue[2] = 0;
    bus::write32(m_PinControl, 0);

    m_host->PinSetup(16);

    if (m_bLegacy) {
        theLM_Phapi.SetNandLegacyMode(true);
        bus::set32(m_LegacyPinA, 0x0F);
        bus::set32(m_LegacyPinA, 0x30);
        bus::clr32(m_LegacyPinA, 0xC0);
        bus::clr16(m_LegacyPinB, 0x3);
        // These are the bits GetAdxRegValue gives for pins 164 and 165. Mask 0xF0 covers pins 164
        // to 167, which is why the check below accepts no other pins in legacy mode.
        m_CleBit = 0x10;
        m_AleBit = 0x20;
        bus::set16(m_LegacyConfig, 0x100);
        m_SwitchMaskValue[1] = 0xF0;
        m_SwitchMaskValue[2] = 0;
        if (we != 166 || oe != 167 || ale != 165 || cle != 164) {
            ExceptionThrow(hosterror::kAssert, __LINE__, __FILE__, nullptr);
            return;
        }
    } else {
        if (oe == 5 || oe == 9) {
            m_SwitchMaskValue[2] |= 0x1;
        } else if (oe == 187) {
            // Replaces the low twelve bits and keeps the top four: 0x5123 becomes 0x5800.
            bus::write16(m_StrobeTiming, static_cast<uint16_t>((bus::read16(m_StrobeTiming) & 0xF000) | 0x800));
            // Mask 1 has one bit per pin, 1 << (pin - 160), so pin 187 is bit 27. Pins 5 and 9 lie
            // outside that range and use bit 0 of mask 2 instead.
            m_SwitchMaskValue[1] |= 0x08000000u;
            bus::set32(m_PinControl, 0x00400000u);
        } else {
            ExceptionThrow(hosterror::kNotProvided, __LINE__, __FILE__, "unsupported setting for OE pin");
            return;
        }

        if (we == 6 || we == 10) {
            m_SwitchMaskValue[2] |= 0x2;
        } else if (we == 186) {
            // Replaces only the low ten bits, so the 0x800 set for OE pin 187 survives: 0x5800
            // becomes 0x5900.
            bus::write16(m_StrobeTiming, static_cast<uint16_t>((bus::read16(m_StrobeTiming) & 0xFC00) | 0x100));
            m_SwitchMaskValue[1] |= 0x04000000u;
        } else {
            ExceptionThrow(hosterror::kNotProvided, __LINE__, __FILE__, "unsupported setting for WE pin");
            return;
        }

        // The accelerated FPGAs accept only the listed ALE and CLE pins, some of which also need
        // m_PinControl bits. Otherwise any pin from 160 to 191 will do.
        if (m_bAccelerated) {
            if (ale == 178) {
                m_AleBit = 0x40000u;
            } else if (ale == 188) {
                m_AleBit = 0x10000000u;
                bus::set32(m_PinControl, 0x02000000u);
            } else if (ale == 190) {
                m_AleBit = 0x40000000u;
                bus::set32(m_PinControl, 0x20000000u);
            } else {
                ExceptionThrow(hosterror::kNotProvided, __LINE__, __FILE__, "unsupported setting for ALE pin");
                return;
            }
            if (cle == 177) {
                m_CleBit = 0x20000u;
            } else if (cle == 189) {
                m_CleBit = 0x20000000u;
                bus::set32(m_PinControl, 0x0C000000u);
            } else {
                ExceptionThrow(hosterror::kNotProvided, __LINE__, __FILE__, "unsupported setting for CLE pin");
                return;
            }
            // With OE 187, WE 10, ALE 188 and CLE 189, mask 1 ends as 0x38000000, mask 2 as 0x2
            // and the bits set in m_PinControl as 0x0E400000.
            m_SwitchMaskValue[1] |= m_AleBit | m_CleBit;
        } else {
            m_AleBit = GetAdxRegValue(ale);
            // A supported pin has exactly one bit, so 0 can only mean a pin outside 160 to 191.
            if (m_AleBit == 0) {
                ExceptionThrow(hosterror::kNotProvided, __LINE__, __FILE__, "unsupported setting for ALE pin");
                return;
            }
            m_CleBit = GetAdxRegValue(cle);
            if (m_CleBit == 0) {
                ExceptionThrow(hosterror::kNotProvided, __LINE__, __FILE__, "unsupported setting for CLE pin");
                return;
            }
        }

        m_host->PinModeSet(ale, 1, 0);
        m_host->PinModeSet(cle, 1, 0);
        m_host->PinModeSet(ce, 1, 1);
        m_host->PinModeSet(we, 4, 1);
        m_host->PinModeSet(oe, 4, 1);
    }

    // Leaves both latch signals low, so the next bus cycle is neither a command nor an address.
    // This has to wait until both bits are chosen.
    bus::clr32(m_Control, m_CleBit);
    bus::clr32(m_Control, m_AleBit);
}

// In legacy mode pin 8 is driven through m_Control, one bit per DUT. Low reaches only the active
// DUTs, so an active mask of 0x5 clears bits 0 and 2, while high releases all four.
void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level) {
    if (m_bLegacy && pin == 8) {
        if (level == PIN_LOW) bus::clr32(m_Control, ActiveDUTMaskGet() & 0xFu);
        else if (level == PIN_HIGH) bus::set32(m_Control, 0xFu);
        else ExceptionThrow(hosterror::kSetting, __LINE__, __FILE__, nullptr);
        return;
    }
    m_host->PinSet(pin, level, 0, 0);
}

void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint8_t dutMask) {
    if (!IsDUTSpecificCESupported()) {
        ExceptionThrow(hosterror::kAssert, __LINE__, __FILE__, "assert failed: IsDUTSpecificCESupported()==true");
        return;
    }
    // Each pin owns a group of four bits, one per DUT: pin 227 with dutMask 0x3 gives 0x300. Pins
    // 4 and 8 share one group.
    int shift;
    switch (pin) {
    case 225: shift = 0; break;
    case 226: shift = 4; break;
    case 227: shift = 8; break;
    case 228: shift = 12; break;
    case 4:
    case 8: shift = 16; break;
    case 26: shift = 20; break;
    default:
        ExceptionThrow(hosterror::kArgument, __LINE__, __FILE__, nullptr);
        return;
    }
    // Only the four DUT bits: more would reach the next pin's group.
    uint32_t bits = static_cast<uint32_t>(dutMask & 0xF) << shift;
    if (level == PIN_LOW) bus::clr32(m_ExtPinLevels, bits);
    else if (level == PIN_HIGH) bus::set32(m_ExtPinLevels, bits);
    else ExceptionThrow(hosterror::kArgument, __LINE__, __FILE__, nullptr);
}

void NANDHardwareAPI::ExtPinEnable(bool on) {
    if (!IsDUTSpecificCESupported()) {
        ExceptionThrow(hosterror::kAssert, __LINE__, __FILE__, "assert failed: IsDUTSpecificCESupported()==true");
        return;
    }
    if (!on) {
        bus::clr16(m_ExtPinEnable, 0x4000);
        return;
    }
    // Copies the pins' current levels, one enable-register bit per pin, into all four DUT bits of
    // each group: 0x000C gives 0xF000F. This is written before bit 0x4000 is set, so the per-DUT
    // register already holds matching levels when it is switched in.
    uint16_t en = bus::read16(m_ExtPinEnable);
    uint32_t levels = 0;
    if (en & 0x4) levels |= 0xF0000u;
    if (en & 0x8) levels |= 0xFu;
    if (en & 0x10) levels |= 0xF0u;
    if (en & 0x20) levels |= 0xF00u;
    if (en & 0x40) levels |= 0xF000u;
    if (en & 0x8000) levels |= 0xF00000u;
    bus::write32(m_ExtPinLevels, levels);
    bus::set16(m_ExtPinEnable, 0x4000);
}

// Does nothing outside legacy mode. Without drive, the port is read only for the bus cycle and the
// value is dropped.
void NANDHardwareAPI::SetDataPins(uint16_t value, bool drive) {
    if (!m_bLegacy) return;
    bus::set32(m_Control, 0x40);
    bus::set32(m_LegacyPinA, 0x40);
    if (drive) bus::write16(m_GangData, value);
    else (void)bus::read16(m_GangData);
    bus::clr32(m_LegacyPinA, 0x40);
}

void NANDHardwareAPI::RestoreHWDefaults() {
    // Never initialised with a host: no register was mapped, nothing to restore.
    if (!m_host) return;
    theLM_Phapi.SetNandLegacyMode(false);
    theLM_Phapi.SetFPGAAccessWS(-1);
    m_host->PinDefaultSet(0);
    bus::clr16(m_LegacyConfig, 0x100);
    // Other FPGAs have no page state machine set up, so its registers are left alone.
    if (m_bAccelerated) {
        SM_ResetSwitchMask();
        SM_Clear();
    }
}

// Gives each DUT its own address byte in a single cycle: the bytes wait in the socket registers,
// and one gang write with ALE high strobes them all. The previous socket selection is put back so
// that later gang transfers work as before.
void NANDHardwareAPI::AddrWriteSet(const uint16_t bytes[4]) {
    for (int i = 0; i < 4; ++i) bus::write16(m_SocketData[i], bytes[i]);
    uint16_t saved = bus::read16(m_PerSocketSelect);
    bus::write16(m_PerSocketSelect, 0xFFFF);
    bus::set32(m_Control, m_AleBit);
    bus::write16(m_GangData, 0);
    bus::clr32(m_Control, m_AleBit);
    bus::write16(m_PerSocketSelect, saved);
    for (int i = 0; i < 4; ++i) bus::write16(m_SocketData[i], 0);
}

// Before InitPins has run, m_CleBit and m_AleBit are 0, so these calls change no bit.
void NANDHardwareAPI::SetCLE(bool on) { on ? bus::set32(m_Control, m_CleBit) : bus::clr32(m_Control, m_CleBit); }
void NANDHardwareAPI::SetALE(bool on) { on ? bus::set32(m_Control, m_AleBit) : bus::clr32(m_Control, m_AleBit); }

// The last argument is the element size in bytes. Here each byte gets its own bus write; the
// 16-bit form takes two bytes per write, so its count is in words.
void NANDHardwareAPI::DataWriteBuff8(const uint8_t* data, uint32_t bytes) {
    bus::writeElements16(m_GangData, data, bytes, 1);
}

void NANDHardwareAPI::DataWriteBuff16(const uint8_t* data, uint32_t words) {
    bus::writeElements16(m_GangData, data, words, 2);
}

uint16_t NANDHardwareAPI::CompareElements(const uint8_t* data, uint32_t n, bool words) {
    // Each element to the compare port, then a read cycle whose flags accumulate.
    return bus::compareElements16(m_Compare, m_GangData, data, n, words ? 2 : 1);
}

uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t* data, uint32_t bytes) {
    return CompareElements(data, bytes, false);
}

uint16_t NANDHardwareAPI::DataCompareBuff16(const uint8_t* data, uint32_t words) {
    return CompareElements(data, words, true);
}

// Compares n elements on all DUTs at once and adds up wrong bits per DUT. The result has bit i set
// when DUT i went over allowed; with allowed 0, the first wrong bit is enough.
uint16_t NANDHardwareAPI::CompareCounting(const uint8_t* data, uint32_t n, bool words, int allowed,
                                          uint32_t* firstExceed) {
    // Entries of DUTs that never pass the allowance must not keep an earlier page's value.
    if (firstExceed)
        for (int i = 0; i < 4; ++i) firstExceed[i] = 0;
    int count[4] = {0, 0, 0, 0};
    // For 8-bit data the upper byte of the read-back must not count as errors.
    const uint32_t width = words ? 0xFFFFu : 0xFFu;
    for (uint32_t k = 0; k < n; ++k) {
        uint16_t expected = words ? be::word(data, k) : data[k];
        bus::write16(m_Compare, expected);
        // This read is the device's read cycle, so it happens exactly once per element. The
        // read-back registers are then consulted for that same element, before the next cycle.
        uint16_t flags = bus::read16(m_GangData);
        for (int i = 0; i < 4; ++i) {
            // A matching DUT costs no extra read, and one already over the allowance is left out,
            // which freezes its count and its firstExceed entry.
            if (!(flags & (1u << i)) || count[i] > allowed) continue;
            uint16_t seen = bus::read16(m_SocketReadBack[i]);
            count[i] += bitCount((seen ^ expected) & width);
            // With allowed 1, expected 0x00FF and seen 0x00FC at element 5, two bits differ and
            // the entry becomes 0x02000005. The index must fit in 24 bits and the count in 8.
            if (count[i] > allowed && firstExceed) firstExceed[i] = k | static_cast<uint32_t>(count[i]) << 24;
        }
    }
    uint16_t result = 0;
    for (int i = 0; i < 4; ++i)
        if (count[i] > allowed) result = static_cast<uint16_t>(result | (1u << i));
    return result;
}

uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t* data, uint32_t bytes, int allowed, uint32_t* firstExceed) {
    return CompareCounting(data, bytes, false, allowed, firstExceed);
}

uint16_t NANDHardwareAPI::DataCompareBuff16(const uint8_t* data, uint32_t words, int allowed, uint32_t* firstExceed) {
    return CompareCounting(data, words, true, allowed, firstExceed);
}

// Checks seven registers over 1000 passes, puts their contents back and only then reports. The
// code is the index of the last mismatch plus 1, so 1 means m_Compare and 7 m_LegacyPinB.
void NANDHardwareAPI::FPGARegisterTest() {
    dbgprintf("FPGARegisterTest\n");
    const uint32_t regs[7] = {m_Compare,       m_SocketData[0], m_SocketData[1], m_SocketData[2],
                              m_SocketData[3], m_PerSocketSelect, m_LegacyPinB};
    uint16_t saved[7];
    for (int k = 0; k < 7; ++k) saved[k] = bus::read16(regs[k]);
    int code = 0;
    for (int pass = 0; pass < 1000; ++pass) {
        for (int w = 0; w < 4; ++w) {
            // All seven are written, each with a different table entry, before any is read, so a
            // write that lands in the wrong register shows up. w + k reaches at most 9, inside the
            // 11 patterns.
            for (int k = 0; k < 7; ++k) bus::write16(regs[k], g_RegTestPatterns[w + k]);
            for (int k = 0; k < 7; ++k) {
                uint16_t v = bus::read16(regs[k]);
                uint16_t want = g_RegTestPatterns[w + k];
                // Only the low byte of the seventh register, m_LegacyPinB, is compared.
                bool ok = k == 6 ? (v & 0xFF) == (want & 0xFF) : v == want;
                if (!ok) code = k + 1;
            }
        }
        // The 16-bit patterns wrap from 0xFFFF to 0, so each pass tests new values without going
        // out of range.
        for (auto& p : g_RegTestPatterns) ++p;
    }
    for (int k = 0; k < 7; ++k) bus::write16(regs[k], saved[k]);
    if (code) {
        ExceptionThrow(hosterror::kAssert, __LINE__, __FILE__,
                       strprintf("FPGARegisterTest failed - code %d\n", code).c_str());
        return;
    }
    FPGATest_BRAM();
}

// Tests block RAM with computed values, then with changing patterns, and stops at the first
// mismatch. The HL FPGA is tested as one run of 4608 words; the others as 2048 words, plus a
// second 2048 from revision 4. The contents are overwritten, so no page data may be waiting there.
void NANDHardwareAPI::FPGATest_BRAM() {
    dbgprintf("FPGATest_BRAM\n");
    const bool hl = m_FPGAVersion == 0xF112;
    const bool second = !hl && m_Revision >= 4;
    // Sized for what is copied: the HL FPGA takes 4,608 words, more than the 4,096 filled.
    const uint32_t hostWords = hl ? kHlBramWords : kBramTestWords;
    HostBuffer buf(m_host, hostWords * 4);
    uint8_t* host = buf.get();
    if (!host) {
        ExceptionThrow(hosterror::kAssert, __LINE__, __FILE__, "assert failed: pBuffer != NULL");
        return;
    }
    for (uint32_t k = 0; k < hostWords; ++k) be::put32(host + 4 * k, kBramFill[k % 8]);

    int code = 0;
    // Counting phase.
    for (uint32_t i = 0; i < 1000 && code == 0; ++i) {
        if (!hl) {
            // The second RAM gets k * (i + 1) so that the two differ: for i = 3 and k = 5 they
            // hold 15 and 20. If both addresses reached the same memory, the first check would
            // fail.
            for (uint32_t k = 0; k < 2048; ++k) bus::write32(m_FPGA_BRAM_p + 4 * k, k * i);
            if (second)
                for (uint32_t k = 0; k < 2048; ++k) bus::write32(m_FPGA_BRAM3_p + 4 * k, k * (i + 1));
            for (uint32_t k = 0; k < 2048 && code == 0; ++k)
                if (bus::read32(m_FPGA_BRAM_p + 4 * k) != k * i) code = 1;
            if (second)
                for (uint32_t k = 0; k < 2048 && code == 0; ++k)
                    if (bus::read32(m_FPGA_BRAM3_p + 4 * k) != k * (i + 1)) code = 2;
        } else {
            for (uint32_t k = 0; k < kHlBramWords; ++k) bus::write32(m_FPGA_BRAM_p + 4 * k, k * i);
            for (uint32_t k = 0; k < kHlBramWords && code == 0; ++k)
                if (bus::read32(m_FPGA_BRAM_p + 4 * k) != k * i) code = 2;
        }
    }
    // Random phase.
    for (int round = 0; round < 100 && code == 0; ++round) {
        if (!hl) {
            // The areas are all filled before any is checked, so a write spilling from one into
            // another is caught. The second RAM uses host words 2048 to 4095, while the address
            // block repeats the first 16.
            for (uint32_t k = 0; k < 2048; ++k) bus::write32(m_FPGA_BRAM_p + 4 * k, be::get32(host + 4 * k));
            for (uint32_t k = 0; k < 16; ++k) bus::write32(m_SMAddrBlock + 4 * k, be::get32(host + 4 * k));
            if (second)
                for (uint32_t k = 0; k < 2048; ++k)
                    bus::write32(m_FPGA_BRAM3_p + 4 * k, be::get32(host + 4 * (2048 + k)));
            for (uint32_t k = 0; k < 2048 && code == 0; ++k)
                if (bus::read32(m_FPGA_BRAM_p + 4 * k) != be::get32(host + 4 * k)) code = 50;
            for (uint32_t k = 0; k < 16 && code == 0; ++k)
                if (bus::read32(m_SMAddrBlock + 4 * k) != be::get32(host + 4 * k)) code = 51;
            if (second)
                for (uint32_t k = 0; k < 2048 && code == 0; ++k)
                    if (bus::read32(m_FPGA_BRAM3_p + 4 * k) != be::get32(host + 4 * (2048 + k))) code = 52;
        } else {
            for (uint32_t k = 0; k < kHlBramWords; ++k) bus::write32(m_FPGA_BRAM_p + 4 * k, be::get32(host + 4 * k));
            for (uint32_t k = 0; k < kHlBramWords && code == 0; ++k)
                if (bus::read32(m_FPGA_BRAM_p + 4 * k) != be::get32(host + 4 * k)) code = 3;
        }
        // Round 0 uses the fixed patterns as they are; later rounds add a random number to each
        // word, and overflow simply wraps.
        for (uint32_t k = 0; k < hostWords; ++k)
            be::put32(host + 4 * k, be::get32(host + 4 * k) + static_cast<uint32_t>(std::rand()));
    }
    // Leave what was used cleared.
    for (uint32_t k = 0; k < (hl ? kHlBramWords : 2048u); ++k) bus::write32(m_FPGA_BRAM_p + 4 * k, 0);
    for (uint32_t k = 0; k < 16; ++k) bus::write32(m_SMAddrBlock + 4 * k, 0);
    if (second)
        for (uint32_t k = 0; k < 2048; ++k) bus::write32(m_FPGA_BRAM3_p + 4 * k, 0);
    buf.release();

    if (code)
        ExceptionThrow(hosterror::kAssert, __LINE__, __FILE__,
                       strprintf("Reset to solve: BRAM failed - code %d", code).c_str());
}

// Without a host, as when Initialize was given null, the error goes through the static LM_Phapi
// route. Callers return right after this call, so they do not depend on it leaving by exception.
void NANDHardwareAPI::ExceptionThrow(uint32_t code, uint16_t line, const char* source, const char* message) {
    if (m_host) m_host->ExceptionThrow(code, line, source, message);
    else LM_Phapi::ExceptionThrow(code, line, source, message);
}

// The shift is unsigned so that pin 191 gives 0x80000000. InitPins treats 0 as an unsupported pin.
uint32_t GetAdxRegValue(PIN_NAME_E pin) { return pin >= 160 && pin <= 191 ? 1u << (pin - 160) : 0; }
