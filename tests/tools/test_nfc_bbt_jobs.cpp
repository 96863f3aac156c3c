// Whole jobs of the NFC bad-block-table partition schemes: the table pages each socket
// holds afterwards, what a later job over those devices reads back at power-up, and the
// on-chip ECC scheme's blocks and verify.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SchemeRows.h"
#include "ToolsSupport.h"
#include "bbm/codes/ReedSolomon9.h"
#include "bbm/partition/TablePageReadBack.h"
#include "include/ToolDoor.h"
#include "sim/board/Board.h"
#include "sim/job/Runner.h"
#include "tools/nandprog/JobFile.h"
#include "tools/nandprog/Nandprog.h"

using sim::job::Job;
using sim::job::JobReport;
using sim::job::Op;
using sim::job::Runner;
using toolstest::Partitions;
using toolstest::Scratch;

namespace {

using Bytes = std::vector<uint8_t>;

const sim::job::Geometry kTest8 = tooldoor::GeometryOf(tooldoor::TestDevice8Bit());
const std::string kTest8Name = tooldoor::TestDevice8Bit().name;

Bytes PageOf(const Runner& r, unsigned socket, uint32_t block, uint32_t page) {
    Bytes out(r.geometry().pageBytes());
    r.devices().readPage(sim::job::dutOfSocket(socket), block, page, out.data());
    return out;
}

Bytes ImagePage(const Bytes& image, const sim::job::Geometry& g, uint32_t block, uint32_t page) {
    const std::size_t at = (static_cast<std::size_t>(block) * g.pagesPerBlock + page) * g.pageBytes();
    if (at + g.pageBytes() > image.size()) return Bytes(g.pageBytes(), 0xFF);
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(at),
                 image.begin() + static_cast<std::ptrdiff_t>(at + g.pageBytes()));
}

Bytes ImageBlock(const Bytes& image, const sim::job::Geometry& g, uint32_t block) {
    return toolstest::blockOf(image, block, g);
}

bool Logged(const JobReport& r, const std::string& line) {
    return std::find(r.eventLog.begin(), r.eventLog.end(), line) != r.eventLog.end();
}

// The report naming `socket` with operation 6 at `addr` expecting `expected`, during `step`.
bool Reported(const JobReport& r, const std::string& step, unsigned socket, uint32_t addr, uint32_t expected) {
    for (const auto& f : r.failures)
        if (f.step == step && f.op == 6 && f.sockets == std::vector<unsigned>{socket} && f.addr == addr &&
            f.expected == expected)
            return true;
    return false;
}

