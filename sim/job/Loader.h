// Plays the program loader and the host's side of the signal protocol.
#pragma once
#include <cstdint>

#include "include/DeviceTypes.h"
#include "platform/ose.h"

class ProgAPI;
class VxAlgorithm;

namespace sim::job {

struct LoadedModule {
    ose::PROCESS mainProcess = 0;
    ose::PROCESS algMain = 0;
};

// A fresh load: module-wide state as after loading the image, the configuration block
// relocated, the static processes created, the main process and lm_alg_main started.
// The algorithm is built for `device` (null: the configured device), which must outlive it.
LoadedModule loadModule(const DeviceDefinition* device = nullptr);
// Signal 3 with the host's interface; the algorithm from the reply, or null when no
// reply came within `guardMs` real milliseconds.
VxAlgorithm* handshake(const LoadedModule& m, ProgAPI* host, unsigned guardMs = 5000);
// Signal 4; true when answered.
bool destruct(const LoadedModule& m, unsigned guardMs = 5000);
// Ends the module's processes.
void unload(LoadedModule& m);

}  // namespace sim::job
