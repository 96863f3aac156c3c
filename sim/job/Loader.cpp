#include "sim/job/Loader.h"

#include "include/ToolDoor.h"
#include "lm/lmcon.h"
#include "platform/byteorder.h"
#include "sim/ose/Kernel.h"

namespace sim::job {

namespace {
// The module's main process: start-up done, it waits for signals for ever.
void moduleMain() {
    static const ose::SIGSELECT any[] = {0};
    for (;;) {
        ose::SIGNAL* s = ose::receive(any);
        ose::free_buf(&s);
    }
}
}  // namespace

LoadedModule loadModule(const DeviceDefinition* device) {
    tooldoor::ReloadModuleState(device);
    be::put32(lm_configuration + 0x14,
              static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(lm_configuration)));
    LoadedModule m;
    m.mainProcess = ose::create_process(kLmMainName, moduleMain, kLmMainPriority, kLmMainStack);
    const LmProcessEntry& e = lm_static_processes[0];
    m.algMain = ose::create_process(e.name, e.entry, e.priority, e.stack);
    lm_alg_main_pid = m.algMain;
    // The static initialisers ran before; now the processes start.
    ose::start(m.mainProcess);
    ose::start(m.algMain);
    return m;
}

VxAlgorithm* handshake(const LoadedModule& m, ProgAPI* host, unsigned guardMs) {
    ose::SIGNAL* s = ose::alloc(sizeof(LmSigProgApi), LM_SIG_PROGAPI);
    reinterpret_cast<LmSigProgApi*>(s)->api = host;
    ose::send(&s, m.algMain);
    static const ose::SIGSELECT sel[] = {1, LM_SIG_PROGAPI};
    ose::SIGNAL* r = sim::kernel::receiveWithin(sel, guardMs);
    if (!r) return nullptr;
    VxAlgorithm* alg = reinterpret_cast<LmSigAlgorithm*>(r)->alg;
    ose::free_buf(&r);
    return alg;
}

bool destruct(const LoadedModule& m, unsigned guardMs) {
    ose::SIGNAL* s = ose::alloc(sizeof(ose::SIGSELECT), LM_SIG_DESTRUCT);
    ose::send(&s, m.algMain);
    static const ose::SIGSELECT sel[] = {1, LM_SIG_DESTRUCT};
    ose::SIGNAL* r = sim::kernel::receiveWithin(sel, guardMs);
    if (!r) return false;
    ose::free_buf(&r);
    return true;
}

void unload(LoadedModule& m) {
    sim::kernel::kill(m.algMain);
    sim::kernel::kill(m.mainProcess);
    m = {};
}

}  // namespace sim::job
