#include <gtest/gtest.h>

#include <map>
#include <string>

#include "bbm/BBMgr_None.h"
#include "bbm/BBMgr_Skip.h"
#include "include/ToolDoor.h"
#include "lm/LM_Phapi.h"
#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"
#include "support/StandInScheme.h"

using testsupport::ExpectHostError;
using testsupport::ExtraRegistration;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;
using testsupport::StandIn;

namespace {

// The schemes this tree registers, in identifier order: a new scheme adds its row here.
struct Registered {
    const char* name;
    uint32_t id;
    const char* file;
};
const Registered kTreeSchemes[] = {
    {"None", 0x0, "..\\BBMgr_None.cpp"},
    {"Skip Bad Blocks", 0x1, "..\\BBMgr_Skip.cpp"},
    {"Qualcomm MSM6100 style", 0x6, "..\\BBMgr_Qualcomm.cpp"},
    {"Qualcomm MSM6100 EFS style", 0x9, "..\\BBMgr_QualcommEFS.cpp"},
    {"File System style", 0xB, "..\\BBMgr_FS.cpp"},
    {"1000 Logical Block Skip", 0x15, "..\\BBMgr_1000_Logical_Block_Skip.cpp"},
    {"Thales Navigation Skip", 0x17, "..\\BBMgr_Thales_Nav_Skip.cpp"},
    {"Qualcomm Multiple Partition style", 0x1A, "..\\BBMgr_QualcommMPF.cpp"},
    {"Skip PalmOne", 0x27, "..\\BBMgr_Skip_PalmOne.cpp"},
    {"Qualcomm MSM EFS Skip", 0x2B, "..\\BBMgr_QualcommSkipEFS.cpp"},
    {"Techsonic Mode4 style", 0x35, "..\\BBMgr_MODE4.cpp"},
    {"1000 Logical Block Skip 2.0", 0x36, "..\\BBMgr_1000_Logical_Block_Skip_2.cpp"},
    {"Qualcomm MSM6280 EFS style", 0x38, "..\\BBMgr_Qualcomm6280EFS.cpp"},
    {"Skip with Specail Bad Block Mark", 0x3C, "..\\BBMgr_Skip_BBMark.cpp"},
    {"Skip with Partition style", 0x42, "..\\BBMgr_Skip_Partition.cpp"},
    {"Techsonic Mode5 style", 0x48, "..\\BBMgr_MODE5.cpp"},
    {"BroadCom XOR Remapping", 0x56, "..\\BBMgr_BH200_Broadcom.cpp"},
    {"Skip_Inventec", 0x58, "..\\BBMgr_Skip_Inventec.cpp"},
    {"Palm MultiPartition", 0x5D, "..\\BBMgr_Palm_MultiPartition.cpp"},
    {"Skip with Required Good Blocks", 0x5E, "..\\BBMgr_Skip_RGB.cpp"},
    {"Skip Bad Blocks for MLC", 0x62, "..\\BBMgr_Skip_MLC.cpp"},
    {"Marvell File System", 0x69, "..\\BBMgr_Marvell.cpp"},
    {"Skip Bad Blocks within PrivateArea", 0x6B, "..\\BBMgr_Skip_PrivateArea.cpp"},
    {"X-Loader Skip", 0x72, "..\\BBMgr_X-Loader_Skip.cpp"},
    {"Qualcomm Multiple Partition v2.1", 0x73, "..\\BBMgr_QualcommMPF_21.cpp"},
    {"Generic Multiple Partition", 0x74, "..\\BBMgr_GenericMPF.cpp"},
    {"Skip with Partition style", 0x78, "..\\BBMgr_Skip_Partition_OMAP_boot.cpp"},
    {"PAN No Map style", 0x7F, "..\\BBMgr_PAN_No_Map.cpp"},
    {"NFC MPF", 0x81, "..\\BBMgr_NFC_ECC_Multiple_Partition.cpp"},
    {"Infinion Multiple Partitions style", 0x88, "..\\BBMgr_InfinionMPF.cpp"},
    {"Skip bad blocks MLC2", 0x8A, "..\\BBMgr_Skip_MLC2.cpp"},
    {"Skip bad blocks MLC3", 0x8B, "..\\BBMgr_Skip_MLC3.cpp"},
    {"BBM_ReadBack", 0x8C, "..\\BBMgr_ReadBack.cpp"},
    {"EMP File System for SDKR2A", 0x92, "..\\BBMgr_EMP_SDKR2A.cpp"},
    {"Skip with Partition style", 0x95, "..\\BBMgr_Skip_Partition_NO_OMAP_boot.cpp"},
    {"Magellan Navigation large blocks", 0x96, "..\\BBMgr_Magellan_Nav_Skip.cpp"},
    {"Multiple Parition Skip for MLC", 0x99, "..\\BBMgr_SkipMPF_MLC.cpp"},
    {"Mixed style Multiple Partition", 0x9C, "..\\BBMgr_MixedStyleMPF.cpp"},
    {"Multi-Partition w NFC an BBT", 0xA0, "..\\BBMgr_NFC_GMPF_LinBBT.cpp"},
    {"Skip HCC EFFS", 0xA6, "..\\BBMgr_Skip_HCC_EFFS.cpp"},
    {"PAN No Map Config style", 0xA9, "..\\BBMgr_PAN_No_Map_Config.cpp"},
    {"Generic MPF NFC_IMX_ECC & BBT", 0xAD, "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT.cpp"},
    {"Skip bad blocks MLC4", 0xB0, "..\\BBMgr_Skip_MLC4.cpp"},
    {"Skip with Atmel BBM Largepage", 0xB5, "..\\BBMgr_Skip_Atmel_Largepage.cpp"},
    {"NComputing L300 0.4", 0xB6, "..\\BBMgr_NC_L300_04.cpp"},
    {"Skip in Partitions with Table", 0xB7, "..\\BBMgr_Skip_Partition_Table.cpp"},
    {"Multiple Partition Uboot", 0xB8, "..\\BBMgr_MPF_Uboot.cpp"},
    {"Skip bad blocks MLC5", 0xBA, "..\\BBMgr_Skip_MLC5.cpp"},
    {"Harman Multiple Partition style", 0xBE, "..\\BBMgr_HarmanMPF.cpp"},
    {"Skip With Monahans ECC", 0xC0, "..\\BBMgr_Skip_Monahans_ECC.cpp"},
    {"Mixed style Multiple Partition", 0xCB, "..\\BBMgr_PhoenixSkipType.cpp"},
    {"Block 0 Only", 0xD1, "..\\BBMgr_Block0Only.cpp"},
    {"Skip with Partition V21 style", 0xD7, "..\\BBMgr_Skip_Partition_V21.cpp"},
    {"Qualcomm Multiple Partition style", 0xD9, "..\\BBMgr_Skip_MPF_OMAP.cpp"},
    {"QMP with Special BB Mark", 0xDB, "..\\BBMgr_QMPwithSpecialBBM.cpp"},
    {"Generic MPF NFC BBT ECC", 0xDC, "..\\BBMgr_GMPF_NFC_IMX35_BBT.cpp"},
    {"Harman Multiple Partition V2 style", 0xDD, "..\\BBMgr_HarmanMPF_V2.cpp"},
    {"Skip_SG_BBT", 0xE3, "..\\BBMgr_Skip_SG_BBT.cpp"},
    {"QMP with BRCM ECC", 0xE7, "..\\BBMgr_QMPBRCMECC.cpp"},
    {"MPF MECC", 0xEA, "..\\BBMgr_MPF_MECC.cpp"},
    {"Skip MPF BTSS", 0xED, "..\\BBMgr_Skip_MPF_BTSS.cpp"},
    {"Skip With ReedSolomonECC", 0xF2, "..\\BBMgr_Skip_With_ReedSolomonECC.cpp"},
    {"Multi bad block scheme multi partition style", 0xF3, "..\\BBMgr_MBBS_MPF.cpp"},
    {"Skip_SG_BBT_MPF", 0xF4, "..\\BBMgr_Skip_SG_BBT_MPF.cpp"},
    {"Skip BBT", 0xF7, "..\\BBMgr_Skip_BBT.cpp"},
    {"Multi bad block scheme multi partition style", 0xF9, "..\\BBMgr_MBBS_MPF_BCH4.cpp"},
    {"Skip BCH24-EC", 0xFB, "..\\BBMgr_Skip_BCH24EC.cpp"},
    {"Skip with Check image ECC", 0xFE, "..\\BBMgr_Skip_with_Check_image_ECC.cpp"},
    {"MPF IECC", 0x101, "..\\BBMgr_MPF_IECC.cpp"},
};
constexpr int kTreeCount = sizeof kTreeSchemes / sizeof kTreeSchemes[0];
// Every test program carries the kit's stand-in too, registered after the module's schemes.
const Registered kStandIn = {"Stand-in scheme", StandIn::kId, "..\\StandInScheme.cpp"};
constexpr int kRegistered = kTreeCount + 1;

int NumRegistered() { return static_cast<int>(tooldoor::RegisteredSchemes().size()); }

// Queries that refuse what the registry asks of them: one answers its identifier only, one
// a null constructor.
ExtraRegistration::Entry refusing() { return {0x7E, "", "", nullptr, true, true, true}; }
ExtraRegistration::Entry noConstructor() { return {0x7D, "No constructor", "..\\Fake.cpp", nullptr}; }
// A long display name, so that a few registrations pass the listing's flush size.
ExtraRegistration::Entry longName() {
    return {0x1B5, "A scheme with a display name long enough to fill the listing quickly 0123456789",
            "..\\BBMgr_Long.cpp", &BBMgr_Skip::Construct};
}

std::string listingLine(const char* name, uint32_t id, const char* file) {
    return strprintf("    %-30s\tID=0x%2X  FileName=%-20s", name, id, file);
}

class Registry : public ::testing::Test {
protected:
    SchemeDriver d{SchemeGeometry(32, 16, 4, 4, 256, 8, 8)};
};

TEST_F(Registry, TheTreeRegistersItsSchemes) {
    EXPECT_EQ(NumRegistered(), kRegistered);
    const auto all = tooldoor::RegisteredSchemes();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kRegistered));
    // Each row registered once, with its name and source; no identifier twice.
    std::map<uint32_t, const Registered*> rows;
    for (const auto& r : kTreeSchemes) EXPECT_TRUE(rows.emplace(r.id, &r).second) << "row twice: " << r.id;
    for (int i = 0; i < kTreeCount; ++i) {
        auto it = rows.find(all[i].id);
        ASSERT_NE(it, rows.end()) << "registered, but no row: " << all[i].name << " " << all[i].id;
        EXPECT_EQ(all[i].name, it->second->name);
        EXPECT_EQ(all[i].source, it->second->file);
        rows.erase(it);
    }
    for (const auto& [id, r] : rows) ADD_FAILURE() << "a row not registered: " << r->name << " " << id;
    // Registration follows link order: the sources of bbm/ itself before its families',
    // the kit's stand-in after the module's.
    EXPECT_EQ(all[0].id, 0x0u);
    EXPECT_EQ(all[1].id, 0x1u);
    EXPECT_EQ(all[kTreeCount].id, kStandIn.id);
}

