// The device definition and the construction of the algorithm object from its tables.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <regex>

#include "bbm/BadBlockMgr.h"
#include "include/ToolDoor.h"
#include "lm/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/StdNand.h"
#include "sim/ose/Kernel.h"
#include "support/HostError.h"
#include "support/SimProgrammer.h"

using testsupport::DebugLinesStartingWith;
using testsupport::ExpectHostError;
using testsupport::SimProgrammer;
using HostFixture = testsupport::BareProgrammerTest;

namespace {

// The largest scheme object of the target, which the pool must hold beside the
// algorithm and the controller objects.
constexpr std::size_t kLargestSchemeObject = 12548;

// Holds private copies of the configured device's parameter blocks, so a test can change a field
// before it calls make() without touching the shared definition. Pins and sectors are not copied
// and come straight from that definition. Objects from make() are destroyed by the fixture, and
// heap use must then be back at its starting figure.
class Construction : public HostFixture {
protected:
    Construction() : parms(*tooldoor::ConfiguredDevice().parms), params(*tooldoor::ConfiguredDevice().params) {}
    ~Construction() override {
        // Newest first: the pool releases its last buffer whatever pointer it is given, so
        // destroying in creation order would release the memory of an object that is still alive.
        for (auto it = built.rbegin(); it != built.rend(); ++it) VxAlgorithm::AlgorithmDestruct((*it)->VxPart());
        EXPECT_EQ(sim::kernel::heapLive(), heapBefore);
    }
    StdNand* make(bool use8 = false) {
        StdNand* n = StdNand::CreateObj(&parms, pins(), sects(), &params, 0, 0, 0, 0, 0, use8);
        // A refused construction answers null when no host is registered, and a null must not
        // reach the destructor's loop, which dereferences each entry.
        if (n) built.push_back(n);
        return n;
    }
    static DEVPINS* pins() { return tooldoor::ConfiguredDevice().pins; }
    static DEVSECTORS* sects() { return tooldoor::ConfiguredDevice().sectors; }
    DEVPARMS parms;
    StdNandParamsPins params;
    std::vector<StdNand*> built;
    // Taken while the fixture is constructed, before a test body can build anything, so the
    // comparison in the destructor covers the whole test.
    long heapBefore = sim::kernel::heapLive();
};

// --- the configured device, as the core drives it ---

const DeviceDefinition& configured() { return tooldoor::ConfiguredDevice(); }

// The supplies in the definition's order and values, and the ID it names compared on every socket.
TEST(ConfiguredDevice, PowersUpAndIdentifiesAsItsDefinitionSays) {
    SimProgrammer p;
    const DEVPARMS& d = *configured().parms;
    p.host.setOption("Bad block handling type", 1);
    ASSERT_EQ(p.alg->Initialize(), 0);
    // Initialize may leave calls in the record. Clearing it here means the supply calls compared
    // below come from PowerUp.
    p.host.clearCalls();
    ASSERT_EQ(p.alg->PowerUp(), 0);
    auto supply = [](const char* name, uint32_t v, uint32_t wait) {
        return std::string(name) + "(" + std::to_string(v) + "," + std::to_string(wait) + ")";
    };
    std::vector<std::string> calls;
    for (const auto& c : p.host.calls())
        if (c.rfind("Supply", 0) == 0) calls.push_back(c);
    // The order is supply 1, 3, 2, and just the last call carries the wait flag 1.
    EXPECT_EQ(calls, (std::vector<std::string>{supply("Supply1Set", d.PowerValue1, 0),
                                               supply("Supply3Set", d.PowerValue3, 0),
                                               supply("Supply2Set", d.PowerValue2, 1)}));
    // DUT 2 keeps the right maker byte but gets the device ID with its lowest bit flipped, so the
    // mismatch must be found in the device ID. The failure is then reported with mask 1 << 2 =
    // 0x4.
    p.board.nand(2).setId({static_cast<uint8_t>(d.MakerID), static_cast<uint8_t>(d.DeviceID ^ 1)});
    EXPECT_EQ(p.nand()->IDCheck(), StdNand::IDCHECK_OK);  // the host leaves DUT 2 out and goes on
    ASSERT_EQ(p.host.failures().size(), 1u);
    EXPECT_EQ(p.host.failures()[0].dutMask, 0x4);
    EXPECT_EQ(p.host.failures()[0].expected, d.DeviceID);
    ASSERT_EQ(p.alg->PowerDown(), 0);
}

// Program and erase are waited for up to the definition's time-outs, counted in status reads.
TEST(ConfiguredDevice, ProgramAndEraseWaitUpToTheDefinitionsTimeOuts) {
    const DEVPARMS& d = *configured().parms;
    struct Case {
        uint32_t programPolls, erasePolls;
        // The cases sit 20 status reads below or above a limit. At most one operation exceeds its
        // limit per case, so a failure can be traced to the time-out that caused it.
        bool programFails, eraseFails;
    } cases[] = {{d.ProgTimeout - 20, d.EraseTimeout - 20, false, false},
                 {d.ProgTimeout + 20, d.EraseTimeout - 20, true, false},
                 {d.ProgTimeout - 20, d.EraseTimeout + 20, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.programPolls);
        // The module is not loaded yet, because the board's geometry with the changed busy counts
        // has to be in place before load().
        SimProgrammer p(SimProgrammer::NotLoaded{});
        sim::NandGeometry g = sim::NandGeometry::configured();
        g.programBusyPolls = c.programPolls;
        g.eraseBusyPolls = c.erasePolls;
        p.board.setGeometry(g);
        p.load(nullptr);
        const uint32_t blockBytes = p.blockBytes();
        std::vector<uint8_t> image(blockBytes, 0x5A);
        // Bytes 2048 and 2049, the first two after the data area, stay at the erased value 0xFF in
        // all 64 pages, while the rest of the image is 0x5A.
        for (uint32_t pg = 0; pg < 64; ++pg) image[pg * p.pageBytes() + 2048] = image[pg * p.pageBytes() + 2049] = 0xFF;
        p.host.setImage(image);
        // Takes blocks 1 to 2047 out of both operations. Block 0 alone is left, which is why an
        // erase time-out gives exactly one failure address below.
        for (uint32_t b = 1; b < 2048; ++b) {
            p.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_ERASE, b, false);
            p.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, false);
        }
        // With this answer a time-out does not end the operation: Erase() and programWindow()
        // still return 0, so the failure has to be read from the recorded addresses.
        p.host.setFailAnswer([](const sim::SocketFailure&) { return 1; });  // the host goes on
        ASSERT_TRUE(p.start(0));
        EXPECT_EQ(p.nand()->Erase(), 0);
        EXPECT_EQ(p.failureAddrs(AlgorithmTypes::ERASE).size(), c.eraseFails ? 1u : 0u);
        EXPECT_EQ(p.programWindow(0, 1), 0);
        EXPECT_EQ(p.failureAddrs(AlgorithmTypes::PROGRAM).empty(), !c.programFails);
    }
}

