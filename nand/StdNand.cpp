// Construction and destruction of the algorithm object.
#include "nand/StdNand.h"

#include <cstring>

#include "lm/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "platform/ose.h"

namespace {

// Adapters on which the parameter set without pins is still accepted; the first constructor
// supplies a fixed pin assignment for them.
constexpr uint32_t kObsoleteAdapters[] = {54,  55,  81,  84,  85,  94,  132, 154, 170, 292, 301,  327,
                                          402, 426, 507, 646, 674, 698, 718, 734, 812, 899, 2125, 2174};

// A failure raised while there is no host to raise to: the object must not be handed out.
bool g_ctorFailed = false;

// The flag is set before raising because ExceptionThrow may return when no host is attached; place
// then reads it to reject the object.
void ctorRaise(uint16_t line, const char* msg) {
    g_ctorFailed = true;
    LM_Phapi::ExceptionThrow(hosterror::kUnsupported, line, __FILE__, msg);
}

// Common end of the CreateObj overloads: takes a pool buffer, builds the object in it and answers
// null if there is no buffer or construction failed without an exception. A raised failure is
// passed on after the buffer is returned.
template <typename... Args>
StdNand* place(Args&&... args) {
    void* mem = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    if (!mem) return nullptr;
    // Cleared for each construction, or one earlier failure would make every later object be
    // refused.
    g_ctorFailed = false;
    StdNand* obj = nullptr;
    try {
        obj = new (mem) StdNand(std::forward<Args>(args)...);
    } catch (...) {
        // Raised through the host: the object never existed; its pool buffer goes back.
        LM_Phapi::AlignedBufFree(mem);
        throw;
    }
    if (g_ctorFailed) {
        // Here the constructor ran to its end, so the destructor must be called by hand to release
        // what the object holds before its memory goes back.
        obj->~StdNand();
        LM_Phapi::AlignedBufFree(obj);
        return nullptr;
    }
    return obj;
}

}  // namespace

bool StdNand::bDisable_HL = false;

// A definition with sector groups takes the 64-bit route and one without them uses its sector
// table. Both pass zero for the die bounds and the available size.
StdNand* StdNand::CreateFrom(const DeviceDefinition& d) {
    if (d.groups)
        return CreateObj(d.parms, d.pins, d.groups, d.params, d.otp, d.dies, nullptr,
                         AlgorithmTypes::ALGO_TYPE_FLASH64, 0, 0, 0, 0, 0, d.use8BitMarks);
    return CreateObj(d.parms, d.pins, d.sectors, d.params, d.otp, d.dies, 0, 0, 0, 0, 0, d.use8BitMarks);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* p, bool use8) {
    return place(parms, pins, sects, p, use8);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p, uint32_t dds,
                            uint32_t dis, uint32_t dde, uint32_t die, uint32_t avail, bool use8) {
    return CreateObj(parms, pins, sects, p, nullptr, nullptr, dds, dis, dde, die, avail, use8);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p,
                            NAND_OTP_Info* otp, uint32_t dds, uint32_t dis, uint32_t dde, uint32_t die, uint32_t avail, bool use8) {
    return CreateObj(parms, pins, sects, p, otp, nullptr, dds, dis, dde, die, avail, use8);
}

