// "Harman Multiple Partition V2 style": the layout of "Harman Multiple Partition style"
// (16 partitions by block number, each written over its own good blocks from its Start,
// blocks outside the partitions' data not programmed, a 64-entry bad-mark descriptor). From
// partition 5 on, among the leading partitions in use, "QMP Partition n validpagecnt" pages
// of the partition's data are valid: in its last image block pages 0 to V are programmed
// (V = validpagecnt - (Length - 1) x pages per block, V included) and the pages after V are
// left erased. Reading returns every page.
#include <string>

#include "bbm/partition/QmpPartitionScheme.h"
#include "lm/LM_Phapi.h"

class BBMgr_HarmanMPF_V2 : public QmpPartitionScheme {
public:
    using QmpPartitionScheme::QmpPartitionScheme;
    BB_SCHEME_CONSTRUCT(BBMgr_HarmanMPF_V2, 0)

    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                     ImagePageInfo& info) override {
        mode = DATA_MODE_COMMON;
        for (uint32_t i = kFirstCounted; i < m_NumPartUsed; ++i) {
            const bbm::partition::Partition& p = m_Part[i];
            const uint32_t lastValid = m_PartValidPageCnt[i] - (p.length - 1) * m_PagesPerBlock;
            if (block == p.start + p.length - 1 && lastValid < page && page < m_PagesPerBlock) {
                for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
                return;
            }
        }
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
    }
    BB_SCHEME_DTOR(BBMgr_HarmanMPF_V2)

protected:
    // Partition 5 is the first that carries a valid-page count.
    static constexpr uint32_t kFirstCounted = 4;

    void ReadPartitionOptions() override {
        QmpPartitionScheme::ReadPartitionOptions();
        m_NumPartUsed = 0;
        while (m_NumPartUsed < kParts && m_Part[m_NumPartUsed].used()) ++m_NumPartUsed;
        for (uint32_t i = kFirstCounted; i < m_NumPartUsed; ++i) {
            const std::string name = strprintf("QMP Partition %d validpagecnt", static_cast<int>(i + 1));
            SFValueGetPrivate(name.c_str(), &m_PartValidPageCnt[i], static_cast<uint16_t>(__LINE__), __FILE__);
        }
    }
    uint32_t SpecialBBMarkEntries() const override { return 64; }

    uint32_t m_PartValidPageCnt[kParts] = {};
    uint32_t m_NumPartUsed = 0;  // leading partitions in use
};

BB_SCHEME_REGISTER(BBMgr_HarmanMPF_V2, "Harman Multiple Partition V2 style", 0xDD, "BBMgr_HarmanMPF_V2.cpp")
