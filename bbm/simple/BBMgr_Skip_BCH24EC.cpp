// "Skip BCH24-EC": the layout of "Skip Bad Blocks": on each socket image block l lies in the
// l-th good block of the device, every page the image's page unchanged. Despite the name no
// BCH code is computed: the spare area is the image's own.
#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_BCH24EC, 0)
    BB_SCHEME_DTOR(BBMgr_Skip_BCH24EC)
};

BB_SCHEME_REGISTER(BBMgr_Skip_BCH24EC, "Skip BCH24-EC", 0xFB, "BBMgr_Skip_BCH24EC.cpp")
