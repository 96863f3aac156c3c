// "Skip BBT": block 0 of every device holds the block table; image block l (l < P - 1, P the
// blocks programmed) lies in block l + 1 or, past the socket's bad blocks, further up, and
// logical block P - 1 is the table block itself. The table is T + 1 16-bit entries, high
// byte first (T = N - M): entry 0 is 0, entry 1 + l the block of logical block l on that
// socket (0 for P - 1; 0xFFFF where it would lie past the device), for every l below T.
// Table pages hold data-area bytes / 2 entries each, from page 0 on; their spare and the
// rest of the last one are 0xFF, and the block's later pages are all 0xFF.
// "Special partition end block" b: logical blocks b up to the device end are not programmed,
// but for the table block.
#include <cstring>
#include <string>

#include "bbm/BBMgr_Skip.h"
#include "bbm/HostBuffer.h"
#include "platform/byteorder.h"

class BBMgr_Skip_BBT : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_BBT, 0)

    void Initialize() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    BB_SCHEME_DTOR(BBMgr_Skip_BBT)
    // The shifted skip: logical l from block l + 1 on, past the socket's listed bad blocks
    // from `firstBlock`; the last logical block programmed is block 0.
    void BlockNumTranslate(uint32_t logical, uint32_t* physical, uint32_t firstBlock) override;
    using BBMgr_Skip::BlockNumTranslate;

    int mapblock();

private:
    static constexpr const char* kSpecialPartEndOption = "Special partition end block";
    static constexpr uint32_t kTableBlock = 0;

    uint32_t EntriesPerPage() const { return m_DataBytesPerPage / 2; }

    bbm::HostBuffer<uint8_t> m_pBlockTable[MAX_SOCKET_NUM];
    bbm::HostBuffer<uint8_t> m_pTablePage[MAX_SOCKET_NUM];
    uint32_t m_TableEntries = 0;
};

BB_SCHEME_REGISTER(BBMgr_Skip_BBT, "Skip BBT", 0xF7, "BBMgr_Skip_BBT.cpp")

void BBMgr_Skip_BBT::Initialize() {
    m_TableEntries = m_NumBlocks - m_BlkBadMax;
    // The table must fit in the table block.
    const uint64_t tableRoom = static_cast<uint64_t>(EntriesPerPage()) * m_PagesPerBlock;
    if (m_TableEntries + 1ull > tableRoom) {
        const std::string text =
            strprintf("Skip BBT: a table of %u entries does not fit one block of %llu entries", m_TableEntries + 1,
                      static_cast<unsigned long long>(tableRoom));
        BB_RAISE(hosterror::kUnsupported, text.c_str());
        return;
    }
    BadBlockMgr::Initialize();
    const uint32_t end = OptionOr(kSpecialPartEndOption, m_NumBlocks);
    for (uint32_t b = end; b < m_NumBlocks; ++b) m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 0);
    if (NumBlocksProgGet() > 0)
        m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, NumBlocksProgGet() - 1, 1);
    m_pFlashAPI->BlockAttrCommit();
    const uint32_t tableBytes = 2 * m_TableEntries + 2;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_pBlockTable[s])
            std::memset(m_pBlockTable[s].allocate(m_pFlashAPI, tableBytes, "block table"), 0xFF, tableBytes);
        if (!m_pTablePage[s])
            std::memset(m_pTablePage[s].allocate(m_pFlashAPI, m_BytesPerPage, "table page"), 0xFF, m_BytesPerPage);
    }
}

void BBMgr_Skip_BBT::BlockNumTranslate(uint32_t logical, uint32_t* physical, uint32_t firstBlock) {
    if (logical == NumBlocksProgGet() - 1) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) physical[s] = kTableBlock;
        return;
    }
    SkipTranslateAll(logical + 1, physical, firstBlock);
}

bool BBMgr_Skip_BBT::BadBlocksReadNotify() {
    const bool answer = BadBlockMgr::BadBlocksReadNotify();
    mapblock();
    return answer;
}

int BBMgr_Skip_BBT::mapblock() {
    const uint32_t tableBlockLogical = NumBlocksProgGet() - 1;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* table = m_pBlockTable[s].get();
        be::put16(table, kTableBlock);
        for (uint32_t l = 0; l < m_TableEntries; ++l) {
            uint32_t b = l == tableBlockLogical ? kTableBlock : SkipTranslate(s, l + 1, 0);
            // A logical block the socket has no block for.
            if (b >= m_NumBlocks) b = 0xFFFF;
            be::put16(table + 2 * (1 + l), static_cast<uint16_t>(b));
        }
    }
    return 1;
}

void BBMgr_Skip_BBT::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                 ImagePageInfo& info) {
    if (block != NumBlocksProgGet() - 1) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    // The table block: entries page by page, whatever the host's window holds.
    mode = DATA_MODE_PER_DUT;
    const uint32_t perPage = EntriesPerPage();
    const uint64_t first = static_cast<uint64_t>(page) * perPage;
    const uint64_t entries = m_TableEntries + 1ull;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* out = m_pTablePage[s].get();
        std::memset(out, 0xFF, m_BytesPerPage);
        if (first < entries) {
            const uint64_t n = entries - first < perPage ? entries - first : perPage;
            std::memcpy(out, m_pBlockTable[s].get() + 2 * first, static_cast<std::size_t>(2 * n));
        }
        data[s] = out;
    }
}
