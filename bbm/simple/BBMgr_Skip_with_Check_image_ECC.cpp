// "Skip with Check image ECC": image block 0 lies in device block 0 on every socket, bad or
// not; image block l > 0 lies in the l-th good block of each socket (a bad block 0 counts
// as skipped), data and spare as the image gives them; the last M blocks stay in reserve.
// Erase touches only the blocks the image goes to.
#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_with_Check_image_ECC, 0)

    void BlockNumTranslate(uint32_t logical, uint32_t* physical, uint32_t firstBlock) override {
        if (logical != 0) {
            SkipTranslateAll(logical, physical, firstBlock);
            return;
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) physical[s] = 0;
    }
    using BBMgr_Skip::BlockNumTranslate;
    // Block 0 is written whatever its mark: a bad block 0 fails no socket.
    bool BadBlocksReadNotify() override { return CommonChecks(false); }
    bool NeedBBMStyleErase() override { return true; }
    BB_SCHEME_DTOR(BBMgr_Skip_with_Check_image_ECC)
};

BB_SCHEME_REGISTER(BBMgr_Skip_with_Check_image_ECC, "Skip with Check image ECC", 0xFE,
                   "BBMgr_Skip_with_Check_image_ECC.cpp")
