// Whole jobs of the plain skip variants and the MLC skip schemes, from job files as users
// write them, judged by the devices' contents, the read-back, the event log and the
// sockets' failure reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "ToolsSupport.h"
#include "include/ToolDoor.h"
#include "sim/job/Runner.h"
#include "tools/nandprog/JobFile.h"
#include "tools/nandprog/Nandprog.h"

using toolstest::Scratch;

namespace {

const sim::job::Geometry kGeometry = sim::job::moduleGeometry();

// What a job left: the runner's report and each socket's dump (index k - 1 = socket k).
struct Ran {
    sim::job::JobReport report;
    std::vector<std::vector<uint8_t>> dumps;
    std::vector<uint8_t> image;
};

const char* const kOperations = R"(["erase", "program", "verify", "read"])";
const char* const kWithBlankCheck = R"(["erase", "blank_check", "program", "verify", "read"])";

class SimpleSkipJobs : public ::testing::Test {
protected:
    void SetUp() override { writeImage(nandprog::generatedImage(5)); }
    void writeImage(const std::vector<uint8_t>& img) {
        image = img;
        scratch.write("image.bin", img);
    }
    std::string jobFile(uint32_t scheme, const std::string& body, const char* operations = kOperations,
                        const std::string& device = "") {
        const std::string head = device.empty() ? "" : "device = \"" + device + "\"\n";
        return scratch.write("job.toml", head + "image = \"image.bin\"\nwindow_blocks = 2\noperations = " +
                                             operations + "\n[options]\n\"Bad block handling type\" = " +
                                             std::to_string(scheme) + "\n" + body);
    }
    Ran run(uint32_t scheme, const std::string& body = "", const char* operations = kOperations,
            const std::string& device = "") {
        sim::job::Runner runner(nandprog::loadJobFile(jobFile(scheme, body, operations, device)));
        Ran r;
        r.report = runner.run();
        EXPECT_EQ(r.report.liveBuffersAfter, 0);
        EXPECT_TRUE(r.report.destroyed);
        for (unsigned k = 1; k <= 4; ++k) {
            std::ostringstream os;
            runner.writeDump(k, os);
            const std::string s = os.str();
            r.dumps.emplace_back(s.begin(), s.end());
        }
        return r;
    }
    // Bytes of (block, page), data then spare, in an image or a dump.
    static std::vector<uint8_t> pageOf(const std::vector<uint8_t>& v, uint32_t block, uint32_t page,
                                       const sim::job::Geometry& g = kGeometry) {
        const std::size_t at = (static_cast<std::size_t>(block) * g.pagesPerBlock + page) * g.pageBytes();
        if (at + g.pageBytes() > v.size()) return {};
        return std::vector<uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(at),
                                    v.begin() + static_cast<std::ptrdiff_t>(at + g.pageBytes()));
    }
    static std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);)
            if (l.find(part) != std::string::npos) out.push_back(l);
        return out;
    }

    Scratch scratch;
    std::vector<uint8_t> image;
};

const char* const kTwoSocketsBad = R"(
[socket.2]
bad_blocks = [1, 2]
[socket.4]
bad_blocks = [0x40, 3]
)";

TEST_F(SimpleSkipJobs, PlainVariantsLeaveTheDumpsOfSkipBadBlocks) {
    const Ran skip = run(0x1, kTwoSocketsBad);
    ASSERT_TRUE(skip.report.passed());
    for (uint32_t id : {0x17u, 0xC0u, 0xFBu, 0xB5u, 0xF2u}) {
        SCOPED_TRACE(id);
        const Ran r = run(id, kTwoSocketsBad);
        EXPECT_FALSE(r.report.error) << r.report.error->code << ": " << r.report.error->message;
        EXPECT_TRUE(r.report.passed());
        EXPECT_TRUE(r.report.readBack == image);
        for (unsigned k = 1; k <= 4; ++k) EXPECT_TRUE(r.dumps[k - 1] == skip.dumps[k - 1]) << "socket " << k;
    }
}

TEST_F(SimpleSkipJobs, AtmelLargepageIsSkipBadBlocksUnderItsOwnName) {
    const Ran r = run(0xB5, kTwoSocketsBad);
    EXPECT_TRUE(r.report.passed());
    const auto& log = r.report.eventLog;
    EXPECT_NE(std::find(log.begin(), log.end(), "Bad blocking scheme = Skip with Atmel BBM Largepage"), log.end());
    EXPECT_EQ(linesWith(r.report.debugOutput, ": dtor"),
              (std::vector<std::string>{"BBMgr_Skip: dtor", "BadBlockMgr: dtor"}));
}