// Sector-table route: the group and 64-bit parameter pointers are null, and the 32-bit bounds are
// widened for the shared constructor.
StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p,
                            NAND_OTP_Info* otp, NandDieInfo* dies, uint32_t dds, uint32_t dis, uint32_t dde, uint32_t die,
                            uint32_t avail, bool use8) {
    return place(parms, pins, sects, nullptr, p, otp, dies, nullptr, AlgorithmTypes::ALGO_TYPE_FLASH64,
                 uint64_t{dds}, uint64_t{dis}, uint64_t{dde}, uint64_t{die}, uint64_t{avail}, use8);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* p,
                            NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64,
                            AlgorithmTypes::ALGO_TYPE_E type, uint64_t dds, uint64_t dis, uint64_t dde,
                            uint64_t die, uint64_t avail, bool use8) {
    return place(parms, pins, nullptr, groups, p, otp, dies, parms64, type, dds, dis, dde, die, avail, use8);
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* p, bool use8)
    : FlashAlg64(parms, pins, sects, nullptr, nullptr, AlgorithmTypes::ALGO_TYPE_FLASH64, PROG_API_TYPE_FLASH) {
    // Value-initialised, so the fields missing from the old set are zero: no pins, no wait states,
    // no block attribute offset and a null BBParamName.
    StdNandParamsPins full{};
    full.NumBlocks = p->NumBlocks;
    full.NumImageBlocks = p->NumImageBlocks;
    full.PagesPerBlock = p->PagesPerBlock;
    full.BlkBadMax = p->BlkBadMax;
    full.DataWordsPerPage = p->DataWordsPerPage;
    full.SpareWordsPerPage = p->SpareWordsPerPage;
    full.AleStyle = p->AleStyle;
    full.ReadTimeout = p->ReadTimeout;
    full.ResetTimeout = p->ResetTimeout;
    CopyParams(&full);
    m_bUse8BitBadBlockMarking = use8;
    CtorInit();
    // CtorInit has to run first, since it is what looks up the adapter code.
    if (m_bObsoleteAdapter) {
        m_pinCE = 8;
        m_pinWE = 166;
        m_pinOE = 167;
        m_pinALE = 165;
        m_pinCLE = 164;
        m_pinSE = 0xA9;
    } else {
        try {
            ctorRaise(__LINE__, "Obsolete ctor used; please use Parameterset with Pins");
        } catch (...) {
            // CtorInit has already allocated the scratch arrays. If ctorRaise returns instead,
            // construction completes and place lets the destructor free them.
            ReleaseScratch();
            throw;
        }
    }
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, DEVSECTORGROUPS* groups,
                 StdNandParamsPins* p, NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64,
                 AlgorithmTypes::ALGO_TYPE_E type, uint64_t dds, uint64_t dis, uint64_t dde, uint64_t die,
                 uint64_t avail, bool use8)
    : FlashAlg64(parms, pins, sects, groups, parms64, type, PROG_API_TYPE_FLASH) {
    CopyParams(p);
    m_DieDevStart = dds;
    m_DieImageStart = dis;
    m_DieDevEnd = dde;
    m_DieImageEnd = die;
    m_DevMaxAvailSize = avail;
    m_pOTPInfo = otp;
    m_pDieInfo = dies;
    m_bUse8BitBadBlockMarking = use8;
    CtorInit();
    if (m_DevParms->AdapterCode == 54 && m_pinSE != 0xA9) {
        try {
            ctorRaise(__LINE__, "m_pinSE must be A9 on adapter W712");
        } catch (...) {
            // The destructor does not run for a half-built object.
            ReleaseScratch();
            throw;
        }
    }
}

void StdNand::ReleaseScratch() {
    ose::heap_free(m_Scratch1);
    ose::heap_free(m_Scratch2);
    m_Scratch1 = m_Scratch2 = nullptr;
}

// Copies the definition's values into the object. It must precede CtorInit, which computes the
// page size from the word counts stored here.
void StdNand::CopyParams(StdNandParamsPins* p) {
    m_AleStyle = p->AleStyle;
    m_DevBlocks = p->NumBlocks;
    m_ImageBlocks = p->NumImageBlocks;
    m_BlkBadMax = p->BlkBadMax;
    m_BlockAttrOffset = p->BlockAttrOffset;
    m_PagesPerBlock = p->PagesPerBlock;
    m_DataWordsPerPage = p->DataWordsPerPage;
    m_SpareWordsPerPage = p->SpareWordsPerPage;
    m_read_timeout = p->ReadTimeout;
    m_reset_timeout = p->ResetTimeout;
    m_SMWaitStates = p->SMWaitStates;
    m_pinCE = p->PinCE;
    m_pinWE = p->PinWE;
    m_pinOE = p->PinOE;
    m_pinALE = p->PinALE;
    m_pinCLE = p->PinCLE;
    m_pinSE = p->PinSE;
    m_BBParamName = p->BBParamName;
}

// Shared second half of both constructors: derives the mark position, reset options, adapter check
// and page sizes from m_DevParms and the copied parameters.
void StdNand::CtorInit() {
    dbgprintf("StdNand CtorInit\n");
    m_AlgoType |= AlgorithmTypes::ALGO_TYPE_POOL_PLACED;
    m_DataWidth = m_DevParms->DataWidth;

    uint32_t pos = m_DevParms->BBMarkPos;
    // Bit 15 marks an explicit position held in the low 15 bits: 0x8005 means offset 5, and 0x8000
    // is an explicit offset 0 rather than "not given". Without that bit the default depends on the
    // data width and the 8-bit marking choice.
    if (pos & 0x8000u) {
        m_BadBlkmarkOffset = pos & 0x7FFFu;
        m_DefaultMarkMask = m_DataWidth == 8 ? 0xFF00 : 0;
    } else if (m_DataWidth == 8) {
        m_BadBlkmarkOffset = 5;
        m_DefaultMarkMask = 0xFF00;
    } else if (m_bUse8BitBadBlockMarking) {
        m_BadBlkmarkOffset = 2;
        m_DefaultMarkMask = 0;
    } else {
        m_BadBlkmarkOffset = 0;
        m_DefaultMarkMask = 0;
    }

    m_bResetBeforeProg = (m_DevParms->CmdOptions & devflags::kCmdResetBeforeProg) != 0;
    m_bResetBeforeRead = (m_DevParms->CmdOptions & devflags::kCmdResetBeforeRead) != 0;

    m_bObsoleteAdapter = false;
    for (uint32_t a : kObsoleteAdapters)
        if (m_DevParms->AdapterCode == a) m_bObsoleteAdapter = true;

    m_ErrBitsAllowed[0] = m_ErrBitsAllowed[1] = 0;
    m_Scratch1 = static_cast<uint32_t*>(ose::heap_alloc(4 * sizeof(uint32_t)));
    m_Scratch2 = static_cast<uint32_t*>(ose::heap_alloc(4 * sizeof(uint32_t)));
    if (m_Scratch1) std::memset(m_Scratch1, 0, 4 * sizeof(uint32_t));
    if (m_Scratch2) std::memset(m_Scratch2, 0, 4 * sizeof(uint32_t));
    // On an 8-bit device 2048 data and 64 spare words make 2112 bytes; on a 16-bit device 1024 and
    // 32 words make 1056 words, again 2112 bytes.
    m_WordsPerPage = m_DataWordsPerPage + m_SpareWordsPerPage;
    m_BytesPerPage = m_WordsPerPage * m_DataWidth / 8;
}

