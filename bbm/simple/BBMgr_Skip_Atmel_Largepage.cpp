// "Skip with Atmel BBM Largepage": "Skip Bad Blocks" under an identifier of its own: on each
// socket image block l lies in the l-th good block of the device, every page the image's
// page unchanged. Selecting it builds a "Skip Bad Blocks" object.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_REGISTER(BBMgr_Skip, "Skip with Atmel BBM Largepage", 0xB5, "BBMgr_Skip_Atmel_Largepage.cpp")
