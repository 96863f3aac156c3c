// Helpers of the command-line tests: a scratch folder, and nandprog run in-process.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/job/Runner.h"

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

}  // namespace toolstest
