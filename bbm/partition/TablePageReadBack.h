// Serving the core's table-page protocol (BB_QueryStyle 2) from a partition scheme. With
// "bad block detection" set, power-up reads each page BB_TableQueryPage names on all four
// sockets and hands it to BB_TableAnalyzeResult as one array of 16-bit device words per DUT;
// afterwards BB_GetBadBlockInfo either fills the core's per-block table from the tables
// found (bit s of byte b: block b bad on DUT s) and answers true, or answers false and the
// core reads the factory marks (or fails the sockets, with "bad block detection" 1).
//
//   bbm::partition::TableReadBack m_ReadBack;                 // a member
//   Initialize:              m_ReadBack.allocate(m_pFlashAPI, m_NumBlocks, "bad block info");
//   BB_InitialHandleBBMark:  m_ReadBack.clear();              // every mark scan starts afresh
//   BB_TableAnalyzeResult:   ReadTablePage(pages[s], m_WordsPerPage, m_BytesPerWord, page);
//                            ... m_ReadBack.markBad(s, b); m_ReadBack.found(s, block, i);
//   BB_GetBadBlockInfo:      return m_ReadBack.anyFound() && m_ReadBack.copyTo(table);
#pragma once
#include <cstdint>

#include "bbm/HostBuffer.h"
#include "platform/ProgAPI.h"

namespace bbm::partition {

// The words the core read from a page, as the page's bytes: on a 16-bit device word k is
// bytes 2k (high) and 2k + 1 (low), on an 8-bit device each word's low byte is one byte.
// `out` takes count * bytesPerWord bytes. (BadBlockMgr::BBTable_Flexmemcpy does the same
// from a byte buffer; the core's read-back arrays are words, so they come through here.)
void PageWordsToBytes(const uint16_t* words, uint32_t count, uint32_t bytesPerWord, uint8_t* out);

// Exchanges the two bytes of every byte pair of `length` bytes (a trailing odd byte stays).
void SwapBytePairs(uint8_t* bytes, uint32_t length);

// A page read back, as the scheme built it before its 16-bit exchange: PageWordsToBytes,
// then on a 16-bit device SwapBytePairs over the whole page.
void ReadTablePage(const uint16_t* words, uint32_t count, uint32_t bytesPerWord, uint8_t* out);

// What the tables read back at one mark scan say: per block the DUTs whose table lists it
// bad, and per DUT whether (and in which block) its table was found.
class TableReadBack {
public:
    static constexpr int kSockets = 4;

    // One byte per device block, in a host buffer kept for the scheme's life (allocated only
    // once); a buffer the host cannot give raises 553 with `failText`, else "Allocation of
    // <what> Failed.".
    void allocate(FlashProgAPI* api, uint32_t blocks, const char* what, const char* failText = nullptr);
    // No table found, no block bad: the start of every mark scan.
    void clear();
    // DUT s's table lists `block` bad (a block past the device is left out).
    void markBad(int s, uint32_t block);
    // DUT s's table was found in `block`, at read-back page `index`.
    void found(int s, uint32_t block, int index);

    bool anyFound() const { return lastIndex_ >= 0; }
    bool foundOn(int s) const { return foundOn_[s]; }
    uint32_t foundBlock(int s) const { return foundBlock_[s]; }
    // The read-back page index at which a table was last found; -1: none.
    int lastIndex() const { return lastIndex_; }
    // The DUTs of `duts` on which no table was found.
    uint8_t withoutTable(uint16_t duts) const;
    // The per-block bits into the core's table (one byte per device block); false for a
    // null table.
    bool copyTo(uint8_t* table) const;
    uint8_t at(uint32_t block) const { return info_ && block < blocks_ ? info_[block] : 0; }

private:
    HostBuffer<uint8_t> info_;
    uint32_t blocks_ = 0;
    bool foundOn_[kSockets] = {false, false, false, false};
    uint32_t foundBlock_[kSockets] = {0, 0, 0, 0};
    int lastIndex_ = -1;
};

}  // namespace bbm::partition