// An image of the whole device: generated data in blocks [0, 8) and [2040, 2048), erased
// elsewhere; page 0 of block 2047 begins with the table page's placeholder header.
Bytes FullImage(const sim::job::Geometry& g) {
    Bytes img(static_cast<std::size_t>(g.blocks) * g.blockBytes(), 0xFF);
    const Bytes gen = nandprog::generatedImage(8, g);
    std::copy(gen.begin(), gen.end(), img.begin());
    std::copy(gen.begin(), gen.end(), img.begin() + static_cast<std::ptrdiff_t>((g.blocks - 8) * g.blockBytes()));
    const uint8_t placeholder[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
    std::copy(std::begin(placeholder), std::end(placeholder),
              img.begin() + static_cast<std::ptrdiff_t>((g.blocks - 1) * g.blockBytes()));
    return img;
}

Job TableJob(uint32_t scheme, const std::string& device, Bytes image) {
    Job j;
    j.device = device;
    j.image = std::move(image);
    j.options = Partitions("QMP", {{0, 2039, 8}, {2040, 2047, scheme == 0xAD ? 8u : 2u}});
    j.options["Bad block handling type"] = scheme;
    j.operations = {Op::Erase, Op::Program, Op::Verify};
    return j;
}

// --- "Generic MPF NFC_IMX_ECC & BBT" ---

// Partitions 0..2039 and 2040..2047 on the test device: socket 1 lists 5 and 100 and gets
// them in its table page on the image's page 0 of block 2047; socket 2 lists 2047, has one
// block too few in the table partition and is failed, its table moved to 2046.
TEST(NfcBbtJobs, ImxWritesEachSocketsTableOnTheImagesPage) {
    Bytes image = FullImage(kTest8);
    const Bytes table = ImagePage(image, kTest8, 2047, 0);
    const Bytes block5 = ImageBlock(image, kTest8, 5);
    Job j = TableJob(0xAD, kTest8Name, std::move(image));
    j.sockets[0].badBlocks = {5, 100};
    j.sockets[1].badBlocks = {2047};
    Runner r(std::move(j));
    const JobReport rep = r.run();
    ASSERT_FALSE(rep.error) << rep.error->message;

    const Bytes page = PageOf(r, 1, 2047, 0);
    EXPECT_EQ(page[1], 0xF3);
    EXPECT_EQ(page[25], 0xFC);
    for (uint32_t i = 0; i < 512; ++i)
        if (i != 1 && i != 25) {
            EXPECT_EQ(page[i], 0xFF) << i;
        }
    const Bytes header = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x01};
    EXPECT_EQ(Bytes(page.begin() + 512, page.begin() + 523), header);
    EXPECT_TRUE(std::equal(page.begin() + 523, page.end(), table.begin() + 523)) << "the image from byte 523";
    EXPECT_TRUE(toolstest::blockOf(toolstest::dumpOf(r, 1), 6, kTest8) == block5) << "logical 5 on block 6";
    EXPECT_TRUE(rep.sockets[0].passed);

    EXPECT_TRUE(Logged(rep, "Not enough blocks in partition 1 on DUT2 \n"));
    EXPECT_TRUE(Reported(rep, "PowerUp", 2, 0, 1));
    EXPECT_TRUE(Logged(rep, "Mapped socket: 2  BB/PP-table blocks to: 2046 "));
    EXPECT_FALSE(rep.sockets[1].passed);
    EXPECT_TRUE(rep.sockets[2].passed && rep.sockets[3].passed);
}

// Without the placeholder in the image the table page is refused when it is asked for.
TEST(NfcBbtJobs, ImxRefusesAnImageWithoutThePlaceholder) {
    const JobReport rep = Runner(TableJob(0xAD, kTest8Name, nandprog::generatedImage(8, kTest8))).run();
    ASSERT_TRUE(rep.error);
    EXPECT_EQ(rep.error->step, "Program");
    EXPECT_EQ(rep.error->code, 552u);
    EXPECT_EQ(rep.error->message, "Bbt0 Signature not found in image.bin");
    EXPECT_TRUE(Logged(rep, "BB-TABLE not found in image.bin - 0"));
}

// --- "Generic MPF NFC BBT ECC": main and mirror, and their read-back ---

// The main table and mirror as the socket's device holds them: table bytes, the header
// (with the check bytes of an erased sector that carries it) and the Reed-Solomon check
// bytes of both sectors; on a 16-bit device the byte pairs exchanged before the checks.
Bytes TablePageFor(const std::vector<uint32_t>& bad, bool main, const sim::job::Geometry& g) {
    Bytes page(g.pageBytes(), 0xFF);
    for (uint32_t b : bad) page[b / 4] = static_cast<uint8_t>(page[b / 4] & ~(3u << (2 * (b % 4))));
    const Bytes header = main ? Bytes{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9,
                                      0x62, 0xB7, 0xEB}
                              : Bytes{0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A,
                                      0xEB, 0x9B, 0x35};
    std::copy(header.begin(), header.end(), page.begin() + 512);
    if (g.busWidth == 16) bbm::partition::SwapBytePairs(page.data(), static_cast<uint32_t>(page.size()));
    bbm::codes::calc_sector_ecc(page.data(), page.data() + 519);
    bbm::codes::calc_sector_ecc(page.data() + 528, page.data() + 1047);
    return page;
}

class Imx35Jobs : public ::testing::TestWithParam<std::string> {
protected:
    sim::job::Geometry geometry() const { return tooldoor::GeometryOf(*sim::job::deviceOfJob(GetParam())); }
};

