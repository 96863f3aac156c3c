// "Skip Bad Blocks": logical block l goes to the l-th good block of each socket. Base of
// every scheme that inherits the skip translation and its block counts along with the
// "BBMgr_Skip: dtor" line.
#pragma once
#include "bbm/SchemeRegistration.h"
#include "bbm/SkipLayout.h"

class BBMgr_Skip : public bbm::SkipLayout {
public:
    using SkipLayout::SkipLayout;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip, 0)
    BB_SCHEME_DTOR(BBMgr_Skip)
};
