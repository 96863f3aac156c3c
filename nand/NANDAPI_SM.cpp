// The controller's page state machine, its block RAM and the HL FPGA's mass-storage
// stream engine.
#include "nand/NANDAPI.h"

#include "lm/LM_Phapi.h"
#include "platform/bus.h"
#include "platform/byteorder.h"
#include "platform/mpc850.h"
#include "platform/ose.h"

namespace {
// State-machine control/status.
constexpr uint32_t SM_BUSY = 0x1;
// A low byte of zero is what both result methods take as finished: it spans the busy bit, the four
// per-socket timeout bits in 0xF0 and the three bits between them.
constexpr uint32_t SM_RUNNING = 0xFF;
constexpr uint32_t SM_DUT_TIMEOUT = 0xF0;
constexpr uint32_t SM_START_PROG = 0x100;
constexpr uint32_t SM_START_COMP = 0x200;
constexpr uint32_t SM_START_COMP2 = 0x400;
constexpr uint32_t SM_RESET = 0x10000;
constexpr uint32_t SM_DATA_INPUT = 0x20000;

// SM_COUNT_REG.
constexpr uint32_t CNT_TWO_BYTE_READ = 0x10;
constexpr uint32_t CNT_INTERLEAVED_VERIFY = 0x20;
constexpr uint32_t CNT_WIDTH8 = 0x300;
constexpr uint32_t CNT_WIDTH16 = 0x400;

// Shares the start register with the word count in bits 0 to 15 and the buffer offset shifted up
// by 16. The offsets used here, 0x800, 0x1000 and 0x4000, land on bits 27, 28 and 30, so none
// collides with this bit 29.
constexpr uint32_t START_SECOND_BUFFER = 0x20000000;

// Mass-storage control/status.
constexpr uint32_t MS_BUSY = 0x400;
constexpr uint32_t MS_ERR_A = 0x800;
constexpr uint32_t MS_ERR_B = 0x1000;
constexpr uint32_t MS_ERR_C = 0x2000;
constexpr uint32_t MS_HALF = 0x4000;
constexpr uint32_t MS_START = 0x20000;
constexpr uint32_t MS_WRAP = 0x800000;
// Six-bit field that holds the count minus one, so it can express 1 to 64.
constexpr uint32_t MS_SECTORS = 0x3F000000;
constexpr uint32_t MS_MUX = 0xC0000000;

// Indices of the mass-storage registers in the object's table.
constexpr int MS_CONTROL = 0;
constexpr int MS_BYTE_COUNT_A = 2;
constexpr int MS_BYTE_COUNT_B = 6;

// Poll limits, in register reads.
constexpr uint32_t kProgPolls = 1000001;
constexpr uint32_t kCompPolls = 100001;
constexpr uint32_t kLoadPolls = 750001;
}  // namespace

#define SM_RAISE(code, msg) ExceptionThrow((code), __LINE__, __FILE__, (msg))

