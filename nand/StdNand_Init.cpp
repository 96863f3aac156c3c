// Algorithm initialisation: controller set-up, the user's options, the scheme (built once),
// the mark style, the die layout and whether the accelerated path may be used.
#include <cstring>

#include "bbm/SpecialMark.h"
#include "lm/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/StdNand.h"
#include "platform/ose.h"

uint16_t StdNand::default_BBmark_16bitsmallpage[33] = {specialmark::kWordOr, 0, 0, 0, 0, 0, specialmark::kEnd};

namespace {
constexpr const char* kOptBBMax = "BB: max allowed";
constexpr const char* kOptBBPos = "BB: mark position";
constexpr const char* kOptBBMask = "BB: mark mask";
constexpr const char* kOptCheckMarks = "Check BB Marker In DataFile";
constexpr const char* kOptErrBits = "Error bits allowed in one page";
constexpr const char* kOptForceOTP = "Force OTP Blank Check";
constexpr const char* kOptScheme = "Bad block handling type";
constexpr const char* kOptFill00 = "Fill00 to Initial BB";
constexpr const char* kOptVerifyAfter = "Verify After Programming";
constexpr const char* kOptVerifyLevel = "Verify Level";
constexpr const char* kOptSkipFree = "Skip Free Pages";
constexpr const char* kOptSkipLast = "Skip Last Free Space";
constexpr const char* kOptBBDetect = "bad block detection";
constexpr const char* kOptNoSafetyID = "forcely close safety ID check";
constexpr const char* kOptHwECC = "Hardware ECC";
constexpr const char* kOptNoHL = "Disable Hyper-Lift";
constexpr const char* kOptExtraIDs = "extra ID: check extra IDs";

// The controller's four-bit count per socket and page stops at 15, which means "15 or
// more": an allowance of 15 would pass a page with any number of bit errors.
constexpr uint32_t kMaxErrorBits = 14;
constexpr uint32_t kDescriptorPositions = 32;

// The module's own descriptor of 16-bit small-page devices: the first spare word, by OR.
void resetSmallPageDescriptor(uint16_t* d) {
    specialmark::Clear(d, kDescriptorPositions);
    d[0] = specialmark::kWordOr;
    d[6] = specialmark::kEnd;
}
}  // namespace

void StdNand::InitAPIParams(NAND_API_PARMS* p) {
    if (m_AleStyle > 7) {
        ExcErrorMsg(hosterror::kUnsupported, __LINE__, __FILE__, "m_AleStyle invalid");
        return;
    }
    static const uint32_t addrBytes[8] = {3, 4, 4, 5, 4, 5, 5, 5};
    p->PageSize = m_WordsPerPage;
    p->NumAddrBytes = addrBytes[m_AleStyle];
    p->TwoByteReadCmd = (m_DevParms->ReadOptions & devflags::kReadTwoByteCmd) != 0;
    p->DataWidth = m_DataWidth;
    p->WaitStates = m_SMWaitStates;
    p->uSdelayBusyPoll = m_uSdelayBusyPoll;
}

int StdNand::QueryExpOnChipECCState(int block) {
    int s = m_bHardwareECC ? 15 : 0;
    if (m_bb_mgr_p) s |= m_bb_mgr_p->QueryExpOnChipECCState(block);
    return s;
}

// --- Initialize, step by step -------------------------------------------------------------

bool StdNand::InitOption(const char* name, uint32_t& v) { return m_FlashApi->SFValueGet(name, &v) != 0; }

int StdNand::InitFail(uint32_t code, uint16_t line, const std::string& msg) {
    ExcErrorMsg(code, line, __FILE__, msg.c_str());
    return 1;
}

int StdNand::InitUnexpected(uint16_t line, const char* name) {
    return InitFail(hosterror::kSetting, line, strprintf("Unexpected setting for %s", name));
}

int StdNand::Initialize() {
    dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
    // Until this call succeeds the operations have nothing sound to work with.
    m_bInitialized = false;
    if (!m_FlashApi) {
        LM_Phapi::ExceptionThrow(hosterror::kSetting, __LINE__, __FILE__, "Initialization failed");
        return 1;
    }
    if (InitRefuseUnusableOptions() || InitTables() || InitController() || InitMarkPosition()) return 1;
    InitControllerParameters();
    if (InitScheme() || InitSmallPageDescriptor() || InitJobOptions() || InitPageBuffers() || InitMarkStyle() || InitDies() ||
        InitSchemeBlocks())
        return 1;
    InitAcceleratedPath();
    InitExtraIDs();
    m_bInitialized = true;
    return 0;
}

