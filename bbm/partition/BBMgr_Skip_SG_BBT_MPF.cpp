// "Skip_SG_BBT_MPF": up to 16 partitions "QMP Partition n Start" .. "End" (device blocks,
// inclusive) holding "Length" image blocks, in any order ("QMP Partition n Attribute" is
// read and not used). On each socket, logical block l of a partition lies in the
// partition's (l - Start)-th good block counted from its Start; only the partitions' image
// blocks and the two table blocks are programmed. The socket's SG bad-block table sits in
// pages 0 and 1 of its highest good block (main copy, logical N - 1) and of the next good
// block below (mirror, logical N - 2); their later pages hold what the image gives for those
// logical blocks, erased where it gives nothing:
//   page 0: 42 42 54 00, u32 0, u32 copy (0 main, 1 mirror), u32 0x200, u32 bad-block count
//     (all low byte first), bytes 20..30 0x00, then 0xFF;
//   page 1: two bits per block (block b in byte b / 4 at bits 2 * (b % 4) and up; 11 good,
//     00 bad), the rest 0xFF;
//   spare of both: at bytes 0..15 the 16-bit chunk words of the first 256 bytes of each
//     eighth of the data area, low byte first; the rest 0xFF. Factory marks are read at
//     spare byte 48.
// Pages of 2048 data words and devices of up to 8192 blocks only.
#include "bbm/SgTableScheme.h"
#include "bbm/partition/PartitionDeclarations.h"
#include "bbm/partition/PartitionMaps.h"
#include "bbm/partition/PartitionOptions.h"

class BBMgr_SG_BBT_MPF : public SgTableScheme {
public:
    using SgTableScheme::SgTableScheme;
    BB_SCHEME_CONSTRUCT(BBMgr_SG_BBT_MPF, MarkOffset(params))

    void Initialize() override;
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override { m_BlockMap.translate(logical, physical); }
    bool BadBlocksReadNotify() override;
    BB_SCHEME_DTOR(BBMgr_SG_BBT_MPF)

    bool IsPartitionUsed(uint32_t n) const { return n < kParts && m_Part[n].used(); }

private:
    static constexpr uint32_t kParts = bbm::partition::kQmpPartitions;
    static constexpr const char* kShortage = "Not enough blocks in partition %d on DUT%d \n";

    // Socket s's map and table; true when a programmed block lies on a table block and the
    // host answered 0 to that socket's failure.
    bool MapBlocks(int s);
    // The used partition holding logical block l.
    uint32_t PartitionOf(uint32_t l) const;

    bbm::partition::Partition m_Part[kParts];
    uint32_t m_PartAttribute[kParts] = {};
    uint32_t m_PartBadCount[MAX_SOCKET_NUM][kParts] = {};
    bbm::partition::PartitionMaps m_BlockMap;
};

BB_SCHEME_REGISTER(BBMgr_SG_BBT_MPF, "Skip_SG_BBT_MPF", 0xF4, "BBMgr_Skip_SG_BBT_MPF.cpp")

using namespace bbm::partition;

void BBMgr_SG_BBT_MPF::Initialize() {
    m_Table.Setup(m_pFlashAPI, m_NumBlocks, m_DataBytesPerPage, m_BytesPerPage);
    BadBlockMgr::Initialize();
    ReadPartitions(*this, m_pFlashAPI, m_Part, kParts, QmpNaming(), m_NumBlocks - 1, m_PartAttribute);
    m_BlockMap.allocate(m_pFlashAPI, m_NumBlocks, nullptr);
    CheckStartAndLength(m_pFlashAPI, m_Part, kParts, m_NumBlocks);
    CheckPartitions(m_pFlashAPI, m_Part, kParts, QmpNaming(), Order::Any);
    DeclareOnlyPartitionData(m_pFlashAPI, m_Part, kParts, m_NumBlocks);
    m_Table.DeclareTableBlocks();
    m_pFlashAPI->BlockAttrCommit();
    m_Table.TakeWorkSpace();
}

bool BBMgr_SG_BBT_MPF::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool endPowerUp = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (MapBlocks(s)) endPowerUp = true;
    return endPowerUp;
}

bool BBMgr_SG_BBT_MPF::MapBlocks(int s) {
    m_BlockMap.build(m_pFlashAPI, s, m_pBBTable[s], m_NumBBListed[s], m_Part, kParts, kShortage, m_PartBadCount[s]);
    uint32_t* map = m_BlockMap.of(s);
    PlaceTables(s, map);
    if (!(ActiveDUTMaskGet() & (1u << s))) return false;
    for (uint32_t table : {m_Table.MainBlock(), m_Table.MirrorBlock()}) {
        const uint32_t l = m_BlockMap.programmedOnto(m_pFlashAPI, s, map[table], m_Table.MainBlock(),
                                                     m_Table.MirrorBlock());
        if (l != kNoBlock) return PostShortage(m_pFlashAPI, s, PartitionOf(l), kShortage);
    }
    return false;
}

uint32_t BBMgr_SG_BBT_MPF::PartitionOf(uint32_t l) const {
    for (uint32_t n = 0; n < kParts; ++n)
        if (m_Part[n].used() && l >= m_Part[n].start && l <= m_Part[n].end) return n;
    return 0;
}
