/*
 * Builds a StdNand on private copies of the device tables, resized to a test's shape, and
 * registers a bad-block scheme steered through one shared config. The scheme takes its mark offset
 * at construction but consults the translation and query style on each call, so the offset must be
 * set before the scheme is built.
 */
#include "InitRig.h"

#include "include/FlashAlg64.h"
#include "nand/HYN_H9DA2GH1GHAMBR_FBGA137.h"
#include "platform/ose.h"

namespace initrig {

// The single instance keeps its values from test to test, so a fixture has to assign a fresh one,
// as BBFixture does in SetUp.
RigSchemeConfig& rigConfig() {
    static RigSchemeConfig c;
    return c;
}

RigNand::RigNand(ProgAPI* host, const Shape& s) {
    parms_ = _parms;
    for (int i = 0; i < 96; ++i) pins_[i] = _pins[i];
    sects_ = _sects;
    params_ = alg_params;
    parms_.DataWidth = s.width;
    parms_.NumSectors = s.blocks;
    // Counted in words, spare area included: the default shape gives 16 * 4 * (2048 + 64) =
    // 135168.
    parms_.DeviceSize = s.blocks * s.pagesPerBlock * (s.dataWords + s.spareWords);
    parms_.ReadOptions = s.readOptions;
    parms_.CmdOptions = s.cmdOptions;
    parms_.AlgOptions = s.algOptions;
    params_.NumBlocks = s.blocks;
    params_.NumImageBlocks = s.blocks;
    params_.PagesPerBlock = s.pagesPerBlock;
    params_.BlkBadMax = s.blkBadMax;
    params_.DataWordsPerPage = s.dataWords;
    params_.SpareWordsPerPage = s.spareWords;
    params_.AleStyle = s.aleStyle;
    // The object receives pointers to this rig's members, not to the shared tables; a failed
    // creation leaves alg_ null, which the destructor tolerates.
    alg_ = StdNand::CreateObj(&parms_, pins_, &sects_, &params_, 0, 0, 0, 0, 0, false);
    if (alg_) alg_->VxPart()->ProgApiPtrSet(host);
}

RigNand::~RigNand() {
    if (alg_) VxAlgorithm::AlgorithmDestruct(alg_->VxPart());
}

namespace {

class RigScheme : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~RigScheme() override { dbgprintf("RigScheme: dtor\n"); }
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override {
        // Identity comes first, so a callback need only overwrite the DUTs that differ: logical 5
        // with physical[2] set to 7 yields 5, 5, 7, 5.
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
    // The identifier itself travels as the pointer value; there is nothing to dereference.
    case BadBlockMgr::BBQ_UNIQUE_ID: *out = reinterpret_cast<void*>(static_cast<std::uintptr_t>(kRigSchemeId)); return true;
    case BadBlockMgr::BBQ_FILE_NAME: *out = const_cast<char*>("..\\InitRig.cpp"); return true;
    case BadBlockMgr::BBQ_SCHEME_CTR: *out = reinterpret_cast<void*>(&RigScheme::Construct); return true;
    default: return false;
    }
}

// Initialising this constant performs the registration during static initialisation, without a
// call from any test.
const int registered = BadBlockMgr::AddBBScheme(query);

}  // namespace
}  // namespace initrig