bool StdNand::ReadyForOperations() {
    if (m_bInitialized && m_bSchemeReady && m_bb_mgr_p && m_nandapi_p && m_PrimaryBadBlockInfo_p &&
        m_SecondaryBadBlockInfo_p && m_pDieInfo)
        return true;
    ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "Initialization failed");
    return false;
}

// Values that cannot be used are refused before anything of this job is set.
int StdNand::InitRefuseUnusableOptions() {
    FlashProgAPI* api = m_FlashApi;
    // The address style comes from the device definition; without it no address can be sent.
    if (m_AleStyle > 7) return InitFail(hosterror::kUnsupported, __LINE__, "m_AleStyle invalid");
    uint32_t v = 0;
    if (InitOption(kOptErrBits, v) && v > kMaxErrorBits)
        return InitFail(hosterror::kSetting, __LINE__, "Error bits allowed in one page exceeds maximum of 14");
    // The log still shows the refused value, as it would had the option been reached.
    auto refused = [&](uint16_t line, const char* name, uint32_t value) {
        api->Post2EvtLog(strprintf("%s=%d", name, static_cast<int>(value)).c_str());
        return InitUnexpected(line, name);
    };
    if (InitOption(kOptVerifyAfter, v) && v > 1) return refused(__LINE__, kOptVerifyAfter, v);
    if (InitOption(kOptVerifyLevel, v) && v != 10 && v != 25 && v != 50 && v != 100)
        return refused(__LINE__, kOptVerifyLevel, v);
    if (InitOption(kOptFill00, v) && v != 0 && api->JobTypeGet() != FlashProgAPI::JOB_PROGRAM)
        return InitFail(hosterror::kSetting, __LINE__, "\"Fill00 to Initial BB\" can only be used in Program Job");
    if (SmallPage16() && InitOption(kOptBBPos, v) && v < m_SpareWordsPerPage && v >= kDescriptorPositions)
        return InitUnexpected(__LINE__, kOptBBPos);
    // A mask is 16 bits: a wider value, cut to all ones, would leave every mark uncompared.
    if (InitOption(kOptBBMask, v) && v > 0xFFFF) return InitUnexpected(__LINE__, kOptBBMask);
    return 0;
}

// The construction's own values, kept at the first Initialize, and the bad-block tables.
int StdNand::InitTables() {
    if (!m_bCtorValuesKept) {
        m_CtorBadBlkmarkOffset = m_BadBlkmarkOffset;
        m_CtorBlkBadMax = m_BlkBadMax;
        m_bCtorValuesKept = true;
    }
    if (!m_PrimaryBadBlockInfo_p) {
        m_PrimaryBadBlockInfo_p = static_cast<uchar*>(m_FlashApi->BufAlloc(m_DevBlocks));
        if (!m_PrimaryBadBlockInfo_p)
            return InitFail(hosterror::kSetting, __LINE__, "No enough memory m_PrimaryBadBlockInfo_p");
    }
    if (!m_SecondaryBadBlockInfo_p) {
        m_SecondaryBadBlockInfo_p = static_cast<uchar*>(m_FlashApi->BufAlloc(m_DevBlocks));
        if (!m_SecondaryBadBlockInfo_p)
            return InitFail(hosterror::kSetting, __LINE__, "No enough memory m_SecondaryBadBlockInfo_p");
    }
    return 0;
}

// The host values of the frame and the controller interface, built once.
int StdNand::InitController() {
    VxAlgorithm::Initialize();
    if (!m_nandapi_p) m_nandapi_p = NANDHardwareAPI::CreateObj();
    if (!m_nandapi_p || m_nandapi_p->Initialize(m_FlashApi, m_bObsoleteAdapter) != 0)
        return InitFail(hosterror::kUnsupported, __LINE__, "NandAPI initialize failed");
    return 0;
}