// Builds the count register from the device geometry and sets the width-dependent values that the
// later start calls use. Run it before any page is started, because m_SecondBufferOffset,
// m_HLBufferHalf and the switch mask come from here.
void NANDHardwareAPI::SM_InitNandParameters(NAND_API_PARMS* p) {
    m_SwitchMaskValue[0] = 0;
    // Five address bytes, a two-byte read, 8-bit data and two wait states give 0x5 | 0x10 | 0x300
    // | 0x2000 = 0x2315.
    uint32_t cfg = (p->NumAddrBytes & 7) | (p->TwoByteReadCmd ? CNT_TWO_BYTE_READ : 0);
    if (p->DataWidth == 8) {
        cfg |= CNT_WIDTH8;
        m_SwitchMaskValue[0] = 0xFF;
        m_SecondBufferOffset = m_Revision >= 4 ? 0x4000 : 0x1000;
        m_HLBufferHalf = 0x2400;
    } else if (p->DataWidth == 16) {
        cfg |= CNT_WIDTH16;
        m_SwitchMaskValue[0] = 0xFFFF;
        m_SecondBufferOffset = m_Revision >= 4 ? 0x1000 : 0x800;
        // The half is counted in device words: 0x1200 words of 16 bits cover the same 0x2400 bytes
        // as the 8-bit case.
        m_HLBufferHalf = 0x1200;
    } else {
        // ExceptionThrow may come back to the caller, hence the return. At this point no register
        // has been written and m_DataWidth still holds its previous value.
        SM_RAISE(hosterror::kAssert, "unsupported data width");
        return;
    }
    m_DataWidth = static_cast<uint8_t>(p->DataWidth);
    cfg |= (p->WaitStates << 12) & 0x7000;

    // The block-RAM write between drives the bus away from the value just written.
    bus::write32(m_SM_COUNT_REG, cfg);
    bus::write32(m_FPGA_BRAM_p, 0);
    uint32_t count = bus::read32(m_SM_COUNT_REG);
    if (count != cfg) SM_RAISE(hosterror::kAssert, "SM_COUNT_REG verify fail");

    uint32_t start = p->PageSize & 0xFFFF;
    bus::write32(m_SM_START_ADDR_REG, start);
    bus::write32(m_FPGA_BRAM_p, 0);
    uint32_t startBack = bus::read32(m_SM_START_ADDR_REG);
    if (startBack != start) SM_RAISE(hosterror::kAssert, "m_SM_START_ADDR_REG verify fail");

    dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
              static_cast<int>(startBack & 0xFFFF), static_cast<int>(count & 7),
              (count & CNT_TWO_BYTE_READ) ? 1 : 0, static_cast<int>((count >> 12) & 7));

    // The register counts 48 MHz clocks, so a delay of 10 microseconds is written as 480. On other
    // FPGA versions or lower revisions the requested delay is only logged and has no effect.
    if ((m_FPGAVersion == 0xF110 || m_FPGAVersion == 0xF111) && m_Revision >= 6) {
        bus::write32(m_SM_BUSYWAIT_REG, p->uSdelayBusyPoll * 48);
        dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", static_cast<int>(bus::read32(m_SM_BUSYWAIT_REG)));
    } else if (p->uSdelayBusyPoll) {
        dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                  static_cast<int>(p->uSdelayBusyPoll));
    }
}

// Zeroes the configuration registers, resets the state machine and only then reads everything
// back, so one exception reports a failure of any of the registers.
void NANDHardwareAPI::SetFPGADefaults() {
    const uint32_t regs[] = {m_SM_COUNT_REG, m_SM_START_ADDR_REG, m_SwitchMask[0], m_SwitchMask[1],
                             m_SwitchMask[2], m_PinControl};
    for (uint32_t r : regs) bus::write32(r, 0);
    SM_Clear();
    if (m_Revision >= 5) ExtPinEnable(false);
    bool fail = false;
    for (uint32_t r : regs) fail |= bus::read32(r) != 0;
    if (fail) SM_RAISE(hosterror::kAssert, "SetFPGADefaults: Register reset fail");
}

// Full reset with proof: pulses the reset bit, then requires the control, compare and bit-error
// registers to read zero. Any result not yet collected is dropped.
void NANDHardwareAPI::SM_Clear() {
    bus::set32(m_SMControl, SM_RESET);
    // Hold the reset for at least one tick of the free-running counter; the
    // difference is taken modulo 2^16 so the wrap from 0xFFFF to 0 counts as a tick.
    const uint16_t t0 = bus::read16(mpc850::kTimer1Counter);
    // The operands are promoted to int, so the cast back to 16 bits is essential: from 0xFFFF to 0
    // the plain difference is -65535, which stays below 1, while the cast makes it 1 and ends the
    // loop.
    while (static_cast<uint16_t>(bus::read16(mpc850::kTimer1Counter) - t0) < 1) {
    }
    bus::write32(m_SMControl, 0);
    bus::write32(m_SM_START_ADDR_REG, 0);
    // Without this, the next result call would treat the compare register as belonging to a page
    // started before the reset.
    m_bSMResultPending = false;

    const uint32_t control = bus::read32(m_SMControl);
    if (control & SM_BUSY) SM_RAISE(hosterror::kAssert, "Clear: SM busy fail");
    if (control) SM_RAISE(hosterror::kAssert, "Clear: SM reset failed");
    if (bus::read32(m_SM_COMP_Q_REG)) SM_RAISE(hosterror::kAssert, "Clear: Compare result reset failed");
    if (bus::read32(m_BitErrorResult)) SM_RAISE(hosterror::kAssert, "Clear: BitError result reset failed");
}

