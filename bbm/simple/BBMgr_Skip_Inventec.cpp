// "Skip_Inventec": on each socket of a large-page device image block l lies in the l-th
// good block from block 0 on, data and spare as the image gives them; the last M blocks
// stay in reserve. Blocks 0 to 9 must be good: a device with a bad one there is failed.
// The core marks every page of each bad block (spare bytes 5, 21, 37 and 53 set to 0x00)
// at the first program pass.
#include "bbm/SchemeRegistration.h"
#include "bbm/SkipRequiredGood.h"

class BBMgr_Skip_Inventec : public bbm::SkipRequiredGood {
public:
    using SkipRequiredGood::SkipRequiredGood;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_Inventec, 0)

    void Initialize() override {
        InitializeLayout();
        SetRange("BBMgr_Skip_Inventec", 0, 10);
    }
    BB_SCHEME_DTOR(BBMgr_Skip_Inventec)
};

BB_SCHEME_REGISTER(BBMgr_Skip_Inventec, "Skip_Inventec", 0x58, "BBMgr_Skip_Inventec.cpp")
