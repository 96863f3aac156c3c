// The accelerated FPGA's page state machine: its registers, the address block, the
// block RAM, and a page program, compare or blank check run on the enabled sockets.
//
// The controller model hands the accesses to the control/status and result registers to
// it; configuration, address block and block RAM stay cells of the controller, read at a
// start. The machine drives the sockets through SocketCycles: the same
// command, address and data cycles as the gang port gives, one socket at a time.
//
// Time is counted in polls: every 32-bit read of the control register is one step. On a
// start the machine sends the command, address and (program) data cycles at once; each
// poll then reads the status of every socket still busy. A socket that stays busy for
// more than the machine's own limit is given up and shows its time-out bit (4 + DUT);
// the busy bit clears when every socket is done or given up.
#pragma once
#include <cstdint>
#include <vector>

namespace sim {

class StreamEngine;

// One socket's NAND bus as the controller drives it.
class SocketCycles {
public:
    virtual ~SocketCycles() = default;
    // Bit i set: the controller strobes DUT i.
    virtual uint8_t enabledDuts() = 0;
    virtual void command(unsigned dut, uint8_t cmd) = 0;
    virtual void address(unsigned dut, uint8_t byte) = 0;
    virtual void writeData(unsigned dut, uint16_t value) = 0;
    virtual uint16_t readData(unsigned dut) = 0;
    // `n` data cycles on one socket in a row: the same as n writeData / readData calls.
    virtual void writeRun(unsigned dut, const uint16_t* values, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k) writeData(dut, values[k]);
    }
    virtual void readRun(unsigned dut, uint16_t* out, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k) out[k] = readData(dut);
    }
};

// The controller's register and block-RAM cells the machine reads, by offset in the
// FPGA block, without side effects.
class FpgaCells {
public:
    virtual ~FpgaCells() = default;
    virtual uint8_t cell8(uint32_t off) const = 0;
    virtual uint32_t cell32(uint32_t off) const = 0;
    // The cells [off, off + n) as bytes in a row, or null: then the machine reads them one by one.
    virtual const uint8_t* cellBytes(uint32_t off, uint32_t n) const { (void)off; (void)n; return nullptr; }
};

class PageStateMachine {
public:
    // Offsets in the FPGA block. The machine answers the control/status register and the
    // two result registers; the others are plain cells of the controller that it reads
    // at a start.
    static constexpr uint32_t kControl = 0x80;
    static constexpr uint32_t kCount = 0x84;
    static constexpr uint32_t kStartAddr = 0x88;
    static constexpr uint32_t kCompQ = 0x8C;
    static constexpr uint32_t kSwitchMask0 = 0x90;
    static constexpr uint32_t kBitErrors = 0xA4;
    static constexpr uint32_t kHlOffset = 0xB0;
    static constexpr uint32_t kVersion = 0x430;  // register index 12
    // Block RAM of the accelerated FPGA: first buffer, address block, second buffer.
    static constexpr uint32_t kBram = 0x10000;
    static constexpr uint32_t kAddrBlock = 0x12000;
    static constexpr uint32_t kBram3 = 0x14000;
    // Block RAM of the HL FPGA: the page RAM, one ring of 0x4800 bytes in two halves.
    static constexpr uint32_t kHlBram = 0x18000;
    static constexpr uint32_t kHlRamSize = 0x4800;

    // Control bits.
    static constexpr uint32_t kBusy = 0x1;
    static constexpr uint32_t kStartProgram = 0x100;
    static constexpr uint32_t kStartCompare = 0x200;
    static constexpr uint32_t kStartCompare2 = 0x400;
    static constexpr uint32_t kReset = 0x10000;
    static constexpr uint32_t kDataInput = 0x20000;

    PageStateMachine(const FpgaCells& cells, SocketCycles& sockets, StreamEngine* stream = nullptr);

    // A read of the control register; `poll` (a 32-bit read) is one step of the machine.
    uint32_t readControl(bool poll);
    void writeControl(uint32_t v);
    uint32_t compareResult() const { return compQ_ | stuckCompQ_; }
    uint32_t bitErrors() const { return bitErrors_ | stuckBitErrors_; }

    // --- injection and observation, for tests ---
    // Polls a socket may stay busy before the machine gives it up; 0: never (the
    // machine itself then stays busy).
    void setSocketTimeoutPolls(uint32_t polls) { socketTimeout_ = polls; }
    // Status bits the machine reads: ready and program failure.
    void setStatusBits(uint8_t ready, uint8_t fail) { readyBit_ = ready; failBit_ = fail; }
    // Bits that read set whatever the machine does, as a faulty FPGA's.
    void setStuckBits(uint32_t control, uint32_t compQ, uint32_t bitErrors) {
        stuckControl_ = control;
        stuckCompQ_ = compQ;
        stuckBitErrors_ = bitErrors;
    }
    uint32_t controlPolls() const { return polls_; }
    uint32_t starts() const { return starts_; }
    uint32_t ignoredStarts() const { return ignoredStarts_; }
    bool busy() const { return (status_ & kBusy) != 0; }

private:
    enum class Phase { Idle, Program, Read, Done };
    struct Run {
        Phase phase = Phase::Idle;
        uint32_t busyPolls = 0;
    };

    void start(uint32_t how);
    void step();
    void sendAddress(unsigned dut);
    void beginRead(unsigned dut);
    void compare(unsigned dut);
    uint16_t element(uint32_t k) const;
    uint8_t dataByte(uint32_t at) const;
    void loadElements();

    const FpgaCells& cells_;
    SocketCycles& sockets_;
    StreamEngine* stream_;

    uint32_t control_ = 0;  // written bits
    uint32_t status_ = 0;   // bits 0-7
    uint32_t compQ_ = 0, bitErrors_ = 0;
    uint32_t stuckControl_ = 0, stuckCompQ_ = 0, stuckBitErrors_ = 0;

    // The page operation in progress, latched at its start.
    bool program_ = false;
    bool verifyAfter_ = false;
    bool twoByteRead_ = false;
    bool wide_ = false;
    bool hl_ = false;
    uint32_t words_ = 0;
    uint32_t dataBase_ = 0;    // offset in the block of the data memory (non-HL)
    uint32_t dataOffset_ = 0;  // bytes into the data memory
    uint32_t dataMask_ = 0;
    uint32_t addrCycles_[5] = {};
    unsigned numCycles_ = 0;
    uint8_t duts_ = 0;
    bool connected_ = true;
    Run run_[4];
    // The page's elements as read from the data memory, and a socket's read-out.
    std::vector<uint16_t> elements_;
    std::vector<uint16_t> cycles_;
    bool elementsFresh_ = false;

    uint32_t socketTimeout_ = 50000;
    uint8_t readyBit_ = 0x40, failBit_ = 0x01;
    uint32_t polls_ = 0, starts_ = 0, ignoredStarts_ = 0;
};

}  // namespace sim
