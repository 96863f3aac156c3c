// Scheme base: construction, placement, the default page lookup, the skip translation,
// the table copy routines, and the registry that selects the scheme.
#include "bbm/BadBlockMgr.h"

#include <cstdio>
#include <cstring>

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

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) {
    if (p) LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::DeleteObj(BadBlockMgr* mgr) {
    if (!mgr) return;
    mgr->~BadBlockMgr();
    LM_Phapi::AlignedBufFree(mgr);
}

BadBlockMgr::~BadBlockMgr() {
    dbgprintf("BadBlockMgr: dtor\n");
    for (auto& t : m_pBBTable) {
        if (t) ose::heap_free(t);
        t = nullptr;
    }
    if (m_pBBTableOut) ose::heap_free(m_pBBTableOut);
    m_pBBTableOut = nullptr;
    // The host services must not keep a pointer to a scheme that is gone.
    if (LM_Phapi::m_BBMgr_p == this) LM_Phapi::m_BBMgr_p = nullptr;
}

void BadBlockMgr::BBThrow(uint32_t code, uint16_t line, const char* file, const char* msg) const {
    if (m_pFlashAPI) m_pFlashAPI->ExceptionThrow(code, line, file, msg);
    else LM_Phapi::ExceptionThrow(code, line, file, msg);
}

uint32_t BadBlockMgr::OptionOr(const char* name, uint32_t dflt) const {
    uint32_t v = 0;
    if (m_pFlashAPI && m_pFlashAPI->SFValueGet(name, &v)) return v;
    return dflt;
}

// --- words and page data ---

uint32_t BadBlockMgr::NumWordsProgPerPageGet(uint32_t, uint32_t) {
    return m_DataWordsPerPage + (m_ProgSpare ? m_SpareWordsPerPage : 0);
}

uint32_t BadBlockMgr::NumWordsReadPerPageGet(uint32_t block, uint32_t page) {
    return NumWordsProgPerPageGet(block, page);
}

void BadBlockMgr::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                              ImagePageInfo& info) {
    mode = DATA_MODE_COMMON;
    const uint64_t off = (static_cast<uint64_t>(block) * m_PagesPerBlock + page) * m_BytesPerPage;
    const uint64_t size = static_cast<uint64_t>(m_NumImageBlocks) * m_PagesPerBlock * m_BytesPerPage;
    if (off >= size) { BB_RAISE(hosterror::kOutOfRange, nullptr); return; }
    if (!(block < NumBlocksProgGet() || block < NumBlocksReadGet())) {
        BB_RAISE(hosterror::kOutOfRange, nullptr);
        return;
    }
    if (page >= m_PagesPerBlock) { BB_RAISE(hosterror::kOutOfRange, nullptr); return; }
    if (!info.beg_data_p || !info.end_data_p || info.end_data_p < info.beg_data_p) {
        BB_RAISE(hosterror::kOutOfRange, nullptr);
        return;
    }
    // Offset of the page inside the window. A page before the window's first byte wraps
    // to a huge offset here, so the one bound below catches both ends.
    const uint32_t rel = static_cast<uint32_t>(off) - info.beg_addr;
    const uint64_t windowBytes = static_cast<uint64_t>(info.end_data_p - info.beg_data_p) + 1;
    if (static_cast<uint64_t>(rel) + m_BytesPerPage > windowBytes) {
        BB_RAISE(hosterror::kOutOfRange, nullptr);
        return;
    }
    uint8_t* p = info.beg_data_p + rel;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = p;
}

void BadBlockMgr::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& info) {
    DATA_MODE_E mode;
    uint8_t* ptrs[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    BadBlockMgr::PageDataGet(block, page, mode, ptrs, info);
    data = ptrs[0];
}

// --- skip translation ---

bool BadBlockMgr::IsListedBad(int s, uint32_t block) const {
    if (s < 0 || s >= MAX_SOCKET_NUM || !m_pBBTable[s]) return false;
    for (uint32_t i = 0; i < m_NumBBListed[s]; ++i)
        if (m_pBBTable[s][i].m_BlockNum == block) return true;
    return false;
}

uint32_t BadBlockMgr::SkipTranslate(int s, uint32_t logical, uint32_t firstBlock) const {
    // 64-bit so that a translation near the top of the range cannot wrap back to block 0.
    uint64_t x = logical;
    uint64_t lo = firstBlock;
    const BadBlkTable* list = (s >= 0 && s < MAX_SOCKET_NUM) ? m_pBBTable[s] : nullptr;
    const uint32_t n = list ? m_NumBBListed[s] : 0;
    for (;;) {
        uint32_t count = 0;
        for (uint32_t i = 0; i < n; ++i) {
            uint64_t b = list[i].m_BlockNum;
            if (b >= lo && b <= x) ++count;
        }
        if (count == 0) break;
        lo = x + 1;
        x += count;
    }
    return x > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(x);
}

void BadBlockMgr::BlockNumTranslate_Skip(uint32_t logical, uint32_t* physical, uint32_t firstBlock) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t x = SkipTranslate(s, logical, firstBlock);
        physical[s] = x;
        if (x >= m_NumBlocks && (ActiveDUTMaskGet() & (1u << s))) { BB_RAISE(hosterror::kOutOfRange, nullptr); return; }
    }
}