// The pins the core drives are pins the definition's socket table gives those functions.
TEST(ConfiguredDevice, TheDrivenPinsAreInTheSocketPinTable) {
    const DeviceDefinition& c = configured();
    const StdNandParamsPins& pins = *c.params;
    // A match needs both the function code and Kind 1. An entry with the right function but
    // another kind does not count, and the message names the function that was not found.
    for (uint32_t fn : {pins.PinCE, pins.PinWE, pins.PinOE, pins.PinALE, pins.PinCLE}) {
        bool found = false;
        for (uint32_t i = 0; i < c.parms->NumPins && !found; ++i)
            found = c.pins[i].Function == fn && c.pins[i].Kind == 1;
        EXPECT_TRUE(found) << "pin function " << fn;
    }
}

// --- construction rules ---

struct MarkCase {
    // With bit 15 set, the low 15 bits are the offset: 0x8003 gives 3 and 0xFFFF gives 0x7FFF.
    // With 0 the offset follows from the bus width and use8: 5 on 8 bits, and on 16 bits 0, or 2
    // with use8.
    uint32_t bbMarkPos;
    uint8_t width;
    bool use8;
    uint32_t offset;
    // In the table this depends on the width alone: 0x0000 for 16 bits and 0xFF00 for 8 bits,
    // whatever the position or use8.
    uint16_t mask;
};

