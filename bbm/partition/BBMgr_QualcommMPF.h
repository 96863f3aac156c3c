// "Qualcomm Multiple Partition style": the canonical QMP partition scheme.
#pragma once
#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_QualcommMPF : public QmpPartitionScheme {
public:
    using QmpPartitionScheme::QmpPartitionScheme;
    BB_SCHEME_CONSTRUCT(BBMgr_QualcommMPF, 0)
    BB_SCHEME_DTOR(BBMgr_QualcommMPF)

protected:
    const char* ShortageFormat() const override { return "Not enough blocks in partition %d on SKT %d \n"; }
};
