// The simulated programmer board: processor, FPGA controller and the sockets.
#pragma once
#include "sim/board/FpgaController.h"
#include "sim/board/Mpc850Model.h"

namespace sim {

class Board {
public:
    Mpc850Model cpu;
    FpgaController fpga;
};

}  // namespace sim
