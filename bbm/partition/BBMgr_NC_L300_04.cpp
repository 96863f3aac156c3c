// "NComputing L300 0.4": "QMP Max Partitions" partitions, "QMP Partition 0 Start" .. "End"
// (device blocks) each holding "Length" image blocks, whose data begins "QMP Data Offset"
// words (whole blocks of data and spare) into the image. Partition 0 is written one to one:
// image block l on device block l - offset blocks, Start to End - 1 (End itself holds
// nothing), and a block bad on a socket is left out there, its data lost to that socket.
// Every later partition holds its data over its own good blocks from Start (image block
// Start + offset blocks + j in its j-th good block), the blocks behind the data its reserve;
// a socket on which block 7 is bad is failed. Image blocks outside the partitions' data,
// and the first offset blocks, are not programmed. The target finds a block's bad mark in
// spare position 0 (5 on 8-bit pages of 512 bytes) and at spare position "BB Mark position".
#include "bbm/partition/QmpDataOffsetScheme.h"

class BBMgr_NC_L300_04 : public QmpDataOffsetScheme {
public:
    using QmpDataOffsetScheme::QmpDataOffsetScheme;
    BB_SCHEME_CONSTRUCT(BBMgr_NC_L300_04, 0)
    BB_SCHEME_DTOR(BBMgr_NC_L300_04)

protected:
    static constexpr uint32_t kCheckedBlock = 7;

    // An End at the device's block count passes here; the first power-up refuses it.
    uint32_t MaxEnd() const override { return m_NumBlocks; }
    // Partition 0's End is never mapped.
    uint64_t Room(uint32_t n) const override { return n == 0 ? Parts()[0].size - 1 : Parts()[n].size; }
    uint32_t WordMarkEntry(uint32_t position) const override { return position; }

    void MapBlocks() override {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            bbm::partition::MapWalk walk = Walk();
            walk.firstPartition = 1;
            walk.afterShortage = [this, s](uint32_t) {
                if (!IsListedBad(s, kCheckedBlock)) return;
                const std::string line = strprintf("Block#7 is bad on DUT%d \n", static_cast<int>(SocketNumChange(s + 1)));
                FailSocket(s, line.c_str());
            };
            m_BlockMap.build(m_pFlashAPI, s, m_pBBTable[s], m_NumBBListed[s], Parts(), m_MaxPartitions,
                             ShortageFormat(), BadCounts(s), walk);
            MapFirstPartition(s);
        }
    }

private:
    void MapFirstPartition(int s) {
        const bbm::partition::Partition& p = Parts()[0];
        if (!p.used()) return;
        for (uint32_t l = p.start; l < p.end; ++l) {
            const uint32_t phys = l - m_DataOffsetBlocks;
            const bool none = phys >= m_NumBlocks || IsListedBad(s, phys);
            m_BlockMap.set(s, l, none ? bbm::partition::kNoBlock : phys);
        }
    }
};

BB_SCHEME_REGISTER(BBMgr_NC_L300_04, "NComputing L300 0.4", 0xB6, "BBMgr_NC_L300_04.cpp")
