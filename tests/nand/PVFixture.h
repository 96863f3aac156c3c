// The simulated programmer with the module built for a small device: program and verify
// windows on the standard path (standard FPGA) or the state-machine path (accelerated
// FPGA), with the devices, the host's reports and the event log to look at.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PVTestScheme.h"
#include "nand/HYN_H9DA2GH1GHAMBR_FBGA137.h"
#include "support/SimProgrammer.h"

namespace pvtest {

enum class Path { Std, SM };
inline const char* PathName(Path p) { return p == Path::Std ? "Std" : "SM"; }

struct SmallGeometry {
    uint32_t blocks = 8;
    uint32_t pagesPerBlock = 8;
    uint32_t dataWords = 256;
    uint32_t spareWords = 8;
};

// The module's device definition, set to a small device while it lives.
class GeometryOverride {
public:
    explicit GeometryOverride(const SmallGeometry& g);
    ~GeometryOverride();

private:
    DEVPARMS parms_;
    StdNandParamsPins alg_;
};

class PVFixture {
public:
    explicit PVFixture(Path path, const SmallGeometry& g = SmallGeometry());
    ~PVFixture();

    // Options in force at Initialize; the scheme identifier defaults to "None".
    void option(const std::string& name, uint32_t v) { prog_->host.setOption(name, v); }
    // Initialize and PowerUp; both must answer 0.
    void start(uint32_t schemeId = 0);

    int program() { return windowed(true); }
    int verify() { return windowed(false); }
    int programWindow(uint32_t first, uint32_t count);
    int verifyWindow(uint32_t first, uint32_t count);

    sim::SimHost& host() { return prog_->host; }
    sim::Board& board() { return prog_->board; }
    StdNand& nand() { return *prog_->nand(); }
    sim::NandDevice& dev(int dut) { return prog_->board.nand(dut); }

    const SmallGeometry& geometry() const { return geo_; }
    uint32_t pageBytes() const { return (geo_.dataWords + geo_.spareWords) * 2; }
    uint32_t blockBytes() const { return pageBytes() * geo_.pagesPerBlock; }
    // The image's page (data then spare) as device words.
    std::vector<uint16_t> imageWords(uint32_t block, uint32_t page) const;
    std::vector<uint8_t>& image() { return image_; }
    // Replaces the host's image with image() (call after changing it).
    void commitImage();
    // Sets page `page` of block `block` of the image to all ones.
    void erasePageInImage(uint32_t block, uint32_t page);

    // Destroys the algorithm object (signal 4): the host buffers it still holds.
    int unloadAndCountBuffers();

    // Logical blocks per host window.
    uint32_t windowBlocks = 3;

private:
    int windowed(bool prog);

    SmallGeometry geo_;
    GeometryOverride override_;
    std::unique_ptr<testsupport::SimProgrammer> prog_;
    std::vector<uint8_t> image_;
};

// Whether the event log holds `line`.
bool HasLine(const std::vector<std::string>& log, const std::string& line);
bool HasDebugLine(const std::string& text);

}  // namespace pvtest
