// "Skip Bad Blocks within PrivateArea": on each socket of a large-page device image block l
// lies in the l-th good block from block 0 on, data and spare as the image gives them; only
// the first "Blocks of Private Area" image blocks are written, the rest of the device is
// left to the target.
#include "bbm/SchemeRegistration.h"
#include "bbm/SkipLayout.h"
#include "platform/ose.h"

class BBMgr_Skip_PRA : public bbm::SkipLayout {
public:
    using SkipLayout::SkipLayout;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_PRA, 0)

    void Initialize() override {
        dbgprintf("BBMgr_Skip_PRA::Initialize ()\n");
        BadBlockMgr::Initialize();
        RequireLargePage();
        uint32_t blocks = 0;
        if (!m_pFlashAPI->SFValueGet("Blocks of Private Area", &blocks)) {
            BB_RAISE(hosterror::kSetting, "Missed Special Feature 'Blocks of Private Area'");
            return;
        }
        if (blocks > m_NumBlocks - m_BlkBadMax) {
            BB_RAISE(hosterror::kSetting, "the value of 'Blocks of Private Area' is over range!");
            return;
        }
        m_PrivateBlocks = blocks;
        dbgprintf("Blocks of Private Area=#%d\n", static_cast<int>(m_PrivateBlocks));
    }

    uint32_t NumBlocksProgGet() override {
        return m_NumImageBlocks < m_PrivateBlocks ? m_NumImageBlocks : m_PrivateBlocks;
    }
    BB_SCHEME_DTOR(BBMgr_Skip_PRA)

private:
    uint32_t m_PrivateBlocks = 33;
};

BB_SCHEME_REGISTER(BBMgr_Skip_PRA, "Skip Bad Blocks within PrivateArea", 0x6B, "BBMgr_Skip_PrivateArea.cpp")
