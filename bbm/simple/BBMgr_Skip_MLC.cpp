// "Skip Bad Blocks for MLC": on each socket image block l lies in the l-th good block of the
// device, counted from block 0 over the blocks listed bad at power-up, every page the
// image's page unchanged, but for pages 2, 3, 4, 5, 126 and 127 of block 0, which stay
// erased (on devices of 64 pages per block only pages 2 to 5).
#include "bbm/SchemeRegistration.h"
#include "bbm/simple/SkipLeavingPages.h"

class BBMgr_Skip_MLC : public SkipLeavingBlock0Pages<2, 3, 4, 5, 126, 127> {
public:
    using SkipLeavingBlock0Pages::SkipLeavingBlock0Pages;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_MLC, 0)
    BB_SCHEME_DTOR(BBMgr_Skip_MLC)
};

BB_SCHEME_REGISTER(BBMgr_Skip_MLC, "Skip Bad Blocks for MLC", 0x62, "BBMgr_Skip_MLC.cpp")
