// "Qualcomm MSM6100 EFS style": on each socket image blocks 0 .. "EFS: Boot/Code Partition
// Size" - 1 lie in the first good blocks from device block 0; the image blocks after them up
// to "EFS: Image Start block" are not programmed; the file system, image blocks from "EFS:
// Image Start block" on, lies in the good blocks from device block "EFS: Device Start block"
// on, which must itself be good. The blocks between the code and the file system are the
// code's reserve for bad blocks. Data and spare as the image gives them.
#include "bbm/partition/BBMgr_QualcommEFS.h"

#include "lm/LM_Phapi.h"

BB_SCHEME_REGISTER(BBMgr_QualcommEFS, "Qualcomm MSM6100 EFS style", 0x9, "BBMgr_QualcommEFS.cpp")

bool BBMgr_QualcommEFS::CheckSockets() {
    return FailSocketsWith([this](int s, int displayed) {
        if (IsListedBad(s, m_DeviceFSStart)) return strprintf("Device FS Start block is bad on DUT %d.", displayed);
        return PaddingShortLine(s, displayed);
    });
}
