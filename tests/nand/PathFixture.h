// Program and verify on the standard path (standard FPGA) and the state-machine path
// (accelerated FPGA): the module built for a small-page 16-bit device, every socket in the
// job, the rig's pattern image, "None" chosen and the stand-in's knobs at their start.
#pragma once
#include <string>

#include "support/SimProgrammer.h"
#include "support/StandInScheme.h"

namespace pathtest {

enum class Path { Std, SM };
inline const char* PathName(Path p) { return p == Path::Std ? "Std" : "SM"; }

struct OnPath : testsupport::SimProgrammer {
    explicit OnPath(Path path) : SimProgrammer(testsupport::DeviceShape::SmallPage16()) {
        testsupport::StandIn::reset();
        if (path == Path::SM) board.setFpgaVersion(0xF110, 3);
        else board.setFpgaVersion(0x0008, 0);
        setActiveDuts(0xF);
        host.setImage(patternImage());
        host.setOption("Bad block handling type", 0);
    }
    ~OnPath() { testsupport::StandIn::reset(); }
};

}  // namespace pathtest
