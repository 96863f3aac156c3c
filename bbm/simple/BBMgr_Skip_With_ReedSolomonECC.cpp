// "Skip With ReedSolomonECC": on each socket image block l lies in the l-th good block of
// the device, counted from block 0 over the blocks listed bad at power-up, every page the
// image's page unchanged; no check code is computed. It addresses one block more than
// "Skip Bad Blocks" (N - M + 1 for an image of at least N - M blocks), so a socket whose
// listed bad blocks push its last block past the device end cannot hold the layout: it is
// failed at power-up and the job goes on with the others.
#include <cstdint>

#include "bbm/BBMgr_Skip.h"
#include "platform/byteorder.h"
#include "platform/ose.h"

class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_With_ReedSolomonECC, 0)

    uint32_t NumBlocksProgGet() override { return BBMgr_Skip::NumBlocksProgGet() + 1; }
    // The common checks, then the sockets too short for the last logical block.
    bool BadBlocksReadNotify() override {
        m_ShortDuts = 0;
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        return FailSocketsShortOfBlocks(NumBlocksProgGet() - 1, 0, 0, &m_ShortDuts);
    }
    // The skip translation; a socket failed at power-up as too short has no block past the end.
    void BlockNumTranslate(uint32_t logical, uint32_t* physical, uint32_t firstBlock) override {
        SkipTranslateAll(logical, physical, firstBlock, m_ShortDuts);
    }
    using BBMgr_Skip::BlockNumTranslate;
    ~BBMgr_Skip_With_ReedSolomonECC() override { dbgprintf("BBMgr_Skip_With_ReedSolomonECC: dtor\n"); }
    // Exchanges the two bytes of every 16-bit pair of the first `length` bytes; an odd last
    // byte stays. The scheme itself never calls it.
    virtual void SwapBuff(uint8_t* buffer, uint32_t length) {
        for (uint32_t i = 0; buffer && i + 1 < length; i += 2) be::putLe16(buffer + i, be::get16(buffer + i));
    }

private:
    uint8_t m_ShortDuts = 0;  // the sockets this power-up found too short
};

BB_SCHEME_REGISTER(BBMgr_Skip_With_ReedSolomonECC, "Skip With ReedSolomonECC", 0xF2,
                   "BBMgr_Skip_With_ReedSolomonECC.cpp")
