// Shared by the module-entry tests: a board and a host with the module's state fresh.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/ToolDoor.h"
#include "lm/LM_Phapi.h"
#include "platform/ProgAPI.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"
#include "sim/ose/Kernel.h"

namespace lmtest {

class HostFixture : public ::testing::Test {
protected:
    HostFixture() {
        sim::kernel::reset();
        tooldoor::ReloadModuleState();
    }
    ~HostFixture() override {
        EXPECT_EQ(host.liveBuffers(), 0);
        EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
        tooldoor::ReloadModuleState();
        sim::kernel::reset();
    }
    // The host hands its interface over, as with signal 3.
    void registerHost() { theLM_Phapi.LMRegisterAPI(&host); }
    void freeAllPooled() {
        while (LM_Phapi::AlignedBufLive() > 0) LM_Phapi::AlignedBufFree(nullptr);
    }

    sim::Board board;
    sim::SimHost host;
};

// Runs `f`, which must raise through the host; answers what the host saw.
template <class F>
HostError raised(F&& f) {
    try {
        f();
    } catch (const HostError& e) {
        return e;
    }
    ADD_FAILURE() << "nothing was raised";
    return HostError(0, 0, "", "");
}

inline std::vector<std::string> debugLinesStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (auto& l : sim::kernel::debugLines())
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

}  // namespace lmtest
