#include "support/SimProgrammer.h"

#include "sim/ose/Kernel.h"

namespace testsupport {

SimProgrammer::SimProgrammer(bool doHandshake) {
    sim::kernel::reset();
    board.attach(host);
    module = sim::job::loadModule();
    if (doHandshake) alg = sim::job::handshake(module, &host);
}

SimProgrammer::~SimProgrammer() {
    board.detach();
    if (alg) sim::job::destruct(module);
    sim::job::unload(module);
    sim::kernel::reset();
}

StdNand* SimProgrammer::nand() const {
    return alg ? static_cast<StdNand*>(static_cast<FlashAlg64*>(static_cast<FlashAlg*>(alg))) : nullptr;
}

}  // namespace testsupport
