// The programmer's FPGA NAND controller at register level: register cells, the gang data,
// compare, compare-mask and single-socket ports, the per-socket data and read-back
// registers, chip enables and latch bits, block RAM and the external pins. The page state
// machine and the stream engine attach through FpgaExtension.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "sim/board/AddressMap.h"
#include "sim/board/Bus.h"

namespace sim {

class NandDevice;
class FpgaController;

// Offsets inside the FPGA block (B = addr::kFpgaBase).
namespace fpga {
constexpr uint32_t kSmControl = 0x80;     // page state machine control/status
constexpr uint32_t kSmCount = 0x84;
constexpr uint32_t kSmStartAddr = 0x88;
constexpr uint32_t kSmCompQ = 0x8C;
constexpr uint32_t kSwitchMask0 = 0x90;
constexpr uint32_t kPinControl = 0xA0;
constexpr uint32_t kBitErrors = 0xA4;
constexpr uint32_t kExtPinLevels = 0xA8;
constexpr uint32_t kSmBusyWait = 0xAC;
constexpr uint32_t kHlPageRamOffset = 0xB0;
constexpr uint32_t kMassStorage = 0x218;  // control/status; the others follow up to 0x24C
constexpr uint32_t kMsBramAddr = 0x250;
constexpr uint32_t kGangData = addr::kGangData - addr::kFpgaBase;
constexpr uint32_t kGangCmp = addr::kGangCmp - addr::kFpgaBase;
constexpr uint32_t kGangCmpMask = addr::kGangCmpMask - addr::kFpgaBase;
constexpr uint32_t kSingleSkt = addr::kSingleSkt - addr::kFpgaBase;
constexpr uint32_t kBram = 0x10000;       // first buffer (standard and accelerated FPGAs)
constexpr uint32_t kSmAddrBlock = 0x12000;
constexpr uint32_t kBram3 = 0x14000;
constexpr uint32_t kHlBram = 0x18000;
constexpr uint32_t kHlPageRam = addr::kHlPageRam - addr::kFpgaBase;
// Register indices with a meaning in the model.
constexpr uint32_t kRegControl = 4;
constexpr uint32_t kRegExtPinEnable = 5;
constexpr uint32_t kRegSocket = 6;
constexpr uint32_t kRegPerSocketSelect = 7;
constexpr uint32_t kRegLegacyPinA = 8;
constexpr uint32_t kRegVersion = 12;
constexpr uint32_t kRegReadBack0 = 13;
constexpr uint32_t kRegLegacyConfig = 26;
}  // namespace fpga

// A later part of the controller (page state machine, stream engine): sees every access
// to the FPGA block first and may take it over. It reaches the sockets through the
// controller's cycle calls (command, address, dataWrite, dataRead).
class FpgaExtension {
public:
    virtual ~FpgaExtension() = default;
    // `off` is the offset in the FPGA block; `width` 8, 16 or 32. True: handled.
    virtual bool write(FpgaController&, uint32_t off, uint32_t value, unsigned width) { (void)off; (void)value; (void)width; return false; }
    virtual bool read(FpgaController&, uint32_t off, unsigned width, uint32_t& value) { (void)off; (void)width; (void)value; return false; }
    // (offset, size) ranges of the block whose accesses the extension may take; an access
    // elsewhere goes straight to the controller. Default: the whole block.
    virtual std::vector<std::pair<uint32_t, uint32_t>> claimedRanges() const { return {{0, addr::kFpgaSize}}; }
};

class FpgaController : public BusDevice {
public:
    FpgaController();
    ~FpgaController() override;
    FpgaController(const FpgaController&) = delete;
    FpgaController& operator=(const FpgaController&) = delete;

