// The accelerated FPGA's page state machine and mass-storage stream engine, attached to
// the controller model as its extension: they take over the state machine's control and
// result registers, the mass-storage registers and the page-RAM window, read the
// controller's cells (the page RAM is the HL block RAM's cells) and drive its sockets with
// the controller's cycles.
#pragma once
#include "sim/board/FpgaController.h"
#include "sim/board/PageStateMachine.h"
#include "sim/board/StreamEngine.h"

namespace sim {

class SimHost;

class Accelerator final : public FpgaExtension, private FpgaCells, private SocketCycles, private PageRamStore {
public:
    explicit Accelerator(FpgaController& fpga);
    ~Accelerator() override;
    Accelerator(const Accelerator&) = delete;
    Accelerator& operator=(const Accelerator&) = delete;

    PageStateMachine& sm() { return sm_; }
    StreamEngine& stream() { return stream_; }

    // The host's mass-storage side feeds the stream; undone by detach.
    void attach(SimHost& host);
    void detach();

    bool write(FpgaController&, uint32_t off, uint32_t value, unsigned width) override;
    bool read(FpgaController&, uint32_t off, unsigned width, uint32_t& value) override;
    std::vector<std::pair<uint32_t, uint32_t>> claimedRanges() const override;

private:
    // FpgaCells
    uint8_t cell8(uint32_t off) const override;
    uint32_t cell32(uint32_t off) const override;
    const uint8_t* cellBytes(uint32_t off, uint32_t n) const override { return fpga_.cellData(off, n); }
    // PageRamStore: the HL block RAM cells of the controller
    uint8_t ramByte(uint32_t off) const override { return cell8(PageStateMachine::kHlBram + off); }
    void setRamByte(uint32_t off, uint8_t v) override;
    void setRamBytes(uint32_t off, const uint8_t* src, uint32_t n) override {
        fpga_.setCells(PageStateMachine::kHlBram + off, src, n);
    }
    uint8_t* ramRun(uint32_t off, uint32_t n) override { return fpga_.cellRun(PageStateMachine::kHlBram + off, n); }
    // SocketCycles
    uint8_t enabledDuts() override;
    void command(unsigned dut, uint8_t cmd) override;
    void address(unsigned dut, uint8_t byte) override;
    void writeData(unsigned dut, uint16_t value) override;
    uint16_t readData(unsigned dut) override;
    void writeRun(unsigned dut, const uint16_t* values, uint32_t n) override;
    void readRun(unsigned dut, uint16_t* out, uint32_t n) override;

    FpgaController& fpga_;
    StreamEngine stream_;
    PageStateMachine sm_;
    SimHost* host_ = nullptr;
};

}  // namespace sim
