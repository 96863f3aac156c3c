// The device definition and the construction of the algorithm object from its tables.
#include <gtest/gtest.h>

#include <cstddef>
#include <regex>

#include "include/ToolDoor.h"
#include "LmFixture.h"
#include "nand/HYN_H9DA2GH1GHAMBR_FBGA137.h"
#include "nand/NANDAPI.h"
#include "nand/StdNand.h"

using lmtest::HostFixture;
using lmtest::raised;

namespace {

// The largest scheme object of the target, which the pool must hold beside the
// algorithm and the controller objects.
constexpr std::size_t kLargestSchemeObject = 12548;

class Construction : public HostFixture {
protected:
    Construction() : parms(_parms), params(alg_params) {}
    ~Construction() override {
        for (auto it = built.rbegin(); it != built.rend(); ++it) VxAlgorithm::AlgorithmDestruct((*it)->VxPart());
        EXPECT_EQ(sim::kernel::heapLive(), heapBefore);
    }
    StdNand* make(bool use8 = false) {
        StdNand* n = StdNand::CreateObj(&parms, _pins, &_sects, &params, 0, 0, 0, 0, 0, use8);
        if (n) built.push_back(n);
        return n;
    }
    DEVPARMS parms;
    StdNandParamsPins params;
    std::vector<StdNand*> built;
    long heapBefore = sim::kernel::heapLive();
};

// --- the tables of this build ---

TEST(DeviceDefinition, RecordLayoutsAsTheHostReadsThem) {
    EXPECT_EQ(sizeof(DEVPARMS), 84u);
    EXPECT_EQ(offsetof(DEVPARMS, AdapterCode), 0x04u);
    EXPECT_EQ(offsetof(DEVPARMS, MakerID), 0x0Au);
    EXPECT_EQ(offsetof(DEVPARMS, DeviceID), 0x0Cu);
    EXPECT_EQ(offsetof(DEVPARMS, DataWidth), 0x0Eu);
    EXPECT_EQ(offsetof(DEVPARMS, DeviceSize), 0x10u);
    EXPECT_EQ(offsetof(DEVPARMS, NumSectors), 0x14u);
    EXPECT_EQ(offsetof(DEVPARMS, NumPins), 0x18u);
    EXPECT_EQ(offsetof(DEVPARMS, PowerValue1), 0x1Au);
    EXPECT_EQ(offsetof(DEVPARMS, PowerValue3), 0x1Eu);
    EXPECT_EQ(offsetof(DEVPARMS, EraseTimeout), 0x24u);
    EXPECT_EQ(offsetof(DEVPARMS, ProgTimeout), 0x28u);
    EXPECT_EQ(offsetof(DEVPARMS, BBMarkPos), 0x30u);
    EXPECT_EQ(offsetof(DEVPARMS, ReadOptions), 0x34u);
    EXPECT_EQ(offsetof(DEVPARMS, CmdOptions), 0x38u);
    EXPECT_EQ(offsetof(DEVPARMS, AlgOptions), 0x3Cu);
    EXPECT_EQ(sizeof(DEVPIN), 8u);
    EXPECT_EQ(sizeof(DEVSECTORS), 16u);
    EXPECT_EQ(offsetof(StdNandParamsPins, PinWE), 0x24u);
    if (sizeof(void*) == 4) {
        EXPECT_EQ(offsetof(StdNandParamsPins, BBParamName), 0x3Cu);
        EXPECT_EQ(offsetof(StdNandParamsPins, SMWaitStates), 0x45u);
        EXPECT_EQ(sizeof(StdNandParamsPins), 72u);
    }
}

TEST(DeviceDefinition, ParametersOfThisDevice) {
    EXPECT_EQ(_parms.AdapterCode, 311u);
    EXPECT_EQ(_parms.MakerID, 0xAD);
    EXPECT_EQ(_parms.DeviceID, 0xBA);
    EXPECT_EQ(_parms.DataWidth, 16);
    EXPECT_EQ(_parms.NumSectors, 2048u);
    EXPECT_EQ(_parms.NumPins, 96);
    EXPECT_EQ(_parms.PowerValue1, 180);
    EXPECT_EQ(_parms.PowerValue2, 800);
    EXPECT_EQ(_parms.PowerValue3, 175);
    EXPECT_EQ(_parms.EraseTimeout, 3000u);
    EXPECT_EQ(_parms.ProgTimeout, 500u);
    EXPECT_EQ(_parms.BBMarkPos, 0u);
    EXPECT_EQ(_parms.ReadOptions, 1u);
    EXPECT_EQ(_parms.CmdOptions, 0u);
    EXPECT_EQ(_parms.AlgOptions, 0u);
    // Geometry, device size and sectors agree.
    const StdNandParamsPins& p = alg_params;
    EXPECT_EQ(p.NumBlocks, 2048u);
    EXPECT_EQ(p.NumImageBlocks, 2048u);
    EXPECT_EQ(p.PagesPerBlock, 64u);
    EXPECT_EQ(p.BlkBadMax, 40u);
    EXPECT_EQ(p.DataWordsPerPage, 1024u);
    EXPECT_EQ(p.SpareWordsPerPage, 32u);
    EXPECT_EQ(p.AleStyle, 3u);
    EXPECT_EQ(p.ReadTimeout, 300u);
    EXPECT_EQ(p.ResetTimeout, 500u);
    EXPECT_EQ(p.PinWE, 10u);
    EXPECT_EQ(p.PinOE, 187u);
    EXPECT_EQ(p.PinALE, 188u);
    EXPECT_EQ(p.PinCLE, 189u);
    EXPECT_EQ(p.PinCE, 8u);
    EXPECT_EQ(p.PinSE, 0u);
    EXPECT_EQ(p.BBParamName, nullptr);
    EXPECT_EQ(p.BlockAttrOffset, 0u);
    EXPECT_EQ(p.SMWaitStates, 0);
    const uint32_t blockWords = p.PagesPerBlock * (p.DataWordsPerPage + p.SpareWordsPerPage);
    EXPECT_EQ(_parms.DeviceSize, p.NumBlocks * blockWords);
    EXPECT_EQ(_sects.FirstBlockStart, 0u);
    EXPECT_EQ(_sects.FirstBlockEnd, blockWords - 1);
    EXPECT_EQ(_sects.LastBlockStart, _parms.DeviceSize - blockWords);
    EXPECT_EQ(_sects.LastBlockEnd, _parms.DeviceSize - 1);
}

TEST(DeviceDefinition, PinTable) {
    struct Pin { int socketPin; uint32_t fn, kind; };
    const Pin used[] = {
        {4, 3, 11},    {5, 1, 10},    {12, 189, 1},  {13, 8, 1},   {20, 188, 1},  {21, 10, 1},
        {28, 187, 1},  {29, 15, 1},   {36, 12, 1},   {60, 32, 4},  {61, 34, 4},   {62, 36, 4},
        {63, 38, 4},   {68, 96, 4},   {69, 98, 4},   {70, 100, 4}, {71, 102, 4},  {76, 33, 4},
        {77, 35, 4},   {78, 37, 4},   {79, 39, 4},   {84, 97, 4},  {85, 99, 4},   {86, 101, 4},
        {87, 103, 4},  {92, 3, 11},   {93, 1, 10},   {94, 1, 10},  {95, 3, 11}};
    std::vector<DEVPIN> want(96, DEVPIN{31, 0});
    for (auto& u : used) want[u.socketPin - 1] = {u.fn, u.kind};
    for (int i = 0; i < 96; ++i) {
        EXPECT_EQ(_pins[i].Function, want[i].Function) << "socket pin " << i + 1;
        EXPECT_EQ(_pins[i].Kind, want[i].Kind) << "socket pin " << i + 1;
    }
}

// --- construction rules ---

struct MarkCase {
    uint32_t bbMarkPos;
    uint8_t width;
    bool use8;
    uint32_t offset;
    uint16_t mask;
};

class MarkPosition : public Construction, public ::testing::WithParamInterface<MarkCase> {};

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
                                           MarkCase{0, 8, true, 5, 0xFF00}));

