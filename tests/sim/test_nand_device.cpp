#include <gtest/gtest.h>

#include <memory>

#include "sim/nand/NandDevice.h"

using sim::NandDevice;
using sim::NandGeometry;

namespace {

// Drives one device cycle by cycle, as the controller would.
struct Driver {
    NandDevice& d;

    void addr(uint32_t col, uint32_t row, bool rowOnly = false) {
        const auto& g = d.geometry();
        if (!rowOnly)
            for (unsigned i = 0; i < g.colCycles; ++i) d.address(static_cast<uint8_t>(col >> (8 * i)));
        for (unsigned i = 0; i < g.rowCycles; ++i) d.address(static_cast<uint8_t>(row >> (8 * i)));
    }
    uint32_t row(uint32_t block, uint32_t page) const { return block * d.geometry().pagesPerBlock + page; }
    // Status polls until ready; answers the polls taken (the limit when never ready).
    int waitReady(int limit = 100) {
        d.command(0x70);
        for (int i = 1; i <= limit; ++i)
            if (d.readData() & 0x40) return i;
        return limit + 1;
    }
    // The status once ready.
    uint16_t status() {
        waitReady();
        return static_cast<uint16_t>(d.readData() & 0xFF);
    }
    void program(uint32_t block, uint32_t page, const std::vector<uint16_t>& words, uint32_t col = 0) {
        d.command(0x80);
        addr(col, row(block, page));
        for (uint16_t w : words) d.writeData(w);
        d.command(0x10);
    }
    void erase(uint32_t block) {
        d.command(0x60);
        addr(0, row(block, 0), true);
        d.command(0xD0);
    }
    std::vector<uint16_t> read(uint32_t block, uint32_t page, uint32_t col, uint32_t n) {
        d.command(0x00);
        addr(col, row(block, page));
        d.command(0x30);
        waitReady();
        d.command(0x00);
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(d.readData());
        return out;
    }
    std::vector<uint16_t> readId(uint32_t n) {
        d.command(0x90);
        d.address(0x00);
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(d.readData());
        return out;
    }
};

TEST(NandDevice, ReadIdAnswersMakerAndDeviceWithZeroHighBytesOn16BitBus) {
    NandDevice d;
    Driver drv{d};
    EXPECT_EQ(drv.readId(2), (std::vector<uint16_t>{0x00AD, 0x00BA}));
    d.setId({0xEC, 0xDA});
    EXPECT_EQ(drv.readId(2), (std::vector<uint16_t>{0x00EC, 0x00DA}));
}

TEST(NandDevice, ConfiguredGeometryAndSparseStorage) {
    NandDevice d;
    const auto& g = d.geometry();
    EXPECT_EQ(g.blocks, 2048u);
    EXPECT_EQ(g.pagesPerBlock, 64u);
    EXPECT_EQ(g.pageWords(), 1056u);
    EXPECT_EQ(g.busWidth, 16u);
    Driver drv{d};
    drv.program(2047, 63, {0x1234, 0x5678});
    EXPECT_EQ(drv.waitReady(), 3);  // busy for two polls
    EXPECT_EQ(d.programmedPages(), 1u);
    EXPECT_TRUE(d.isProgrammed(2047, 63));
    EXPECT_FALSE(d.isProgrammed(2047, 62));
    EXPECT_EQ(drv.read(2047, 63, 0, 3), (std::vector<uint16_t>{0x1234, 0x5678, 0xFFFF}));
}

TEST(NandDevice, ProgramOnlyClearsBitsAndCountsPrograms) {
    NandDevice d(NandGeometry::small16());
    Driver drv{d};
    drv.program(1, 2, {0x0F0F, 0xFFFF});
    drv.program(1, 2, {0xFF00, 0x00FF});
    EXPECT_EQ(d.word(1, 2, 0), 0x0F00);
    EXPECT_EQ(d.word(1, 2, 1), 0x00FF);
    EXPECT_EQ(d.programCount(1, 2), 2u);
}

TEST(NandDevice, ColumnIsInWordsOn16BitBusAndReadsPastThePageEndAnswerAllOnes) {
    NandDevice d(NandGeometry::small16());
    Driver drv{d};
    std::vector<uint16_t> spare = {0xA001, 0xA002};
    drv.program(0, 1, spare, 1054);  // the last two words of 1024 + 32
    EXPECT_EQ(d.word(0, 1, 1054), 0xA001);
    EXPECT_EQ(d.word(0, 1, 0), 0xFFFF);
    EXPECT_EQ(drv.read(0, 1, 1053, 5), (std::vector<uint16_t>{0xFFFF, 0xA001, 0xA002, 0xFFFF, 0xFFFF}));
    // A column far past the end.
    EXPECT_EQ(drv.read(0, 1, 0xFFFF, 2), (std::vector<uint16_t>{0xFFFF, 0xFFFF}));
    // Data written past the end is dropped, not wrapped.
    drv.program(0, 2, {0x1111, 0x2222, 0x3333}, 1055);
    EXPECT_EQ(d.word(0, 2, 1055), 0x1111);
    EXPECT_EQ(d.word(0, 2, 0), 0xFFFF);
    EXPECT_EQ(d.word(0, 2, 1), 0xFFFF);
}

TEST(NandDevice, EightBitDeviceAddressesBytesAndPullsTheHighByteUp) {
    NandDevice d(NandGeometry::small8());
    ASSERT_EQ(d.geometry().pageWords(), 2112u);
    Driver drv{d};
    EXPECT_EQ(drv.readId(2), (std::vector<uint16_t>{0xFFAD, 0xFFBA}));
    drv.program(3, 0, {0x1234, 0x0056}, 2110);  // high bytes of the bus are not stored
    EXPECT_EQ(d.word(3, 0, 2110), 0x34);
    EXPECT_EQ(d.word(3, 0, 2111), 0x56);
    EXPECT_EQ(drv.read(3, 0, 2110, 3), (std::vector<uint16_t>{0xFF34, 0xFF56, 0xFFFF}));
    EXPECT_EQ(drv.status(), 0xE0);
}

TEST(NandDevice, EraseRemovesTheBlocksPagesOnly) {
    NandDevice d(NandGeometry::small16());
    Driver drv{d};
    drv.program(2, 0, {0});
    drv.program(2, 3, {0});
    drv.program(3, 0, {0});
    drv.erase(2);
    EXPECT_EQ(drv.waitReady(), 4);  // busy for three polls
    EXPECT_FALSE(d.isProgrammed(2, 0));
    EXPECT_FALSE(d.isProgrammed(2, 3));
    EXPECT_EQ(d.programCount(2, 0), 0u);
    EXPECT_TRUE(d.isProgrammed(3, 0));
    EXPECT_EQ(d.eraseCount(2), 1u);
    EXPECT_EQ(d.programmedPages(), 1u);
}

TEST(NandDevice, StatusModeHoldsUntilReadCommand) {
    NandDevice d(NandGeometry::small16());
    Driver drv{d};
    drv.program(0, 0, {0x4321});
    d.command(0x00);
    drv.addr(0, 0);
    d.command(0x30);
    d.command(0x70);
    EXPECT_EQ(d.readData(), 0x80);  // busy: bit 6 clear, not protected
    EXPECT_EQ(d.readData(), 0xE0);
    EXPECT_EQ(d.readData(), 0xE0);
    d.command(0x00);
    EXPECT_EQ(d.readData(), 0x4321);
}

TEST(NandDevice, RowOnlyAndShortAddressesAreDecodedByCount) {
    NandGeometry g = NandGeometry::small16();
    Driver drv{*new NandDevice(g)};
    std::unique_ptr<NandDevice> owner(&drv.d);
    drv.program(5, 1, {0xBEEF});
    // Row only: three cycles on a two-column, three-row device.
    drv.d.command(0x00);
    drv.addr(0, drv.row(5, 1), true);
    drv.d.command(0x30);
    drv.waitReady();
    drv.d.command(0x00);
    EXPECT_EQ(drv.d.readData(), 0xBEEF);
    EXPECT_EQ(drv.d.lastRow(), drv.row(5, 1));

    // One column and two row cycles (the three-cycle address).
    g.colCycles = 1;
    g.rowCycles = 2;
    NandDevice small(g);
    Driver s{small};
    s.program(5, 1, {0x0001, 0x0002});
    s.d.command(0x00);
    s.addr(1, s.row(5, 1));
    s.d.command(0x30);
    s.waitReady();
    s.d.command(0x00);
    EXPECT_EQ(s.d.readData(), 0x0002);
}

TEST(NandDevice, OneByteReadDeviceLoadsAfterTheAddressAndReadsSpareWith0x50) {
    NandGeometry g = NandGeometry::small8();
    g.twoByteRead = false;
    NandDevice d(g);
    Driver drv{d};
    drv.program(1, 1, {0x11, 0x22});
    drv.program(1, 1, {0x5A}, 2048);  // first spare byte
    d.command(0x00);
    drv.addr(1, drv.row(1, 1));
    EXPECT_EQ(drv.waitReady(), 2);
    d.command(0x00);
    EXPECT_EQ(d.readData() & 0xFF, 0x22);
    d.command(0x50);
    drv.addr(0, drv.row(1, 1));
    EXPECT_EQ(d.readData() & 0xFF, 0x5A);
}

TEST(NandDevice, SetFeaturesSwitchesOnChipEccOnlyWhereTheDeviceHasIt) {
    auto setFeatures = [](NandDevice& d, uint8_t p1) {
        d.command(0xEF);
        d.address(0x90);
        for (uint8_t p : {p1, uint8_t(0), uint8_t(0), uint8_t(0)}) d.writeData(p);
    };
    NandGeometry g = NandGeometry::small16();
    g.onChipEcc = true;
    NandDevice withEcc(g);
    Driver a{withEcc};
    setFeatures(withEcc, 0x08);
    EXPECT_TRUE(withEcc.eccOn());
    a.program(0, 0, {0});
    setFeatures(withEcc, 0x00);
    a.program(0, 1, {0});
    EXPECT_TRUE(withEcc.programmedWithEcc(0, 0));
    EXPECT_FALSE(withEcc.programmedWithEcc(0, 1));
    // Another feature address changes nothing.
    withEcc.command(0xEF);
    withEcc.address(0x01);
    for (int i = 0; i < 4; ++i) withEcc.writeData(0x08);
    EXPECT_FALSE(withEcc.eccOn());

    NandDevice plain(NandGeometry::small16());
    setFeatures(plain, 0x08);
    EXPECT_FALSE(plain.eccOn());
    // The sequence leaves the device ready and answering commands.
    Driver b{plain};
    EXPECT_EQ(b.readId(1)[0], 0x00AD);
}

TEST(NandDevice, ResetEndsAnyModeAndClearsFail) {
    NandDevice d(NandGeometry::small16());
    Driver drv{d};
    d.failProgramAt(0, 0);
    drv.program(0, 0, {0});
    drv.waitReady();
    EXPECT_EQ(drv.status() & 1, 1);
    d.command(0xFF);
    EXPECT_EQ(drv.waitReady(), 2);
    EXPECT_EQ(drv.status(), 0xE0);
}

TEST(NandDevice, InjectedProgramAndEraseFailuresReportFailAndChangeNothing) {
    NandDevice d(NandGeometry::small16());
    Driver drv{d};
    d.failProgramAt(1, 2);
    d.failProgramAt(4);  // every page of block 4
    drv.program(1, 2, {0});
    drv.waitReady();
    EXPECT_EQ(drv.status(), 0xE1);
    EXPECT_FALSE(d.isProgrammed(1, 2));
    EXPECT_EQ(d.programCount(1, 2), 1u);
    drv.program(1, 3, {0});
    EXPECT_EQ(drv.status(), 0xE0);
    drv.program(4, 3, {0});
    EXPECT_EQ(drv.status(), 0xE1);

    drv.program(2, 0, {0x1234});
    d.failEraseAt(2);
    drv.erase(2);
    drv.waitReady();
    EXPECT_EQ(drv.status(), 0xE1);
    EXPECT_EQ(d.word(2, 0, 0), 0x1234);
    // A program or erase outside the device fails too.
    d.command(0x60);
    drv.addr(0, 16 * 4, true);
    d.command(0xD0);
    EXPECT_EQ(drv.status() & 1, 1);
}

TEST(NandDevice, StuckBusyNeverAnswersReady) {
    NandDevice d(NandGeometry::small16());
    Driver drv{d};
    d.setStuckBusy(true);
    EXPECT_EQ(drv.waitReady(50), 51);
    d.setStuckBusy(false);
    EXPECT_EQ(drv.waitReady(), 1);
}

TEST(NandDevice, BitFlipsChangeReadsNotContents) {
    NandDevice d(NandGeometry::small16());
    Driver drv{d};
    drv.program(0, 0, {0x0000, 0x0000});
    d.addBitFlip(0, 0, 1, 0x0100);
    EXPECT_EQ(drv.read(0, 0, 0, 2), (std::vector<uint16_t>{0x0000, 0x0100}));
    EXPECT_EQ(drv.read(0, 0, 0, 2), (std::vector<uint16_t>{0x0000, 0x0100}));
    EXPECT_EQ(d.word(0, 0, 1), 0x0000);
}

TEST(NandDevice, EmptySocketAnswersAllOnesAndTakesNoCycle) {
    NandDevice d(NandGeometry::small16());
    d.setPresent(false);
    Driver drv{d};
    EXPECT_EQ(drv.readId(2), (std::vector<uint16_t>{0xFFFF, 0xFFFF}));
    drv.program(0, 0, {0});
    EXPECT_EQ(d.programmedPages(), 0u);
    EXPECT_TRUE(d.commandsSeen().empty());
}

TEST(NandDevice, FactoryMarksSurviveProgramAndPowerCyclesAndAnEraseClearsThem) {
    NandDevice d(NandGeometry::small16());
    Driver drv{d};
    d.setFactoryBad(3, 0, 0, 0x0000);
    d.setFactoryBad(3, 1, 5, 0x00FF);
    d.setFactoryBad(4, 0, 0, 0x0000);
    EXPECT_EQ(drv.read(3, 0, 1024, 2), (std::vector<uint16_t>{0x0000, 0xFFFF}));
    EXPECT_TRUE(d.hasMarks(3));
    EXPECT_FALSE(d.hasMarks(2));
    d.powerOff();
    EXPECT_EQ(drv.readId(1)[0], 0xFFFF);  // unpowered: nothing answers
    d.powerOn();
    EXPECT_EQ(drv.read(3, 0, 1024, 1)[0], 0x0000);
    EXPECT_EQ(drv.read(3, 1, 1029, 1)[0], 0x00FF);
    EXPECT_EQ(d.page(3, 1)[1029], 0x00FF);
    EXPECT_FALSE(d.isProgrammed(3, 0));
    drv.program(3, 1, {0x0F0F}, 1029);
    EXPECT_EQ(d.word(3, 1, 1029), 0x000F);
    // The erase sets every cell of the block, the marks' too; the next block keeps its mark.
    drv.erase(3);
    EXPECT_EQ(drv.status() & 0x01, 0);
    EXPECT_FALSE(d.hasMarks(3));
    EXPECT_EQ(drv.read(3, 0, 1024, 1)[0], 0xFFFF);
    EXPECT_EQ(d.word(3, 1, 1029), 0xFFFF);
    EXPECT_TRUE(d.hasMarks(4));
    EXPECT_EQ(d.word(4, 0, 1024), 0x0000);
    // A block whose erase fails keeps its mark.
    d.failEraseAt(4);
    drv.erase(4);
    EXPECT_EQ(drv.status() & 0x01, 1);
    EXPECT_EQ(d.word(4, 0, 1024), 0x0000);
}

TEST(NandDevice, MarkAppearsOnlyAfterTheGivenNumberOfPageLoads) {
    NandDevice d(NandGeometry::small16());
    Driver drv{d};
    d.setMarkAfterLoads(7, 0, 1024, 0x0000, 1);
    EXPECT_EQ(drv.read(7, 0, 1024, 1)[0], 0xFFFF);  // first scan: not yet
    EXPECT_EQ(drv.read(7, 0, 1024, 1)[0], 0x0000);  // second scan sees it
    EXPECT_EQ(d.pageLoads(7, 0), 2u);
    // A mark that goes away.
    d.setFactoryBad(8, 0, 0, 0x0000);
    d.setMarkAfterLoads(8, 0, 1024, 0xFFFF, 1);
    EXPECT_EQ(drv.read(8, 0, 1024, 1)[0], 0x0000);
    EXPECT_EQ(drv.read(8, 0, 1024, 1)[0], 0xFFFF);
}

TEST(NandDevice, LoadPageGivesContentsForTests) {
    NandDevice d(NandGeometry::small8());
    d.loadPage(0, 0, {0x1FF, 0x02});
    EXPECT_EQ(d.page(0, 0)[0], 0xFF);
    EXPECT_EQ(d.page(0, 0)[1], 0x02);
    EXPECT_EQ(d.page(0, 0)[2], 0xFF);
    EXPECT_EQ(d.programCount(0, 0), 1u);
    EXPECT_EQ(d.page(99, 0).size(), 2112u);  // outside the device: erased words
}

}  // namespace
