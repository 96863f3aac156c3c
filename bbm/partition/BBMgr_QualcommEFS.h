// "Qualcomm MSM6100 EFS style": the code-plus-file-system layout; a socket whose file-system
// start block is bad, or whose bad blocks up to it outgrow the padding, is failed.
#pragma once
#include "bbm/partition/QualcommEfsLayout.h"

class BBMgr_QualcommEFS : public QualcommEfsLayout {
public:
    using QualcommEfsLayout::QualcommEfsLayout;
    BB_SCHEME_CONSTRUCT(BBMgr_QualcommEFS, 0)
    BB_SCHEME_DTOR(BBMgr_QualcommEFS)

protected:
    bool CheckSockets() override;
};