struct MarkPagesCase {
    uint32_t bits46;  // AlgOptions bits 4-6
    std::vector<int> pages;
};

class MarkPages : public Construction, public ::testing::WithParamInterface<MarkPagesCase> {};

TEST_P(MarkPages, CountAndRealPages) {
    const MarkPagesCase& c = GetParam();
    parms.AlgOptions = c.bits46 << 4 | 0x1;  // other bits do not matter
    params.PagesPerBlock = 32;
    StdNand* n = make();
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->GetBBMarkPages(7), static_cast<int>(c.pages.size()));
    for (int i = 0; i < static_cast<int>(c.pages.size()); ++i) EXPECT_EQ(n->GetRealBBMarkPage(7, i), c.pages[i]) << i;
    // Counted once: a later change of the options does not change the count.
    parms.AlgOptions ^= 0x70;
    EXPECT_EQ(n->GetBBMarkPages(0), static_cast<int>(c.pages.size()));
}

INSTANTIATE_TEST_SUITE_P(AlgOptionBits, MarkPages,
                         ::testing::Values(MarkPagesCase{0, {0, 1}}, MarkPagesCase{1, {31}},
                                           MarkPagesCase{2, {30}}, MarkPagesCase{4, {0}},
                                           MarkPagesCase{3, {30, 31}}, MarkPagesCase{5, {0, 31}},
                                           MarkPagesCase{6, {0, 30}}, MarkPagesCase{7, {0, 30, 31}}));

