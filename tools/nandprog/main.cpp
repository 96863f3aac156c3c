// nandprog: runs jobs on the simulated programmer.
#include <cstdio>
#include <cstring>

#include "sim/board/Board.h"
#include "sim/host/SimHost.h"
#include "sim/job/Loader.h"
#include "sim/ose/Kernel.h"

namespace {

int demo() {
    sim::kernel::reset();
    sim::Board board;
    sim::SimHost host;
    auto module = sim::job::loadModule();
    VxAlgorithm* alg = sim::job::handshake(module, &host);
    bool destroyed = alg && sim::job::destruct(module);
    sim::job::unload(module);
    std::fputs("--- debug output ---\n", stdout);
    std::fputs(sim::kernel::debugOutput().c_str(), stdout);
    std::printf("--- summary ---\nalgorithm %s, destroyed %s\n", alg ? "created" : "NOT created",
                destroyed ? "yes" : "no");
    return alg && destroyed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "demo") == 0) return demo();
    std::fprintf(stderr, "usage: nandprog demo\n");
    return 2;
}