// 40 listed bad blocks (M) on socket 3: "Skip With ReedSolomonECC" addresses N - M + 1 blocks,
// one more than that socket holds, so it is failed at power-up and the job goes on with the
// others; "Skip BCH24-EC", which addresses N - M, programs all four.
TEST_F(SimpleSkipJobs, ReedSolomonFailsASocketWithMListedBadBlocksAtPowerUpAndProgramsTheOthers) {
    std::string bad = "\n[socket.3]\nbad_blocks = [";
    for (int b = 100; b < 140; ++b) bad += (b > 100 ? ", " : "") + std::to_string(b);
    bad += "]\n";
    const Ran skip = run(0x1, bad, kWithBlankCheck);
    ASSERT_TRUE(skip.report.passed());

    const Ran rs = run(0xF2, bad, kWithBlankCheck);
    EXPECT_FALSE(rs.report.error) << rs.report.error->code << ": " << rs.report.error->message;
    ASSERT_EQ(rs.report.failures.size(), 1u);
    const auto& f = rs.report.failures[0];
    EXPECT_EQ(f.step, "PowerUp");
    EXPECT_EQ(f.dutMask, 0x2);
    EXPECT_EQ(f.sockets, std::vector<unsigned>{3});
    EXPECT_EQ(f.op, 6u);
    EXPECT_EQ(f.addr, 0u);
    const auto& log = rs.report.eventLog;
    EXPECT_NE(std::find(log.begin(), log.end(), "To many bad blocks on Skt3, need:41 blocks"), log.end());
    for (unsigned k : {1u, 2u, 4u}) {
        EXPECT_TRUE(rs.report.sockets[k - 1].passed) << "socket " << k;
        EXPECT_TRUE(rs.dumps[k - 1] == skip.dumps[k - 1]) << "socket " << k;
    }
    EXPECT_FALSE(rs.report.sockets[2].passed);
    for (const auto& s : rs.report.steps) EXPECT_EQ(s.result, 0) << s.step;

    const Ran bch = run(0xFB, bad, kWithBlankCheck);
    EXPECT_TRUE(bch.report.passed());
    EXPECT_TRUE(bch.report.failures.empty());
    for (unsigned k = 1; k <= 4; ++k) EXPECT_TRUE(bch.dumps[k - 1] == skip.dumps[k - 1]) << "socket " << k;

    // The command line says the same: the job failed, socket 3 at power-up with address 0.
    auto cli = toolstest::nandprog({"run", jobFile(0xF2, bad, kWithBlankCheck), "--json"});
    EXPECT_EQ(cli.status, nandprog::kFailed) << cli.out << cli.err;
    EXPECT_NE(cli.out.find("{\"step\": \"PowerUp\", \"dut_mask\": 2, \"sockets\": [3], \"operation\": 6, "
                           "\"address\": 0, \"expected\": 1,"),
              std::string::npos) << cli.out;
    EXPECT_NE(cli.out.find("\"error\": null"), std::string::npos) << cli.out;
    EXPECT_EQ(toolstest::nandprog({"run", jobFile(0xFB, bad, kWithBlankCheck)}).status, nandprog::kPassed);
}

struct MlcCase {
    uint32_t id;
    uint32_t firstPage, lastPage;  // of block 0, left erased
};

TEST_F(SimpleSkipJobs, MlcSchemesLeaveTheirPagesOfBlockZeroErasedOnEverySocket) {
    const MlcCase cases[] = {{0x62, 2, 5}, {0x8A, 4, 9}, {0xB0, 4, 9}, {0xBA, 4, 9}};
    const std::vector<uint8_t> erased(kGeometry.pageBytes(), 0xFF);
    const Ran skip = run(0x1, kTwoSocketsBad);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const Ran r = run(c.id, kTwoSocketsBad);
        EXPECT_TRUE(r.report.passed());  // verify passes
        std::vector<uint8_t> want = image;
        for (uint32_t p = c.firstPage; p <= c.lastPage; ++p) {
            const std::size_t at = static_cast<std::size_t>(p) * kGeometry.pageBytes();
            std::fill(want.begin() + static_cast<std::ptrdiff_t>(at),
                      want.begin() + static_cast<std::ptrdiff_t>(at + kGeometry.pageBytes()), 0xFF);
            for (unsigned k = 1; k <= 4; ++k) EXPECT_EQ(pageOf(r.dumps[k - 1], 0, p), erased) << "socket " << k;
        }
        EXPECT_TRUE(r.report.readBack == want);
        // Everything else lies where "Skip Bad Blocks" puts it.
        for (unsigned k = 1; k <= 4; ++k) {
            std::vector<uint8_t> d = r.dumps[k - 1], s = skip.dumps[k - 1];
            ASSERT_EQ(d.size(), s.size());
            const std::size_t from = c.firstPage * kGeometry.pageBytes(), to = (c.lastPage + 1) * kGeometry.pageBytes();
            std::fill(s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(to), 0xFF);
            EXPECT_TRUE(d == s) << "socket " << k;
        }
    }
}

