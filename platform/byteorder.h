// The target is big-endian: device word k of a byte buffer is buf[2k] << 8 | buf[2k+1].
// All word access to byte buffers goes through these helpers.
#pragma once
#include <cstdint>

namespace be {
inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline void put16(uint8_t* p, uint16_t v) { p[0] = static_cast<uint8_t>(v >> 8); p[1] = static_cast<uint8_t>(v); }
inline uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline void put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24); p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8); p[3] = static_cast<uint8_t>(v);
}
// Word k of a buffer.
inline uint16_t word(const uint8_t* buf, uint32_t k) { return get16(buf + 2 * k); }
inline void setWord(uint8_t* buf, uint32_t k, uint16_t v) { put16(buf + 2 * k, v); }
// Words [0, n) of a buffer into `out`, and `in` into them: word() and setWord() over a run
// that does not overlap the other side, which lets the compiler do many at once.
inline void words(const uint8_t* __restrict buf, uint16_t* __restrict out, uint32_t n) {
    for (const uint16_t* end = out + n; out != end; ++out, buf += 2) *out = static_cast<uint16_t>(buf[0] << 8 | buf[1]);
}
inline void setWords(uint8_t* __restrict buf, const uint16_t* __restrict in, uint32_t n) {
    for (const uint16_t* end = in + n; in != end; ++in, buf += 2) {
        buf[0] = static_cast<uint8_t>(*in >> 8);
        buf[1] = static_cast<uint8_t>(*in);
    }
}
// Little-endian forms, for layouts a target defines that way.
inline uint16_t getLe16(const uint8_t* p) { return static_cast<uint16_t>(p[1] << 8 | p[0]); }
inline void putLe16(uint8_t* p, uint16_t v) { p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); }
inline uint32_t getLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[1]) << 8 | p[0];
}
inline void putLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16); p[3] = static_cast<uint8_t>(v >> 24);
}
}  // namespace be