// The options of the marks apply per job: each starts from the device's own values.
int StdNand::InitMarkPosition() {
    uint32_t v = 0;
    m_BlkBadMax = m_CtorBlkBadMax;
    if (InitOption(kOptBBMax, v) && v < m_DevBlocks) m_BlkBadMax = v;

    m_BadBlkmarkOffset = m_CtorBadBlkmarkOffset;
    m_bMarkPositionOption = InitOption(kOptBBPos, v) && v < m_SpareWordsPerPage;
    if (m_bMarkPositionOption) m_BadBlkmarkOffset = v;
    if (m_bb_mgr_p && ApplySchemeMarkOffset()) return 1;

    m_BBMarkCompMask = m_DefaultMarkMask;
    if (InitOption(kOptBBMask, v) && v != 0xFFFF && m_DataWidth > 8 && !m_bUse8BitBadBlockMarking)
        m_BBMarkCompMask = static_cast<ushort>(v);
    dbgprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n", static_cast<int>(m_BlkBadMax),
              static_cast<int>(m_BadBlkmarkOffset), static_cast<unsigned>(m_BBMarkCompMask));
    return 0;
}

// The scheme's own mark position wins over the option at every job.
int StdNand::ApplySchemeMarkOffset() {
    const uint32_t off = m_bb_mgr_p->GetBadBlockMarkOffset() & 0xFF;
    if (off == 0) return 0;
    if (off >= m_SpareWordsPerPage)
        return InitFail(hosterror::kUnsupported, __LINE__,
                        strprintf("Bad block mark offset %u of the scheme exceeds the %u spare words per page",
                                  static_cast<unsigned>(off), static_cast<unsigned>(m_SpareWordsPerPage)));
    m_BadBlkmarkOffset = off;
    return 0;
}

// The module's own descriptor of 16-bit small-page devices, once the mark's position is
// final (the scheme's offset wins): it names the mark's spare word itself, and the scan
// reads it from the spare area's start, as the image check does.
int StdNand::InitSmallPageDescriptor() {
    resetSmallPageDescriptor(default_BBmark_16bitsmallpage);
    if (!SmallPage16()) return 0;
    if (m_bMarkPositionOption || m_BadBlkmarkOffset != 0) {
        if (m_BadBlkmarkOffset >= kDescriptorPositions) return InitUnexpected(__LINE__, kOptBBPos);
        specialmark::Clear(default_BBmark_16bitsmallpage, kDescriptorPositions);
        default_BBmark_16bitsmallpage[m_BadBlkmarkOffset] = specialmark::kWordOr;
    }
    for (auto& c : default_BBmark_16bitsmallpage) c = specialmark::WithMask(c, m_BBMarkCompMask);
    return 0;
}

// The busy-poll delay, the state machine's parameters and the pins.
void StdNand::InitControllerParameters() {
    const uint32_t n = (m_DevParms->CmdOptions >> 8) & 0xF;
    m_uSdelayBusyPoll = n ? 50u * ((1u << n) - 1u) : 0;
    dbgprintf("m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(m_uSdelayBusyPoll));
    if (m_nandapi_p->SpeedUpInstalled()) {
        NAND_API_PARMS parms{};
        InitAPIParams(&parms);
        m_nandapi_p->SetFPGADefaults();
        m_nandapi_p->SM_InitNandParameters(&parms);
    }
    m_nandapi_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);
}

// The registry's listing at every job; the scheme built at the first one only.
int StdNand::InitScheme() {
    BadBlockMgr::GetAllBBSchemes();
    if (!m_bb_mgr_p) {
        BadBlockMgr::BB_SCHEME_PARAMS params{};
        params.m_NumBlocks = m_DevBlocks;
        params.m_NumImageBlocks = m_ImageBlocks;
        params.m_PagesPerBlock = m_PagesPerBlock;
        params.m_BlkBadMax = m_BlkBadMax;
        params.m_DataWordsPerPage = m_DataWordsPerPage;
        params.m_SpareWordsPerPage = m_SpareWordsPerPage;
        params.m_pFlashAPI = m_FlashApi;
        params.m_BusWidth = m_DevParms->DataWidth;
        params.m_DieDevStart = static_cast<uint32_t>(m_DieDevStart);
        params.m_DieImageStart = static_cast<uint32_t>(m_DieImageStart);
        params.m_DieDevEnd = static_cast<uint32_t>(m_DieDevEnd);
        params.m_DieImageEnd = static_cast<uint32_t>(m_DieImageEnd);
        params.m_DevMaxAvailSize = static_cast<uint32_t>(m_DevMaxAvailSize);
        const char* name = m_BBParamName ? m_BBParamName : kOptScheme;
        m_bb_mgr_p = BadBlockMgr::Construct(&params, name);
        if (m_bb_mgr_p) {
            // The identifier the scheme was chosen by is the one its special cases keep.
            uint32_t id = 1;
            if (InitOption(name, id)) m_BBSchemeID = id;
            try {
                if (ApplySchemeMarkOffset()) return 1;
                m_bb_mgr_p->Initialize();
                m_bb_mgr_p->NewImageDataNotify();
            } catch (...) {
                // A scheme that refused its options is dropped, so a corrected job can build it.
                if (LM_Phapi::m_BBMgr_p == m_bb_mgr_p) LM_Phapi::m_BBMgr_p = nullptr;
                BadBlockMgr::DeleteObj(m_bb_mgr_p);
                m_bb_mgr_p = nullptr;
                throw;
            }
            m_bSchemeReady = true;
        }
    }
    if (!m_bSchemeReady) return InitFail(hosterror::kSetting, __LINE__, "Initialization failed");
    return 0;
}

