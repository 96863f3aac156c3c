// "Infinion Multiple Partitions style": the layout of the QMP scheme 0x1A (16 partitions by
// block number, each written over its own good blocks from its Start, blocks outside the
// partitions' data not programmed), placed by the options "IMP Partition n Start", "End"
// and "Length". On pages of more than 512 main words the target finds a block's bad mark in
// spare bytes 0, 52 and 53 (8-bit devices) or spare words 0, 26 and 27 (16-bit devices),
// all of them marked; smaller pages keep the device's own mark position.
#include "bbm/partition/QmpPartitionScheme.h"
#include "bbm/partition/QmpMarkDescriptor.h"

class BBMgr_InfinionMPF : public QmpPartitionScheme {
public:
    using QmpPartitionScheme::QmpPartitionScheme;
    BB_SCHEME_CONSTRUCT(BBMgr_InfinionMPF, 0)

    bool HasSpecialBBmark() override { return m_DataWordsPerPage > 512; }
    BB_SCHEME_DTOR(BBMgr_InfinionMPF)

protected:
    bbm::partition::PartitionNaming Naming() const override { return {"IMP", 1}; }
    void BuildSpecialBBMark() override {
        bbm::partition::BuildFixedMarkDescriptor(m_SpecialBBMark, m_pFlashAPI, 55, m_BytesPerWord, {0, 52, 53},
                                                 {0, 26, 27});
    }
};

BB_SCHEME_REGISTER(BBMgr_InfinionMPF, "Infinion Multiple Partitions style", 0x88, "BBMgr_InfinionMPF.cpp")
