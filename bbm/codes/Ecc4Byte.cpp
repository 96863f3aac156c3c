#include "bbm/codes/Ecc4Byte.h"

#include "bbm/codes/BitFields.h"
#include "platform/byteorder.h"

namespace bbm::codes {

uint32_t Power2(int k) { return k >= 0 && k < 32 ? 1u << k : 0u; }

void ComputeECC_V1(const uint8_t* data, uint8_t* out, int offset) {
    const detail::ByteRunParities p = detail::FoldBytes(data + offset, 512);
    const uint32_t cols = p.ColumnParities();
    // Column masks 0x55, 0x33, 0x0F are the even halves, 0xAA, 0xCC, 0xF0 the odd ones.
    uint32_t even = (cols & 1u) | (cols >> 2 & 1u) << 1 | (cols >> 4 & 1u) << 2;
    uint32_t odd = (cols >> 1 & 1u) | (cols >> 3 & 1u) << 1 | (cols >> 5 & 1u) << 2;
    for (unsigned k = 0; k < 9; ++k) {
        even += p.EvenLine(k) * Power2(static_cast<int>(k) + 3);
        odd += p.OddLine(k) * Power2(static_cast<int>(k) + 3);
    }
    be::put16(out, static_cast<uint16_t>(~odd));
    be::put16(out + 2, static_cast<uint16_t>(~even));
}

}  // namespace bbm::codes
