// "EMP File System for SDKR2A" 0x92: blocks 0 and 1 (the target's MBBS and IFBS blocks)
// must be good, marks are read at spare positions 0, 1 and 5.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/SpecialMark.h"
#include "support/SchemeDriver.h"

using testsupport::ExpectHostError;
using testsupport::SchemeDriver;

namespace {

// Covers the mark descriptor the scheme hands out and the extra demand on block 1, which fails a
// socket on top of the common check of block 0. The sockets that pass are programmed with their
// bad blocks skipped, and a power-up ends early only when no socket is left.
constexpr uint32_t kEmp = 0x92;

// Matches the whole line, tabs and line end included.
bool logged(const SchemeDriver& d, const std::string& line) {
    for (const auto& l : d.host.eventLog())
        if (l == line) return true;
    return false;
}

TEST(MbbsIfbs, TheDescriptorIsTheSameOnBothWidthsAndGoesBackWithTheScheme) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16-bit" : "8-bit");
        SchemeDriver d(wide ? testsupport::SmallDevice16() : testsupport::TestDevice8Bit());
        BadBlockMgr* s = d.construct(kEmp);
        // Fatal, so that the pointer fetched next is not read when the scheme has no descriptor.
        ASSERT_TRUE(s->HasSpecialBBmark());
        const uint16_t* codes = s->GetSpecialBBmark();
        EXPECT_EQ(std::vector<uint16_t>(codes, codes + 7), (std::vector<uint16_t>{3, 3, 0, 0, 0, 3, 15}));
        // The descriptor is the scheme's one host buffer and goes back when the scheme is
        // destroyed, so codes must not be read after that.
        EXPECT_EQ(d.host.liveBuffers(), 1);
        d.destroy();
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
}

TEST(MbbsIfbs, ADescriptorTheHostCannotGiveIsRefused) {
    SchemeDriver d(testsupport::SmallDevice16());
    d.host.failBufAllocAt(1);
    ExpectHostError([&] { d.construct(kEmp); }, 553,
                    std::string("Allocation of special bad block mark descriptor Failed."));
}

TEST(MbbsIfbs, ABadIfbsBlockFailsItsSocketAndTheOthersGoOn) {
    SchemeDriver d(testsupport::SmallDevice16());
    d.setBadBlocks(1, {1});
    d.setBadBlocks(2, {3});
    d.construct(kEmp);
    EXPECT_FALSE(d.powerUp());
    EXPECT_TRUE(logged(d, "\tIFBS block of DUT2\tis bad\n"));
    ASSERT_EQ(d.host.failures().size(), 1u);
    const auto& f = d.host.failures()[0];
    EXPECT_EQ(f.op, 6u);
    // Mask 0x2 is socket index 1, which the IFBS line calls DUT2, counting from 1.
    EXPECT_EQ(f.dutMask, 0x2);
    EXPECT_EQ(f.addr, 0u);
    EXPECT_EQ(f.expected, 0u);
    d.program();
    EXPECT_TRUE(d.device(1).empty());
    // Bad block 3 is skipped, so image block 3 lands in block 4.
    EXPECT_EQ(d.layout(2)[3], 4u);
    EXPECT_EQ(d.read(2), d.host.image());
    EXPECT_EQ(d.read(0), d.host.image());
}

TEST(MbbsIfbs, AZeroAnswerEndsThePowerUp) {
    struct Case {
        const char* what;
        uint32_t bad;
        std::vector<std::string> lines;   // the failure lines posted
    } cases[] = {
        // The common check comes first; once the host ended the job the MBBS line is not posted.
        {"bad block 0", 0, {"Block 0 is bad on Skt3"}},
        {"bad block 1", 1, {"\tIFBS block of DUT2\tis bad\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(testsupport::SmallDevice16());
        // With one active socket, a single failure leaves none, so powerUp returns true. Index 1
        // appears as Skt3 in the common text and as DUT2 in the other.
        d.setActive(0x2);
        d.setBadBlocks(1, {c.bad});
        d.construct(kEmp);
        EXPECT_TRUE(d.powerUp());
        std::vector<std::string> failureLines;
        for (const auto& l : d.host.eventLog())
            if (l.find("is bad") != std::string::npos) failureLines.push_back(l);
        EXPECT_EQ(failureLines, c.lines);
        EXPECT_EQ(d.host.failures().size(), 1u);
    }
}

}  // namespace
