// "Skip Bad Blocks": on each socket, image block l lies in the l-th good block of the
// device (the blocks listed bad at power-up are passed over), data and spare as the image
// gives them; the device's last M blocks stay in reserve for the bad ones.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_REGISTER(BBMgr_Skip, "Skip Bad Blocks", 0x1, "BBMgr_Skip.cpp")
