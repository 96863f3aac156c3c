// "Techsonic Mode5 style": each socket's first good block holds on every page (spare
// included) its bad-block table: "NAND002GMODE5", 00, FF FF, the count n + 1 in 16 bits low
// byte first, 00 00, the n bad blocks (16 bits each, low byte first), then FF to the page
// end. Image block l lies in the (l + 1)-th good block after it, skipping bad blocks; data
// and spare as the image gives them. The table takes the number of the last logical block:
// an image shorter than N - M blocks loses its last block to it; a longer one gets one block
// more. The table block is declared to the host for programming and erasing.
// "device blocks offset" k > 0 moves the image k blocks further up and writes no table.
#include "bbm/SchemeRegistration.h"
#include "bbm/simple/TechsonicTableBlock.h"

class BBMgr_MODE5 : public TechsonicTableBlock {
public:
    using TechsonicTableBlock::TechsonicTableBlock;
    BB_SCHEME_CONSTRUCT(BBMgr_MODE5, 0)

    void Initialize() override {
        TechsonicTableBlock::Initialize();
        const uint32_t count = NumBlocksProgGet();
        if (count == 0) return;
        m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, count - 1, 1);
        m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_ERASE, count - 1, 1);
        m_pFlashAPI->BlockAttrCommit();
    }
    uint32_t NumBlocksProgGet() override {
        const uint32_t room = Room();
        if (m_NumImageBlocks < room) return m_NumImageBlocks;
        return HasTable() ? room + 1 : room;
    }
    bool BadBlocksReadNotify() override { return CheckAndBuildTables("NAND002GMODE5", 2); }
    BB_SCHEME_DTOR(BBMgr_MODE5)
};

BB_SCHEME_REGISTER(BBMgr_MODE5, "Techsonic Mode5 style", 0x48, "BBMgr_MODE5.cpp")