// Socket 1 lists 5 and 2047 (main table on 2046, mirror on 2045), socket 3 lists 1000 and
// 2046 (main on 2047, mirror on 2045): no bad block written, no page written twice. A later
// job over those devices with "bad block detection" = 2 lists the tables' blocks, not a new
// factory mark; a socket left with its mirror only is failed beside the others.
TEST_P(Imx35Jobs, WriteMainAndMirrorAndReadThemBack) {
    const sim::job::Geometry g = geometry();
    Job j = TableJob(0xDC, GetParam(), nandprog::generatedImage(8, g));
    j.sockets[0].badBlocks = {5, 2047};
    j.sockets[2].badBlocks = {1000, 2046};
    sim::Board* board = nullptr;
    std::vector<Bytes> dumps(4);
    {
        Runner r(j, std::make_unique<toolstest::KeepsTheBoard>(&board));
        const JobReport rep = r.run();
        ASSERT_TRUE(rep.passed()) << (rep.error ? rep.error->message : "");
        EXPECT_EQ(PageOf(r, 1, 2046, 0), TablePageFor({5, 2047}, true, g));
        EXPECT_EQ(PageOf(r, 1, 2045, 0), TablePageFor({5, 2047}, false, g));
        EXPECT_EQ(PageOf(r, 3, 2047, 0), TablePageFor({1000, 2046}, true, g));
        EXPECT_EQ(PageOf(r, 3, 2045, 0), TablePageFor({1000, 2046}, false, g));
        EXPECT_EQ(PageOf(r, 2, 2047, 0), TablePageFor({}, true, g));
        EXPECT_EQ(PageOf(r, 2, 2046, 0), TablePageFor({}, false, g));
        for (unsigned k = 1; k <= 4; ++k) {
            const sim::NandDevice& dev = board->nand(static_cast<int>(sim::job::dutOfSocket(k)));
            for (uint32_t b = 0; b < g.blocks; ++b) {
                const bool bad = (k == 1 && (b == 5 || b == 2047)) || (k == 3 && (b == 1000 || b == 2046));
                for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
                    ASSERT_LE(dev.programCount(b, p), bad ? 0u : 1u) << "socket " << k << " block " << b << " page " << p;
                }
            }
        }
        for (unsigned k = 1; k <= 4; ++k) dumps[k - 1] = toolstest::dumpOf(r, k);
    }
    // The next job: socket 2 shows a new factory mark, socket 4 has lost its main table.
    Job next;
    next.device = GetParam();
    next.options = j.options;
    next.options["bad block detection"] = 2;
    next.activeSockets = 0x0B;  // sockets 1, 2 and 4
    next.sockets[0].contents = std::move(dumps[0]);
    next.sockets[1].contents = std::move(dumps[1]);
    next.sockets[1].badBlocks = {700};
    Bytes mirrorOnly = std::move(dumps[3]);
    std::fill_n(mirrorOnly.begin() + static_cast<std::ptrdiff_t>(2047 * g.blockBytes()), g.pageBytes(), 0xFF);
    next.sockets[3].contents = std::move(mirrorOnly);
    dumps.clear();
    const JobReport rep = Runner(std::move(next)).run();
    ASSERT_FALSE(rep.error) << rep.error->message;
    EXPECT_EQ(rep.sockets[0].badBlocks, (std::vector<uint32_t>{5, 2047}));
    EXPECT_TRUE(rep.sockets[1].badBlocks.empty()) << "the table's list, not the new mark";
    EXPECT_TRUE(rep.sockets[0].passed && rep.sockets[1].passed);
    EXPECT_TRUE(Logged(rep, "Fresh and Reprogram devices are mixed 3"));
    EXPECT_TRUE(Reported(rep, "PowerUp", 4, 0x4242, 1));
    EXPECT_FALSE(rep.sockets[3].passed);
}

INSTANTIATE_TEST_SUITE_P(BothDevices, Imx35Jobs, ::testing::Values(std::string(), kTest8Name),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                             return i.param.empty() ? std::string("Configured") : std::string("Test8Bit");
                         });

