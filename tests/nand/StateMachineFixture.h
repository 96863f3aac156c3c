// The controller interface on the simulated board, set up as the algorithm does for the
// page state machine: an accelerated FPGA of a given kind, pins, the state machine's
// parameters; with helpers for the standard (gang-port) page program.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lm/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "platform/bus.h"
#include "platform/byteorder.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"
#include "sim/ose/Kernel.h"
#include "support/HostError.h"
#include "support/SimProgrammer.h"

namespace smtest {

// The interface with its FPGA kind set as Initialize sets it for an accelerated FPGA,
// without the self-tests of Initialize (their own tests cover them).
class TestApi : public NANDHardwareAPI {
public:
    void becomeAccelerated(uint16_t version, uint8_t revision) {
        m_FPGAVersion = version;
        m_bAccelerated = true;
        if (version == 0xF112) {
            m_Revision = 0;
            m_HLRevision = revision;
            m_FPGA_BRAM_p = (m_Control & 0xFFFF0000u) + 0x18000;
            m_FPGA_BRAM3_p = m_FPGA_BRAM_p + HL_PAGE_RAM_SIZE / 2;
        } else {
            m_Revision = revision;
        }
    }
    uint32_t bram() const { return m_FPGA_BRAM_p; }
    uint32_t reg(uint32_t off) const { return bus::read32((m_Control & 0xFFFF0000u) + off); }
};

struct Kind {
    uint16_t version;
    uint8_t revision;
};

class SmFixture : public ::testing::Test {
protected:
    explicit SmFixture(const sim::NandGeometry& g = sim::NandGeometry::small8(), Kind kind = {0xF110, 6})
        : api(apiHolder.emplace()) {
        board.setGeometry(g);
        theLM_Phapi.LMRegisterAPI(&host);
        // A standard FPGA at Initialize: the register map without the self-tests.
        EXPECT_EQ(api.Initialize(&host, false), 0);
        board.setFpgaVersion(kind.version, kind.revision);
        api.becomeAccelerated(kind.version, kind.revision);
        api.InitPins(8, 186, 187, 188, 189);
        NAND_API_PARMS parms{g.pageWords(), g.colCycles + g.rowCycles, g.busWidth, 0,
                         static_cast<uint8_t>(g.twoByteRead ? 1 : 0), 0};
        api.SM_InitNandParameters(&parms);
        api.SetFPGADefaults();
        api.SM_InitNandParameters(&parms);
        api.PinSet(8, PIN_LOW);
    }
    ~SmFixture() override {
        apiHolder.reset();  // restores the controller's defaults while the board is there
    }

    const sim::NandGeometry& geo() const { return board.nand(0).geometry(); }
    uint32_t bytesPerWord() const { return geo().busWidth / 8; }
    uint32_t pageBytes() const { return geo().pageWords() * bytesPerWord(); }
    sim::PageStateMachine& sm() { return board.accel.sm(); }
    sim::StreamEngine& stream() { return board.accel.stream(); }

