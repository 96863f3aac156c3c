// A table page as the core hands it to a scheme at power-up (the table-page protocol): one
// 16-bit value per device word, the byte of an 8-bit device in its low half. Turned back
// into the page's bytes in device order (word k = bytes 2k, high, and 2k + 1).
#pragma once
#include <cstdint>

#include "platform/byteorder.h"

namespace bbm::partition {

inline void TablePageFromWords(const uint16_t* words, uint32_t count, uint32_t bytesPerWord, uint8_t* page) {
    for (uint32_t w = 0; w < count; ++w) {
        if (bytesPerWord == 2) be::setWord(page, w, words[w]);
        else page[w] = static_cast<uint8_t>(words[w]);
    }
}

}  // namespace bbm::partition
