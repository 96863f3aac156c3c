#include <gtest/gtest.h>

#include "include/ToolDoor.h"
#include "lm/LM_Phapi.h"
#include "lm/lmcon.h"
#include "sim/ose/Kernel.h"
#include "support/SimProgrammer.h"

using testsupport::DebugLinesStartingWith;
using testsupport::SimProgrammer;

namespace {

void sendSignal(ose::PROCESS to, ose::SIGSELECT no) {
    ose::SIGNAL* s = ose::alloc(sizeof(LmSigProgApi), no);
    ose::send(&s, to);
}

TEST(SignalProtocol, HandshakeAnswersTheSenderWithTheVxAlgorithmPart) {
    SimProgrammer p;
    ASSERT_NE(p.alg, nullptr);
    StdNand* nand = p.nand();
    EXPECT_EQ(p.alg, nand->VxPart());
    // The host holds the VxAlgorithm part, not the start of the whole object.
    EXPECT_NE(static_cast<void*>(p.alg), static_cast<void*>(nand));
    EXPECT_EQ(p.alg->AlgoTypeGet(), 5u);
    // The reply can arrive before the module prints its line; the answer to signal 4
    // shows that the protocol loop has moved on.
    ASSERT_TRUE(p.destroy());
    EXPECT_EQ(DebugLinesStartingWith("LmAlgInit()"),
              (std::vector<std::string>{"LmAlgInit():  Received ptr to ProgAPI",
                                        "LmAlgInit():  Sent ptr to VxAlgorithm."}));
    auto all = sim::kernel::debugLines();
    auto at = [&](const std::string& s) { return std::find(all.begin(), all.end(), s) - all.begin(); };
    EXPECT_LT(at("VxAlgorithm Constructed"), at("StdNand CtorInit"));
    EXPECT_LT(at("StdNand CtorInit"), at("LmAlgInit():  Received ptr to ProgAPI"));
    EXPECT_EQ(sim::kernel::processName(p.module.algMain), "lm_alg_main");
    EXPECT_EQ(sim::kernel::processPriority(p.module.algMain), 13);
    EXPECT_EQ(sim::kernel::processPriority(p.module.mainProcess), 20);
}

TEST(SignalProtocol, SignalBeforeSignal3StaysQueuedAndIsLoggedAsUnknown) {
    SimProgrammer p(false);
    sendSignal(p.module.algMain, 7);
    p.alg = sim::job::handshake(p.module, &p.host);
    ASSERT_NE(p.alg, nullptr);
    // Signal 4 is served after the queued 7, so its answer proves 7 was handled first.
    ASSERT_TRUE(p.destroy());
    auto lines = DebugLinesStartingWith("LmAlgInit()");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "LmAlgInit():  Received ptr to ProgAPI");
    EXPECT_EQ(lines[2], "LmAlgInit(): Received unknown signal");
}

TEST(SignalProtocol, TwoDestructsAreBothAnsweredAndDestroyOnce) {
    SimProgrammer p;
    ASSERT_TRUE(sim::job::destruct(p.module));
    ASSERT_TRUE(p.destroy());
    EXPECT_EQ(DebugLinesStartingWith("StdNand dtor").size(), 1u);
    EXPECT_EQ(DebugLinesStartingWith("VxAlg Destruct: manual delete from LM_Phapi buffer").size(), 1u);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
}

TEST(SignalProtocol, Signal3AfterDestructIsNotAnswered) {
    SimProgrammer p;
    ASSERT_TRUE(p.destroy());
    sendSignal(p.module.algMain, LM_SIG_PROGAPI);
    ASSERT_TRUE(sim::job::destruct(p.module));
    static const ose::SIGSELECT sel3[] = {1, LM_SIG_PROGAPI};
    EXPECT_EQ(sim::kernel::tryReceive(sel3), nullptr);
    EXPECT_EQ(DebugLinesStartingWith("LmAlgInit(): Received unknown signal").size(), 1u);
}

TEST(SignalProtocol, CreationFailureNeverAnswersSignal3) {
    // Fill the pool so that the algorithm object cannot be placed.
    sim::kernel::reset();
    tooldoor::ReloadModuleState();
    while (LM_Phapi::AlignedBufLive() < kAlignedPoolMaxBuffers) LM_Phapi::AlignedBufGet(16);
    sim::SimHost host;
    sim::Board board;
    // The loader's fresh load would empty the pool: start the processes by hand.
    sim::job::LoadedModule m;
    m.algMain = ose::create_process("lm_alg_main", lm_alg_main, 13, 4000);
    ose::start(m.algMain);
    ose::SIGNAL* s = ose::alloc(sizeof(LmSigProgApi), LM_SIG_PROGAPI);
    reinterpret_cast<LmSigProgApi*>(s)->api = &host;
    ose::send(&s, m.algMain);
    ASSERT_TRUE(sim::job::destruct(m));
    static const ose::SIGSELECT sel3[] = {1, LM_SIG_PROGAPI};
    EXPECT_EQ(sim::kernel::tryReceive(sel3), nullptr);
    auto lines = DebugLinesStartingWith("LmAlgInit()");
    EXPECT_EQ(lines, (std::vector<std::string>{"LmAlgInit():  Unable to create algorithm.",
                                               "LmAlgInit(): Received unknown signal"}));
    // No host was known: the pool's refusal was printed, not raised.
    EXPECT_EQ(DebugLinesStartingWith("Error at ").size(), 1u);
    sim::job::unload(m);
    tooldoor::ReloadModuleState();
    sim::kernel::reset();
}

}  // namespace
