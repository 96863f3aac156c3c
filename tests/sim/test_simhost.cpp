// The simulated host firmware as the module sees it through its programming interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bus.h"
#include "sim/board/AddressMap.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"

namespace {

class Host : public ::testing::Test {
protected:
    ~Host() override { EXPECT_EQ(host.liveBuffers(), 0); }
    sim::SimHost host;
    FlashProgAPI& api = host;  // the module's view
};

TEST_F(Host, OptionsPresentAbsentAndZero) {
    uint32_t v = 77;
    EXPECT_EQ(api.SFValueGet("Erase before program", &v), 0);
    EXPECT_EQ(v, 77u);  // absent: the value is left alone
    host.setOption("Erase before program", 0);
    EXPECT_NE(api.SFValueGet("Erase before program", &v), 0);
    EXPECT_EQ(v, 0u);  // present with 0 is not absent
    host.setOption("Erase before program", 3);
    EXPECT_NE(api.SFValueGet("Erase before program", &v), 0);
    EXPECT_EQ(v, 3u);
    EXPECT_EQ(api.SFValueGet("erase before program", &v), 0);  // names match exactly
    host.clearOption("Erase before program");
    EXPECT_EQ(api.SFValueGet("Erase before program", &v), 0);
    EXPECT_EQ(api.SFValueGet(nullptr, &v), 0);
    EXPECT_EQ(host.optionsAsked().count("Erase before program"), 1u);
    EXPECT_EQ(host.optionsAsked().count("erase before program"), 1u);
}

TEST_F(Host, BuffersAreCountedAndFailuresInjectedByCall) {
    void* a = api.BufAlloc(64);
    void* b = api.BufAlloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(a)[63], 0);  // cleared
    EXPECT_EQ(host.liveBuffers(), 2);
    host.failBufAllocAt(2);  // the second call from now
    void* c = api.BufAlloc(8);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(api.BufAlloc(8), nullptr);
    void* d = api.BufAlloc(8);
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(host.bufAllocCalls(), 5u);
    EXPECT_EQ(host.liveBuffers(), 4);
    for (void* p : {b, a, d, c}) api.BufFree(p);
    api.BufFree(nullptr);
    EXPECT_EQ(host.liveBuffers(), 0);
    int notOurs = 0;
    EXPECT_THROW(api.BufFree(&notOurs), HostError);
    EXPECT_THROW(api.BufFree(a), HostError);  // freed twice
}

class HostOnBoard : public Host {
protected:
    sim::Board board;
};

TEST_F(HostOnBoard, DefaultFailureAnswerLeavesTheSocketOut) {
    EXPECT_EQ(board.fpga.activeDutMask(), 0xF);
    EXPECT_EQ(api.SocketFailReport(3, 0x2, 0x1040, 0xA5), 1);
    EXPECT_EQ(board.fpga.activeDutMask(), 0xD);
    EXPECT_EQ(api.SocketFailReport(10, 0x5, 0x2000, 0), 1);
    EXPECT_EQ(board.fpga.activeDutMask(), 0x8);
    EXPECT_EQ(api.SocketFailReport(11, 0x8, 0x3000, 0), 0);  // the last one
    EXPECT_EQ(board.fpga.activeDutMask(), 0x0);
    ASSERT_EQ(host.failures().size(), 3u);
    EXPECT_EQ(host.failures()[0].op, 3u);
    EXPECT_EQ(host.failures()[0].dutMask, 0x2);
    EXPECT_EQ(host.failures()[0].addr, 0x1040u);
    EXPECT_EQ(host.failures()[0].expected, 0xA5u);
    EXPECT_EQ(host.calls().front(), "SocketFailReport(3,2,4160,165)");
}

