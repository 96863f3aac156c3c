// "Qualcomm MSM6100 style": the root of the partition schemes. As a scheme of its own it
// lays the image out as "Skip Bad Blocks" does.
#pragma once
#include "bbm/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    BB_SCHEME_CONSTRUCT(BBMgr_Qualcomm, 0)

    void NewImageDataNotify() override {}
    BB_SCHEME_DTOR(BBMgr_Qualcomm)
};
