// "Qualcomm MSM6100 style": on each socket image block l lies in the l-th good block of the
// device (the blocks listed bad at power-up are passed over), data and spare as the image
// gives them; the device's last M blocks stay in reserve for the bad ones.
#include "bbm/partition/BBMgr_Qualcomm.h"

BB_SCHEME_REGISTER(BBMgr_Qualcomm, "Qualcomm MSM6100 style", 0x6, "BBMgr_Qualcomm.cpp")