// The module leaves a socket out of the controller's mask for a moment (a bad block's
// erase); a failure of another socket then must not count that one as gone.
TEST_F(HostOnBoard, SocketsLeftAreCountedFromTheHostsOwnStates) {
    host.setSocketActive(1, false);
    host.setSocketActive(2, false);
    bus::write16(sim::addr::regIndex(6), 0x3000);       // sockets 3 and 4 (DUTs 1 and 0)
    api.DutStateSet(FlashProgAPI::SKT_STATE_LEFT_OUT, 3);  // the module's moment
    EXPECT_EQ(board.fpga.activeDutMask(), 0x1);
    EXPECT_EQ(api.SocketFailReport(2, 0x1, 7u << 12, 0), 1);  // socket 3 is still there
    EXPECT_EQ(host.liveDuts(), 0x2);
    EXPECT_EQ(board.fpga.activeDutMask(), 0x0);
    api.DutStateSet(FlashProgAPI::SKT_STATE_ACTIVE, 3);   // handed back, the failed one stays out
    EXPECT_EQ(board.fpga.activeDutMask(), 0x2);
    EXPECT_EQ(api.SocketFailReport(3, 0x2, 0, 0), 0);      // now none is left
    EXPECT_EQ(host.liveDuts(), 0x0);
}

TEST_F(HostOnBoard, ScriptedFailureAnswer) {
    host.setFailAnswer([](const sim::SocketFailure& f) { return f.op == 6 ? 0 : 1; });
    EXPECT_EQ(api.SocketFailReport(6, 0x1, 0, 1), 0);
    EXPECT_EQ(api.SocketFailReport(3, 0x1, 0, 1), 1);
    EXPECT_EQ(board.fpga.activeDutMask(), 0xF);  // the script decides alone
    EXPECT_EQ(host.failures().size(), 2u);
}

TEST_F(HostOnBoard, SocketStatesMoveTheSocketOutOfAndBackIntoTheActiveMask) {
    api.DutStateSet(FlashProgAPI::SKT_STATE_LEFT_OUT, 1);  // socket 1 is DUT 3
    EXPECT_EQ(board.fpga.activeDutMask(), 0x7);
    api.DutStateSet(FlashProgAPI::SKT_STATE_LEFT_OUT, 4);
    EXPECT_EQ(board.fpga.activeDutMask(), 0x6);
    api.DutStateSet(FlashProgAPI::SKT_STATE_ACTIVE, 1);
    EXPECT_EQ(board.fpga.activeDutMask(), 0xE);
    api.DutStateSet(FlashProgAPI::SKT_STATE_LEFT_OUT, 5);  // no such socket
    EXPECT_EQ(board.fpga.activeDutMask(), 0xE);
    // A socket the host failed stays out and no longer reports active.
    EXPECT_EQ(api.SocketFailReport(3, 0x2, 0, 0), 1);  // DUT 1 = socket 3
    EXPECT_EQ(api.SocketActiveGet(3), 0);
    api.DutStateSet(FlashProgAPI::SKT_STATE_ACTIVE, 3);
    EXPECT_EQ(board.fpga.activeDutMask(), 0xC);
}

TEST_F(Host, BlockAttributesTakeEffectAtOnceAndCommitsAreRecorded) {
    EXPECT_EQ(api.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 7), 1);  // all set at first
    api.BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 7, 0);
    EXPECT_EQ(api.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 7), 0);
    EXPECT_EQ(api.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_ERASE, 7), 1);  // per kind
    EXPECT_EQ(api.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 8), 1);
    api.BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 7, 1);
    EXPECT_EQ(api.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 7), 1);
    host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_ERASE, 3, false);
    EXPECT_EQ(api.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_ERASE, 3), 0);
    EXPECT_EQ(host.blockAttrCommits(), 0u);
    api.BlockAttrCommit();
    EXPECT_EQ(host.blockAttrCommits(), 1u);
    EXPECT_EQ(host.calls(), (std::vector<std::string>{"BlockAttrSet(1,7,0)", "BlockAttrSet(1,7,1)",
                                                      "BlockAttrCommit()"}));
}

TEST_F(Host, ErrorCallThrowsWhatTheHostSees) {
    try {
        api.ExceptionThrow(553, 120, "nand/x.cpp", "Unexpected setting for %s");
        FAIL() << "returned";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.line(), 120);
        EXPECT_EQ(e.file(), "nand/x.cpp");
        EXPECT_EQ(e.message(), "Unexpected setting for %s");
    }
    try {
        api.ExceptionThrow(33, 61, "include/FlashAlg.h", nullptr);
    } catch (const HostError& e) {
        EXPECT_EQ(e.message(), "");
    }
}

