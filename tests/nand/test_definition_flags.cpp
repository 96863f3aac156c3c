// The flags of a device definition that the configured device leaves off, each seen where
// it acts: at the processor's interrupt mask, the chip enable, the commands the devices
// receive, the rows they are addressed at, or the controller's registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/SimProgrammer.h"
#include "support/StandInScheme.h"

using testsupport::DeviceShape;
using testsupport::SimProgrammer;
using testsupport::StandIn;

namespace {

constexpr uint32_t kMaskIrqReads = 1u << 30;  // AlgOptions: interrupts masked around reads

// A small device in all four sockets, "None" chosen, the module built for `shape`.
struct Flagged {
    explicit Flagged(const DeviceShape& shape) : o(shape) {
        o.setActiveDuts(0xF);
        o.host.setImage(o.patternImage());
        o.host.setOption("Bad block handling type", 0);
    }
    int masks() const { return o.board.cpu.maskCount(); }
    uint32_t pages() const { return o.shape().blocks * o.shape().pagesPerBlock; }
    SimProgrammer o;
};

// AlgOptions bit 30: the read set-up of every page the standard path compares, verify and
// blank check alike, runs with the processor's external interrupts masked.
TEST(DefinitionFlags, ReadSetUpsOfComparedPagesMaskInterrupts) {
    struct Operation {
        const char* name;
        std::function<int(SimProgrammer&)> run;
    };
    const Operation ops[] = {{"BlankCheck", [](SimProgrammer& o) { return o.nand()->BlankCheck(); }},
                             {"Verify", [](SimProgrammer& o) { return o.verify(16); }}};
    for (uint32_t alg : {0u, kMaskIrqReads}) {
        DeviceShape s = DeviceShape::Small8();
        s.algOptions = alg;
        Flagged f(s);
        ASSERT_TRUE(f.o.start());
        for (const Operation& op : ops) {
            SCOPED_TRACE(std::string(op.name) + (alg ? " masked" : " unmasked"));
            if (std::string(op.name) == "Verify") {
                ASSERT_EQ(f.o.program(16), 0);
            }
            const int before = f.masks();
            EXPECT_EQ(op.run(f.o), 0);
            EXPECT_EQ(f.masks() - before, alg ? static_cast<int>(f.pages()) : 0);
            EXPECT_EQ(f.o.board.cpu.maskDepth(), 0);
            EXPECT_TRUE(f.o.board.cpu.interruptsEnabled());
        }
        EXPECT_TRUE(f.o.host.failures().empty());
        EXPECT_EQ(f.o.nand()->PowerDown(), 0);
    }
}

}  // namespace
