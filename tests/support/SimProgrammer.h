// A simulated programmer: board, host and the module loaded with the handshake done.
#pragma once
#include <memory>

#include "include/VxAlgorithm.h"
#include "nand/StdNand.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"
#include "sim/job/Loader.h"

namespace testsupport {

class SimProgrammer {
public:
    // Loads the module; with `handshake` also sends signal 3.
    explicit SimProgrammer(bool handshake = true);
    ~SimProgrammer();

    sim::Board board;
    sim::SimHost host;
    sim::job::LoadedModule module;
    VxAlgorithm* alg = nullptr;

    StdNand* nand() const;
};

}  // namespace testsupport