TEST_F(Host, JobInformation) {
    EXPECT_STREQ(api.InfoStringGet(FlashProgAPI::INFO_IMAGE_SIZE), "0");
    host.setImage(std::vector<uint8_t>(4096, 0x5A));
    EXPECT_STREQ(api.InfoStringGet(FlashProgAPI::INFO_IMAGE_SIZE), "4096");
    EXPECT_EQ(api.InfoStringGet(1234), nullptr);
    EXPECT_EQ(api.ConfigFlagGet(FlashProgAPI::CONFIG_IMAGE_LOW_BYTE_FIRST), 0u);
    host.setConfigFlag(FlashProgAPI::CONFIG_IMAGE_LOW_BYTE_FIRST, 1);
    EXPECT_EQ(api.ConfigFlagGet(FlashProgAPI::CONFIG_IMAGE_LOW_BYTE_FIRST), 1u);
    EXPECT_EQ(api.JobTypeGet(), 1u);
    host.setJobType(2);
    EXPECT_EQ(api.JobTypeGet(), 2u);
    host.setOperation(9);
    EXPECT_EQ(api.OperationGet()[0], 9u);
    host.setSocketActive(3, false);
    EXPECT_EQ(api.SocketActiveGet(3), 0);
    EXPECT_EQ(api.SocketActiveGet(4), 1);
    EXPECT_EQ(api.SocketActiveGet(0), 0);
    EXPECT_EQ(api.SocketActiveGet(5), 0);
    uint8_t* ws = nullptr;
    EXPECT_EQ(api.WorkSpaceGet(ws), 0u);
    host.setWorkSpace(1024);
    EXPECT_EQ(api.WorkSpaceGet(ws), 1024u);
    EXPECT_NE(ws, nullptr);
}

TEST_F(Host, StopRequestsFromTheNthCheck) {
    EXPECT_EQ(api.SysEvtChk(), 0);
    host.stopAfterChecks(3);
    EXPECT_EQ(api.SysEvtChk(), 0);
    EXPECT_EQ(api.SysEvtChk(), 0);
    EXPECT_NE(api.SysEvtChk(), 0);
    EXPECT_NE(api.SysEvtChk(), 0);
    host.stopAfterChecks(0);
    EXPECT_EQ(api.SysEvtChk(), 0);
}

TEST_F(Host, ImageAndWindows) {
    std::vector<uint8_t> image(10 * 16);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
    host.setImage(image);
    ImagePageInfo w = host.window(2, 3, 16);
    EXPECT_EQ(w.beg_addr, 32u);
    EXPECT_EQ(w.beg_addr64, 32u);
    EXPECT_EQ(w.first_blk, 2u);
    EXPECT_EQ(w.num_blks, 3u);
    ASSERT_NE(w.beg_data_p, nullptr);
    EXPECT_EQ(w.beg_data_p[0], 32);
    EXPECT_EQ(w.end_data_p - w.beg_data_p, 47);
    ImagePageInfo tail = host.window(9, 4, 16);  // cut at the image end
    EXPECT_EQ(tail.end_data_p - tail.beg_data_p, 15);

    // Up to the program extent the windows reach past the image as erased bytes; the
    // image and its size stay as they were.
    host.setProgramExtent(12 * 16);
    ImagePageInfo past = host.window(9, 3, 16);
    ASSERT_EQ(past.end_data_p - past.beg_data_p, 47);
    EXPECT_EQ(past.beg_data_p[15], 159);
    EXPECT_EQ(past.beg_data_p[16], 0xFF);
    EXPECT_EQ(past.beg_data_p[47], 0xFF);
    ImagePageInfo beyond = host.window(11, 4, 16);  // cut at the extent
    EXPECT_EQ(beyond.end_data_p - beyond.beg_data_p, 15);
    EXPECT_EQ(host.image().size(), 160u);
    EXPECT_STREQ(api.InfoStringGet(FlashProgAPI::INFO_IMAGE_SIZE), "160");

    // A copy reaches the extent too, past the image as erased bytes; a pointer only the image.
    uint8_t buf[8] = {};
    uint8_t* p = buf;
    EXPECT_EQ(api.ImageBufGet(155, &p, 8), 8u);
    EXPECT_EQ(buf[0], 155);
    EXPECT_EQ(buf[4], 159);
    EXPECT_EQ(buf[5], 0xFF);
    EXPECT_EQ(buf[7], 0xFF);
    EXPECT_EQ(api.ImageBufGet(190, &p, 8), 2u);  // cut at the extent
    EXPECT_EQ(api.ImageBufGet(192, &p, 8), 0u);
    p = nullptr;
    EXPECT_EQ(api.ImageBufGet(4, &p, 8), 8u);
    EXPECT_EQ(p, host.image().data() + 4);
    p = nullptr;
    EXPECT_EQ(api.ImageBufGet(160, &p, 8), 0u);
    host.setProgramExtent(0);
    p = buf;
    EXPECT_EQ(api.ImageBufGet(155, &p, 8), 5u);  // without an extent, only what the image holds
}