StdNand::~StdNand() {
    dbgprintf("StdNand dtor\n");
    // Destroyed between power-up and power-down: the marking lists are still held.
    try {
        ReleaseMarkLists();
    } catch (const HostError& e) {
        dbgprintf("StdNand dtor: %s\n", e.what());
    }
    if (m_nandapi_p) {
        m_nandapi_p->DeleteObj();
        m_nandapi_p = nullptr;
    }
    if (m_bb_mgr_p) {
        BadBlockMgr::DeleteObj(m_bb_mgr_p);
        m_bb_mgr_p = nullptr;
    }
    // These buffers belong to the host's allocator and can go back only while m_FlashApi is
    // present. The pointer is taken by reference so that the member itself becomes null.
    auto hostFree = [this](auto*& p) {
        if (p && m_FlashApi) m_FlashApi->BufFree(p);
        p = nullptr;
    };
    hostFree(m_PrimaryBadBlockInfo_p);
    hostFree(m_SecondaryBadBlockInfo_p);
    hostFree(m_BlankPage_p);
    ReleaseScratch();
    hostFree(m_pPageFreeStatus);
    hostFree(m_pBlockLastFreeSpaceBgnPage);
    hostFree(m_pPreProgBuf);
    // The die table is freed only when the object allocated it; otherwise it is the pointer handed
    // to the constructor, which stays with its owner.
    if (m_bOwnDieInfo) {
        ose::heap_free(m_pDieInfo);
        m_pDieInfo = nullptr;
    }
}

// Counts the mark pages selected by bits 4 to 6 of AlgOptions, with 2 when none is set. The answer
// is kept after the first call, so later option changes are not seen; the block number plays no
// part.
int StdNand::GetBBMarkPages(int) {
    if (m_BBMarkPages < 0) {
        uint32_t bits = (m_DevParms->AlgOptions >> 4) & 7;
        m_BBMarkPages = bits == 0 ? 2 : static_cast<int>((bits & 1) + ((bits >> 1) & 1) + ((bits >> 2) & 1));
    }
    return m_BBMarkPages;
}

// Turns a mark index into a page number: bit 6 selects page 0, bit 5 the last page but one and bit
// 4 the last. With 64 pages and all three set, indices 0, 1 and 2 give pages 0, 62 and 63; with
// only bits 4 and 5, indices 0 and 1 give 62 and 63.
int StdNand::GetRealBBMarkPage(int block, int index) {
    uint32_t opt = m_DevParms->AlgOptions;
    // With no page selected the index is the page itself, so the default count of 2 means pages 0
    // and 1.
    if (!(opt & 0x70)) return index;
    if (index == 0 && (opt & 0x40)) return 0;
    if (index == GetBBMarkPages(block) - 1 && (opt & 0x10)) return static_cast<int>(m_PagesPerBlock) - 1;
    if (opt & 0x20) return static_cast<int>(m_PagesPerBlock) - 2;
    return index;
}

// Performs no protection step of its own: it selects die 0 and answers success, as do the two
// sector-protection methods below.
int StdNand::Protect() {
    dbgprintf("StdNand::Protect()\n");
    SwitchToDie(0, nullptr);
    return 0;
}

int StdNand::VerifySecProt() {
    SwitchToDie(0, nullptr);
    return 0;
}

int StdNand::ReadSecProt() {
    SwitchToDie(0, nullptr);
    return 0;
}

bool StdNand::IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) {
    if (out) *out = nullptr;
    if (query == AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING) return true;
    if (query == AlgorithmTypes::ALG_SUPPORT_HL) {
        // The accelerated-path query needs the controller object, so asking before it exists
        // raises an error, while the image-paging query is answered without it.
        if (!m_nandapi_p) {
            ExcErrorMsg(hosterror::kUnsupported, __LINE__, __FILE__, nullptr);
            return false;
        }
        // Hardware support alone is not enough: the disable flag is static, so it applies to every
        // algorithm object in the module.
        return m_nandapi_p->IsHLSupported() && !HLDisabled();
    }
    return false;
}
