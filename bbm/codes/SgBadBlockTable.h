// The SG bad-block table: two copies at the top of each device, the main copy in the highest
// good block, the mirror in the next good block below it, each in pages 0 and 1 of its block
// (pages of 2048 data bytes and a 64-byte spare area; values little-endian):
//   page 0 (header): 42 42 54 00 ("BBT"), 0, the copy number (0 main, 1 mirror), 0x200,
//     the socket's count of listed bad blocks, as u32s; bytes 20..30 0x00, then 0xFF;
//   page 1 (blocks): two bits per block, block b in byte b / 4 at bits 2 * (b % 4) and the
//     next one up, 11 good, 00 bad; every other byte 0xFF;
//   both pages: the chunk word of each 256-byte eighth of the data area at data bytes + 2m
//     (m = 0..7) of the spare area, the rest of the spare 0xFF.
// The table pages of all four sockets are built in the host's work space: socket s owns the
// four pages from s * 4 pages on (main header, main blocks, mirror header, mirror blocks).
// A scheme writing the table hands it to the algorithm as its two highest logical blocks:
// N - 1 the main copy, N - 2 the mirror.
#pragma once
#include <cstdint>

#include "bbm/HostBuffer.h"
#include "platform/ProgAPI.h"

namespace bbm::codes {

class SgBadBlockTable {
public:
    static constexpr uint32_t kDataWords = 2048;     // the one page size the table is laid out for
    static constexpr uint32_t kMarkOffset = 48;      // where the factory mark is read
    static constexpr uint32_t kMaxBlocks = 8192;     // two bits per block in 2048 bytes
    static constexpr uint32_t kCopies = 2;
    static constexpr uint32_t kPagesPerCopy = 2;
    static constexpr uint32_t kWorkSpacePages = 4 * kCopies * kPagesPerCopy;
    static constexpr uint32_t kChunks = 8;

    // The mark offset of a scheme writing the table on pages of `dataWords`: 48; any other
    // page size raises 553 "Not supported NAND GEOMETRY " through `api`.
    static uint32_t MarkOffsetFor(FlashProgAPI* api, uint32_t dataWords);

    // The device: its blocks, data bytes and bytes per page (data and spare). More blocks
    // than a block page describes raise 552.
    void Setup(FlashProgAPI* api, uint32_t numBlocks, uint32_t dataBytes, uint32_t pageBytes);
    uint32_t MainBlock() const { return m_NumBlocks - 1; }
    uint32_t MirrorBlock() const { return m_NumBlocks - 2; }
    bool IsTableBlock(uint32_t logical) const { return logical == MainBlock() || logical == MirrorBlock(); }
    // Flags the two table blocks for programming, main first; the caller commits.
    void DeclareTableBlocks() const;
    // The host's work space, which must hold the 16 table pages (else 545), and the erased
    // page served where the host's window holds none.
    void TakeWorkSpace();
    // Every copy of every socket back to the unbuilt pattern: bytes 0..30 0x00, the rest 0xFF.
    void Reset();
    // The device block of copy `copy` (0 main, 1 mirror) on a socket with these listed bad
    // blocks: its highest and its second-highest good block; 0xFFFFFFFF when it has none.
    uint32_t Placement(uint32_t copy, const uint32_t* bad, uint32_t count) const;
    // Headers, block pages and chunk words of socket s from its listed bad blocks.
    void Build(int s, const uint32_t* bad, uint32_t count);
    // Page `page` of copy `copy` of socket s: data then spare, one page of bytes.
    uint8_t* Page(int s, uint32_t copy, uint32_t page) const;
    // Program and verify data of logical `block`, page `page`, when it is a table block's:
    // pages 0 and 1 per socket (perSocket true, out[s] for socket s); a later page from
    // `windowPage`, or erased where the host's window holds none (out[0..3] alike). False,
    // and nothing touched, for a block that is no table block.
    bool PageData(uint32_t block, uint32_t page, uint8_t* windowPage, bool& perSocket, uint8_t** out) const;

private:
    void Raise(uint32_t code, uint16_t line, const char* text) const;

    FlashProgAPI* m_pApi = nullptr;
    uint32_t m_NumBlocks = 0;
    uint32_t m_DataBytes = 0;
    uint32_t m_PageBytes = 0;
    uint8_t* m_pWorkSpace = nullptr;
    HostBuffer<uint8_t> m_ErasedPage;
};

}  // namespace bbm::codes
