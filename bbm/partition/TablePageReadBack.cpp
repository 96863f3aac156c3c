// Reading a scheme's table pages back at power-up.
#include "bbm/partition/TablePageReadBack.h"

#include <cstring>

#include "platform/byteorder.h"

namespace bbm::partition {

// Turns table pages read from the device back into bytes and collects what the tables say about
// bad blocks. ReadTablePage does the conversion; the caller interprets the bytes and reports
// through markBad and found. Both write to state that clear resets before a new scan, and copyTo
// hands out the collected per-block bits.
void PageWordsToBytes(const uint16_t* words, uint32_t count, uint32_t bytesPerWord, uint8_t* out) {
    if (bytesPerWord == 2) {
        for (uint32_t k = 0; k < count; ++k) be::setWord(out, k, words[k]);
    } else {
        for (uint32_t k = 0; k < count; ++k) out[k] = static_cast<uint8_t>(words[k]);
    }
}

void SwapBytePairs(uint8_t* bytes, uint32_t length) {
    // Testing i + 1 keeps a length of 0 or 1 from touching any byte.
    for (uint32_t i = 0; i + 1 < length; i += 2) {
        const uint8_t a = bytes[i];
        bytes[i] = bytes[i + 1];
        bytes[i + 1] = a;
    }
}

void ReadTablePage(const uint16_t* words, uint32_t count, uint32_t bytesPerWord, uint8_t* out) {
    PageWordsToBytes(words, count, bytesPerWord, out);
    // Word 0x1234 becomes bytes 12 34 in the first step and 34 12 after this exchange.
    if (bytesPerWord == 2) SwapBytePairs(out, count * 2);
}

void TableReadBack::allocate(FlashProgAPI* api, uint32_t blocks, const char* what, const char* failText) {
    if (!info_) info_.allocate(api, blocks, what, failText);
    // The size comes from the buffer kept, not from the argument, so a later call with another
    // block count cannot move the bounds past it.
    blocks_ = info_.count();
    clear();
}

void TableReadBack::clear() {
    if (info_) std::memset(info_.get(), 0, blocks_);
    for (int s = 0; s < kSockets; ++s) {
        foundOn_[s] = false;
        foundBlock_[s] = 0;
    }
    lastIndex_ = -1;
}

void TableReadBack::markBad(int s, uint32_t block) {
    // The bits add up over the sockets: a block listed bad on sockets 0 and 2 reads 5.
    if (info_ && block < blocks_ && s >= 0 && s < kSockets) info_[block] = static_cast<uint8_t>(info_[block] | 1u << s);
}

void TableReadBack::found(int s, uint32_t block, int index) {
    if (s < 0 || s >= kSockets) return;
    foundOn_[s] = true;
    foundBlock_[s] = block;
    lastIndex_ = index;
}

uint8_t TableReadBack::withoutTable(uint16_t duts) const {
    uint8_t out = 0;
    for (int s = 0; s < kSockets; ++s)
        if ((duts & (1u << s)) && !foundOn_[s]) out = static_cast<uint8_t>(out | 1u << s);
    return out;
}

bool TableReadBack::copyTo(uint8_t* table) const {
    if (!table) return false;
    if (info_) std::memcpy(table, info_.get(), blocks_);
    return true;
}

}  // namespace bbm::partition