class MarkPosition : public Construction, public ::testing::WithParamInterface<MarkCase> {};

// Both fields are written before make(), since the offset and the mask are asked of the finished
// object.
TEST_P(MarkPosition, OffsetAndDefaultMask) {
    const MarkCase& c = GetParam();
    parms.BBMarkPos = c.bbMarkPos;
    parms.DataWidth = c.width;
    StdNand* n = make(c.use8);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->BadBlkmarkOffset(), c.offset);
    EXPECT_EQ(n->DefaultMarkMask(), c.mask);
}

INSTANTIATE_TEST_SUITE_P(Table, MarkPosition,
                         ::testing::Values(MarkCase{0x8003, 16, false, 3, 0x0000},
                                           MarkCase{0x8003, 16, true, 3, 0x0000},
                                           MarkCase{0x8003, 8, false, 3, 0xFF00},
                                           MarkCase{0xFFFF, 16, false, 0x7FFF, 0x0000},
                                           MarkCase{0x0003, 16, false, 0, 0x0000},  // bit 15 clear: ignored
                                           MarkCase{0, 16, true, 2, 0x0000},
                                           MarkCase{0, 16, false, 0, 0x0000},
                                           MarkCase{0, 8, false, 5, 0xFF00},
                                           MarkCase{0, 8, true, 5, 0xFF00}),
                         [](const ::testing::TestParamInfo<MarkCase>& i) {
                             char name[48];
                             // Test names must be unique and made of letters, digits and
                             // underscores. Two rows differ in use8 alone, so the suffix keeps
                             // them apart, as in Pos8003_Bus16 and Pos8003_Bus16_Obsolete.
                             std::snprintf(name, sizeof name, "Pos%04X_Bus%u%s", i.param.bbMarkPos,
                                           unsigned{i.param.width}, i.param.use8 ? "_Obsolete" : "");
                             return std::string(name);
                         });

struct MarkPagesCase {
    // Value 1 selects the last page, 2 the one before it and 4 the first. Combined bits give the
    // pages in ascending order, so 5 gives {0, 31} in a block of 32. With no bit set the pages are
    // 0 and 1.
    uint32_t bits46;  // AlgOptions bits 4-6
    std::vector<int> pages;
};

class MarkPages : public Construction, public ::testing::WithParamInterface<MarkPagesCase> {};

TEST_P(MarkPages, CountAndRealPages) {
    const MarkPagesCase& c = GetParam();
    parms.AlgOptions = c.bits46 << 4 | 0x1;  // other bits do not matter
    // Differs from the 64 pages of the configured device, so the expected pages 30 and 31 show
    // that the block size is taken from this parameter set.
    params.PagesPerBlock = 32;
    StdNand* n = make();
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->GetBBMarkPages(7), static_cast<int>(c.pages.size()));
    for (int i = 0; i < static_cast<int>(c.pages.size()); ++i) EXPECT_EQ(n->GetRealBBMarkPage(7, i), c.pages[i]) << i;
    // Counted once: a later change of the options does not change the count.
    parms.AlgOptions ^= 0x70;
    // The flip turns the three bits into their complement, and in all eight cases that would give
    // another count. For example 5 becomes 2, which means one page instead of two.
    EXPECT_EQ(n->GetBBMarkPages(0), static_cast<int>(c.pages.size()));
}

INSTANTIATE_TEST_SUITE_P(AlgOptionBits, MarkPages,
                         ::testing::Values(MarkPagesCase{0, {0, 1}}, MarkPagesCase{1, {31}},
                                           MarkPagesCase{2, {30}}, MarkPagesCase{4, {0}},
                                           MarkPagesCase{3, {30, 31}}, MarkPagesCase{5, {0, 31}},
                                           MarkPagesCase{6, {0, 30}}, MarkPagesCase{7, {0, 30, 31}}),
                         [](const ::testing::TestParamInfo<MarkPagesCase>& i) {
                             return "Bits" + std::to_string(i.param.bits46);
                         });

