// "Skip Bad Blocks": logical block l goes to the l-th good block of each socket. Base of
// every scheme that inherits the skip translation and its block counts.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeRegistration.h"

class BBMgr_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip, 0)

    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    BB_SCHEME_DTOR(BBMgr_Skip)
    // Skips the listed bad blocks from firstBlock on; past the device end raises 40 on
    // every socket, active or not.
    virtual void BlockNumTranslate(uint32_t logical, uint32_t* physical, uint32_t firstBlock);
};