    // Page data as the image holds it: words in the byte order of the buffers.
    std::vector<uint8_t> pattern(uint32_t seed) const {
        std::vector<uint8_t> d(pageBytes());
        uint32_t x = seed * 2654435761u + 1;
        for (auto& b : d) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 16);
        }
        return d;
    }
    // What a device holds for such data: one entry per bus word.
    std::vector<uint16_t> asWords(const std::vector<uint8_t>& d) const {
        std::vector<uint16_t> w(d.size() / bytesPerWord());
        for (uint32_t k = 0; k < w.size(); ++k) w[k] = bytesPerWord() == 2 ? be::word(d.data(), k) : d[k];
        return w;
    }

    // Address words of the state machine: DUT i's row in byte i of the row cycles.
    std::vector<uint32_t> smAddress(const uint32_t rows[4]) const {
        std::vector<uint32_t> a(5, 0);
        const unsigned cols = geo().colCycles;
        for (unsigned k = 0; k < geo().rowCycles && cols + k < 5; ++k)
            for (unsigned i = 0; i < 4; ++i) a[cols + k] |= ((rows[i] >> (8 * k)) & 0xFFu) << (8 * i);
        return a;
    }
    std::vector<uint32_t> smAddress(uint32_t row) const {
        const uint32_t rows[4] = {row, row, row, row};
        return smAddress(rows);
    }

    // --- the standard path: every cycle through the gang port ---
    void command(uint8_t c) {
        api.SetCLE(true);
        bus::write16(api.GangData(), c);
        api.SetCLE(false);
    }
    void address(const uint32_t rows[4]) {
        const unsigned cols = geo().colCycles;
        for (unsigned k = 0; k < cols + geo().rowCycles; ++k) {
            uint16_t bytes[4];
            for (unsigned i = 0; i < 4; ++i) bytes[i] = k < cols ? 0 : static_cast<uint16_t>((rows[i] >> (8 * (k - cols))) & 0xFF);
            api.AddrWriteSet(bytes);
        }
    }
    void waitReady() {
        bus::write16(api.CompareReg(), 0x40);
        bus::write16(sim::addr::kGangCmpMask, static_cast<uint16_t>(~0x40));
        command(0x70);
        for (int i = 0; i < 100 && bus::read16(api.GangData()) != 0; ++i) {
        }
    }
    void standardProgram(uint32_t row, const std::vector<uint8_t>& d) {
        const uint32_t rows[4] = {row, row, row, row};
        command(0x80);
        address(rows);
        if (bytesPerWord() == 2) api.DataWriteBuff16(d.data(), static_cast<uint32_t>(d.size() / 2));
        else api.DataWriteBuff8(d.data(), static_cast<uint32_t>(d.size()));
        command(0x10);
        waitReady();
    }
    // One buffer per socket: each word's four values through the socket data registers.
    void perSocketProgram(const uint32_t rows[4], const std::vector<uint8_t>* data[4]) {
        command(0x80);
        address(rows);
        for (uint32_t k = 0; k < geo().pageWords(); ++k) {
            for (unsigned i = 0; i < 4; ++i) {
                const uint8_t* p = data[i]->data();
                bus::write16(api.SocketDataReg(static_cast<int>(i)), bytesPerWord() == 2 ? be::word(p, k) : p[k]);
            }
            const uint16_t saved = bus::read16(api.PerSocketSelectReg());
            bus::write16(api.PerSocketSelectReg(), 0xFFFF);
            bus::write16(api.GangData(), 0);
            bus::write16(api.PerSocketSelectReg(), saved);
            for (unsigned i = 0; i < 4; ++i) bus::write16(api.SocketDataReg(static_cast<int>(i)), 0);
        }
        command(0x10);
        waitReady();
    }

    // --- the state-machine path ---
    uint8_t smProgram(const std::vector<uint32_t>& addr, const std::vector<uint8_t>& d, bool second = false) {
        api.SM_SetNandAddr(addr.data(), second);
        api.CopyData2BRAM(d.data(), second, static_cast<uint32_t>(d.size()));
        api.SM_DataWriteBuff8(static_cast<uint32_t>(d.size() / bytesPerWord()), second);
        return api.SM_ProgData_GetResult();
    }
    uint8_t smVerify(const std::vector<uint32_t>& addr, const std::vector<uint8_t>& d, bool second = false) {
        api.SM_SetNandAddr(addr.data(), second);
        api.CopyData2BRAM(d.data(), second, static_cast<uint32_t>(d.size()));
        api.SM_DataCompareBuff8(static_cast<uint32_t>(d.size() / bytesPerWord()), second, true);
        return api.SM_VerData_GetResult();
    }
    void setActive(uint16_t mask) { bus::write16(sim::addr::regIndex(6), static_cast<uint16_t>(mask << 12)); }

    // A whole debug text, as written (its line end included).
    static bool hasDebugLine(const std::string& text) {
        return sim::kernel::debugOutput().find(text) != std::string::npos;
    }

    testsupport::SimProgrammer p{testsupport::SimProgrammer::NotLoaded{}};
    sim::SimHost& host = p.host;
    sim::Board& board = p.board;
    std::optional<TestApi> apiHolder;
    TestApi& api;
};

using testsupport::ExpectHostError;

}  // namespace smtest