// "BBT Enabled" = 1: the table partition is programmed from its Start with the image.
TEST(NfcBbtJobs, BbtEnabledWritesTheImagesPages) {
    Bytes image = FullImage(kTest8);
    const Bytes top = ImageBlock(image, kTest8, 2047), below = ImageBlock(image, kTest8, 2046);
    Job j = TableJob(0xDC, kTest8Name, std::move(image));
    j.options = Partitions("QMP", {{0, 2039, 8}, {2040, 2047, 8}});
    j.options["Bad block handling type"] = 0xDC;
    j.options["BBT Enabled"] = 1;
    Runner r(std::move(j));
    const JobReport rep = r.run();
    ASSERT_TRUE(rep.passed()) << (rep.error ? rep.error->message : "");
    const Bytes dump = toolstest::dumpOf(r, 2);
    EXPECT_TRUE(toolstest::blockOf(dump, 2047, kTest8) == top);
    EXPECT_TRUE(toolstest::blockOf(dump, 2046, kTest8) == below);
}

// --- "MPF IECC" ---

class IeccJob : public ::testing::Test {
protected:
    std::string job(const std::string& body) {
        scratch.write("image.bin", nandprog::generatedImage(8));
        std::string text = "image = \"image.bin\"\n" + body +
                           "\n[options]\n\"Bad block handling type\" = 0x101\n\"Internal ECC Starting Block #\" = 4\n";
        for (const auto& [name, value] : Partitions("QMP", {{0, 99, 8}}))
            text += "\"" + name + "\" = " + std::to_string(value) + "\n";
        return scratch.write("job.toml", text);
    }
    Scratch scratch;
};

// From block 4 on the devices program with on-chip ECC on and verify leaves the spare area
// to it: a flipped spare bit passes in block 5 and fails verify in block 2.
TEST_F(IeccJob, TurnsOnChipEccOnFromTheGivenBlock) {
    const uint32_t spareWord = sim::job::moduleGeometry().dataBytes / 2 + 3;
    const std::string flips = "faults = [{ kind = \"bit_flip\", block = 5, page = 0, word = " + std::to_string(spareWord) +
                              " }, { kind = \"bit_flip\", block = 2, page = 1, word = " + std::to_string(spareWord) +
                              " }]\n";
    auto r = toolstest::nandprog({"run", job("operations = [\"program\", \"verify\"]\non_chip_ecc = true\n[socket.3]\n" +
                                             flips),
                                  "--json"});
    EXPECT_EQ(r.status, nandprog::kFailed) << r.out << r.err;
    EXPECT_NE(r.out.find("\"socket_failures\": [\n    {\"step\": \"Verify\", \"dut_mask\": 2, \"sockets\": [3], "
                         "\"operation\": 5, \"address\": 8193, \"expected\": 65535, \"block\": 2, \"page\": 1, "
                         "\"column\": null}\n  ]"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"socket\": 1, \"active\": true, \"passed\": true, \"bad_blocks\": [], "
                         "\"on_chip_ecc_blocks\": [4, 5, 6, 7]}"),
              std::string::npos) << r.out;
}

TEST_F(IeccJob, TheAcceleratedPathStepsAsideForOnChipEcc) {
    auto r = toolstest::nandprog({"run", job("operations = [\"program\"]\nfpga = \"hyper-lift\"\n"), "--json"});
    EXPECT_EQ(r.status, nandprog::kPassed) << r.out << r.err;
    EXPECT_NE(r.out.find("\"Disable HL as On-Chip ECC enabled.\\n\""), std::string::npos) << r.out;
}

TEST_F(IeccJob, APartitionHoldingMoreThanItsSizeIsRefused) {
    const std::string path = job("operations = [\"program\"]\n");
    auto loaded = nandprog::loadJobFile(path);
    loaded.options["QMP Partition 1 Length"] = 101;
    const JobReport rep = Runner(std::move(loaded)).run();
    ASSERT_TRUE(rep.error);
    EXPECT_EQ(rep.error->step, "Initialize");
    EXPECT_EQ(rep.error->code, 553u);
    EXPECT_EQ(rep.error->message, "Partition length exceeds partition size.");
}

}  // namespace
