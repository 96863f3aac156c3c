// Placeholder bodies: the scheme framework lands with its own sources.
#include "bbm/BadBlockMgr.h"

#include "lm/LM_Phapi.h"
#include "platform/ose.h"

BadBlockMgr::BadBlockMgr(uint32_t numBlocks, uint32_t numImageBlocks, uint32_t pagesPerBlock, uint32_t blkBadMax,
                         uint32_t dataWords, uint32_t spareWords, FlashProgAPI* api, uint8_t busWidth,
                         uint32_t dieDevStart, uint32_t dieImageStart, uint32_t dieDevEnd, uint32_t dieImageEnd,
                         uint32_t devMaxAvailSize, uint32_t bbMarkOffset)
    : m_NumBlocks(numBlocks), m_NumImageBlocks(numImageBlocks), m_DieDevStart(dieDevStart),
      m_DieImageStart(dieImageStart), m_DevMaxAvailSize(devMaxAvailSize), m_DieDevEnd(dieDevEnd),
      m_DieImageEnd(dieImageEnd), m_PagesPerBlock(pagesPerBlock), m_DataWordsPerPage(dataWords),
      m_DataWordsPerPage2(dataWords), m_SpareWordsPerPage(spareWords), m_WordsPerPage(dataWords + spareWords),
      m_DataBytesPerPage(dataWords * busWidth / 8), m_SpareBytesPerPage(spareWords * busWidth / 8),
      m_BytesPerPage(busWidth / 8 * (dataWords + spareWords)), m_BytesPerPage2(m_BytesPerPage),
      m_BytesPerWord(busWidth / 8), m_BusWidth(busWidth), m_BlkBadMax(blkBadMax), m_pFlashAPI(api),
      m_BBMarkOffset(bbMarkOffset) {}

void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E) {
    return LM_Phapi::AlignedBufGet(static_cast<uint32_t>(size));
}

void BadBlockMgr::DeleteObj(BadBlockMgr* mgr) {
    if (!mgr) return;
    mgr->~BadBlockMgr();
    LM_Phapi::AlignedBufFree(mgr);
}

BadBlockMgr::~BadBlockMgr() { dbgprintf("BadBlockMgr: dtor\n"); }

void BadBlockMgr::Initialize() {}
uint32_t BadBlockMgr::NumWordsProgPerPageGet(uint32_t, uint32_t) { return m_DataWordsPerPage; }
uint32_t BadBlockMgr::NumWordsReadPerPageGet(uint32_t b, uint32_t p) { return NumWordsProgPerPageGet(b, p); }
void BadBlockMgr::PageDataGet(uint32_t, uint32_t, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo&) {
    mode = DATA_MODE_COMMON;
    for (int i = 0; i < 4; ++i) data[i] = nullptr;
}
void BadBlockMgr::PageDataGetRead(uint32_t, uint32_t, uint8_t*& data, ImagePageInfo&) { data = nullptr; }
int BadBlockMgr::ReportBadBlock(uint16_t, uint32_t) { return 0; }
void BadBlockMgr::NewDevicesNotify() {}
bool BadBlockMgr::BadBlocksReadNotify() { return false; }
void BadBlockMgr::PostBadBlockInfo() {}
void BadBlockMgr::BlockNumTranslate_Skip(uint32_t logical, uint32_t* physical, uint32_t) {
    for (int i = 0; i < 4; ++i) physical[i] = logical;
}
void BadBlockMgr::BBMgr_SwapEndian(uint8_t*, uint32_t, uint8_t*, uint8_t) {}
void BadBlockMgr::BBTable_Flexmemcpy(uint8_t*, uint8_t*, uint32_t, uint8_t) {}
int BadBlockMgr::AddBBScheme(QueryFn) { return 0; }
int BadBlockMgr::GetAllBBSchemes() { return 0; }
BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS*, const char*) { return nullptr; }
bool BadBlockMgr::GetBBSchemeCallBack(int, QueryFn* out) { *out = nullptr; return false; }
bool BadBlockMgr::BBSchemeGetName(QueryFn, const char** name) { *name = nullptr; return false; }
bool BadBlockMgr::BBSchemeContruct(QueryFn, BB_SCHEME_PARAMS*, BadBlockMgr**) { return false; }
int BadBlockMgr::NumRegistered() { return 0; }
BadBlockMgr::QueryFn BadBlockMgr::RegisteredAt(int) { return nullptr; }
void BadBlockMgr::MgrLogMsg(char*, int) {}
bool BadBlockMgr::SFValueGetPrivate(const char*, uint32_t*, uint16_t, const char*) { return false; }
void BadBlockMgr::UserDataSizeCheck(uint32_t) {}
uint32_t BadBlockMgr::GetBadBlockTable(uint32_t, uint32_t**) { return 0; }

const char* const BadBlockMgr::m_spec_func_BB_type = "Bad block handling type";
const char* const BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* const BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* const BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_start = "Required good block area: Start block";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_size = "Required good block area: Number of blocks";
