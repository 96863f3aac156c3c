// The algorithm class frame as the host drives it: the operations an algorithm does not
// provide, the support queries, the type word and the destruction by type.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <set>

#include "include/FlashAlg64.h"
#include "include/ToolDoor.h"
#include "nand/StdNand.h"
#include "lm/LM_Phapi.h"
#include "sim/ose/Kernel.h"
#include "support/HostError.h"
#include "support/SimProgrammer.h"

using testsupport::DebugLinesStartingWith;
using testsupport::ExpectHostError;
using HostFixture = testsupport::BareProgrammerTest;

namespace {

const DeviceDefinition& dev() { return tooldoor::ConfiguredDevice(); }

const std::string kFA = frame_lines::kFlashAlgFile;
const std::string kFA64 = frame_lines::kFlashAlg64File;

// Frames with nothing of their own: every default shows.
class BareFlash final : public FlashAlg {
public:
    BareFlash()
        : FlashAlg(dev().parms, dev().pins, dev().sectors, AlgorithmTypes::ALGO_TYPE_FLASH, PROG_API_TYPE_PLAIN) {}
};

int g_bare64Destroyed = 0;
class BareFlash64 final : public FlashAlg64 {
public:
    explicit BareFlash64(AlgorithmTypes::ALGO_TYPE_E type = AlgorithmTypes::ALGO_TYPE_FLASH64)
        : FlashAlg64(dev().parms, dev().pins, dev().sectors, nullptr, nullptr, type, PROG_API_TYPE_PLAIN) {}
    ~BareFlash64() override { ++g_bare64Destroyed; }
    VxAlgorithm* vx() { return static_cast<FlashAlg*>(this); }
};

class PlainVx final : public VxAlgorithm {
public:
    PlainVx() : VxAlgorithm(dev().parms, dev().pins) {}
};

struct Default {
    const char* op;
    std::function<int()> call;
    const std::string& file;
};

// Each operation an algorithm does not provide raises 33 without text, naming the frame's
// source and a line of its own there, so that the host tells the operations apart.
std::map<std::string, uint16_t> expectDefaults(const std::vector<Default>& table) {
    std::map<std::string, uint16_t> lines;
    std::set<std::pair<std::string, uint16_t>> seen;
    for (const auto& d : table) {
        HostError e = ExpectHostError(d.call, 33, "");
        EXPECT_EQ(e.file(), d.file) << d.op;
        EXPECT_GT(e.line(), 0) << d.op;
        EXPECT_TRUE(seen.insert({e.file(), e.line()}).second) << d.op << " shares line " << e.line();
        lines[d.op] = e.line();
    }
    return lines;
}

class Frame : public HostFixture {};

// The operations of the flash view that both frames leave to their defaults.
std::vector<Default> flashViewDefaults(FlashAlg& f, const std::string& file) {
    static int n = 0;
    return {
        {"PowerUp", [&f] { return f.PowerUp(); }, file},
        {"PowerDown", [&f] { return f.PowerDown(); }, file},
        {"IDCheck", [&f] { return f.IDCheck(); }, file},
        {"BlankCheck", [&f] { return f.BlankCheck(); }, file},
        {"Erase", [&f] { return f.Erase(); }, file},
        {"Protect", [&f] { return f.Protect(); }, file},
        {"EraseBlock", [&f] { return f.EraseBlock(1); }, file},
        {"ProgramBlock", [&f] { return f.ProgramBlock(1); }, file},
        {"ProtectBlock", [&f] { return f.ProtectBlock(1); }, file},
        {"Function1", [&f] { return f.Function1(&n, 1); }, file},
        {"Function2", [&f] { return f.Function2(&n, 1); }, file},
        {"Function3", [&f] { return f.Function3(&n, 1); }, file},
        {"Op1", [&f] { return f.Op1(&n, 1); }, file},
        {"Op2", [&f] { return f.Op2(&n, 1); }, file},
        {"Op3", [&f] { return f.Op3(&n, 1); }, file},
    };
}

TEST_F(Frame, FlashAlgDefaultsRaise33EachWithItsOwnLine) {
    BareFlash a;
    a.ProgApiPtrSet(&host);
    FlashAlg& f = a;
    std::vector<Default> table = flashViewDefaults(f, kFA);
    table.push_back({"Program", [&] { return f.Program(); }, kFA});
    table.push_back({"Verify", [&] { return f.Verify(); }, kFA});
    table.push_back({"Read", [&] { return f.Read(); }, kFA});
    expectDefaults(table);
}

TEST_F(Frame, FlashAlg64DefaultsRaise33EachWithItsOwnLine) {
    BareFlash64 a;
    a.ProgApiPtrSet(&host);
    FlashAlg& f = a;  // the host's flash view
    AlgImagePaging& ip = a;
    ImagePageInfo w;
    std::vector<Default> table = flashViewDefaults(f, kFA64);
    table.push_back({"Program(info)", [&] { return ip.Program(w); }, kFA64});
    table.push_back({"Verify(info)", [&] { return ip.Verify(w); }, kFA64});
    table.push_back({"Read(info)", [&] { return ip.Read(w); }, kFA64});
    table.push_back({"VerifySecProt", [&] { return ip.VerifySecProt(); }, kFA64});
    table.push_back({"ReadSecProt", [&] { return a.ReadSecProt(); }, kFA64});
    expectDefaults(table);
    // The parameterless Program, Verify and Read stay the flash frame's own.
    BareFlash plain;
    plain.ProgApiPtrSet(&host);
    for (auto op : {&FlashAlg::Program, &FlashAlg::Verify, &FlashAlg::Read}) {
        HostError mine = ExpectHostError([&] { (f.*op)(); }, 33);
        HostError flash = ExpectHostError([&] { (plain.*op)(); }, 33);
        EXPECT_EQ(mine.file(), kFA);
        EXPECT_EQ(mine.line(), flash.line());
    }
}

TEST_F(Frame, WithoutAHostTheDefaultPrintsAndAnswers0) {
    BareFlash a;
    EXPECT_EQ(a.Erase(), 0);
    EXPECT_EQ(DebugLinesStartingWith("Error at "),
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
    EXPECT_TRUE(DebugLinesStartingWith("VxAlgorithm Initialized").empty());
    v.ProgApiPtrSet(&host);
    EXPECT_EQ(v.Initialize(), 0);
    EXPECT_EQ(DebugLinesStartingWith("VxAlgorithm "),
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
    EXPECT_TRUE(DebugLinesStartingWith("VxAlg Destruct").empty());
}

// --- the frame as the host sees it on the algorithm this module builds ---

TEST(StdNandFrame, HostViewAnswers) {
    testsupport::SimProgrammer p;
    ASSERT_NE(p.alg, nullptr);
    auto* flash = static_cast<FlashAlg*>(p.alg);
    int n = 0;

    // The image-paging view is the way to program: the flash view's own Program is the default.
    HostError e = ExpectHostError([&] { flash->Program(); }, 33);
    EXPECT_EQ(e.file(), kFA);
    EXPECT_EQ(e.line(), 61);
    e = ExpectHostError([&] { flash->Function1(&n, 0); }, 33);
    EXPECT_EQ(e.file(), kFA64);
    EXPECT_EQ(e.line(), 133);

    // Pool-placed: the type word has bit 31 set, the host still reads 5.
    EXPECT_EQ(p.alg->AlgoTypeGet(), 5u);
    EXPECT_EQ(p.alg->APITypeGet(), 2u);
    EXPECT_EQ(p.alg->GetDevParms(), dev().parms);
    EXPECT_EQ(p.alg->GetDevPins(), dev().pins);
    EXPECT_EQ(flash->GetDevSectors(), dev().sectors);
    EXPECT_EQ(flash->GetNumSectors(), dev().parms->NumSectors);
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
    e = ExpectHostError([&] { ip->IsSupported(AlgorithmTypes::ALG_SUPPORT_HL, &out); }, 552, "");
    EXPECT_EQ(out, nullptr);

    ASSERT_TRUE(p.destroy());
    EXPECT_EQ(DebugLinesStartingWith("VxAlg Destruct: "),
              (std::vector<std::string>{"VxAlg Destruct: manual delete from LM_Phapi buffer"}));
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
    EXPECT_EQ(p.host.liveBuffers(), 0);
}

}  // namespace
