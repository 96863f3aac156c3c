#include "InitRig.h"

#include "platform/ose.h"

namespace initrig {

RigSchemeConfig& rigConfig() {
    static RigSchemeConfig c;
    return c;
}

namespace {

class RigScheme : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~RigScheme() override { dbgprintf("RigScheme: dtor\n"); }
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override {
        for (int i = 0; i < 4; ++i) physical[i] = logical;
        if (rigConfig().translate) rigConfig().translate(logical, physical);
    }
    uint32_t NumBlocksProgGet() override { return m_NumBlocks; }
    uint32_t NumBlocksReadGet() override { return m_NumBlocks; }
    int BB_QueryStyle() override { return rigConfig().style; }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) {
        return new (ALIGNED_BUF) RigScheme(p->m_NumBlocks, p->m_NumImageBlocks, p->m_PagesPerBlock, p->m_BlkBadMax,
                                           p->m_DataWordsPerPage, p->m_SpareWordsPerPage, p->m_pFlashAPI,
                                           p->m_BusWidth, p->m_DieDevStart, p->m_DieImageStart, p->m_DieDevEnd,
                                           p->m_DieImageEnd, p->m_DevMaxAvailSize, rigConfig().markOffset);
    }
};

bool query(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    switch (q) {
    case BadBlockMgr::BBQ_SCHEME_NAME: *out = const_cast<char*>("Test rig scheme"); return true;
    case BadBlockMgr::BBQ_UNIQUE_ID: *out = reinterpret_cast<void*>(static_cast<std::uintptr_t>(kRigSchemeId)); return true;
    case BadBlockMgr::BBQ_FILE_NAME: *out = const_cast<char*>("..\\InitRig.cpp"); return true;
    case BadBlockMgr::BBQ_SCHEME_CTR: *out = reinterpret_cast<void*>(&RigScheme::Construct); return true;
    default: return false;
    }
}

const int registered = BadBlockMgr::AddBBScheme(query);

}  // namespace
}  // namespace initrig