    // Register index 12: low 16 bits the version, top byte the revision.
    void setVersion(uint16_t version, uint8_t revision = 0);
    uint16_t reg16(uint32_t index) const { return cell16(addr::regIndex(index) - addr::kFpgaBase); }
    uint32_t reg32(uint32_t index) const { return cell32(addr::regIndex(index) - addr::kFpgaBase); }
    void setReg16(uint32_t index, uint16_t v) { setCell16(addr::regIndex(index) - addr::kFpgaBase, v); }
    void setReg32(uint32_t index, uint32_t v) { setCell32(addr::regIndex(index) - addr::kFpgaBase, v); }
    // Raw cells by offset in the block (no side effects).
    uint16_t cell16(uint32_t off) const;
    uint32_t cell32(uint32_t off) const;
    void setCell16(uint32_t off, uint16_t v);
    void setCell32(uint32_t off, uint32_t v);

    uint16_t activeDutMask() const { return static_cast<uint16_t>(reg16(fpga::kRegSocket) >> 12); }
    uint16_t compareValue() const { return cell16(fpga::kGangCmp); }
    uint16_t compareMask() const { return cell16(fpga::kGangCmpMask); }
    bool legacyMode() const { return (regs_[regOff(fpga::kRegLegacyConfig)] & 0x01) != 0; }

    // Sockets: a null device is an empty socket (answers all ones).
    void attachSocket(int dut, NandDevice* dev) {
        sockets_[dut & 3] = dev;
        planValid_ = false;
    }
    NandDevice* socket(int dut) const { return sockets_[dut & 3]; }

    // Control-register bits that drive the latches outside legacy mode (legacy: ALE 0x20,
    // CLE 0x10). Default: the bits of pins 188 and 189.
    void setLatchBits(uint32_t ale, uint32_t cle) {
        aleBit_ = ale;
        cleBit_ = cle;
        planValid_ = false;
    }
    uint32_t aleBit() const { return legacyMode() ? 0x20u : aleBit_; }
    uint32_t cleBit() const { return legacyMode() ? 0x10u : cleBit_; }

    // Chip enable: the host's pin (pin 8 unless set), or the per-DUT external pin levels
    // when they are enabled for the CE pin's group, or control bits 0-3 in legacy mode.
    void setCePin(uint32_t pin);
    void hostPinSet(uint32_t pin, uint32_t level);
    uint32_t hostPin(uint32_t pin) const;
    bool chipEnabled(int dut) const;
    // DUTs that take a gang cycle: enabled in the socket register and chip enable low.
    uint8_t strobedDuts() const;

    // Cycles as the ports issue them, for the state machine too.
    void command(uint8_t mask, uint8_t cmd);
    void address(uint8_t mask, const uint8_t perDut[4]);
    void dataWrite(uint8_t mask, const uint16_t perDut[4]);
    uint16_t dataRead(int dut);  // one read cycle on one socket (all ones when empty)

    // Injection: bits of a cell (by offset) that stay at `value` whatever is written.
    void setStuckBits(uint32_t off, unsigned width, uint32_t mask, uint32_t value);
    void clearStuckBits() {
        stuck_.clear();
        stuckLo_ = ~0u;
        stuckHi_ = 0;
    }

    // The extension sees the accesses to its claimed ranges first.
    void setExtension(FpgaExtension* e);

    // The raw cells [off, off + n) (no side effects), or null when the range leaves the block.
    const uint8_t* cellData(uint32_t off, uint32_t n) const {
        return off <= regs_.size() && n <= regs_.size() - off ? regs_.data() + off : nullptr;
    }
    // Writes the raw cells [off, off + n), as n byte writes to them would.
    void setCells(uint32_t off, const uint8_t* src, uint32_t n);
    // The raw cells [off, off + n) to be written in place, as setCells would; null when the
    // range leaves the block or holds stuck bits.
    uint8_t* cellRun(uint32_t off, uint32_t n);
    // `n` data cycles on one socket, as n dataWrite / dataRead calls on it.
    void dataWriteRun(int dut, const uint16_t* values, uint32_t n);
    void dataReadRun(int dut, uint16_t* out, uint32_t n);

