// The accelerated FPGA's page state machine: its registers, the address block, the
// block RAM, and a page program, compare or blank check run on the enabled sockets.
//
// The controller model hands every access in the state machine's part of the FPGA block
// to it (see claims()). The machine drives the sockets through SocketCycles: the same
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
};

class PageStateMachine {
public:
    // Offsets from the FPGA block base.
    static constexpr uint32_t kControl = 0x80;
    static constexpr uint32_t kCount = 0x84;
    static constexpr uint32_t kStartAddr = 0x88;
    static constexpr uint32_t kCompQ = 0x8C;
    static constexpr uint32_t kSwitchMask0 = 0x90;
    static constexpr uint32_t kSwitchMask1 = 0x94;
    static constexpr uint32_t kSwitchMask2 = 0x98;
    static constexpr uint32_t kPinControl = 0xA0;
    static constexpr uint32_t kBitErrors = 0xA4;
    static constexpr uint32_t kBusyWait = 0xAC;
    static constexpr uint32_t kHlOffset = 0xB0;
    // Block RAM of the accelerated FPGA: first buffer, address block, second buffer.
    static constexpr uint32_t kBram = 0x10000;
    static constexpr uint32_t kBramSize = 0x8000;
    static constexpr uint32_t kAddrBlock = 0x12000;
    static constexpr uint32_t kBram3 = 0x14000;
    // Block RAM of the HL FPGA: one ring of 0x4800 bytes in two halves.
    static constexpr uint32_t kHlBram = 0x18000;
    static constexpr uint32_t kHlRamSize = 0x4800;

    // Control bits.
    static constexpr uint32_t kBusy = 0x1;
    static constexpr uint32_t kStartProgram = 0x100;
    static constexpr uint32_t kStartCompare = 0x200;
    static constexpr uint32_t kStartCompare2 = 0x400;
    static constexpr uint32_t kReset = 0x10000;
    static constexpr uint32_t kDataInput = 0x20000;

    PageStateMachine(uint32_t base, SocketCycles& sockets, StreamEngine* stream = nullptr);

    // FPGA kind: the HL FPGA takes page data at the page-RAM offset; the second buffer
    // of the others sits at 0x14000 from revision 4 on, 0x1000 after the first before.
    void setKind(bool hl, uint8_t revision);

    // True for the addresses this model answers.
    bool claims(uint32_t addr) const;
    uint8_t read8(uint32_t addr);
    void write8(uint32_t addr, uint8_t v);
    uint16_t read16(uint32_t addr);
    void write16(uint32_t addr, uint16_t v);
    uint32_t read32(uint32_t addr);
    void write32(uint32_t addr, uint32_t v);

    // --- injection and observation, for tests ---
    // Polls a socket may stay busy before the machine gives it up; 0: never (the
    // machine itself then stays busy).
    void setSocketTimeoutPolls(uint32_t polls) { socketTimeout_ = polls; }
    // Status bits the machine reads: ready and program failure.
    void setStatusBits(uint8_t ready, uint8_t fail) { readyBit_ = ready; failBit_ = fail; }
    // Puts a value into the compare result as a faulty FPGA would.
    void forceCompareResult(uint32_t v) { compQ_ = v; }
    uint32_t controlPolls() const { return polls_; }
    uint32_t starts() const { return starts_; }
    uint32_t ignoredStarts() const { return ignoredStarts_; }
    bool busy() const { return (status_ & kBusy) != 0; }
    uint32_t reg(uint32_t offset) const;
    std::vector<uint8_t>& bram() { return bram_; }
    std::vector<uint8_t>& hlBram() { return hlBram_; }

private:
    enum class Phase { Idle, Program, Read, Done };
    struct Run {
        Phase phase = Phase::Idle;
        uint32_t busyPolls = 0;
    };

    uint32_t* regPtr(uint32_t offset);
    void writeControl(uint32_t v);
    void start(uint32_t how);
    void step();
    void sendAddress(unsigned dut);
    void beginRead(unsigned dut);
    void compare(unsigned dut);
    uint16_t element(uint32_t k);
    uint32_t dataMask() const;

    uint32_t base_;
    SocketCycles& sockets_;
    StreamEngine* stream_;
    bool hl_ = false;
    uint8_t revision_ = 0;

    uint32_t control_ = 0;  // written bits
    uint32_t status_ = 0;   // bits 0-7
    uint32_t count_ = 0, startAddr_ = 0, compQ_ = 0, bitErrors_ = 0, busyWait_ = 0, hlOffset_ = 0;
    uint32_t switchMask_[3] = {0, 0, 0};
    uint32_t pinControl_ = 0;
    std::vector<uint8_t> bram_;
    std::vector<uint8_t> hlBram_;

    // The page operation in progress, latched at its start.
    bool program_ = false;
    bool verifyAfter_ = false;
    bool twoByteRead_ = false;
    bool wide_ = false;
    bool fromPageRam_ = false;
    uint32_t words_ = 0;
    uint32_t dataOffset_ = 0;  // bytes into the data memory
    uint32_t addrCycles_[5] = {};
    unsigned numCycles_ = 0;
    uint8_t duts_ = 0;
    bool connected_ = true;
    Run run_[4];

    uint32_t socketTimeout_ = 50000;
    uint8_t readyBit_ = 0x40, failBit_ = 0x01;
    uint32_t polls_ = 0, starts_ = 0, ignoredStarts_ = 0;
};

}  // namespace sim