// --- copy routines ---

void BadBlockMgr::BBMgr_SwapEndian(uint8_t* src, uint32_t length, uint8_t* dst, uint8_t bits) {
    if (!dst) dst = src;
    if (!src) { BB_RAISE(hosterror::kSetting, "wrong parameters 1\n"); return; }
    if (bits == 0) bits = static_cast<uint8_t>(m_BytesPerWord * 8);
    if (length == 0) length = m_BytesPerPage;
    switch (bits) {
    case 8:
        if (dst != src) std::memmove(dst, src, length);
        return;
    case 16:
        if (length % 2) { BB_RAISE(hosterror::kSetting, "wrong parameters A\n"); return; }
        for (uint32_t i = 0; i < length; i += 2) {
            uint8_t a = src[i], b = src[i + 1];
            dst[i] = b;
            dst[i + 1] = a;
        }
        return;
    case 32:
        if (length % 4) { BB_RAISE(hosterror::kSetting, "wrong parameters A\n"); return; }
        for (uint32_t i = 0; i < length; i += 4) {
            uint8_t a = src[i], b = src[i + 1], c = src[i + 2], d = src[i + 3];
            dst[i] = d;
            dst[i + 1] = c;
            dst[i + 2] = b;
            dst[i + 3] = a;
        }
        return;
    default:
        BB_RAISE(hosterror::kSetting, "wrong parameters 2\n");
    }
}

void BadBlockMgr::BBTable_Flexmemcpy(uint8_t* dst, uint8_t* src, uint32_t count, uint8_t bits) {
    if (bits == 0) bits = static_cast<uint8_t>(m_BytesPerWord * 8);
    if (count == 0) count = m_DataWordsPerPage + m_SpareWordsPerPage;
    if (bits == 16) {
        std::memmove(dst, src, static_cast<std::size_t>(count) * 2);
    } else if (bits == 8) {
        for (uint32_t i = 0; i < count; ++i) dst[i] = src[2 * i + 1];
    } else {
        BB_RAISE(hosterror::kSetting, "BBTable_Flexmemcpy Error\n");
    }
}

// --- registry ---

namespace {

// Built on first use, so registrations from any source's static initialiser find it ready.
struct Registry {
    BadBlockMgr::QueryFn BBQ_Ptrs[BadBlockMgr::kMaxSchemes];
    int iNumBBQEntries;
};

Registry& registry() {
    static Registry r{};
    return r;
}

uint32_t answerAsId(void* v) { return static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(v)); }

void raise(FlashProgAPI* api, uint32_t code, uint16_t line, const char* msg) {
    if (api) api->ExceptionThrow(code, line, __FILE__, msg);
    else LM_Phapi::ExceptionThrow(code, line, __FILE__, msg);
}

}  // namespace

int BadBlockMgr::AddBBScheme(QueryFn query) {
    Registry& r = registry();
    if (r.iNumBBQEntries < kMaxSchemes) {
        r.BBQ_Ptrs[r.iNumBBQEntries++] = query;
        return r.iNumBBQEntries;
    }
    dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", r.iNumBBQEntries);
    return -1;
}

int BadBlockMgr::NumRegistered() { return registry().iNumBBQEntries; }

BadBlockMgr::QueryFn BadBlockMgr::RegisteredAt(int index) {
    Registry& r = registry();
    return index >= 0 && index < r.iNumBBQEntries ? r.BBQ_Ptrs[index] : nullptr;
}

void BadBlockMgr::RegistryTruncate(int count) {
    Registry& r = registry();
    if (count < 0 || count > r.iNumBBQEntries) return;
    for (int i = count; i < r.iNumBBQEntries; ++i) r.BBQ_Ptrs[i] = nullptr;
    r.iNumBBQEntries = count;
}

