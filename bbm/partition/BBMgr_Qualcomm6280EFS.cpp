// "Qualcomm MSM6280 EFS style": the layout of "Qualcomm MSM6100 EFS style" (the code from
// device block 0 over the good blocks, the file system from "EFS: Device Start block" over
// the good blocks, the blocks between them not programmed); a socket with more bad blocks
// anywhere on the device than the padding between code and file system is failed.
#include "bbm/partition/BBMgr_QualcommEFS.h"

#include "lm/LM_Phapi.h"

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
public:
    using BBMgr_QualcommEFS::BBMgr_QualcommEFS;
    BB_SCHEME_CONSTRUCT(BBMgr_Qualcomm6280EFS, 0)
    BB_SCHEME_DTOR(BBMgr_Qualcomm6280EFS)

protected:
    bool CheckSockets() override {
        return FailSocketsWith([this](int s, int displayed) -> std::string {
            if (m_NumBBListed[s] <= m_FSPadding) return {};
            return strprintf("Reserved block array too small, need:%d blocks on DUT%d \n",
                             static_cast<int>(m_NumBBListed[s]), displayed);
        });
    }
};

BB_SCHEME_REGISTER(BBMgr_Qualcomm6280EFS, "Qualcomm MSM6280 EFS style", 0x38, "BBMgr_Qualcomm6280EFS.cpp")
