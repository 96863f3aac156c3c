// "QMP with BRCM ECC": the layout of "Qualcomm Multiple Partition style" unchanged (16
// partitions by block number, each written over its own good blocks from its Start, blocks
// outside the partitions' data not programmed, the same bad-mark positions); it computes no
// ECC of its own and only adds debug lines.
#include "bbm/partition/BBMgr_QualcommMPF.h"

class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
public:
    template <class... Args>
    explicit BBMgr_QMP_BRCM_ECC(Args... args) : BBMgr_QualcommMPF(args...) {
        dbgprintf("BBMgr_QMP_BRCM_ECC construct\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_QMP_BRCM_ECC, 0)

    void Initialize() override {
        dbgprintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
        BBMgr_QualcommMPF::Initialize();
    }
    ~BBMgr_QMP_BRCM_ECC() override { dbgprintf("BBMgr_QMP_BRCM_ECC Destruct()\n"); }
};

BB_SCHEME_REGISTER(BBMgr_QMP_BRCM_ECC, "QMP with BRCM ECC", 0xE7, "BBMgr_QMPBRCMECC.cpp")