int BadBlockMgr::GetAllBBSchemes() {
    constexpr std::size_t kBufLen = 2048;
    constexpr std::size_t kFlushAt = 1024;
    struct HeapText {
        char* p = static_cast<char*>(ose::heap_alloc(kBufLen));
        ~HeapText() { ose::heap_free(p); }
    } buf;
    if (!buf.p) {
        ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "No enough memory for the scheme listing");
        return 0;
    }
    std::size_t len = static_cast<std::size_t>(
        std::snprintf(buf.p, kBufLen, "%s", "Registered Bad Blocking schemes are:\n"));
    auto append = [&](const char* fmt, auto... args) {
        int n = std::snprintf(buf.p + len, kBufLen - len, fmt, args...);
        if (n > 0) len += static_cast<std::size_t>(n) < kBufLen - len ? static_cast<std::size_t>(n) : kBufLen - 1 - len;
        if (len >= kFlushAt) {
            dbgprintf("%s", buf.p);
            len = 0;
            buf.p[0] = '\0';
        }
    };
    Registry& r = registry();
    for (int i = 0; i < r.iNumBBQEntries; ++i) {
        QueryFn fpQuery = r.BBQ_Ptrs[i];
        LM_ASSERT(fpQuery!=NULL);
        if (!fpQuery) return r.iNumBBQEntries;
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        void* ctr = nullptr;
        bool ok = fpQuery(BBQ_SCHEME_NAME, &name);
        ok = fpQuery(BBQ_UNIQUE_ID, &id) && ok;
        ok = fpQuery(BBQ_FILE_NAME, &file) && ok;
        ok = fpQuery(BBQ_SCHEME_CTR, &ctr) && ok;
        if (ok)
            append("    %-30s\tID=0x%2X  FileName=%-20s\n", name ? static_cast<const char*>(name) : "",
                   answerAsId(id), file ? static_cast<const char*>(file) : "");
        else
            append("%s", "Error querying BadBlocking Scheme\n");
    }
    if (len > 0) dbgprintf("%s", buf.p);
    return r.iNumBBQEntries;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* optionName) {
    FlashProgAPI* api = params ? params->m_pFlashAPI : nullptr;
    if (!api) {
        raise(api, hosterror::kAssert, __LINE__, "assert failed: params->m_pFlashAPI != NULL");
        return nullptr;
    }
    // The override name is cut to the buffer rather than overrunning it.
    char name[100];
    std::snprintf(name, sizeof name, "%s", optionName ? optionName : m_spec_func_BB_type);

    uint32_t value = 0;
    if (!api->SFValueGet(name, &value)) {
        std::string msg = strprintf("Missing parameter: %s", name);
        raise(api, hosterror::kSetting, __LINE__, msg.c_str());
        return nullptr;
    }

    QueryFn chosen = nullptr;
    Registry& r = registry();
    for (int i = 0; i < r.iNumBBQEntries && !chosen; ++i) {
        void* id = nullptr;
        if (r.BBQ_Ptrs[i] && r.BBQ_Ptrs[i](BBQ_UNIQUE_ID, &id) && answerAsId(id) == value) chosen = r.BBQ_Ptrs[i];
    }
    if (!chosen) {
        std::string msg = std::string("Unsupported ") + name + strprintf(" ID=0x%2X", value);
        raise(api, hosterror::kSetting, __LINE__, msg.c_str());
        return nullptr;
    }

    void* schemeName = nullptr;
    if (!chosen(BBQ_SCHEME_NAME, &schemeName) || !schemeName) {
        raise(api, hosterror::kSetting, __LINE__, "Error querying BadBlocking Scheme");
        return nullptr;
    }
    std::string line = std::string("Bad blocking scheme = ") + static_cast<const char*>(schemeName);
    api->Post2EvtLog(line.c_str());

    void* ctr = nullptr;
    if (!chosen(BBQ_SCHEME_CTR, &ctr) || !ctr) {
        raise(api, hosterror::kSetting, __LINE__, "Error constructing BadBlocking Scheme");
        return nullptr;
    }
    return reinterpret_cast<CtorFn>(ctr)(params);
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, QueryFn* out) {
    if (!out) return false;
    *out = nullptr;
    Registry& r = registry();
    for (int i = 0; i < r.iNumBBQEntries; ++i) {
        void* v = nullptr;
        if (r.BBQ_Ptrs[i] && r.BBQ_Ptrs[i](BBQ_UNIQUE_ID, &v) && answerAsId(v) == static_cast<uint32_t>(id)) {
            *out = r.BBQ_Ptrs[i];
            return true;
        }
    }
    return false;
}

bool BadBlockMgr::BBSchemeGetName(QueryFn query, const char** name) {
    if (!name) return false;
    *name = nullptr;
    if (!query) return false;
    void* v = nullptr;
    if (!query(BBQ_SCHEME_NAME, &v) || !v) return false;
    *name = static_cast<const char*>(v);
    return true;
}

bool BadBlockMgr::BBSchemeContruct(QueryFn query, BB_SCHEME_PARAMS* params, BadBlockMgr** out) {
    if (!query || !out) return false;
    void* ctr = nullptr;
    if (!query(BBQ_SCHEME_CTR, &ctr) || !ctr) return false;
    *out = reinterpret_cast<CtorFn>(ctr)(params);
    return true;
}

const char* const BadBlockMgr::m_spec_func_BB_type = "Bad block handling type";
const char* const BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* const BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* const BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_start = "Required good block area: Start block";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_size = "Required good block area: Number of blocks";
