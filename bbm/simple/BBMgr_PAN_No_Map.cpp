// "PAN No Map style": the image lies in the boot area at the start of the device (512 blocks
// for 2048-byte pages of 64, 1024 for 512-byte pages of 32, 256 for 4096-byte pages of 64),
// whose top R blocks (32, 32, 16) are a reserve. Image block l lies in block l, unless l is
// bad: then the k-th bad block of the data part lies in the (k + 1)-th good block counted
// down from the top of the boot area. Data and spare as the image gives them; nothing else
// is written, no map goes onto the device. Blocks from the reserve up are not programmed. A
// socket with more than R bad blocks is failed.
#include "bbm/SchemeRegistration.h"
#include "bbm/simple/PanBootArea.h"

class BBMgrPAN_No_Map : public PanBootArea {
public:
    using PanBootArea::PanBootArea;
    BB_SCHEME_CONSTRUCT(BBMgrPAN_No_Map, 0)

    bool BadBlocksReadNotify() override {
        return CheckAndMap(false, m_BootReserveBlocks, "Too many bad blocks in SKT%d (%d bad blks)");
    }
    BB_SCHEME_DTOR(BBMgrPAN_No_Map)
};

BB_SCHEME_REGISTER(BBMgrPAN_No_Map, "PAN No Map style", 0x7F, "BBMgr_PAN_No_Map.cpp")