TEST_F(Construction, TypeWordGeometryAndFlags) {
    params.DataWordsPerPage = 1024;
    params.SpareWordsPerPage = 32;
    StdNand* n = make();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->AlgoTypeGet(), 5u);
    // On the 16-bit bus a word is two bytes: (1024 + 32) * 2 = 2112. The 8-bit geometry further
    // down reaches the same 2112 with one byte per word, 2048 + 64.
    EXPECT_EQ(n->BytesPerPage(), 2112u);
    EXPECT_EQ(n->DeviceBlocks(), 2048u);
    EXPECT_EQ(n->PagesPerBlock(), 64u);
    EXPECT_FALSE(n->AdapterAcceptsObsoleteParams());
    tooldoor::BadBlockList lists;
    EXPECT_FALSE(tooldoor::SchemeBadBlocks(n->VxPart(), 0, lists));  // no scheme before Initialize

    // An 8-bit test geometry: 2048 + 64 bytes per page.
    parms.DataWidth = 8;
    params.DataWordsPerPage = 2048;
    params.SpareWordsPerPage = 64;
    StdNand* n8 = make();
    ASSERT_NE(n8, nullptr);
    EXPECT_EQ(n8->BytesPerPage(), 2112u);
    // One line per constructed object, and this test has built two.
    EXPECT_EQ(DebugLinesStartingWith("StdNand CtorInit").size(), 2u);
}

TEST_F(Construction, ObsoleteParameterSetOnListedAdapters) {
    StdNandParams old{2048, 2048, 64, 40, 1024, 32, 3, 300, 500};
    // These four adapter codes still take the parameter set without pins. Adapter 54 passes here
    // without the PinSE condition that the set with pins must meet on it.
    for (uint32_t adapter : {54u, 55u, 327u, 2174u}) {
        parms.AdapterCode = adapter;
        StdNand* n = StdNand::CreateObj(&parms, pins(), sects(), &old, false);
        ASSERT_NE(n, nullptr) << adapter;
        EXPECT_TRUE(n->AdapterAcceptsObsoleteParams());
        EXPECT_EQ(n->AlgoTypeGet(), 5u);
        // Built without make(), so the fixture does not know this object, and the test has to
        // destroy it before it builds the next one.
        VxAlgorithm::AlgorithmDestruct(n->VxPart());
    }
    EXPECT_TRUE(DebugLinesStartingWith("Error at ").empty());
}

// Both refusals of the constructor, before any host knows the module: printed, no object.
struct Refusal {
    const char* name;
    uint32_t adapter;
    bool obsoleteCtor;
    uint32_t pinSE;
    const char* message;
};

class ConstructionRefused : public Construction, public ::testing::WithParamInterface<Refusal> {
protected:
    // Selects the constructor under test. PinSE matters just for the set with pins, so the rows
    // for the obsolete constructor leave it 0.
    StdNand* build() {
        const Refusal& r = GetParam();
        parms.AdapterCode = r.adapter;
        params.PinSE = r.pinSE;
        if (!r.obsoleteCtor) return StdNand::CreateObj(&parms, pins(), sects(), &params, 0, 0, 0, 0, 0, false);
        StdNandParams old{2048, 2048, 64, 40, 1024, 32, 3, 300, 500};
        return StdNand::CreateObj(&parms, pins(), sects(), &old, false);
    }
};

TEST_P(ConstructionRefused, WithoutAHostTheObjectIsNotHandedOut) {
    EXPECT_EQ(build(), nullptr);
    // The object's pool buffer is taken before its constructor runs, so a refusal has to give it
    // back. Otherwise the failed attempt would still count as live.
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
    auto lines = DebugLinesStartingWith("Error at ");
    ASSERT_EQ(lines.size(), 1u);
    // The path before StdNand.cpp depends on the build and the line number moves with edits, so
    // both are matched loosely. The message itself is compared exactly below.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Error at .*StdNand\\.cpp line [0-9]+: (.*)")));
    EXPECT_EQ(lines[0].substr(lines[0].size() - std::string(GetParam().message).size()), GetParam().message);
}