// Writes one set of five address-cycle registers; the second buffer's set lies 0x20 bytes higher.
// Five entries are read from cycles even when the device uses fewer address bytes, so the array
// must hold five.
void NANDHardwareAPI::SM_SetNandAddr(const uint32_t* cycles, bool second) {
    const uint32_t set = m_SMAddrBlock + (second ? 0x20 : 0);
    for (uint32_t k = 0; k < 5; ++k) bus::write32(set + 4 * k, cycles[k]);
}

// Fills one of the two page buffers in block RAM. A length of 10 goes as two words, then bytes 8
// and 9 singly.
void NANDHardwareAPI::CopyData2BRAM(const uint8_t* data, bool second, uint32_t bytes) {
    uint32_t dest = m_FPGA_BRAM_p;
    // The fixed 0x1000 bytes for older revisions match m_SecondBufferOffset there, which is 0x1000
    // words at 8 bits or 0x800 words at 16 bits.
    if (second) dest = (m_Revision >= 4 || IsHL()) ? m_FPGA_BRAM3_p : m_FPGA_BRAM_p + 0x1000;
    // Whole words first; a tail of one to three bytes goes bytewise so that nothing
    // past the caller's buffer is read.
    const uint32_t words = bytes / 4;
    bus::writeBlock32(dest, data, words);
    for (uint32_t i = words * 4; i < bytes; ++i) bus::write8(dest + i, data[i]);
}

// Starts programming a page from the chosen buffer and returns at once; SM_ProgData_GetResult
// waits for the end and collects the status. The count and buffer offset must be in their
// registers before the start bit is set.
void NANDHardwareAPI::SM_DataWriteBuff8(uint32_t words, bool second) {
    uint32_t start = words & 0xFFFF;
    if (second) start |= START_SECOND_BUFFER | (m_SecondBufferOffset << 16);
    bus::write32(m_SM_START_ADDR_REG, start);
    if (IsHL()) bus::write32(m_HLPageRamOffset, second ? m_HLBufferHalf : 0);
    m_bSMResultPending = true;
    bus::set32(m_SMControl, SM_START_PROG);
}

// Counterpart of SM_DataWriteBuff8 for comparing. The 0 it returns says only that the compare was
// started; mismatches come from SM_VerData_GetResult. firstMode chooses between the two compare
// start bits.
int NANDHardwareAPI::SM_DataCompareBuff8(uint32_t words, bool second, bool firstMode) {
    uint32_t start = words & 0xFFFF;
    if (second) start |= START_SECOND_BUFFER | (m_SecondBufferOffset << 16);
    bus::write32(m_SM_START_ADDR_REG, start);
    if (IsHL()) bus::write32(m_HLPageRamOffset, second ? m_HLBufferHalf : 0);
    m_bSMResultPending = true;
    bus::set32(m_SMControl, firstMode ? SM_START_COMP : SM_START_COMP2);
    return 0;
}