TEST_F(Registry, ListingShowsEverySchemeInRegistrationOrder) {
    sim::kernel::clearDebugOutput();
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), kRegistered);
    std::vector<std::string> expected{"Registered Bad Blocking schemes are:"};
    for (const auto& r : tooldoor::RegisteredSchemes())
        expected.push_back(listingLine(r.name.c_str(), r.id, r.source.c_str()));
    EXPECT_EQ(sim::kernel::debugLines(), expected);
    // The identifier is blank-padded, not zero-padded.
    EXPECT_NE(sim::kernel::debugOutput().find("\tID=0x 1  FileName=..\\BBMgr_Skip.cpp   \n"), std::string::npos);
}

TEST_F(Registry, ListingFlushesInPiecesAndReportsRefusingQueries) {
    ExtraRegistration refuses(refusing());
    ExtraRegistration longOne(longName());
    for (int i = 1; i < 12; ++i) BadBlockMgr::AddBBScheme(longOne.query());
    sim::kernel::clearDebugOutput();
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), kRegistered + 13);
    const std::string out = sim::kernel::debugOutput();
    auto lines = sim::kernel::debugLines();
    ASSERT_EQ(lines.size(), 1u + kRegistered + 13);
    EXPECT_EQ(lines[1 + kRegistered], "Error querying BadBlocking Scheme");
    EXPECT_EQ(lines.back(), listingLine("A scheme with a display name long enough to fill the listing quickly 0123456789",
                                        0x1B5, "..\\BBMgr_Long.cpp"));
    // Nothing is lost or repeated across the flushes.
    std::string joined;
    for (auto& l : lines) joined += l + "\n";
    EXPECT_EQ(joined, out);
}