// The options of the operations, set again for each job.
int StdNand::InitJobOptions() {
    FlashProgAPI* api = m_FlashApi;
    uint32_t v = 0;
    api->InfoStringGet(FlashProgAPI::INFO_19);

    m_bCheckBBMarkInDataFile = true;
    if (InitOption(kOptCheckMarks, v) && v == 0) m_bCheckBBMarkInDataFile = false;

    m_ErrBitsAllowed[0] = m_ErrBitsAllowed[1] = 0;
    if (InitOption(kOptErrBits, v)) {
        m_ErrBitsAllowed[0] = m_ErrBitsAllowed[1] = v;
        api->Post2EvtLog(strprintf("Error bits allowed in one page=%d", static_cast<int>(v)).c_str());
    }

    m_bForceOTPBlankCheck = InitOption(kOptForceOTP, v) && v != 0;
    if (m_bForceOTPBlankCheck) dbgprintf("Force OTP Blank Check Enabled \n");

    if (InitOption(kOptScheme, v) && v != m_BBSchemeID)
        dbgprintf("Bad block handling type 0x%X ignored: scheme 0x%X serves until the module is unloaded\n",
                  static_cast<unsigned>(v), static_cast<unsigned>(m_BBSchemeID));
    if (m_BBSchemeID == 0) dbgprintf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");

    m_bFill00InitialBB = InitOption(kOptFill00, v) && v != 0;
    if (m_bFill00InitialBB)
        dbgprintf("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");

    for (int i = 0; i < 4; ++i) m_pSocketReadBack[i] = api->RegisterPtrGet(13 + static_cast<uint32_t>(i));

    m_ReadyBitMask = 0x40;
    if (m_DevParms->ReadOptions & devflags::kReadReadyBitSel) {
        m_ReadyBitMask = static_cast<ushort>(1u << ((m_DevParms->ReadOptions >> 20) & 7));
        dbgprintf("Ready Bit status is 0x%X\n", static_cast<unsigned>(m_ReadyBitMask));
    }

    m_bVerifyAfterProg = false;
    if (InitOption(kOptVerifyAfter, v)) {
        api->Post2EvtLog(strprintf("%s=%d", kOptVerifyAfter, static_cast<int>(v)).c_str());
        if (v > 1) return InitUnexpected(__LINE__, kOptVerifyAfter);
        m_bVerifyAfterProg = v == 1;
    }

    m_VerifyLevelDiv = 1;
    if (InitOption(kOptVerifyLevel, v)) {
        api->Post2EvtLog(strprintf("%s=%d", kOptVerifyLevel, static_cast<int>(v)).c_str());
        switch (v) {
        case 10: m_VerifyLevelDiv = 10; break;
        case 25: m_VerifyLevelDiv = 4; break;
        case 50: m_VerifyLevelDiv = 2; break;
        case 100: m_VerifyLevelDiv = 1; break;
        default: return InitUnexpected(__LINE__, kOptVerifyLevel);
        }
    }
    return 0;
}

