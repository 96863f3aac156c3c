// "1000 Logical Block Skip": the device is read as zones of 1024 blocks. Zone 0 holds
// image blocks 0 to 1000 from block 0 on; zone z >= 1 holds image blocks 1000z + 1 to
// 1000z + 1000 from block 1024z on. Inside its zone each image block lies in the next good
// block, bad blocks passed over; the zone's last blocks take up the shift. Data and spare
// as the image gives them. A socket with more than 22 bad blocks in one zone is failed.
// "Bad Block Marker Offset" = 1 reads the factory mark of a 2048-word page at spare word 53.
#include "bbm/SchemeRegistration.h"
#include "bbm/simple/ZoneSkip1000.h"

class BBMgr_1000_Logical_Block_Skip : public ZoneSkip1000 {
public:
    using ZoneSkip1000::ZoneSkip1000;
    BB_SCHEME_CONSTRUCT(BBMgr_1000_Logical_Block_Skip, MarkerOffsetOption(params, 53))

    void BlockNumTranslate(uint32_t a, uint32_t* physical) override {
        const uint32_t zone = a == 0 ? 0 : (a - 1) / 1000;
        ZoneTranslate(zone, zone == 0 ? a : a + 24 * zone - 1, physical);
    }
    uint32_t NumBlocksProgGet() override { return BlocksBelow(24u * m_NumZones - 1); }
    bool BadBlocksReadNotify() override { return CheckZones(22); }
    BB_SCHEME_DTOR(BBMgr_1000_Logical_Block_Skip)
};

BB_SCHEME_REGISTER(BBMgr_1000_Logical_Block_Skip, "1000 Logical Block Skip", 0x15,
                   "BBMgr_1000_Logical_Block_Skip.cpp")
