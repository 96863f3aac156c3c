// "1000 Logical Block Skip 2.0": the device is read as zones of 1024 blocks; zone z holds
// image blocks 1000z to 1000z + 999 from block 1024z on. Inside its zone each image block
// lies in the next good block, bad blocks passed over; the zone's last 24 blocks take up
// the shift. Data and spare as the image gives them. A socket with more than 24 bad blocks
// in one zone is failed, since its zone would run into the next.
#include "bbm/SchemeRegistration.h"
#include "bbm/simple/ZoneSkip1000.h"

class BBMgr_2_1000_LogBlock_Skip : public ZoneSkip1000 {
public:
    using ZoneSkip1000::ZoneSkip1000;
    BB_SCHEME_CONSTRUCT(BBMgr_2_1000_LogBlock_Skip, 0)

    void BlockNumTranslate(uint32_t a, uint32_t* physical) override {
        const uint32_t zone = a / 1000;
        ZoneTranslate(zone, a + 24 * zone, physical);
    }
    uint32_t NumBlocksProgGet() override { return BlocksBelow(24u * m_NumZones); }
    bool BadBlocksReadNotify() override { return CheckZones(24); }
    BB_SCHEME_DTOR(BBMgr_2_1000_LogBlock_Skip)
};

BB_SCHEME_REGISTER(BBMgr_2_1000_LogBlock_Skip, "1000 Logical Block Skip 2.0", 0x36,
                   "BBMgr_1000_Logical_Block_Skip_2.cpp")
