// "None": the image goes block for block onto the device; bad blocks are ignored.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeRegistration.h"

class BBMgr_None : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    BB_SCHEME_CONSTRUCT(BBMgr_None, MarkerOffsetOption(params, 48))

    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    bool BadBlocksReadNotify() override { return false; }
    BB_SCHEME_DTOR(BBMgr_None)
};
