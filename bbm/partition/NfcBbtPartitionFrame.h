// The frame of the partition schemes for targets whose i.MX NAND flash controller reads an
// on-device bad-block table: the 16 QMP partitions by block number (used ones first and
// ascending), only the partitions' data blocks programmed, each partition but the last
// written over its own good blocks from its Start; the last used one is the table
// partition. Each socket's table (logical block N - 1, and where a scheme has one, its
// mirror on N - 2) is rebuilt from that socket's bad-block list and written before the
// program pass as the pre-program block; with "bad block detection" set, power-up reads
// page 0 of the device's last four blocks back and hands the core the blocks the tables
// list, so a reprogrammed device keeps its target's view. The schemes on it differ in the
// table page they build, its check code and texts, which the hooks below give.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bbm/HostBuffer.h"
#include "bbm/partition/QmpPartitionScheme.h"
#include "bbm/partition/TablePageReadBack.h"

class NfcBbtPartitionFrame : public QmpPartitionScheme {
public:
    using QmpPartitionScheme::QmpPartitionScheme;

    // The geometry check, the scheme's own options and its built-on line, the common
    // options, the buffers, the partitions (each checked as read), the declarations (one
    // commit), the maps and the mark descriptor.
    void Initialize() override;
    // 552 "Wrong Block # Passed In" past the last block; else the maps.
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The common checks; when they let the power-up go on, the maps and the tables' lines.
    bool BadBlocksReadNotify() override;
    // The table block, logical N - 1, on the blocks the maps give it.
    int GetNumBlocksPreProg() override { return HasTable() ? 1 : 0; }
    int GetPreProgBlock(uint32_t index, uint32_t* physical) override;

    // The table-page protocol: page 0 of blocks N - 4 .. N - 1.
    int BB_QueryStyle() override { return 2; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** pages) override;
    int BB_TableGetNumPages() override { return HasTable() ? kReadBackPages : 0; }
    // The tables found, merged per socket; an active socket without one among sockets with
    // one is failed ("Fresh and Reprogram devices are mixed %x", (6, mask, 0x4242, 1)).
    bool BB_GetBadBlockInfo(uint8_t* table) override;

    ~NfcBbtPartitionFrame() override = default;

protected:
    static constexpr int kReadBackPages = 4;
    // How the table partition's logical blocks find their blocks.
    enum class TableRule {
        None,           // skipped over its bad blocks like the others
        TopFromStart,   // N - 1 on its highest good block, the rest from Start upwards
        DownFromEnd,    // logical End, End - 1, ... on its good blocks from End downwards
    };

    // --- what each scheme gives ---
    virtual bool HasTable() const { return true; }
    // 552 for a device the table cannot describe, before anything else.
    virtual void CheckGeometry() {}
    // Options read before the built-on line.
    virtual void ReadSchemeOptions() {}
    virtual void PostBuiltOn() = 0;
    // 553 text of a buffer the host cannot give (null: "Allocation of %s Failed.").
    virtual const char* AllocationText() const { return nullptr; }
    // "Partition length exceeds partition size." among the partition checks, and a partition
    // whose End is -1 not checked.
    virtual bool ChecksLength() const { return true; }
    virtual TableRule TableRuleNow() const = 0;
    // The table partition's data blocks are declared from its End downwards.
    virtual bool DeclaresTableFromEnd() const { return TableRuleNow() == TableRule::DownFromEnd; }
    // "Debug Messages in Eventlog" read again (schemes that keep the last value read).
    virtual void RereadDebugLevel() {}
    virtual bool PrintsTablesAlways() const { return true; }
    virtual const char* PreProgramFormat() const = 0;
    // Read-back: the search line, where the pattern sits, the level that posts the
    // signature line, the sector size the table bytes run through, the line per page read.
    virtual void PostSearch(int index) = 0;
    virtual uint32_t PatternOffset() const = 0;
    virtual uint32_t SignatureLineLevel() const { return 1; }
    virtual uint32_t TableSectorBytes() const = 0;
    virtual void PostPageRead(int /*s*/, int /*index*/) {}
    // A table that lists the very block it was read from.
    virtual void OwnBlockListed(int s, uint32_t block, int index);

