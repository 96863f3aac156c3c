// "Qualcomm Multiple Partition style": up to 16 partitions, each "QMP Partition n Start" ..
// "End" (device blocks, inclusive) holding "Length" image blocks. On each socket, logical
// block l of a partition lies in the partition's (l - Start)-th good block counted from its
// Start; the blocks behind a partition's data are its reserve for bad blocks. Image blocks
// outside the partitions' data are not programmed (the host is told so). The target finds
// a block's bad mark in spare position 0 (and 5 on pages of 512 main bytes, or the position
// "Bad Block Marker Offset" names when "Special BB Mark Valid" is set).
#include "bbm/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER(BBMgr_QualcommMPF, "Qualcomm Multiple Partition style", 0x1A, "BBMgr_QualcommMPF.cpp")