// The blank page and, when free pages are skipped, their bitmaps.
int StdNand::InitPageBuffers() {
    FlashProgAPI* api = m_FlashApi;
    uint32_t v = 0;
    if (!m_BlankPage_p) {
        m_BlankPage_p = static_cast<uchar*>(api->BufAlloc(m_BytesPerPage));
        if (!m_BlankPage_p) return InitFail(hosterror::kSetting, __LINE__, "No enough memory m_BlankPage_p");
    }
    std::memset(m_BlankPage_p, 0xFF, m_BytesPerPage);

    m_bSkipFreePages = InitOption(kOptSkipFree, v) && v != 0;
    m_bSkipLastFreeSpace = InitOption(kOptSkipLast, v) && v != 0;
    if (m_bSkipFreePages) dbgprintf("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
    if (m_bSkipLastFreeSpace)
        dbgprintf("Within a block, The last Free spaces which all pages are filled with all 0xFF will skip "
                  "programming\n");
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        // One bit per page of the image blocks, rounded up to whole bytes.
        const uint32_t bitmapBytes = (m_ImageBlocks * m_PagesPerBlock + 7) / 8;
        if (!m_pPageFreeStatus) {
            m_pPageFreeStatus = static_cast<uchar*>(api->BufAlloc(bitmapBytes));
            if (!m_pPageFreeStatus)
                return InitFail(hosterror::kSetting, __LINE__, "No enough space for m_pPageFreeStatus");
        }
        if (!m_pBlockLastFreeSpaceBgnPage) {
            m_pBlockLastFreeSpaceBgnPage = static_cast<ushort*>(api->BufAlloc(m_ImageBlocks * 2));
            if (!m_pBlockLastFreeSpaceBgnPage)
                return InitFail(hosterror::kSetting, __LINE__, "No enough space for m_pBlockLastFreeSpaceBgnPage");
        }
        std::memset(m_pPageFreeStatus, 0, bitmapBytes);
        std::memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, m_ImageBlocks * 2);
    }
    return 0;
}

// "bad block detection" and the mark style the scheme asks for.
int StdNand::InitMarkStyle() {
    FlashProgAPI* api = m_FlashApi;
    uint32_t v = 0;
    m_BBDetection = 0;
    m_BBMarkStyle = BBMARK_DEFAULT;
    if (InitOption(kOptBBDetect, v)) m_BBDetection = v;
    if (m_BBDetection == 0) return 0;
    const int style = m_bb_mgr_p->BB_QueryStyle();
    api->Post2EvtLog("WARNNING! Use BBM specified BB mark style, this should normally only be for "
                     "RE-PROGRAMMING!\n");
    api->Post2EvtLog("Please NOT put on programmed chips and blank chips together!\n");
    switch (style) {
    case BBMARK_DEFAULT: api->Post2EvtLog("BBM Use BBMARK_DEFAULT BB mark style\n"); break;
    case BBMARK_PAGECHECK: api->Post2EvtLog("BBM Use BBMARK_PAGECHECK BB mark style\n"); break;
    case BBMARK_TABLE: api->Post2EvtLog("BBM Use BBMARK_TABLE BB mark style\n"); break;
    default: return InitFail(hosterror::kSetting, __LINE__, "Error: Unknown BB MARK STYLE");
    }
    m_BBMarkStyle = static_cast<uint32_t>(style);
    return 0;
}

// The die layout: the definition's table, or one die over the whole device.
int StdNand::InitDies() {
    const uint32_t dies = ((m_DevParms->AlgOptions >> 8) & 0xF) + 1;
    if (!m_pDieInfo) {
        if (dies > 1) return InitFail(hosterror::kSetting, __LINE__, "Error: No die info while die numbers > 1");
        m_pDieInfo = static_cast<NandDieInfo*>(ose::heap_alloc(sizeof(NandDieInfo)));
        if (!m_pDieInfo) return InitFail(hosterror::kSetting, __LINE__, "No enough memory for the die table");
        m_pDieInfo->DeviceID = m_DevParms->DeviceID;
        m_pDieInfo->CEPin = m_pinCE;
        m_pDieInfo->FirstBlock = 0;
        m_pDieInfo->LastBlock = m_DevBlocks - 1;
        m_bOwnDieInfo = true;
    }
    m_NumDies = dies;
    m_CurCEPin = m_pDieInfo[0].CEPin;
    m_ExpectedDeviceID = m_pDieInfo[0].DeviceID;

    dbgprintf("bad block detection is #%d\n", static_cast<int>(m_BBDetection));
    dbgprintf("StdNand::Initialize DieNumber = #%d\n", static_cast<int>(dies));
    if (m_DevParms->AlgOptions & devflags::kAlgSubtractStartBlk)
        dbgprintf("SUBTRACT_STARTBLK for die block translate = true\n");
    if (m_DevParms->AlgOptions & devflags::kAlgStdPathOnly) dbgprintf("Force KVII to use std mode\n");
    if (m_BytesPerPage % 4 != 0)
        dbgprintf("Warnning, pagesize = #%dB not 4bytes aligned!\n", static_cast<int>(m_BytesPerPage));
    return 0;
}