    // --- shared steps ---
    void ReadPartitionOptions() override;
    void DeclareBlocks() override;
    void MapBlocks();
    void PrintPartitionTable(int s, uint32_t n);
    void PrintMappedBlocks(int s);
    void Post(const std::string& line) { m_pFlashAPI->Post2EvtLog(line.c_str()); }
    // The image's page in the host's window, or erased bytes where the window holds none.
    const uint8_t* ImagePageOrErased(uint32_t block, uint32_t page, const ImagePageInfo& info);
    // A page of a table block other than the table page: the image's, erased outside the window.
    void TableBlockPage(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, const ImagePageInfo& info);
    // Every socket's table page as PER_DUT data (with `activeOnly`, null for the sockets
    // not taking part).
    void HandOutTablePages(uint8_t** data, bool activeOnly);
    // The words the core read from a page as its bytes, at the device's bus width (553
    // "Flexmemcpy Error\n" for another width).
    void Flexmemcpy(uint8_t* dst, const uint16_t* words, uint32_t count);
    // The two bytes of every byte pair exchanged, as 16-bit devices store table pages.
    static void SwapEndianBuff(uint8_t* buf, uint32_t length) { bbm::partition::SwapBytePairs(buf, length); }
    // Block b's field cleared in a table page; false past the table's blocks.
    bool MarkTableBad(uint8_t* page, uint32_t block, uint32_t tableBytes) const;

    bbm::HostBuffer<uint8_t> m_pTablePage[MAX_SOCKET_NUM];
    bbm::partition::TableReadBack m_ReadBack;
    uint32_t m_MaxPartitions = 0;
    uint32_t m_DebugLevel = 0;
    bool m_MixedEndsPowerUp = false;  // the host answered 0 to a mixed-devices report

private:
    void MapTableTopFromStart(int s, const bbm::partition::Partition& p);
    void MapTableDownFromEnd(int s, const bbm::partition::Partition& p);
    void PostTableMoved(int s, uint32_t block);
    std::vector<uint8_t> m_Erased;
};

// The frame with a main table on logical N - 1 and its mirror on N - 2, built on erased
// pages: table bytes 0..511 (blocks 0..2047) in sector 0, 512..1023 (blocks 2048..4095)
// from page byte 528 in sector 1; "Bbt0" or "1tbB", version 0x01 and two 0xFF at page bytes
// 512..518; each sector's check bytes from its byte 519 (page bytes 519 and 1047). "BBT
// Enabled" nonzero builds no table: the table partition is then an ordinary partition.
class NfcMainMirrorFrame : public NfcBbtPartitionFrame {
public:
    using NfcBbtPartitionFrame::NfcBbtPartitionFrame;

    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& info) override;
    ~NfcMainMirrorFrame() override = default;

protected:
    static constexpr uint32_t kMinPageBytes = 1056;
    static constexpr uint32_t kMaxBlocks = 4096;
    static constexpr uint32_t kSectorBytes = 528;
    static constexpr uint32_t kHeaderAt = 512;
    static constexpr uint32_t kCheckAt = 519;
    static constexpr uint32_t kCheckBytes = 9;

    // Scheme texts: the built-on line (date, time, "BBT Enabled", debug level), the search
    // line and the line per page read.
    virtual const char* BuiltOnFormat() const = 0;
    virtual const char* SearchFormat() const = 0;
    virtual const char* PageReadFormat() const = 0;
    // The "PageDataGet Blk:..." line before the "BBT Enabled" test (false: after it, only
    // when tables are built).
    virtual bool PostsPageLineFirst() const = 0;
    // Page bytes 512.. of a fresh table page: pattern, version, two 0xFF and what else the
    // scheme puts there.
    virtual void WriteHeader(uint8_t* at512, bool main) const = 0;
    // The nine check bytes of the sector at page + offset.
    virtual void SectorCheck(const uint8_t* page, uint8_t* check, uint32_t offset) const = 0;

    void CheckGeometry() override;
    void ReadSchemeOptions() override;
    void PostBuiltOn() override;
    const char* AllocationText() const override { return "Malloc is not successful."; }
    TableRule TableRuleNow() const override { return m_BbtEnabled ? TableRule::None : TableRule::DownFromEnd; }
    const char* PreProgramFormat() const override { return "PreProgram (BB-table) Block # %d "; }
    void PostSearch(int index) override;
    uint32_t PatternOffset() const override { return kHeaderAt; }
    uint32_t TableSectorBytes() const override { return kSectorBytes; }
    void PostPageRead(int s, int index) override;

    uint32_t m_BbtEnabled = 0;

private:
    void BuildTablePage(int s, uint32_t block);
};
