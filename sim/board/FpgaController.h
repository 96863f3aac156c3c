// The programmer's FPGA NAND controller at register level: register cells, the gang data,
// compare, compare-mask and single-socket ports, the per-socket data and read-back
// registers, chip enables and latch bits, block RAM and the external pins. The page state
// machine and the stream engine attach through FpgaExtension.
#pragma once
#include <cstdint>
#include <map>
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
    bool legacyMode() const { return (reg16(fpga::kRegLegacyConfig) & 0x100) != 0; }

    // Sockets: a null device is an empty socket (answers all ones).
    void attachSocket(int dut, NandDevice* dev) { sockets_[dut & 3] = dev; }
    NandDevice* socket(int dut) const { return sockets_[dut & 3]; }

    // Control-register bits that drive the latches outside legacy mode (legacy: ALE 0x20,
    // CLE 0x10). Default: the bits of pins 188 and 189.
    void setLatchBits(uint32_t ale, uint32_t cle) { aleBit_ = ale; cleBit_ = cle; }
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

    void setExtension(FpgaExtension* e) { ext_ = e; }

    uint8_t read8(uint32_t addr) override;
    void write8(uint32_t addr, uint8_t v) override;
    uint16_t read16(uint32_t addr) override;
    void write16(uint32_t addr, uint16_t v) override;
    uint32_t read32(uint32_t addr) override;
    void write32(uint32_t addr, uint32_t v) override;

private:
    static bool isPort(uint32_t off) { return off >= fpga::kGangData && off < fpga::kSingleSkt + 4; }
    void storeByte(uint32_t off, uint8_t v);
    void portWrite(uint32_t off, uint16_t v);
    uint16_t portRead(uint32_t off);
    void strobe(uint8_t mask, uint16_t gangValue);

    std::vector<uint8_t> regs_;
    std::map<uint32_t, std::pair<uint8_t, uint8_t>> stuck_;  // byte offset -> (mask, value)
    uint32_t stuckLo_ = ~0u, stuckHi_ = 0;
    NandDevice* sockets_[4] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t aleBit_ = 0x10000000u;
    uint32_t cleBit_ = 0x20000000u;
    uint32_t cePin_ = 8;
    std::map<uint32_t, uint32_t> hostPins_;
    uint32_t ceLevel_ = 1;   // the host's level of the CE pin (pins idle high)
    FpgaExtension* ext_ = nullptr;
};

}  // namespace sim
