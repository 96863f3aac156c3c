// The skip layout of the MLC schemes that leave a fixed set of pages of logical block 0
// erased: those pages are handed over as none, so they stay unprogrammed and unverified on
// every socket. A read still fills them from the device.
#pragma once
#include "bbm/SkipLayout.h"

template <uint32_t... Pages>
class SkipLeavingBlock0Pages : public bbm::SkipLayout {
public:
    using SkipLayout::SkipLayout;

    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                     ImagePageInfo& info) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        mode = DATA_MODE_COMMON;
        if (block != 0 || !((page == Pages) || ...)) return;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    }
};

// "Skip bad blocks MLC2", "MLC4" and "MLC5": one behaviour under three names.
using SkipMLC2Layout = SkipLeavingBlock0Pages<4, 5, 6, 7, 8, 9, 126, 127>;
