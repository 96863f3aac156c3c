// "Skip With Monahans ECC": on each socket, image block l lies in the l-th good block of the
// device, counted from block 0 over the blocks listed bad at power-up; every page holds the
// image's page unchanged. Despite the name no check code is computed: the spare area is the
// image's own. The device's last M blocks stay in reserve.
#include "bbm/SchemeRegistration.h"
#include "bbm/SkipLayout.h"

class BBMgr_Skip_Monahans_ECC : public bbm::SkipLayout {
public:
    using SkipLayout::SkipLayout;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_Monahans_ECC, 0)
    BB_SCHEME_DTOR(BBMgr_Skip_Monahans_ECC)
};

BB_SCHEME_REGISTER(BBMgr_Skip_Monahans_ECC, "Skip With Monahans ECC", 0xC0, "BBMgr_Skip_Monahans_ECC.cpp")
