// Word access to byte buffers: device word k is buf[2k] << 8 | buf[2k+1] on every build.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/byteorder.h"

namespace {

TEST(ByteOrder, BigEndianWordsAndLongs) {
    const uint8_t buf[] = {0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF};
    EXPECT_EQ(be::get16(buf), 0x1234);
    EXPECT_EQ(be::word(buf, 1), 0xABCD);
    EXPECT_EQ(be::word(buf, 2), 0x00FF);
    EXPECT_EQ(be::get32(buf), 0x1234ABCDu);
    EXPECT_EQ(be::get32(buf + 2), 0xABCD00FFu);

    uint8_t out[6] = {};
    be::put32(out, 0xDEADBEEFu);
    be::setWord(out, 2, 0x0102);
    const uint8_t want[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02};
    EXPECT_EQ(0, std::memcmp(out, want, sizeof want));
    be::put16(out + 1, 0xFFEE);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0xEE);
}

TEST(ByteOrder, LittleEndianForms) {
    const uint8_t buf[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(be::getLe16(buf), 0x3412);
    EXPECT_EQ(be::getLe32(buf), 0x78563412u);
    uint8_t out[4] = {};
    be::putLe32(out, 0x78563412u);
    EXPECT_EQ(0, std::memcmp(out, buf, 4));
    be::putLe16(out, 0xBEEF);
    EXPECT_EQ(out[0], 0xEF);
    EXPECT_EQ(out[1], 0xBE);
}

TEST(ByteOrder, HelpersMatchTheTargetsMemoryOrder) {
    // On the big-endian target a word in memory reads as the helpers read it; elsewhere the
    // helpers still give the target's order.
    uint16_t native = 0x1234;
    uint8_t bytes[2];
    std::memcpy(bytes, &native, 2);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    EXPECT_EQ(be::get16(bytes), 0x1234);
    EXPECT_EQ(sizeof(void*), 4u);
#else
    EXPECT_EQ(be::get16(bytes), 0x3412);
#endif
    uint8_t put[2];
    be::put16(put, 0x1234);
    EXPECT_EQ(put[0], 0x12);
}

}  // namespace