// Waits for the started program operation and answers a byte: 0 for success, failed sockets in the
// low four bits, and on a timeout the affected sockets in both halves of the byte.
uint8_t NANDHardwareAPI::SM_ProgData_GetResult() {
    uint32_t control = 0;
    for (uint32_t i = 0; i < kProgPolls; ++i) {
        control = bus::read32(m_SMControl);
        if ((control & SM_RUNNING) == 0) break;
    }
    // A failed program status leaves the socket's bit in the compare result until the
    // next start; read it once per started page, so that a later call with nothing
    // started does not report the same failure again.
    const bool pending = m_bSMResultPending;
    m_bSMResultPending = false;
    const uint32_t failed = pending ? (bus::read32(m_SM_COMP_Q_REG) & 0x0F) : 0;
    if ((control & SM_RUNNING) == 0) return static_cast<uint8_t>(failed);

    uint32_t result;
    // Busy is tested before the socket timeouts: while the state machine itself hangs, every
    // socket is reported as failed.
    if (control & SM_BUSY) {
        dbgprintf("ProgData_GetResult: SM timeout\n");
        result = 0xFF;
    } else if (control & SM_DUT_TIMEOUT) {
        // With control at 0x20 the mask is 2 and the result is 0x22, naming the second socket in
        // both halves.
        const uint32_t m = (control & SM_DUT_TIMEOUT) >> 4;
        dbgprintf("ProgData_GetResult: DUT timeout, mask 0x%X\n", m);
        result = m | m << 4;
    } else {
        dbgprintf("ProgData_GetResult: unexpected failure \n");
        result = 0xFF;
    }
    result |= failed;
    // The reset makes the machine usable for the next page. It is a bare pulse, without the timer
    // wait and register checks of SM_Clear.
    bus::set32(m_SMControl, SM_RESET);
    bus::clr32(m_SMControl, SM_RESET);
    return static_cast<uint8_t>(result);
}

