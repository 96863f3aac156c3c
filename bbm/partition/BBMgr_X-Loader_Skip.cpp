// "X-Loader Skip": the layout of "Generic Multiple Partition" unchanged (16 partitions by
// block number in any order, each written over its own good blocks from its Start, only the
// partitions' data blocks programmed, marks in spare position 0 and 5 on small pages).
#include "bbm/partition/BBMgr_GenericMPF.h"

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
public:
    using BBMgr_GenericMPF::BBMgr_GenericMPF;
    BB_SCHEME_CONSTRUCT(BBMgr_XLoader_Skip, 0)
    // Writes no line of its own.
    ~BBMgr_XLoader_Skip() override = default;
};

BB_SCHEME_REGISTER(BBMgr_XLoader_Skip, "X-Loader Skip", 0x72, "BBMgr_X-Loader_Skip.cpp")