// What the scheme asks of the blank check and the pre-programming, the address format of
// the failure reports, the safety ID check and the device's ECC.
int StdNand::InitSchemeBlocks() {
    FlashProgAPI* api = m_FlashApi;
    uint32_t v = 0;
    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        dbgprintf("BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
                  "supportted!\n");

    // A job that ended without power-down still holds flags the pre-programming took: they
    // go back to the host before the saved ones are cleared, or those blocks stay unflagged.
    PreProgVeriBlocksFlagRestore();
    const int pre = m_bb_mgr_p->GetNumBlocksPreProg();
    if (pre > 0) {
        if (m_pPreProgBuf) {
            api->BufFree(m_pPreProgBuf);
            m_pPreProgBuf = nullptr;
            m_PreProgFlagCount = 0;
        }
        const uint32_t entries = static_cast<uint32_t>(pre) + 5;
        m_pPreProgBuf = static_cast<uchar*>(api->BufAlloc(entries));
        if (!m_pPreProgBuf) return InitFail(hosterror::kSetting, __LINE__, "No enough memory m_pPreProgBuf");
        std::memset(m_pPreProgBuf, 0, entries);
        m_PreProgFlagCount = entries;
        dbgprintf("#%d blocks needs to be pre-programmed!\n", pre);
    }

    api->Post2EvtLog("While an addressed error report, The address is formatted as:\n");
    api->Post2EvtLog("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");

    m_bSafetyIDCheckClosed = InitOption(kOptNoSafetyID, v) && v != 0;
    if (m_bSafetyIDCheckClosed)
        api->Post2EvtLog("safety ID check(what is designed to make sure the chip is properly working while detect "
                         "BB) had been forcely closed, NOT recommend!\n");

    m_bHardwareECC = InitOption(kOptHwECC, v) && v == 1;
    return 0;
}

// Each rule that fires disables the accelerated path for the module's life.
void StdNand::InitAcceleratedPath() {
    FlashProgAPI* api = m_FlashApi;
    uint32_t v = 0;
    auto disableHL = [&](const char* why) {
        api->Post2EvtLog(why);
        bDisable_HL = true;
    };
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) disableHL("Disable HL as Skip Free Pages enabled.\n");
    const uint32_t progBlocks = m_bb_mgr_p->NumBlocksProgGet();
    for (uint32_t i = 0; i < progBlocks; ++i) {
        if (api->BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, i + m_BlockAttrOffset) &&
            QueryExpOnChipECCState(static_cast<int>(i)) != 0) {
            disableHL("Disable HL as On-Chip ECC enabled.\n");
            break;
        }
    }
    if (m_NumDies > 1) disableHL("Disable HL as Multi-Dies not supported yet\n");
    if (InitOption(kOptNoHL, v) && v != 0) disableHL("Disable HL as special feature disabled it\n");
    if (!bDisable_HL) {
        api->Post2EvtLog("WARNNING: Hyper-Lift can't fully support checking BB mark within data file\n");
        api->Post2EvtLog("Hyper-Lift can be disabled via speical feature [Disable Hyper-Lift]\n");
    }
}

// The extra IDs the ID checks compare after the device ID.
void StdNand::InitExtraIDs() {
    uint32_t v = 0;
    m_NumExtraIDs = 0;
    if (InitOption(kOptExtraIDs, v) && v >= 1 && v <= 10) m_NumExtraIDs = static_cast<int>(v);
    std::string line = strprintf("check #%d extra IDs: ", m_NumExtraIDs);
    for (int i = 1; i <= m_NumExtraIDs; ++i) {
        uint32_t id = 0xFFFF;
        InitOption(strprintf("extra ID: %dth ID value", i).c_str(), id);
        m_ExtraIDs[i - 1] = static_cast<ushort>(id);
        line += strprintf("_0x%X", static_cast<unsigned>(m_ExtraIDs[i - 1]));
    }
    if (m_NumExtraIDs > 0) m_FlashApi->Post2EvtLog(line.c_str());
}
