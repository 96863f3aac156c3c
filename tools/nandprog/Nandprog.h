// The command line, callable in-process: main() and the tests use the same entry.
#pragma once
#include <iosfwd>
#include <string>

#include "sim/job/Job.h"
#include "sim/job/Sockets.h"

namespace nandprog {

// Exit statuses.
constexpr int kPassed = 0;
constexpr int kFailed = 1;     // a socket failed or the job raised an error
constexpr int kBadInput = 2;   // bad job file or arguments; nothing was run

int nandprogMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// The built-in demonstration job.
sim::job::Job demoJob();
// A generated test image of `blocks` blocks: patterned data, erased spare areas; of the
// configured device unless a geometry is given.
std::vector<uint8_t> generatedImage(uint32_t blocks);
std::vector<uint8_t> generatedImage(uint32_t blocks, const sim::job::Geometry& geometry);

}  // namespace nandprog
