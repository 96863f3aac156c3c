// Helpers of the command-line tests: a scratch folder, and nandprog run in-process.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/job/Runner.h"
#include "sim/job/Sockets.h"

namespace toolstest {

// A fresh folder under the test's temporary folder, removed at the end.
class Scratch {
public:
    Scratch();
    ~Scratch();
    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string write(const std::string& name, const std::string& text) const;
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const;
private:
    std::string dir_;
};

struct Run {
    int status = -1;
    std::string out, err;
};

Run nandprog(const std::vector<std::string>& args);

std::vector<uint8_t> readFile(const std::string& path);

// Socket k's dump after the runner's job.
std::vector<uint8_t> dumpOf(const sim::job::Runner& runner, unsigned socket);
// Block b of a dump or an image of that geometry; erased bytes where it holds none.
std::vector<uint8_t> blockOf(const std::vector<uint8_t>& bytes, uint32_t block, const sim::job::Geometry& g);

// The [options] lines of a job file for 16 partitions by block number ("QMP Partition 1
// Start" .. "QMP Partition 16 Length"), each {start, end, length}; the ones not given unused.
std::string PartitionOptionLines(const std::vector<std::array<uint32_t, 3>>& parts);

// The sockets of the simulated board, keeping the board the runner builds in `*seen` so that a
// test can look at the device models after the job (erase and program counts, on-chip ECC).
class KeepsTheBoard : public sim::job::SocketDevices {
public:
    explicit KeepsTheBoard(sim::Board** seen) : inner_(sim::job::makeSocketDevices()), seen_(seen) {}
    void setUp(sim::Board& b, const sim::job::Job& j, const sim::job::Geometry& g) override {
        *seen_ = &b;
        inner_->setUp(b, j, g);
    }
    void addMark(unsigned dut, const sim::job::Mark& m) override { inner_->addMark(dut, m); }
    bool hasContents() const override { return inner_->hasContents(); }
    bool blockWritten(unsigned dut, uint32_t block) const override { return inner_->blockWritten(dut, block); }
    uint16_t word(unsigned dut, uint32_t block, uint32_t page, uint32_t col) const override {
        return inner_->word(dut, block, page, col);
    }
    bool blockProgrammedWithEcc(unsigned dut, uint32_t block) const override {
        return inner_->blockProgrammedWithEcc(dut, block);
    }
    void readPage(unsigned dut, uint32_t block, uint32_t page, uint8_t* out) const override {
        inner_->readPage(dut, block, page, out);
    }

private:
    std::unique_ptr<sim::job::SocketDevices> inner_;
    sim::Board** seen_;
};

}  // namespace toolstest