// Waits for a started compare and merges timeout bits with the compare register. Unlike the
// program variant it keeps all eight result bits, and it raises if the combined value does not fit
// in a byte.
uint8_t NANDHardwareAPI::SM_VerData_GetResult() {
    uint32_t control = 0;
    for (uint32_t i = 0; i < kCompPolls; ++i) {
        control = bus::read32(m_SMControl);
        if ((control & SM_RUNNING) == 0) break;
    }
    const bool pending = m_bSMResultPending;
    m_bSMResultPending = false;
    uint32_t result = 0;
    if (control & SM_RUNNING) {
        if (control & SM_BUSY) {
            dbgprintf("VerData_GetResult: SM timeout\n");
            result = 0xFF;
        } else if (control & SM_DUT_TIMEOUT) {
            const uint32_t m = (control & SM_DUT_TIMEOUT) >> 4;
            dbgprintf("VerData_GetResult: DUT timeout, mask 0x%X\n", m);
            result = m | m << 4;
        } else {
            dbgprintf("VerData_GetResult: unexpected failure \n");
            result = 0xFF;
        }
        // Taken before the reset pulse, because a reset is expected to zero this register, as
        // SM_Clear checks, and the mismatches would be lost.
        if (pending) result |= bus::read32(m_SM_COMP_Q_REG);
        bus::set32(m_SMControl, SM_RESET);
        bus::clr32(m_SMControl, SM_RESET);
    }
    // The compare result belongs to the page last started; without a start since the
    // last collection it is stale and only checked.
    const uint32_t q = bus::read32(m_SM_COMP_Q_REG);
    // q takes part even when no page is pending, so an impossible register value is noticed
    // although a stale one is never returned.
    if ((result | q) > 0xFF) {
        dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", result | q);
        SM_RAISE(hosterror::kAssert, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    if (pending) result |= q;
    return static_cast<uint8_t>(result);
}

uint32_t NANDHardwareAPI::SM_BitErrors() const { return bus::read32(m_BitErrorResult); }

// Changes one bit and keeps the rest of the count register. SM_InitNandParameters rewrites that
// register as a whole and so turns interleaved verify off; set it again afterwards.
void NANDHardwareAPI::SM_SetInterleavedVerify(bool on) {
    if (on) bus::set32(m_SM_COUNT_REG, CNT_INTERLEAVED_VERIFY);
    else bus::clr32(m_SM_COUNT_REG, CNT_INTERLEAVED_VERIFY);
}

// Loads the masks prepared for the data width, then routes the data input and block RAM.
// SM_ResetSwitchMask undoes all three settings.
void NANDHardwareAPI::SM_SetSwitchMask(int ramMux, int dataInput) {
    for (int i = 0; i < 3; ++i) bus::write32(m_SwitchMask[i], m_SwitchMaskValue[i]);
    HL_DataInputSel(dataInput);
    HL_SetBRAM_Mux(ramMux);
}

void NANDHardwareAPI::SM_ResetSwitchMask() {
    for (int i = 0; i < 3; ++i) bus::write32(m_SwitchMask[i], 0);
    HL_DataInputSel(0);
    HL_SetBRAM_Mux(0);
}

// Starts a page whose data sits in the page-RAM ring. For an operation other than program, verify
// or blank check, the registers are set up but nothing is started and no result becomes pending.
void NANDHardwareAPI::HL_StartOp(AlgorithmTypes::DEV_OP_E op, uint32_t words, uint32_t ramOffset, bool firstMode,
                                 bool countBytes, bool second) {
    if (bus::read32(m_SMControl) & SM_BUSY) SM_RAISE(hosterror::kAssert, "HL_StartOp: SM is busy!");
    if (countBytes) {
        // The stream engine counts bytes while the state machine counts device words, so 1056
        // words on a 16-bit device are written here as 2112.
        const uint32_t bytes = m_DataWidth == 16 ? words * 2 : words;
        bus::write32(m_MassStorage[MS_BYTE_COUNT_A], bytes);
        bus::write32(m_MassStorage[MS_BYTE_COUNT_B], bytes);
    }
    bus::write32(m_SM_START_ADDR_REG, (words & 0xFFFF) | (second ? START_SECOND_BUFFER : 0));
    // ramOffset is a byte position that may run past the ring's end; it is wrapped first, then
    // halved for 16-bit devices because the register takes words.
    uint32_t offset = ramOffset % HL_PAGE_RAM_SIZE;
    if (m_DataWidth == 16) offset /= 2;
    bus::write32(m_HLPageRamOffset, offset);
    uint32_t startBit = 0;
    if (op == AlgorithmTypes::PROGRAM) startBit = SM_START_PROG;
    else if (op == AlgorithmTypes::VERIFY || op == AlgorithmTypes::BLANK_CHECK)
        startBit = firstMode ? SM_START_COMP : SM_START_COMP2;
    if (startBit) {
        m_bSMResultPending = true;
        bus::set32(m_SMControl, startBit);
    }
}

// Copies from the page-RAM ring into dest, one 32-bit word at a time, which is why both the length
// and the offset must be multiples of four.
void NANDHardwareAPI::HL_CopyBRAMBuffer(uint8_t* dest, uint32_t bytes, uint32_t ramOffset, bool countBytes) {
    if (bytes % 4) SM_RAISE(hosterror::kAssert, "assert failed: (nBytes%4)==0");
    if (ramOffset % 4) SM_RAISE(hosterror::kAssert, "assert failed: (byte_addr%4)==0");
    if (countBytes) {
        bus::write32(m_MassStorage[MS_BYTE_COUNT_A], bytes);
        bus::write32(m_MassStorage[MS_BYTE_COUNT_B], bytes);
    }
    uint32_t offset = ramOffset % HL_PAGE_RAM_SIZE;
    for (uint32_t k = 0; k < bytes / 4; ++k) {
        be::put32(dest + 4 * k, bus::read32(HL_PAGE_RAM_WINDOW + offset));
        // Wrapped after each word, so a page that straddles the end of the ring continues at its
        // start.
        offset = (offset + 4) % HL_PAGE_RAM_SIZE;
    }
}

void NANDHardwareAPI::HL_SetBRAM_Mux(int m) {
    if (m != 0 && m != 2) {
        SM_RAISE(hosterror::kAssert, "assert failed: false");
        return;
    }
    const uint32_t reg = m_MassStorage[MS_CONTROL];
    // The selection occupies the top two bits; value 2 there is 0x80000000. The other control bits
    // are written back as read.
    bus::write32(reg, (bus::read32(reg) & ~MS_MUX) | (m == 2 ? 0x80000000u : 0));
}

void NANDHardwareAPI::HL_DataInputSel(int s) {
    if (s == 0) bus::clr32(m_SMControl, SM_DATA_INPUT);
    else if (s == 1) bus::set32(m_SMControl, SM_DATA_INPUT);
    else SM_RAISE(hosterror::kAssert, "assert failed: false");
}

void NANDHardwareAPI::HL_MassStorageSetAddrWrapMode(int on) {
    if (on) bus::set32(m_MassStorage[MS_CONTROL], MS_WRAP);
    else bus::clr32(m_MassStorage[MS_CONTROL], MS_WRAP);
}

int NANDHardwareAPI::HL_MassStorageGetCurrentBRAMBuffer() {
    return (bus::read32(m_MassStorage[MS_CONTROL]) & MS_HALF) ? 1 : 0;
}

// Sets the engine's block-RAM address, then watches that the engine stays idle and that the
// address holds.
void NANDHardwareAPI::HL_MassStorageSetBRAMAddr(uint32_t addr) {
    const uint32_t ctl = m_MassStorage[MS_CONTROL];
    if (bus::read32(ctl) & MS_BUSY) SM_RAISE(hosterror::kSetting, "SM_BUSY\n");
    const uint32_t value = addr * 2;
    bus::write32(m_MassStorageBRAMAddr, value);
    for (int i = 0; i < 10; ++i)
        if (bus::read32(ctl) & MS_BUSY) SM_RAISE(hosterror::kSetting, strprintf("SM_BUSY: i=%03d\n", i).c_str());
    for (int i = 0; i < 10000; ++i)
        if ((bus::read32(m_MassStorageBRAMAddr) & ~7u) != value)
            SM_RAISE(hosterror::kSetting, strprintf("i=%03d\n", i).c_str());
}

// The argument's type selects the overload: true or false picks the buffer half and keeps the
// sector count already set, whereas an int is a number of sectors. Passing 1 for the second half
// would therefore load one sector.
void NANDHardwareAPI::SD_MassStorageLoad(bool secondHalf) {
    const uint32_t ctl = m_MassStorage[MS_CONTROL];
    bus::write32(ctl, (bus::read32(ctl) & ~MS_HALF) | (secondHalf ? MS_HALF : 0) | MS_START);
}

void NANDHardwareAPI::SD_MassStorageLoad(int sectors) {
    const uint32_t ctl = m_MassStorage[MS_CONTROL];
    const uint32_t v = bus::read32(ctl);
    if (v & MS_BUSY) {
        SM_RAISE(hosterror::kSetting, nullptr);
        return;
    }
    // 16 sectors are stored as 0x0F000000. The mask keeps the value out of the mux bits above; a
    // count of 0 wraps to 0x3F000000, the code for 64.
    bus::write32(ctl, ((static_cast<uint32_t>(sectors - 1) << 24) & MS_SECTORS) | (v & ~MS_SECTORS) | MS_START);
}

// Sets the count without starting a transfer; the bool overload of SD_MassStorageLoad then uses
// it.
void NANDHardwareAPI::SD_MassStorageSetNumPages(int n) {
    const uint32_t ctl = m_MassStorage[MS_CONTROL];
    bus::write32(ctl, ((static_cast<uint32_t>(n - 1) << 24) & MS_SECTORS) | (bus::read32(ctl) & ~MS_SECTORS));
}

void NANDHardwareAPI::SD_MassStorageWaitDone() {
    const uint32_t ctl = m_MassStorage[MS_CONTROL];
    // Preset to busy so that the loop reads the register at least once.
    uint32_t v = MS_BUSY;
    for (uint32_t i = 0; i < kLoadPolls && (v & MS_BUSY); ++i) v = bus::read32(ctl);
    if (v & MS_BUSY) SM_RAISE(hosterror::kSetting, nullptr);
    // The three error bits are raised separately although none carries a message, so the line
    // number in the exception tells them apart.
    if (v & MS_ERR_A) SM_RAISE(hosterror::kSetting, nullptr);
    if (v & MS_ERR_B) SM_RAISE(hosterror::kSetting, nullptr);
    if (v & MS_ERR_C) SM_RAISE(hosterror::kSetting, nullptr);
}

// Returns the stream engine and routing to their idle state: no address wrap, masks and mux at
// zero, and a count of 16.
void NANDHardwareAPI::HL_Reset() {
    HL_MassStorageSetAddrWrapMode(0);
    SM_ResetSwitchMask();
    SD_MassStorageSetNumPages(16);
}