TEST_F(Construction, TypeWordGeometryAndFlags) {
    params.DataWordsPerPage = 1024;
    params.SpareWordsPerPage = 32;
    StdNand* n = make();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->AlgoTypeGet(), 5u);
    EXPECT_EQ(n->BytesPerPage(), 2112u);
    EXPECT_EQ(n->DeviceBlocks(), 2048u);
    EXPECT_EQ(n->PagesPerBlock(), 64u);
    EXPECT_FALSE(n->AdapterAcceptsObsoleteParams());
    EXPECT_EQ(n->Scheme(), nullptr);
    EXPECT_EQ(n->Controller(), nullptr);

    // An 8-bit test geometry: 2048 + 64 bytes per page.
    parms.DataWidth = 8;
    params.DataWordsPerPage = 2048;
    params.SpareWordsPerPage = 64;
    StdNand* n8 = make();
    ASSERT_NE(n8, nullptr);
    EXPECT_EQ(n8->BytesPerPage(), 2112u);
    EXPECT_EQ(lmtest::debugLinesStartingWith("StdNand CtorInit").size(), 2u);
}

TEST_F(Construction, ObsoleteParameterSetOnListedAdapters) {
    StdNandParams old{2048, 2048, 64, 40, 1024, 32, 3, 300, 500};
    for (uint32_t adapter : {54u, 55u, 327u, 2174u}) {
        parms.AdapterCode = adapter;
        StdNand* n = StdNand::CreateObj(&parms, _pins, &_sects, &old, false);
        ASSERT_NE(n, nullptr) << adapter;
        EXPECT_TRUE(n->AdapterAcceptsObsoleteParams());
        EXPECT_EQ(n->AlgoTypeGet(), 5u);
        VxAlgorithm::AlgorithmDestruct(n->VxPart());
    }
    EXPECT_TRUE(lmtest::debugLinesStartingWith("Error at ").empty());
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
    StdNand* build() {
        const Refusal& r = GetParam();
        parms.AdapterCode = r.adapter;
        params.PinSE = r.pinSE;
        if (!r.obsoleteCtor) return StdNand::CreateObj(&parms, _pins, &_sects, &params, 0, 0, 0, 0, 0, false);
        StdNandParams old{2048, 2048, 64, 40, 1024, 32, 3, 300, 500};
        return StdNand::CreateObj(&parms, _pins, &_sects, &old, false);
    }
};

TEST_P(ConstructionRefused, WithoutAHostTheObjectIsNotHandedOut) {
    EXPECT_EQ(build(), nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
    auto lines = lmtest::debugLinesStartingWith("Error at ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Error at .*StdNand\\.cpp line [0-9]+: (.*)")));
    EXPECT_EQ(lines[0].substr(lines[0].size() - std::string(GetParam().message).size()), GetParam().message);
}

TEST_P(ConstructionRefused, WithAHostTheErrorIsRaisedAndNothingLeaks) {
    registerHost();
    HostError e = raised([&] { build(); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), GetParam().message);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
}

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
    auto rounded = [](std::size_t n) { return (n + kAlignedPoolStep - 1) / kAlignedPoolStep * kAlignedPoolStep; };
    const std::size_t need = rounded(sizeof(StdNand)) + rounded(sizeof(NANDHardwareAPI)) + rounded(kLargestSchemeObject);
    EXPECT_LE(need, kAlignedPoolSize) << "StdNand " << sizeof(StdNand) << ", NANDHardwareAPI "
                                      << sizeof(NANDHardwareAPI);

    sim::kernel::reset();
    tooldoor::ReloadModuleState();
    EXPECT_NE(LM_Phapi::AlignedBufGet(sizeof(StdNand)), nullptr);
    EXPECT_NE(LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI)), nullptr);
    EXPECT_NE(LM_Phapi::AlignedBufGet(kLargestSchemeObject), nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 3);
    EXPECT_TRUE(lmtest::debugLinesStartingWith("Error at ").empty());
    tooldoor::ReloadModuleState();
}

}  // namespace
