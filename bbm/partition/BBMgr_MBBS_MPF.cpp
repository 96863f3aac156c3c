// "Multi bad block scheme multi partition style" (0xF3): up to 16 partitions, "ALG_MBBS:
// Partition n Start" and "Size" (device blocks, n = 0..15) one after the other, each holding
// its "Length" image blocks from its Start. Partitions 0 .. "ALG_MBBS: BBS 0 partition"
// (default 0) keep each image block in its own block: a block bad on a socket holds nothing
// there and the image is not moved. The next ones up to "ALG_MBBS: BBS 1 partition"
// (default 1) are written in pairs of blocks from their Start: a pair with a bad block holds
// nothing on that socket (an odd-sized partition's last pair takes the block after it; the
// device's last block is a pair of its own).
// The rest take their image blocks in turn on the partition's good blocks from its Start.
// Blocks before the first partition, between a partition's data and the next partition,
// and after the last partition's data are not programmed. The target finds a block's bad
// mark in spare position 0 (also 5 on pages of 512 main bytes; also "Bad Block Marker
// Offset" when "Special BB Mark Valid" is set).
#include <algorithm>

#include "bbm/HostBuffer.h"
#include "bbm/partition/MbbsPartitionLayout.h"
#include "bbm/partition/QmpMarkDescriptor.h"

class BBMgr_MBBS_MPF : public MbbsPartitionLayout {
public:
    using MbbsPartitionLayout::MbbsPartitionLayout;
    BB_SCHEME_CONSTRUCT(BBMgr_MBBS_MPF, 0)

    void Initialize() override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return true; }
    uint16_t* GetSpecialBBmark() override { return m_SpecialBBMark.get(); }
    BB_SCHEME_DTOR(BBMgr_MBBS_MPF)

private:
    void MapBlocks();

    uint32_t m_BBS[2] = {0, 1};  // the last partitions of groups 1 and 2
    bbm::HostBuffer<uint16_t> m_SpecialBBMark;
};

BB_SCHEME_REGISTER(BBMgr_MBBS_MPF, "Multi bad block scheme multi partition style", 0xF3, "BBMgr_MBBS_MPF.cpp")

void BBMgr_MBBS_MPF::Initialize() {
    BadBlockMgr::Initialize();
    ReadPartitions(false);
    m_BBS[0] = ReadGroupEnd(0);
    m_BBS[1] = ReadGroupEnd(1);
    DeclareBlocks();
    AllocateMaps();
    if (m_SpecialBBMark) return;
    bbm::partition::BuildQmpMarkDescriptor(m_SpecialBBMark, m_pFlashAPI, m_SpareBytesPerPage,
                                           {m_BytesPerWord, m_DataWordsPerPage, m_SpareWordsPerPage},
                                           bbm::partition::ReadMarkOptions(m_pFlashAPI));
}

bool BBMgr_MBBS_MPF::BadBlocksReadNotify() {
    const bool endPowerUp = BadBlockMgr::BadBlocksReadNotify();
    if (!endPowerUp) MapBlocks();
    return endPowerUp;
}

void BBMgr_MBBS_MPF::MapBlocks() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        StartMap(s);
        MapBlocks_Branch1(s, 0, m_BBS[0], 0);
        MapBlocks_Branch2(s, m_BBS[0] + 1, m_BBS[1]);
        // A group 2 ending before group 1 is empty; the skipping ones start after both.
        MapBlocks_Branch3(s, std::max(m_BBS[0], m_BBS[1]) + 1);
    }
}
