// The algorithm class frame as the host drives it: the operations an algorithm does not
// provide, the support queries, the type word and the destruction by type.
#include <gtest/gtest.h>

#include <functional>

#include "include/FlashAlg64.h"
#include "LmFixture.h"
#include "nand/HYN_H9DA2GH1GHAMBR_FBGA137.h"
#include "nand/StdNand.h"
#include "support/SimProgrammer.h"

using lmtest::HostFixture;
using lmtest::raised;

namespace {

const std::string kFA = frame_lines::kFlashAlgFile;
const std::string kFA64 = frame_lines::kFlashAlg64File;

// Frames with nothing of their own: every default shows.
class BareFlash final : public FlashAlg {
public:
    BareFlash() : FlashAlg(&_parms, _pins, &_sects, AlgorithmTypes::ALGO_TYPE_FLASH, PROG_API_TYPE_PLAIN) {}
};

int g_bare64Destroyed = 0;
class BareFlash64 final : public FlashAlg64 {
public:
    explicit BareFlash64(AlgorithmTypes::ALGO_TYPE_E type = AlgorithmTypes::ALGO_TYPE_FLASH64)
        : FlashAlg64(&_parms, _pins, &_sects, nullptr, nullptr, type, PROG_API_TYPE_PLAIN) {}
    ~BareFlash64() override { ++g_bare64Destroyed; }
    VxAlgorithm* vx() { return static_cast<FlashAlg*>(this); }
};

class PlainVx final : public VxAlgorithm {
public:
    PlainVx() : VxAlgorithm(&_parms, _pins) {}
};

struct Default {
    const char* op;
    std::function<int()> call;
    const std::string& file;
    uint16_t line;
};

void expectDefaults(const std::vector<Default>& table) {
    for (const auto& d : table) {
        HostError e = raised(d.call);
        EXPECT_EQ(e.code(), 33u) << d.op;
        EXPECT_EQ(e.file(), d.file) << d.op;
        EXPECT_EQ(e.line(), d.line) << d.op;
        EXPECT_EQ(e.message(), "") << d.op;
    }
}

class Frame : public HostFixture {};

TEST_F(Frame, FlashAlgDefaultsRaise33WithTheirLine) {
    BareFlash a;
    a.ProgApiPtrSet(&host);
    FlashAlg& f = a;
    int n = 0;
    expectDefaults({
        {"PowerUp", [&] { return f.PowerUp(); }, kFA, 28},
        {"PowerDown", [&] { return f.PowerDown(); }, kFA, 34},
        {"IDCheck", [&] { return f.IDCheck(); }, kFA, 40},
        {"BlankCheck", [&] { return f.BlankCheck(); }, kFA, 47},
        {"Erase", [&] { return f.Erase(); }, kFA, 54},
        {"Program", [&] { return f.Program(); }, kFA, 61},
        {"Protect", [&] { return f.Protect(); }, kFA, 68},
        {"Verify", [&] { return f.Verify(); }, kFA, 75},
        {"Read", [&] { return f.Read(); }, kFA, 82},
        {"EraseBlock", [&] { return f.EraseBlock(1); }, kFA, 90},
        {"ProgramBlock", [&] { return f.ProgramBlock(1); }, kFA, 98},
        {"ProtectBlock", [&] { return f.ProtectBlock(1); }, kFA, 106},
        {"Function1", [&] { return f.Function1(&n, 1); }, kFA, 115},
        {"Function2", [&] { return f.Function2(&n, 1); }, kFA, 124},
        {"Function3", [&] { return f.Function3(&n, 1); }, kFA, 133},
        {"Op1", [&] { return f.Op1(&n, 1); }, kFA, 142},
        {"Op2", [&] { return f.Op2(&n, 1); }, kFA, 151},
        {"Op3", [&] { return f.Op3(&n, 1); }, kFA, 160},
    });
}

TEST_F(Frame, FlashAlg64DefaultsRaise33WithTheirLine) {
    BareFlash64 a;
    a.ProgApiPtrSet(&host);
    FlashAlg& f = a;  // the host's flash view
    AlgImagePaging& ip = a;
    ImagePageInfo w;
    int n = 0;
    expectDefaults({
        {"PowerUp", [&] { return f.PowerUp(); }, kFA64, 27},
        {"PowerDown", [&] { return f.PowerDown(); }, kFA64, 33},
        {"IDCheck", [&] { return f.IDCheck(); }, kFA64, 39},
        {"BlankCheck", [&] { return f.BlankCheck(); }, kFA64, 46},
        {"Erase", [&] { return f.Erase(); }, kFA64, 53},
        {"Program(info)", [&] { return ip.Program(w); }, kFA64, 60},
        {"Protect", [&] { return f.Protect(); }, kFA64, 67},
        {"Verify(info)", [&] { return ip.Verify(w); }, kFA64, 74},
        {"Read(info)", [&] { return ip.Read(w); }, kFA64, 81},
        {"VerifySecProt", [&] { return ip.VerifySecProt(); }, kFA64, 90},
        {"ReadSecProt", [&] { return a.ReadSecProt(); }, kFA64, 96},
        {"EraseBlock", [&] { return f.EraseBlock(1); }, kFA64, 108},
        {"ProgramBlock", [&] { return f.ProgramBlock(1); }, kFA64, 116},
        {"ProtectBlock", [&] { return f.ProtectBlock(1); }, kFA64, 124},
        {"Function1", [&] { return f.Function1(&n, 1); }, kFA64, 133},
        {"Function2", [&] { return f.Function2(&n, 1); }, kFA64, 142},
        {"Function3", [&] { return f.Function3(&n, 1); }, kFA64, 151},
        {"Op1", [&] { return f.Op1(&n, 1); }, kFA64, 160},
        {"Op2", [&] { return f.Op2(&n, 1); }, kFA64, 169},
        {"Op3", [&] { return f.Op3(&n, 1); }, kFA64, 178},
        // The parameterless ones stay the flash frame's.
        {"Program()", [&] { return f.Program(); }, kFA, 61},
        {"Verify()", [&] { return f.Verify(); }, kFA, 75},
        {"Read()", [&] { return f.Read(); }, kFA, 82},
    });
}

TEST_F(Frame, WithoutAHostTheDefaultPrintsAndAnswers0) {
    BareFlash a;
    EXPECT_EQ(a.Erase(), 0);
    EXPECT_EQ(lmtest::debugLinesStartingWith("Error at "),
              (std::vector<std::string>{"Error at " + kFA + " line 54"}));
}

TEST_F(Frame, ImagePagingSupportQueries) {
    BareFlash64 a;
    AlgImagePaging& ip = a;
    int dummy = 0;
    void* out = &dummy;
    EXPECT_TRUE(ip.IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
    EXPECT_EQ(out, nullptr);
    out = &dummy;
    EXPECT_FALSE(ip.IsSupported(AlgorithmTypes::ALG_SUPPORT_1, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(ip.IsSupported(AlgorithmTypes::ALG_SUPPORT_HL, nullptr));
}

TEST_F(Frame, RootInitializeAndSupplies) {
    PlainVx v;
    EXPECT_EQ(v.AlgoTypeGet(), 1u);
    EXPECT_EQ(v.APITypeGet(), 1u);
    EXPECT_EQ(v.Initialize(), 0);  // no host yet: nothing
    EXPECT_TRUE(lmtest::debugLinesStartingWith("VxAlgorithm Initialized").empty());
    v.ProgApiPtrSet(&host);
    EXPECT_EQ(v.Initialize(), 0);
    EXPECT_EQ(lmtest::debugLinesStartingWith("VxAlgorithm "),
              (std::vector<std::string>{"VxAlgorithm Constructed", "VxAlgorithm Initialized"}));
    v.PowerUp();
    v.PowerDown();
    EXPECT_EQ(host.calls(), (std::vector<std::string>{"Supply1Set(180,1)", "Supply2Set(800,1)", "Supply3Set(175,1)",
                                                      "Supply1Set(0,1)", "Supply2Set(0,1)", "Supply3Set(0,1)"}));
    // A plain host is not registered with the host services.
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
}

TEST_F(Frame, DestructByType) {
    VxAlgorithm::AlgorithmDestruct(nullptr);
    PlainVx plain;
    VxAlgorithm::AlgorithmDestruct(&plain);  // type 1: nothing to do

    // Objects not in the pool are deleted through their image-paging view.
    for (auto type : {AlgorithmTypes::ALGO_TYPE_FLASH64, AlgorithmTypes::ALGO_TYPE_6, AlgorithmTypes::ALGO_TYPE_8,
                      AlgorithmTypes::ALGO_TYPE_9}) {
        g_bare64Destroyed = 0;
        auto* a = new BareFlash64(type);
        VxAlgorithm::AlgorithmDestruct(a->vx());
        EXPECT_EQ(g_bare64Destroyed, 1) << type;
    }
    EXPECT_TRUE(lmtest::debugLinesStartingWith("VxAlg Destruct").empty());
}

// --- the frame as the host sees it on the algorithm this module builds ---

TEST(StdNandFrame, HostViewAnswers) {
    testsupport::SimProgrammer p;
    ASSERT_NE(p.alg, nullptr);
    auto* flash = static_cast<FlashAlg*>(p.alg);
    int n = 0;

    // The image-paging view is the way to program: the flash view's own Program is the default.
    HostError e = raised([&] { flash->Program(); });
    EXPECT_EQ(e.code(), 33u);
    EXPECT_EQ(e.file(), kFA);
    EXPECT_EQ(e.line(), 61);
    e = raised([&] { flash->Function1(&n, 0); });
    EXPECT_EQ(e.code(), 33u);
    EXPECT_EQ(e.file(), kFA64);
    EXPECT_EQ(e.line(), 133);

    // Pool-placed: the type word has bit 31 set, the host still reads 5.
    EXPECT_EQ(p.alg->AlgoTypeGet(), 5u);
    EXPECT_EQ(p.alg->APITypeGet(), 2u);
    EXPECT_EQ(p.alg->GetDevParms(), &_parms);
    EXPECT_EQ(p.alg->GetDevPins(), _pins);
    EXPECT_EQ(flash->GetDevSectors(), &_sects);
    EXPECT_EQ(flash->GetNumSectors(), 2048u);
    Alg64* a64 = p.nand();
    EXPECT_EQ(a64->GetDevSectorGroups(), nullptr);
    EXPECT_EQ(a64->GetDevParms64(), nullptr);

    AlgImagePaging* ip = p.nand();
    int dummy = 0;
    void* out = &dummy;
    EXPECT_FALSE(ip->IsSupported(AlgorithmTypes::ALG_SUPPORT_1, &out));
    EXPECT_EQ(out, nullptr);
    // No controller before the first Initialize.
    out = &dummy;
    e = raised([&] { ip->IsSupported(AlgorithmTypes::ALG_SUPPORT_HL, &out); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "");
    EXPECT_EQ(out, nullptr);

    ASSERT_TRUE(sim::job::destruct(p.module));
    p.alg = nullptr;
    EXPECT_EQ(lmtest::debugLinesStartingWith("VxAlg Destruct: "),
              (std::vector<std::string>{"VxAlg Destruct: manual delete from LM_Phapi buffer"}));
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
    EXPECT_EQ(p.host.liveBuffers(), 0);
}

}  // namespace