// A shared image is read where its owner keeps it, not copied; past its bytes up to what the
// host holds it reads erased, in windows, image buffers and the mass-storage stream alike.
TEST_F(Host, SharedImageIsReadInPlaceAndErasedPastItsBytes) {
    std::vector<uint8_t> image(150);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
    host.shareImage(image.data(), image.size(), 10 * 16);
    EXPECT_TRUE(host.image().empty());
    EXPECT_STREQ(api.InfoStringGet(FlashProgAPI::INFO_IMAGE_SIZE), "160");

    ImagePageInfo w = host.window(2, 3, 16);
    EXPECT_EQ(w.beg_data_p, image.data() + 32);
    EXPECT_EQ(w.end_data_p, image.data() + 79);
    ImagePageInfo tail = host.window(8, 4, 16);  // cut at what the host holds
    ASSERT_EQ(tail.end_data_p - tail.beg_data_p, 31);
    EXPECT_EQ(tail.beg_data_p[21], 149);
    EXPECT_EQ(tail.beg_data_p[22], 0xFF);
    EXPECT_EQ(tail.beg_data_p[31], 0xFF);

    uint8_t buf[8] = {};
    uint8_t* p = buf;
    EXPECT_EQ(api.ImageBufGet(146, &p, 8), 8u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8), (std::vector<uint8_t>{146, 147, 148, 149, 0xFF, 0xFF, 0xFF, 0xFF}));
    p = nullptr;
    EXPECT_EQ(api.ImageBufGet(4, &p, 8), 8u);
    EXPECT_EQ(p, image.data() + 4);
    p = nullptr;
    ASSERT_EQ(api.ImageBufGet(148, &p, 20), 12u);
    EXPECT_EQ(p[1], 149);
    EXPECT_EQ(p[2], 0xFF);
    EXPECT_EQ(api.ImageBufGet(160, &p, 8), 0u);

    uint8_t streamed[4] = {};
    EXPECT_EQ(host.streamRead(148, streamed, 4), 4u);
    EXPECT_EQ(std::vector<uint8_t>(streamed, streamed + 4), (std::vector<uint8_t>{148, 149, 0xFF, 0xFF}));
    uint64_t state = 0, position = 0, size = 0;
    ASSERT_EQ(api.MassStorageCmd(FlashProgAPI::MS_CMD_QUERY, state, position, size), 1);
    EXPECT_EQ(size, 160u);
}

TEST_F(Host, EventLogAndCallsInOrder) {
    api.Post2EvtLog("one");
    api.Post2EvtLog(nullptr);
    api.Post2EvtLog("two");
    EXPECT_EQ(host.eventLog(), (std::vector<std::string>{"one", "", "two"}));
    api.Supply1Set(180, 1);
    api.PinSet(5, 1, 0, 0);
    api.PowerStateSet(1);
    EXPECT_EQ(host.calls(), (std::vector<std::string>{"Supply1Set(180,1)", "PinSet(5,1,0,0)", "PowerStateSet(1)"}));
}

}  // namespace
