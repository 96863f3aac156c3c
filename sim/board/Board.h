// The simulated programmer board: processor, FPGA controller and the four sockets.
#pragma once
#include <array>
#include <memory>

#include "sim/board/FpgaController.h"
#include "sim/board/Mpc850Model.h"
#include "sim/nand/NandDevice.h"

namespace sim {

class SimHost;

class Board {
public:
    explicit Board(const NandGeometry& g = NandGeometry::configured());
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // The controller is mapped first: the bus looks its range up first.
    FpgaController fpga;
    Mpc850Model cpu;

    NandDevice& nand(int dut) { return *nand_[dut & 3]; }
    const NandDevice& nand(int dut) const { return *nand_[dut & 3]; }

    // New devices (contents lost) of this geometry in every socket.
    void setGeometry(const NandGeometry& g);
    // An empty socket answers all ones.
    void setSocketPresent(int dut, bool present) { nand(dut).setPresent(present); }
    void setFpgaVersion(uint16_t version, uint8_t revision = 0) { fpga.setVersion(version, revision); }

    // Wires the host's pin drives (chip enable) and power state to the board; undone by
    // detach or the board's destruction.
    void attach(SimHost& host);
    void detach();

    void powerOn();
    void powerOff();

private:
    std::array<std::unique_ptr<NandDevice>, 4> nand_;
    SimHost* host_ = nullptr;
};

}  // namespace sim