// The same refusals once a host is registered: the error leaves build() as a host error with code
// 552, and the pool must be empty although no pointer was ever returned.
TEST_P(ConstructionRefused, WithAHostTheErrorIsRaisedAndNothingLeaks) {
    registerHost();
    ExpectHostError([&] { build(); }, 552, GetParam().message);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
}

// Adapter 53 lies directly below the accepted code 54, and 0xA8 directly below the required 0xA9,
// so the comparisons are tested next to their limits.
INSTANTIATE_TEST_SUITE_P(
    Errors, ConstructionRefused,
    ::testing::Values(Refusal{"obsoleteCtorOnThisAdapter", 311, true, 0,
                              "Obsolete ctor used; please use Parameterset with Pins"},
                      Refusal{"obsoleteCtorOnUnlistedAdapter", 53, true, 0,
                              "Obsolete ctor used; please use Parameterset with Pins"},
                      Refusal{"adapterW712WithoutSE", 54, false, 0, "m_pinSE must be A9 on adapter W712"},
                      Refusal{"adapterW712WrongSE", 54, false, 0xA8, "m_pinSE must be A9 on adapter W712"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Construction, AdapterW712WithPinSEA9IsBuilt) {
    parms.AdapterCode = 54;
    params.PinSE = 0xA9;
    EXPECT_NE(make(), nullptr);
}

// --- the pool holds what the module places there ---

TEST(PoolFit, AlgorithmControllerAndLargestSchemeFitTogether) {
    // Rounds up to a whole pool step, as the pool does with each request. With a step of 8 the
    // largest scheme takes (12548 + 7) / 8 * 8 = 12552 bytes; with a step of 4 it stays 12548.
    auto rounded = [](std::size_t n) { return (n + kAlignedPoolStep - 1) / kAlignedPoolStep * kAlignedPoolStep; };
    const std::size_t need = rounded(sizeof(StdNand)) + rounded(sizeof(NANDHardwareAPI)) + rounded(kLargestSchemeObject);
    EXPECT_LE(need, kAlignedPoolSize) << "StdNand " << sizeof(StdNand) << ", NANDHardwareAPI "
                                      << sizeof(NANDHardwareAPI);

    sim::kernel::reset();
    // Starts from an empty pool, so that the three requests below are the whole load and the live
    // count of 3 is theirs.
    tooldoor::ReloadModuleState();
    EXPECT_NE(LM_Phapi::AlignedBufGet(sizeof(StdNand)), nullptr);
    EXPECT_NE(LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI)), nullptr);
    EXPECT_NE(LM_Phapi::AlignedBufGet(kLargestSchemeObject), nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 3);
    EXPECT_TRUE(DebugLinesStartingWith("Error at ").empty());
    // The three buffers were never released one by one. Reloading the module state keeps them from
    // being counted in the next test.
    tooldoor::ReloadModuleState();
}

// With 4-byte steps only whole multiples of 8 keep the next object aligned for its 64-bit
// members: the algorithm, its controller and the scheme placed after them start aligned.
TEST(PoolFit, EachPooledObjectStartsAlignedForItsMembers) {
    // Buffers lie directly behind one another, so the size of one object decides where the next
    // one starts. A member that breaks the multiple here would misalign whatever is placed after
    // it.
    EXPECT_EQ(sizeof(StdNand) % kPooledObjectAlign, 0u);
    EXPECT_EQ(sizeof(NANDHardwareAPI) % kPooledObjectAlign, 0u);
    EXPECT_EQ(sizeof(BadBlockMgr) % kPooledObjectAlign, 0u);
    EXPECT_EQ(kPooledObjectAlign % alignof(uint64_t), 0u);
    SimProgrammer p(testsupport::DeviceShape::Small8());
    ASSERT_TRUE(p.start(1));
    // The same three objects in a real start: the algorithm, its controller and the bad block
    // scheme. The addresses are checked below as well, since correct sizes alone do not prove
    // where the pool begins.
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 3);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.nand()) % kPooledObjectAlign, 0u);
    ASSERT_NE(LM_Phapi::m_BBMgr_p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(LM_Phapi::m_BBMgr_p) % kPooledObjectAlign, 0u);
    EXPECT_EQ(p.nand()->PowerDown(), 0);
}

}  // namespace
