// "Block 0 Only": image block l lies in the l-th good block of each socket from block 0 on,
// as "Skip Bad Blocks" lays it out, but the host is told to program block 0 alone: blocks 1
// to N - 2 are left as the device holds them, block N - 1 as the host flags it.
#include "bbm/BBMgr_Skip.h"
#include "platform/ose.h"

class BBMgr_Block0OnlyType : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    BB_SCHEME_CONSTRUCT(BBMgr_Block0OnlyType, 0)

    void Initialize() override {
        dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
        BadBlockMgr::Initialize();
        m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 0, 1);
        for (uint32_t b = 1; b + 1 < m_NumBlocks; ++b)
            m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 0);
        m_pFlashAPI->BlockAttrCommit();
    }
    // The block counts stay those of "Skip Bad Blocks", min(image, N - M): with bad blocks
    // skipped, min(image, N) logical blocks would reach past the device end.
    BB_SCHEME_DTOR(BBMgr_Block0OnlyType)
};

BB_SCHEME_REGISTER(BBMgr_Block0OnlyType, "Block 0 Only", 0xD1, "BBMgr_Block0Only.cpp")
