// "Skip MPF BTSS": up to 16 partitions, "QMP Partition n Start" .. "End" (device blocks,
// inclusive) holding "Length" image blocks, in any order, one of them holding block 0. On
// each socket, logical block l of a partition lies in the partition's (l - Start)-th good
// block counted from its Start; only the partitions' data blocks and logical block 0 are
// programmed. Pages 0, 1 and 2 of logical block 0 hold the socket's bad-block list, page 3
// its status page, in place of the image's pages (pages of 2048 main bytes):
//   list:   BA DD B1 0C, the count c (16 bits, big-endian), the c listed bad blocks (low 16
//           bits each, big-endian, ascending), the CRC-16 of all that, low byte first;
//           the rest of the main area 0xFF;
//   status: "STAT", c (big-endian), 00 01 00 01, six 00, 0xFF up to byte 1265, four 00,
//           0xFF up to byte 2019, the CRC-16 of bytes 0..2019 low byte first, then 0xFF.
// CRC-16: polynomial 0x8005, start 0x4F4E, most significant bit first, no inversion. Spare
// bytes 4 + 14k .. 16 + 14k of each page (k = 0..3) hold the BCH-8 check (GF(2^13),
// 13 bytes) of main bytes 512k .. 512k + 511; every other spare byte is 0xFF. Bytes are
// written as they are on 16-bit devices too.
#include <algorithm>
#include <cstring>
#include <string>

#include "bbm/codes/Bch.h"
#include "bbm/codes/Crc16.h"
#include "bbm/partition/PartitionDeclarations.h"
#include "bbm/partition/QmpPartitionScheme.h"
#include "platform/byteorder.h"

using namespace bbm::partition;

class BBMgr_MPF_BTTS : public QmpPartitionScheme {
public:
    using QmpPartitionScheme::QmpPartitionScheme;
    BB_SCHEME_CONSTRUCT(BBMgr_MPF_BTTS, 0)

    void Initialize() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                     ImagePageInfo& info) override;
    // The maps when the common checks let the power-up go on; the pages whatever they say.
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return false; }
    uint16_t* GetSpecialBBmark() override { return nullptr; }
    BB_SCHEME_DTOR(BBMgr_MPF_BTTS)

protected:
    // Start, End, Length and the attribute of each partition.
    void ReadPartitionOptions() override;
    // Start and Length within the device, no overlap, and block 0 in a partition.
    void CheckPartitionOptions() override;
    // Every block cleared, block 0 and each partition's data set, one commit.
    void DeclareBlocks() override;
    void BuildSpecialBBMark() override {}

private:
    static constexpr uint32_t kMainBytes = 2048;
    static constexpr uint32_t kSpareBytesUsed = 59;  // the last sector's check ends at spare byte 58
    static constexpr uint32_t kSectorBytes = 512;
    static constexpr uint32_t kCheckAt = 4;           // in the spare area, then every 14 bytes
    static constexpr uint32_t kCheckStep = 14;
    static constexpr uint32_t kListPages = 3;         // pages 0..2 of block 0; page 3 the status
    static constexpr uint32_t kWorkPages = 8;         // a list and a status page per socket
    static constexpr uint32_t kStatusCrcAt = 2020;

    uint8_t* ListPage(int s) const { return m_pWorkSpace + 2u * m_BytesPerPage * static_cast<uint32_t>(s); }
    uint8_t* StatusPage(int s) const { return ListPage(s) + m_BytesPerPage; }
    void BuildPages(int s);
    void StoreChecks(uint8_t* page) const;

    uint32_t m_PartAttribute[kParts] = {};
    uint32_t m_WorkSpaceSize = 0;
    uint8_t* m_pWorkSpace = nullptr;
};

BB_SCHEME_REGISTER(BBMgr_MPF_BTTS, "Skip MPF BTSS", 0xED, "BBMgr_Skip_MPF_BTSS.cpp")

