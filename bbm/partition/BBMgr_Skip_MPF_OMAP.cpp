// "Qualcomm Multiple Partition style" (0xD9): the layout of the QMP scheme 0x1A (16
// partitions by block number, each written over its own good blocks from its Start, blocks
// outside the partitions' data not programmed). Its bad-mark descriptor has a length fixed
// by the main area (16 entries for 512 bytes, 64 for 2048, 224 for 4096; one per spare byte
// otherwise); the marked positions are those of 0x1A.
#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_Skip_MPF_OMAP : public QmpPartitionScheme {
public:
    using QmpPartitionScheme::QmpPartitionScheme;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_MPF_OMAP, 0)
    BB_SCHEME_DTOR(BBMgr_Skip_MPF_OMAP)

protected:
    uint32_t SpecialBBMarkEntries() const override {
        switch (m_DataBytesPerPage) {
        case 512: return 16;
        case 2048: return 64;
        case 4096: return 224;
        default: return m_SpareBytesPerPage;
        }
    }
    const char* ShortageFormat() const override { return "Not enough blocks in partition %d on SKT %d \n"; }
};

BB_SCHEME_REGISTER(BBMgr_Skip_MPF_OMAP, "Qualcomm Multiple Partition style", 0xD9, "BBMgr_Skip_MPF_OMAP.cpp")
