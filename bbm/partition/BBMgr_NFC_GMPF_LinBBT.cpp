// "Multi-Partition w NFC an BBT": up to 16 partitions, "QMP Partition n Start" .. "End"
// (device blocks, inclusive) holding "Length" image blocks, in any order. On each socket,
// logical block l of a partition lies in the partition's (l - Start)-th good block counted
// from its Start; only the partitions' data blocks are programmed. Page 0 of every logical
// block from the Start of the last used partition on (none when that is partition 1's Start)
// holds the socket's bad-block table for the target's NAND flash controller instead of the
// image's page: two bits a block from page byte 0 on (block b in byte b / 4, bits
// 2 x (b % 4); 11 good, 00 bad), the other bytes of the first 512 0xFF; bytes 512..516
// "Bbt0" and the version 01 (on 16-bit devices the pairs exchanged: 62 42 30 74 FF 01);
// bytes 517..518 0xFF; bytes 519..527 the Reed-Solomon GF(2^9) check of bytes 0..518; the
// rest of the page 0xFF. The target finds a block's factory mark in spare bytes 0 and 53
// (8-bit devices) or spare words 0 and 5 (16-bit devices), both marked; pages 0 and 1 of
// every bad block are filled with zeros before the image is programmed.
#include <cstring>
#include <string>

#include "bbm/codes/ReedSolomon9.h"
#include "bbm/codes/TwoBitTable.h"
#include "bbm/partition/PartitionDeclarations.h"
#include "bbm/partition/QmpMarkDescriptor.h"
#include "bbm/partition/QmpPartitionScheme.h"

using namespace bbm::partition;

class BBMgr_NFC_GMPF_LinBBT : public QmpPartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_NFC_GMPF_LinBBT(Args... args) : QmpPartitionScheme(args...) {
        FillNfcMarks(m_NfcMarks, m_pFlashAPI, m_BytesPerWord);
    }
    BB_SCHEME_CONSTRUCT(BBMgr_NFC_GMPF_LinBBT, 0)

    void Initialize() override;
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override { BlockNumTranslate(logical, physical, 0); }
    // The map lookup whatever the first block: no block outside every partition, 40 for a
    // block past the device on a socket taking part.
    void BlockNumTranslate(uint32_t logical, uint32_t* physical, uint32_t firstBlock) override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                     ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    bool FillBadBlocksWithZeros() override { return true; }
    bool HasSpecialBBmark() override { return true; }
    uint16_t* GetSpecialBBmark() override { return m_NfcMarks; }
    BB_SCHEME_DTOR(BBMgr_NFC_GMPF_LinBBT)

protected:
    void CheckPartitionOptions() override;
    void DeclareBlocks() override { DeclareOnlyPartitionData(m_pFlashAPI, m_Part, kParts, m_NumBlocks); }
    void BuildSpecialBBMark() override {}
    const char* NoMemoryText() const override { return kNoBuffer; }

private:
    static constexpr uint32_t kTableBytes = 512;  // 2048 blocks, then the pattern
    static constexpr uint32_t kPatternAt = 512;
    static constexpr uint32_t kTablePageBytes = 528;
    static constexpr const char* kNoBuffer = "No Enough memory allocated\n";

    void BuildTablePage(int s);

    uint16_t m_NfcMarks[kNfcMarkEntries] = {};
    uint32_t m_TableLocation = 0;
    bbm::HostBuffer<uint8_t> m_TablePage[MAX_SOCKET_NUM];
};

BB_SCHEME_REGISTER(BBMgr_NFC_GMPF_LinBBT, "Multi-Partition w NFC an BBT", 0xA0, "BBMgr_NFC_GMPF_LinBBT.cpp")

void BBMgr_NFC_GMPF_LinBBT::Initialize() {
    // One linear table page in front of the pattern describes 2048 blocks.
    if (m_NumBlocks > kTableBytes * bbm::codes::kBbtBlocksPerByte || m_BytesPerPage < kTablePageBytes) {
        const std::string text = strprintf(
            "Multi-Partition w NFC an BBT: the table page describes at most %u blocks in pages of at least %u bytes",
            kTableBytes * bbm::codes::kBbtBlocksPerByte, kTablePageBytes);
        BB_RAISE(hosterror::kUnsupported, text.c_str());
        return;
    }
    QmpPartitionScheme::Initialize();
    m_TableLocation = 0;
    for (const Partition& p : m_Part)
        if (p.used()) m_TableLocation = p.start;
    if (m_TableLocation == m_Part[0].start) m_TableLocation = m_NumBlocks;
    for (auto& page : m_TablePage)
        if (!page) page.allocate(m_pFlashAPI, m_BytesPerPage, "table page", NoMemoryText());
}

void BBMgr_NFC_GMPF_LinBBT::CheckPartitionOptions() {
    CheckStartAndLength(m_pFlashAPI, m_Part, kParts, m_NumBlocks);
    CheckPartitions(m_pFlashAPI, m_Part, kParts, Naming(), Order::Any);
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(uint32_t logical, uint32_t* physical, uint32_t) {
    m_BlockMap.translate(logical, physical);
    const uint16_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (physical[s] != kNoBlock && physical[s] >= m_NumBlocks && (active & (1u << s))) {
            BB_RAISE(hosterror::kOutOfRange, nullptr);
            return;
        }
}

void BBMgr_NFC_GMPF_LinBBT::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                        ImagePageInfo& info) {
    if (block >= NumBlocksProgGet() || page >= m_PagesPerBlock) {
        BB_RAISE(hosterror::kOutOfRange, nullptr);
        return;
    }
    if (block < m_TableLocation || page != 0) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    dbgprintf("\n Location of BBT is Block# %d; page %d\n", static_cast<int>(block), static_cast<int>(page));
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_TablePage[s].get();
}

bool BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify() {
    dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n");
    bool endPowerUp = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_NumBBListed[s] > m_BlkBadMax) {
            const std::string text = strprintf("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                                               static_cast<int>(m_NumBBListed[s]),
                                               static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)),
                                               static_cast<int>(m_BlkBadMax));
            if (FailSocket(s, text.c_str())) endPowerUp = true;
            continue;
        }
        BuildTablePage(s);
    }
    dbgprintf("\nCall:  BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
    dbgprintf("BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
    MapBlocks();
    return endPowerUp;
}

void BBMgr_NFC_GMPF_LinBBT::BuildTablePage(int s) {
    uint8_t* t = m_TablePage[s].get();
    std::memset(t, 0xFF, m_BytesPerPage);
    uint8_t* header = t + kPatternAt;
    bbm::codes::BbtWritePattern(header, bbm::codes::BbtPattern::Main);
    header[4] = 0x01;
    if (m_BytesPerWord == 2) BBMgr_SwapEndian(header, 6, nullptr, 16);  // only the pattern and the version
    for (uint32_t i = 0; i < m_NumBBListed[s]; ++i) bbm::codes::BbtMarkBad(t, kTableBytes, m_pBBTable[s][i].m_BlockNum);
    bbm::codes::calc_sector_ecc(t, t + bbm::codes::kRs9CheckOffset);
    std::string text = strprintf("\n ECC for Socket# %d: ", static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
    for (uint32_t k = 0; k < bbm::codes::kRs9CheckBytes; ++k)
        text += strprintf("%02X ", static_cast<unsigned>(t[bbm::codes::kRs9CheckOffset + k]));
    dbgprintf("%s", text.c_str());
}
