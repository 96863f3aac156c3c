// "BroadCom XOR Remapping": the target's processor sees the main area through a 512 MiB
// window in which the flash byte address is the processor address XOR 0x1FC00000, the
// image starting at processor address 0x18000000 (a 128 MiB main area), 0x10000000 (256 MiB)
// or 0 (512 MiB and up). Up to 16 partitions "QMP Partition n Start" .. "End" holding
// "Length" image blocks, in processor-view (logical) blocks, the used ones first and
// ascending. On each socket logical block l of a partition lies in the partition's
// (l - Start)-th logical block that is good, counting from its Start, and is written on the
// device block the window places under it. Image blocks outside the partitions' data are
// not programmed. The factory marks are the device's own.
#include <algorithm>

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_BH200_Broadcom : public QmpPartitionScheme {
public:
    using QmpPartitionScheme::QmpPartitionScheme;
    BB_SCHEME_CONSTRUCT(BBMgr_BH200_Broadcom, 0)

    void Initialize() override {
        RequireWindowGeometry();
        QmpPartitionScheme::Initialize();
        for (auto& list : m_LogicalBBList)
            if (!list) list.allocate(m_pFlashAPI, m_BlkBadMax + 1, "logical bad-block list", bbm::partition::kNoMemory);
    }
    bool HasSpecialBBmark() override { return false; }
    BB_SCHEME_DTOR(BBMgr_BH200_Broadcom)

protected:
    static constexpr uint64_t kXor = 0x1FC00000;
    static constexpr uint64_t kWindow = 0x20000000;  // 512 MiB
    static constexpr uint64_t kMiB128 = 0x8000000;
    static constexpr uint64_t kMiB256 = 0x10000000;

    // Main-area bytes of a block.
    uint64_t BlockBytes() const { return static_cast<uint64_t>(m_DataBytesPerPage) * m_PagesPerBlock; }

    // Only these main areas fill the window's XOR range exactly, so that every conversion
    // stays on the device and no two blocks share one.
    void RequireWindowGeometry() {
        const uint64_t b = BlockBytes();
        const uint64_t area = b * m_NumBlocks;
        const bool powerOfTwo = b != 0 && (b & (b - 1)) == 0;
        if (!powerOfTwo || !(area == kMiB128 || area == kMiB256 || (area >= kWindow && area % kWindow == 0)))
            BB_RAISE(hosterror::kUnsupported,
                     "XOR remapping needs a main area of 128 MiB, 256 MiB or a multiple of 512 MiB in blocks of a "
                     "power of two bytes");
    }

    void StartOffsetSet() {
        const uint64_t area = BlockBytes() * m_NumBlocks;
        m_dwStartOffset = 0;
        if (area <= kMiB128) m_dwStartOffset = 0x18000000;
        else if (area <= kMiB256) m_dwStartOffset = 0x10000000;
    }
    uint32_t DeviceToLogical(uint32_t d) const {
        const uint64_t b = BlockBytes();
        return static_cast<uint32_t>((((d * b) ^ kXor) - m_dwStartOffset) / b);
    }
    uint32_t LogicalToDevice(uint32_t l) const {
        const uint64_t b = BlockBytes();
        return static_cast<uint32_t>(((l * b + m_dwStartOffset) ^ kXor) / b);
    }

    void ReadPartitionOptions() override {
        QmpPartitionScheme::ReadPartitionOptions();
        StartOffsetSet();
        dbgprintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", static_cast<int>(m_NumBlocks), m_dwStartOffset);
    }
    // The root's checks, and every used partition starting inside the window.
    void CheckPartitionOptions() override {
        QmpPartitionScheme::CheckPartitionOptions();
        for (uint32_t n = 0; n < kParts; ++n)
            if (m_Part[n].used() && m_Part[n].start >= kWindow / BlockBytes())
                bbm::partition::RefuseOption(m_pFlashAPI, Naming().start(n));
    }
    void BuildSpecialBBMark() override {}

    // Each socket's bad blocks in logical numbers, ascending; the QMP walk over them; each
    // logical block found then stored as the device block under it.
    void MapBlocks() override {
        StartOffsetSet();
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            bbm::HostBuffer<uint32_t>& list = m_LogicalBBList[s];
            const uint32_t listed = m_pBBTable[s] ? std::min(m_NumBBListed[s], list.count()) : 0;
            for (uint32_t k = 0; k < listed; ++k) list[k] = DeviceToLogical(m_pBBTable[s][k].m_BlockNum);
            std::sort(list.get(), list.get() + listed);
            m_BlockMap.build(m_pFlashAPI, s, list.get(), listed, m_Part, kParts, ShortageFormat(), m_PartBadCount[s]);
            m_BlockMap.convert(s, [this](uint32_t l) {
                return l < m_NumBlocks ? LogicalToDevice(l) : bbm::partition::kNoBlock;
            });
        }
    }

    bbm::HostBuffer<uint32_t> m_LogicalBBList[MAX_SOCKET_NUM];
    uint32_t m_dwStartOffset = 0;  // processor address of logical block 0
};

BB_SCHEME_REGISTER(BBMgr_BH200_Broadcom, "BroadCom XOR Remapping", 0x56, "BBMgr_BH200_Broadcom.cpp")
