#include "bbm/codes/Crc16.h"

namespace bbm::codes {

uint16_t Crc16(const uint8_t* data, uint32_t length, uint16_t crc) {
    uint32_t c = crc;
    for (uint32_t i = 0; i < length; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const uint32_t in = (data[i] >> bit) & 1u;
            const uint32_t out = (c >> 15) & 1u;
            c = (c << 1) & 0xFFFFu;
            if (in != out) c ^= kCrc16Polynomial;
        }
    }
    return static_cast<uint16_t>(c);
}

}  // namespace bbm::codes
