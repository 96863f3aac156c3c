// "Techsonic Mode4 style": each socket's first good block holds on every page (spare
// included) its bad-block table: "NAND128MMODE4", 00, FF FF, the count n + 1 in one byte,
// 00 00, the n bad blocks (16 bits each, low byte first), then FF to the page end. Image
// block l lies in the (l + 1)-th good block after it, skipping bad blocks; data and spare as
// the image gives them. The table block is the logical block after the image; the host
// programs it only where it flags that block. "device blocks offset" k > 0 moves the image
// k blocks further up and writes no table.
#include "bbm/SchemeRegistration.h"
#include "bbm/simple/TechsonicTableBlock.h"

class BBMgr_MODE4 : public TechsonicTableBlock {
public:
    using TechsonicTableBlock::TechsonicTableBlock;
    BB_SCHEME_CONSTRUCT(BBMgr_MODE4, 0)

    // The image (at most D blocks), then the table block.
    uint32_t NumBlocksProgGet() override { return HasTable() ? ImageBlocks() + 1 : ImageBlocks(); }
    bool BadBlocksReadNotify() override { return CheckAndBuildTables("NAND128MMODE4", 1); }
    BB_SCHEME_DTOR(BBMgr_MODE4)
};

BB_SCHEME_REGISTER(BBMgr_MODE4, "Techsonic Mode4 style", 0x35, "BBMgr_MODE4.cpp")