TEST_F(Registry, RegistrationBeyond256IsRefused) {
    ExtraRegistration refuses(refusing());
    int last = 0;
    while (NumRegistered() < BadBlockMgr::kMaxSchemes) last = BadBlockMgr::AddBBScheme(refuses.query());
    EXPECT_EQ(last, 256);
    sim::kernel::clearDebugOutput();
    EXPECT_EQ(BadBlockMgr::AddBBScheme(refuses.query()), -1);
    EXPECT_EQ(NumRegistered(), 256);
    EXPECT_EQ(sim::kernel::debugOutput(), "BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n");
}

TEST_F(Registry, SelectsByIdentifierAndLogsTheName) {
    struct Case {
        uint32_t id;
        const char* name;
        const char* dtorLine;
    } cases[] = {{0x0, "None", "BBMgr_None: dtor"}, {0x1, "Skip Bad Blocks", "BBMgr_Skip: dtor"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d.host.clearEventLog();
        BadBlockMgr* s = d.construct(c.id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(d.host.eventLog().front(), std::string("Bad blocking scheme = ") + c.name);
        sim::kernel::clearDebugOutput();
        d.destroy();
        EXPECT_EQ(sim::kernel::debugLines(), (std::vector<std::string>{c.dtorLine, "BadBlockMgr: dtor"}));
        EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
    }
    EXPECT_NE(dynamic_cast<BBMgr_Skip*>(d.construct(0x1)), nullptr);
    EXPECT_NE(dynamic_cast<BBMgr_None*>(d.construct(0x0)), nullptr);
}

TEST_F(Registry, MissingOrUnknownIdentifierIsRefused) {
    struct Case {
        const char* override;
        bool setOption;
        uint32_t value;
        std::string message;
    } cases[] = {
        {nullptr, false, 0, "Missing parameter: Bad block handling type"},
        {nullptr, true, 0x7, "Unsupported Bad block handling type ID=0x 7"},
        {nullptr, true, 0xC7, "Unsupported Bad block handling type ID=0xC7"},
        {"My scheme option", false, 0, "Missing parameter: My scheme option"},
        {"My scheme option", true, 0x43, "Unsupported My scheme option ID=0x43"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        d.host.clearOption(BadBlockMgr::m_spec_func_BB_type);
        if (c.setOption) d.host.setOption(c.override ? c.override : BadBlockMgr::m_spec_func_BB_type, c.value);
        ExpectHostError([&] { d.constructAsIs(c.override); }, 553, c.message);
        EXPECT_EQ(d.scheme(), nullptr);
        EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
        if (c.setOption) d.host.clearOption(c.override ? c.override : BadBlockMgr::m_spec_func_BB_type);
    }
}

TEST_F(Registry, LongOverrideNameIsCutToTheBuffer) {
    const std::string longName(300, 'x');
    ExpectHostError([&] { d.constructAsIs(longName.c_str()); }, 553, "Missing parameter: " + std::string(99, 'x'));
}

TEST_F(Registry, QueriesThatRefuseStopTheConstruction) {
    ExtraRegistration refuses(refusing());
    ExtraRegistration noCtor(noConstructor());
    struct Case {
        uint32_t id;
        const char* message;
    } cases[] = {{0x7E, "Error querying BadBlocking Scheme"}, {0x7D, "Error constructing BadBlocking Scheme"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        d.host.setOption(BadBlockMgr::m_spec_func_BB_type, c.id);
        ExpectHostError([&] { d.constructAsIs(); }, 553, c.message);
    }
}

TEST_F(Registry, OneSchemeBuildsAnotherByIdentifier) {
    BadBlockMgr::QueryFn q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x1, &q));
    const char* name = "stale";
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
    EXPECT_STREQ(name, "Skip Bad Blocks");
    BadBlockMgr* built = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q, &d.params, &built));
    ASSERT_NE(dynamic_cast<BBMgr_Skip*>(built), nullptr);
    d.adopt(built);
    EXPECT_EQ(d.scheme()->NumBlocksProgGet(), 16u);

    BadBlockMgr::QueryFn none = reinterpret_cast<BadBlockMgr::QueryFn>(1);
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(0x7777, &none));
    EXPECT_EQ(none, nullptr);

    ExtraRegistration refuses(refusing());
    ExtraRegistration noCtor(noConstructor());
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x7E, &q));
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(q, &name));
    EXPECT_EQ(name, nullptr);
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x7D, &q));
    BadBlockMgr* untouched = reinterpret_cast<BadBlockMgr*>(&d);
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(q, &d.params, &untouched));
    EXPECT_EQ(untouched, reinterpret_cast<BadBlockMgr*>(&d));
}

TEST_F(Registry, QueryFunctionsAnswerOnlyTheirFourQuestions) {
    for (int i = 0; i < kTreeCount; ++i) {
        BadBlockMgr::QueryFn q = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(kTreeSchemes[i].id), &q));
        void* v = reinterpret_cast<void*>(0x55);
        EXPECT_FALSE(q(static_cast<BadBlockMgr::BB_SUPPORT_QUERY_E>(4), &v));
        EXPECT_EQ(v, reinterpret_cast<void*>(0x55));
        ASSERT_TRUE(q(BadBlockMgr::BBQ_FILE_NAME, &v));
        EXPECT_STREQ(static_cast<const char*>(v), kTreeSchemes[i].file);
    }
}

}  // namespace
