/*
 * Runs a complete job file against simulated devices and lets a test look at the outcome. The
 * constructor writes image and job to a scratch directory, loads the job and runs it to the end,
 * so the accessors see the final device contents and the finished report. Two free helpers build
 * block lists and their job-file text.
 */
#include "JobFileRun.h"

#include <algorithm>

#include "tools/nandprog/JobFile.h"

namespace toolstest {

JobFileRun::JobFileRun(const std::vector<uint8_t>& image, const std::string& jobText) : image_(image) {
    scratch_.write("image.bin", image);
    // The image key comes first because in TOML a key after a table header would belong to that
    // table.
    const std::string path = scratch_.write("job.toml", "image = \"image.bin\"\n" + jobText);
    runner_ = std::make_unique<sim::job::Runner>(nandprog::loadJobFile(path));
    report_ = runner_->run();
}

std::vector<uint8_t> JobFileRun::page(unsigned socket, uint32_t block, uint32_t pg) const {
    std::vector<uint8_t> out(runner_->geometry().pageBytes());
    runner_->devices().readPage(sim::job::dutOfSocket(socket), block, pg, out.data());
    return out;
}

std::vector<uint8_t> JobFileRun::block(unsigned socket, uint32_t b) const {
    std::vector<uint8_t> out;
    for (uint32_t p = 0; p < runner_->geometry().pagesPerBlock; ++p) {
        const std::vector<uint8_t> pg = page(socket, b, p);
        out.insert(out.end(), pg.begin(), pg.end());
    }
    return out;
}

std::vector<uint8_t> JobFileRun::imageBlock(uint32_t b) const {
    const std::size_t bb = static_cast<std::size_t>(runner_->geometry().blockBytes());
    // Both ends are clamped to the image, so a last block may be short and a block past the end is
    // empty. With 4096-byte blocks and a 5000-byte image, block 1 has 904 bytes.
    const std::size_t from = std::min(image_.size(), b * bb), to = std::min(image_.size(), (b + 1) * bb);
    return std::vector<uint8_t>(image_.begin() + static_cast<std::ptrdiff_t>(from),
                                image_.begin() + static_cast<std::ptrdiff_t>(to));
}

bool JobFileRun::blockWritten(unsigned socket, uint32_t b) const {
    return runner_->devices().blockWritten(sim::job::dutOfSocket(socket), b);
}

bool JobFileRun::logged(const std::string& line) const {
    // Matches a whole log line exactly, not a part of one.
    return std::find(report_.eventLog.begin(), report_.eventLog.end(), line) != report_.eventLog.end();
}

std::vector<unsigned> JobFileRun::failedSockets() const {
    std::vector<unsigned> out;
    // Sockets are joined failure by failure, so one that appears in several failures is repeated.
    for (const auto& f : report_.failures) out.insert(out.end(), f.sockets.begin(), f.sockets.end());
    return out;
}

std::string tomlList(const std::vector<uint32_t>& values) {
    std::string s = "[";
    // Values 3 and 7 give "[3, 7]"; no values give "[]".
    for (std::size_t i = 0; i < values.size(); ++i) s += (i ? ", " : "") + std::to_string(values[i]);
    return s + "]";
}

std::vector<uint32_t> blockRange(uint32_t from, uint32_t count) {
    std::vector<uint32_t> b;
    for (uint32_t i = 0; i < count; ++i) b.push_back(from + i);
    return b;
}

}  // namespace toolstest