    uint8_t read8(uint32_t addr) override;
    void write8(uint32_t addr, uint8_t v) override;
    uint16_t read16(uint32_t addr) override;
    void write16(uint32_t addr, uint16_t v) override;
    uint32_t read32(uint32_t addr) override;
    void write32(uint32_t addr, uint32_t v) override;
    void writeElements16(uint32_t port, const uint8_t* data, uint32_t n, unsigned size) override;
    uint16_t compareElements16(uint32_t cmpPort, uint32_t readPort, const uint8_t* data, uint32_t n,
                               unsigned size) override;
    void writeBlock32(uint32_t addr, const uint8_t* data, uint32_t words) override;
    void readElements16(uint32_t port, uint8_t* out, uint32_t n, unsigned size) override;

private:
    static constexpr uint32_t regOff(uint32_t index) { return addr::kRegIndexBase + 4u * index; }
    // Cells at fixed offsets inside the block, without the bounds check.
    uint16_t raw16(uint32_t off) const { return static_cast<uint16_t>(regs_[off] << 8 | regs_[off + 1]); }
    uint32_t raw32(uint32_t off) const {
        return static_cast<uint32_t>(regs_[off]) << 24 | static_cast<uint32_t>(regs_[off + 1]) << 16 |
               static_cast<uint32_t>(regs_[off + 2]) << 8 | regs_[off + 3];
    }
    void rawSet16(uint32_t off, uint16_t v) {
        regs_[off] = static_cast<uint8_t>(v >> 8);
        regs_[off + 1] = static_cast<uint8_t>(v);
    }
    // A write to [off, off + n) of the cells the gang port's decoding depends on: socket
    // data, control, pin enable, socket, per-socket select, legacy pins and configuration,
    // external pin levels.
    void touched(uint32_t off, uint32_t n) {
        if ((off < 0x424 && off + n > 0x400) || (off < 0x46C && off + n > 0x468) ||
            (off < fpga::kExtPinLevels + 4 && off + n > fpga::kExtPinLevels))
            planValid_ = false;
    }
    void makePlan() const;
    bool extTakes(uint32_t off) const { return ext_ && ((extCells_[off >> 8] >> ((off >> 2) & 63)) & 1u); }
    static bool isPort(uint32_t off) { return off >= fpga::kGangData && off < fpga::kSingleSkt + 4; }
    void storeByte(uint32_t off, uint8_t v);
    void portWrite(uint32_t off, uint16_t v);
    uint16_t portRead(uint32_t off);
    void strobe(uint8_t mask, uint16_t gangValue);
    // The gang data port's write and read, the cycles of every data word.
    void gangWrite(uint16_t v);
    uint8_t gangDuts() const;
    uint16_t gangRead();
    uint16_t gangReadSlow();

    std::vector<uint8_t> regs_;
    std::map<uint32_t, std::pair<uint8_t, uint8_t>> stuck_;  // byte offset -> (mask, value)
    uint32_t stuckLo_ = ~0u, stuckHi_ = 0;
    NandDevice* sockets_[4] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t aleBit_ = 0x10000000u;
    uint32_t cleBit_ = 0x20000000u;
    uint32_t cePin_ = 8;
    std::map<uint32_t, uint32_t> hostPins_;
    uint32_t ceLevel_ = 1;   // the host's level of the CE pin (pins idle high)
    int ceShift_ = 16;       // level group of the CE pin in the external-pin levels, or -1
    FpgaExtension* ext_ = nullptr;
    std::vector<uint64_t> extCells_;  // bit per 4-byte cell: the extension may take it
    // The gang port decoded once for the data words that follow: the strobed sockets when
    // a write is a plain data cycle and a read a plain compare on present sockets.
    mutable bool planValid_ = false;
    mutable bool planData_ = false;
    mutable unsigned planN_ = 0;
    mutable NandDevice* planSock_[4] = {};
    mutable uint8_t planIdx_[4] = {};
};

}  // namespace sim