void BBMgr_MPF_BTTS::Initialize() {
    if (m_DataBytesPerPage != kMainBytes || m_SpareBytesPerPage < kSpareBytesUsed) {
        const std::string text =
            strprintf("Skip MPF BTSS needs pages of %u main bytes and at least %u spare bytes", kMainBytes,
                      kSpareBytesUsed);
        BB_RAISE(hosterror::kUnsupported, text.c_str());
        return;
    }
    // The list page holds the magic, the count, the blocks and the CRC.
    if (m_BlkBadMax > (m_DataBytesPerPage - 8) / 2) {
        RefuseOption(m_pFlashAPI, "BB: max allowed");
        return;
    }
    QmpPartitionScheme::Initialize();
    uint8_t* space = nullptr;
    m_WorkSpaceSize = m_pFlashAPI->WorkSpaceGet(space);
    m_pWorkSpace = space;
    if (!m_pWorkSpace || m_WorkSpaceSize < kWorkPages * m_BytesPerPage) {
        BB_RAISE(hosterror::kWorkSpace, "Work Space not large enough, check Database !!!");
        return;
    }
}

void BBMgr_MPF_BTTS::ReadPartitionOptions() {
    for (uint32_t n = 0; n < kParts; ++n) {
        const PartitionNaming naming{"QMP", n + 1};
        ReadPartitions(*this, m_pFlashAPI, &m_Part[n], 1, naming, m_NumBlocks - 1);
        SFValueGetPrivate(naming.name(0, "Attribute").c_str(), &m_PartAttribute[n], static_cast<uint16_t>(__LINE__),
                          __FILE__);
    }
}

void BBMgr_MPF_BTTS::CheckPartitionOptions() {
    CheckStartAndLength(m_pFlashAPI, m_Part, kParts, m_NumBlocks);
    CheckPartitions(m_pFlashAPI, m_Part, kParts, Naming(), Order::Any);
    // The list goes to logical block 0: a partition must map it.
    for (const Partition& p : m_Part)
        if (p.used() && p.start == 0) return;
    RefuseOption(m_pFlashAPI, Naming().start(0));
}

void BBMgr_MPF_BTTS::DeclareBlocks() {
    DeclareNoBlockProgrammed(m_pFlashAPI, m_NumBlocks);
    m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 0, 1);
    DeclarePartitionData(m_pFlashAPI, m_Part, kParts);
    m_pFlashAPI->BlockAttrCommit();
}

void BBMgr_MPF_BTTS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                 ImagePageInfo& info) {
    if (block != 0 || page > kListPages) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = page < kListPages ? ListPage(s) : StatusPage(s);
}

bool BBMgr_MPF_BTTS::BadBlocksReadNotify() {
    const bool endPowerUp = QmpPartitionScheme::BadBlocksReadNotify();
    if (!m_pWorkSpace) return endPowerUp;
    std::memset(m_pWorkSpace, 0xFF, kWorkPages * m_BytesPerPage);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) BuildPages(s);
    return endPowerUp;
}

void BBMgr_MPF_BTTS::BuildPages(int s) {
    static constexpr uint8_t kMagic[4] = {0xBA, 0xDD, 0xB1, 0x0C};
    static constexpr uint8_t kStat[4] = {0x53, 0x54, 0x41, 0x54};
    const uint32_t count = std::min(m_NumBBListed[s], (m_DataBytesPerPage - 8) / 2);

    uint8_t* list = ListPage(s);
    std::memcpy(list, kMagic, sizeof kMagic);
    be::put16(list + 4, static_cast<uint16_t>(count));
    for (uint32_t j = 0; j < count; ++j) be::put16(list + 6 + 2 * j, static_cast<uint16_t>(m_pBBTable[s][j].m_BlockNum));
    be::putLe16(list + 6 + 2 * count, bbm::codes::Crc16(list, 6 + 2 * count));
    StoreChecks(list);

    uint8_t* status = StatusPage(s);
    std::memcpy(status, kStat, sizeof kStat);
    be::put16(status + 4, static_cast<uint16_t>(count));
    static constexpr uint8_t kFixed[10] = {0x00, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
    std::memcpy(status + 6, kFixed, sizeof kFixed);
    std::memset(status + 1266, 0x00, 4);
    be::putLe16(status + kStatusCrcAt, bbm::codes::Crc16(status, kStatusCrcAt));
    StoreChecks(status);
}

void BBMgr_MPF_BTTS::StoreChecks(uint8_t* page) const {
    bbm::codes::codeparams code{};
    bbm::codes::initialize_BCH(&code, nullptr);
    for (uint32_t k = 0; k < m_DataBytesPerPage / kSectorBytes; ++k)
        bbm::codes::bch_compute_checks(&code, page + kSectorBytes * k,
                                       page + m_DataBytesPerPage + kCheckAt + kCheckStep * k);
}
