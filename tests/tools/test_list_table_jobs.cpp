// Whole jobs of the schemes that hand the target its bad blocks on list or table pages,
// through nandprog with job files as users write them, judged by the devices' dumps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolsSupport.h"
#include "bbm/codes/Checksums.h"
#include "platform/byteorder.h"
#include "sim/job/Runner.h"
#include "tools/nandprog/Nandprog.h"

using toolstest::Scratch;

namespace {

using Bytes = std::vector<uint8_t>;

class ListTableJob : public ::testing::Test {
protected:
    std::string job(const std::string& body) {
        return scratch.write("job.toml", "image = \"image.bin\"\nwindow_blocks = 2\n" + body);
    }
    Bytes image(uint32_t blocks) {
        Bytes img = nandprog::generatedImage(blocks);
        scratch.write("image.bin", img);
        return img;
    }
    toolstest::Run run(const std::string& body) {
        return toolstest::nandprog({"run", job(body), "--dump", scratch.path("dumps"), "--json"});
    }
    Bytes dump(unsigned socket) {
        return toolstest::readFile(scratch.path("dumps/socket" + std::to_string(socket) + ".bin"));
    }
    // Page `page` of block `block` of a dump (or an image), data then spare.
    static Bytes page(const Bytes& from, uint32_t block, uint32_t page, uint32_t pagesPerBlock, uint32_t pageBytes) {
        const std::size_t at = (static_cast<std::size_t>(block) * pagesPerBlock + page) * pageBytes;
        if (at + pageBytes > from.size()) return Bytes(pageBytes, 0xFF);
        return Bytes(from.begin() + static_cast<std::ptrdiff_t>(at),
                     from.begin() + static_cast<std::ptrdiff_t>(at + pageBytes));
    }
    Scratch scratch;
};

Bytes slice(const Bytes& b, std::size_t from, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

TEST_F(ListTableJob, HccEffsWritesEachSocketsListOnTheLastPageOfBlockZero) {
    const Bytes img = image(3);
    const auto r = run(R"(
operations = ["erase", "program", "verify", "read"]
[options]
"Bad block handling type" = 0xA6
[socket.2]
bad_blocks = [5, 700]
)");
    EXPECT_EQ(r.status, nandprog::kPassed) << r.out << r.err;
    const sim::job::Geometry g = sim::job::moduleGeometry();
    for (unsigned k = 1; k <= 4; ++k) {
        SCOPED_TRACE("socket " + std::to_string(k));
        const Bytes d = dump(k);
        for (uint32_t p = 0; p < 63; ++p)
            ASSERT_EQ(page(d, 0, p, g.pagesPerBlock, g.pageBytes()), page(img, 0, p, g.pagesPerBlock, g.pageBytes()))
                << "page " << p;
        const Bytes list = page(d, 0, 63, g.pagesPerBlock, g.pageBytes());
        EXPECT_EQ(slice(list, 0, 4), (Bytes{0x42, 0x23, 0x1A, 0xBB}));
        EXPECT_EQ(be::getLe32(&list[4]), bbm::codes::HccCrc32(&list[8], 2040));
        const Bytes entries = k == 2 ? Bytes{2, 0, 5, 0, 0xBC, 0x02} : Bytes{0, 0};
        EXPECT_EQ(slice(list, 8, entries.size()), entries);
        EXPECT_EQ(list[8 + entries.size()], 0xFF);
        EXPECT_EQ(slice(list, 2048, 4), Bytes(4, 0xFF));
        EXPECT_EQ(be::getLe32(&list[2052]), bbm::codes::HccCheckWord(list.data(), 2048));
        EXPECT_EQ(slice(list, 2056, 4), (Bytes{0x53, 0x74, 0x98, 0x78}));
    }
}

}  // namespace
