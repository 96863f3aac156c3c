// "MPF IECC": up to 16 partitions, "QMP Partition n Start" .. "End" (device blocks,
// inclusive) holding "Length" image blocks each, the used ones first and ascending; only
// the partitions' first Length blocks are programmed, each partition, the last included,
// over its own good blocks from its Start, with the image's pages as they stand. No
// bad-block table is written: from logical block "Internal ECC Starting Block #" on (every
// block when the option is absent) the device's on-chip ECC is on while blocks are
// programmed and verified, and verify leaves the spare area to it there. The target finds
// a block's factory mark in spare position 5 on 512-byte pages, else 0 (and at "Bad Block
// Marker Offset" when "Special BB Mark Valid" is set).
#include "bbm/codes/TwoBitTable.h"
#include "bbm/partition/NfcBbtPartitionFrame.h"

class BBMgr_MPF_IECC : public NfcBbtPartitionFrame {
public:
    using NfcBbtPartitionFrame::NfcBbtPartitionFrame;
    BB_SCHEME_CONSTRUCT(BBMgr_MPF_IECC, 0)

    int QueryExpOnChipECCState(int block) override {
        return static_cast<uint32_t>(block) >= m_IntEccStartBlock ? 15 : 0;
    }
    ~BBMgr_MPF_IECC() override = default;

protected:
    bool HasTable() const override { return false; }
    void ReadSchemeOptions() override {
        m_DebugLevel = OptionOr("Debug Messages in Eventlog", 1);
        m_IntEccStartBlock = OptionOr("Internal ECC Starting Block #", 0);
    }
    void PostBuiltOn() override {
        Post(strprintf("BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d", __DATE__, __TIME__,
                       static_cast<int>(m_IntEccStartBlock), static_cast<int>(m_DebugLevel)));
    }
    const char* AllocationText() const override { return "Malloc is not successful."; }
    TableRule TableRuleNow() const override { return TableRule::None; }
    const char* PreProgramFormat() const override { return ""; }
    void PostSearch(int) override {}
    uint32_t PatternOffset() const override { return 0; }
    uint32_t TableSectorBytes() const override { return bbm::codes::kBbtSectorMainBytes; }

private:
    uint32_t m_IntEccStartBlock = 0;
};

BB_SCHEME_REGISTER(BBMgr_MPF_IECC, "MPF IECC", 0x101, "BBMgr_MPF_IECC.cpp")
