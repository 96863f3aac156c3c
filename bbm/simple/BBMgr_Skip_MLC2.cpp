// "Skip bad blocks MLC2": on each socket image block l lies in the l-th good block of the
// device, counted from block 0 over the blocks listed bad at power-up, every page the
// image's page unchanged, but for pages 4 to 9, 126 and 127 of block 0, which stay erased
// (on devices of 64 pages per block only pages 4 to 9).
#include "bbm/SchemeRegistration.h"
#include "bbm/simple/SkipLeavingPages.h"

class BBMgr_Skip_MLC2 : public SkipMLC2Layout {
public:
    using SkipMLC2Layout::SkipMLC2Layout;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_MLC2, 0)
    BB_SCHEME_DTOR(BBMgr_Skip_MLC2)
};

BB_SCHEME_REGISTER(BBMgr_Skip_MLC2, "Skip bad blocks MLC2", 0x8A, "BBMgr_Skip_MLC2.cpp")
