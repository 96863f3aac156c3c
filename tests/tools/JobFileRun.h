// A job file run whole on the simulated programmer, in-process: the report and the devices
// afterwards, for tests that judge a scheme's layout by the bytes each socket holds.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ToolsSupport.h"
#include "sim/job/Runner.h"

namespace toolstest {

// One at a time: its runner holds the simulated board until it goes.
class JobFileRun {
public:
    // Writes `image` and the job file (its `image` key naming it) to a scratch folder, reads
    // the job file as nandprog does and runs it.
    JobFileRun(const std::vector<uint8_t>& image, const std::string& jobText);

    const sim::job::JobReport& report() const { return report_; }
    // Page `page` of block `block` of socket k (1-4), data then spare.
    std::vector<uint8_t> page(unsigned socket, uint32_t block, uint32_t page) const;
    // Block `block` of socket k, its pages in order.
    std::vector<uint8_t> block(unsigned socket, uint32_t block) const;
    // The image's block `block`, as the job gave it.
    std::vector<uint8_t> imageBlock(uint32_t block) const;
    bool blockWritten(unsigned socket, uint32_t block) const;
    // Whether the event log holds `line`.
    bool logged(const std::string& line) const;
    // The sockets (1-4) the failure reports named, in report order.
    std::vector<unsigned> failedSockets() const;

private:
    Scratch scratch_;
    std::vector<uint8_t> image_;
    std::unique_ptr<sim::job::Runner> runner_;
    sim::job::JobReport report_;
};

// "[a, b, ...]" for a job file.
std::string tomlList(const std::vector<uint32_t>& values);
// `count` blocks from `from` on.
std::vector<uint32_t> blockRange(uint32_t from, uint32_t count);

}  // namespace toolstest
