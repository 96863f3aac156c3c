// "Qualcomm Multiple Partition v2.1": "QMP Max Partitions" partitions, "QMP Partition 0
// Start" .. "End" (device blocks, inclusive) each holding "Length" image blocks, whose data
// begins "QMP Data Offset" words (whole blocks of data and spare) into the image. On each
// socket image block Start + offset blocks + j of a partition lies in the partition's j-th
// good block counted from its Start; the blocks behind a partition's data are its reserve.
// Image blocks outside the partitions' data, and the first offset blocks, are not
// programmed. The target finds a block's bad mark in spare position 0 (5 on 8-bit pages of
// 512 bytes) and at "BB Mark position" (a byte position: word position / 2 on 16-bit devices).
#include "bbm/partition/QmpDataOffsetScheme.h"

class BBMgr_QualcommMPF_21 : public QmpDataOffsetScheme {
public:
    using QmpDataOffsetScheme::QmpDataOffsetScheme;
    BB_SCHEME_CONSTRUCT(BBMgr_QualcommMPF_21, 0)
    BB_SCHEME_DTOR(BBMgr_QualcommMPF_21)

protected:
    uint32_t WordMarkEntry(uint32_t position) const override { return position / 2; }
    void MapBlocks() override {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            m_BlockMap.build(m_pFlashAPI, s, m_pBBTable[s], m_NumBBListed[s], Parts(), m_MaxPartitions,
                             ShortageFormat(), BadCounts(s), Walk());
    }
};

BB_SCHEME_REGISTER(BBMgr_QualcommMPF_21, "Qualcomm Multiple Partition v2.1", 0x73, "BBMgr_QualcommMPF_21.cpp")
