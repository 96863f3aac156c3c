// "Thales Navigation Skip": on each socket, image block l lies in the l-th good block of the
// device, counted from block 0 over the blocks listed bad at power-up; every page holds the
// image's page unchanged, data and spare. No table, list or check code is written; the
// device's last M blocks stay in reserve.
#include "bbm/SchemeRegistration.h"
#include "bbm/SkipLayout.h"

class BBMgr_Thales_Nav_Skip : public bbm::SkipLayout {
public:
    using SkipLayout::SkipLayout;
    BB_SCHEME_CONSTRUCT(BBMgr_Thales_Nav_Skip, 0)
    BB_SCHEME_DTOR(BBMgr_Thales_Nav_Skip)
};

BB_SCHEME_REGISTER(BBMgr_Thales_Nav_Skip, "Thales Navigation Skip", 0x17, "BBMgr_Thales_Nav_Skip.cpp")