TEST_F(SimpleSkipJobs, Mlc3LeavesAnErasedImagePageUnprogrammedAndASeparateVerifyPasses) {
    std::vector<uint8_t> img = nandprog::generatedImage(3);
    const std::size_t pageBytes = kGeometry.pageBytes();
    auto fillPage = [&](uint32_t block, uint32_t page) {
        const std::size_t at = (static_cast<std::size_t>(block) * kGeometry.pagesPerBlock + page) * pageBytes;
        std::fill(img.begin() + static_cast<std::ptrdiff_t>(at),
                  img.begin() + static_cast<std::ptrdiff_t>(at + pageBytes), 0xFF);
        return at;
    };
    fillPage(1, 3);
    const std::size_t oneByte = fillPage(2, 5);
    img[oneByte + pageBytes - 1] = 0xFE;  // the last spare byte
    writeImage(img);

    const Ran r = run(0x8B);
    EXPECT_FALSE(r.report.error) << r.report.error->code << ": " << r.report.error->message;
    EXPECT_TRUE(r.report.passed());
    EXPECT_EQ(linesWith(r.report.debugOutput, "Page Skip on Blk"),
              (std::vector<std::string>{"Page Skip on Blk = 1, Page = 3"}));
    for (unsigned k = 1; k <= 4; ++k) {
        EXPECT_EQ(pageOf(r.dumps[k - 1], 1, 3), std::vector<uint8_t>(pageBytes, 0xFF)) << "socket " << k;
        EXPECT_EQ(pageOf(r.dumps[k - 1], 2, 5), pageOf(img, 2, 5)) << "socket " << k;
    }
    EXPECT_TRUE(r.report.readBack == img);
}

// On the test device, whose own mark is spare byte 0: "Magellan Navigation large blocks"
// lists the block marked in spare byte 5 and not the one marked in byte 0, which it erases
// and programs like any other; "Skip Bad Blocks" lists the other way round.
TEST_F(SimpleSkipJobs, MagellanOnTheTestDeviceListsTheBlockMarkedInSpareByteFive) {
    const sim::job::Geometry g = tooldoor::GeometryOf(tooldoor::TestDevice8Bit());
    writeImage(nandprog::generatedImage(5, g));
    const std::string marks = R"(
[socket.2]
bad_marks = [{ block = 3, page = 0, spare = 5 }]
[socket.3]
bad_marks = [{ block = 4, page = 1, spare = 0 }]
)";
    struct Case {
        uint32_t id;
        std::vector<uint32_t> socket2, socket3;
    } cases[] = {{0x96, {3}, {}}, {0x1, {}, {4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const Ran r = run(c.id, marks, kOperations, "test-8bit");
        EXPECT_FALSE(r.report.error) << r.report.error->code << ": " << r.report.error->message;
        EXPECT_TRUE(r.report.passed());
        EXPECT_EQ(r.report.sockets[1].badBlocks, c.socket2);
        EXPECT_EQ(r.report.sockets[2].badBlocks, c.socket3);
        EXPECT_TRUE(r.report.readBack == image);
    }
}

TEST_F(SimpleSkipJobs, SkipBadBlocksRunsWholeOnTheTestDevice) {
    const sim::job::Geometry g = tooldoor::GeometryOf(tooldoor::TestDevice8Bit());
    writeImage(nandprog::generatedImage(5, g));
    const Ran r = run(0x1, kTwoSocketsBad, kOperations, "test-8bit");
    EXPECT_FALSE(r.report.error) << r.report.error->code << ": " << r.report.error->message;
    EXPECT_TRUE(r.report.passed());
    EXPECT_EQ(r.report.device, "test-8bit");
    EXPECT_EQ(r.report.sockets[1].badBlocks, (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(r.report.readBack == image);
    // Image block 1 of socket 2 lies in block 3, past its two bad blocks.
    EXPECT_EQ(pageOf(r.dumps[1], 3, 7, g), pageOf(image, 1, 7, g));
}

}  // namespace
