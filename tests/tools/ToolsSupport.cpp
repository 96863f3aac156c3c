/*
 * Gives each test a folder of its own, runs nandprog in-process with both output streams caught as
 * strings, and turns files and the runner's sockets into byte vectors. Tests write a job and its
 * image through Scratch, pass the paths to nandprog(), then compare blocks cut out with blockOf.
 * The readers report no errors of their own, so a caller learns of a missing or short file from
 * the size or the bytes.
 */
#include "ToolsSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include "tools/nandprog/Nandprog.h"

namespace toolstest {

namespace fs = std::filesystem;

Scratch::Scratch() {
    // Counts across the whole process, so two Scratch objects in one test get different folders.
    static std::atomic<int> n{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "scratch";
    for (char& c : name)
        if (c == '/') c = '_';
    // The process id keeps apart runs of the same test from other build trees.
    dir_ = ::testing::TempDir() + "nandprog_" + name + "_" + std::to_string(::getpid()) + "_" + std::to_string(n++);
    // Clears what a killed run with the same name and process id may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
}

Scratch::~Scratch() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string Scratch::write(const std::string& name, const std::string& text) const {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
}

std::string Scratch::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream f(path(name), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path(name);
}

Run nandprog(const std::vector<std::string>& args) {
    // The pointers borrow from `args`, which outlives the call below.
    std::vector<const char*> argv{"nandprog"};
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    Run r;
    r.status = nandprog::nandprogMain(static_cast<int>(argv.size()), argv.data(), out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

std::vector<uint8_t> readFile(const std::string& path) {
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> dumpOf(const sim::job::Runner& runner, unsigned socket) {
    const std::size_t blockBytes = static_cast<std::size_t>(runner.geometry().blockBytes());
    const uint32_t blocks = runner.dumpBlocks(socket);
    std::vector<uint8_t> out(blocks * blockBytes);
    for (uint32_t b = 0; b < blocks; ++b) runner.dumpBlock(socket, b, out.data() + b * blockBytes);
    return out;
}

std::vector<uint8_t> blockOf(const std::vector<uint8_t>& bytes, uint32_t block, const sim::job::Geometry& g) {
    const std::size_t bb = static_cast<std::size_t>(g.blockBytes());
    // Starting from 0xFF makes a block that is cut short, or lies past the end, read as erased.
    std::vector<uint8_t> out(bb, 0xFF);
    const std::size_t from = static_cast<std::size_t>(block) * bb;
    for (std::size_t i = 0; i < bb && from + i < bytes.size(); ++i) out[i] = bytes[from + i];
    return out;
}

std::string PartitionOptionLines(const std::vector<std::array<uint32_t, 3>>& parts) {
    std::string out;
    for (uint32_t n = 0; n < 16; ++n) {
        // An unused partition is written as start and end 4294967295 with length 0.
        const std::array<uint32_t, 3> p = n < parts.size() ? parts[n] : std::array<uint32_t, 3>{~0u, ~0u, 0};
        // The key's opening quote is here; each line below adds the field and the closing quote.
        const std::string name = "\"QMP Partition " + std::to_string(n + 1) + " ";
        out += name + "Start\" = " + std::to_string(p[0]) + "\n";
        out += name + "End\" = " + std::to_string(p[1]) + "\n";
        out += name + "Length\" = " + std::to_string(p[2]) + "\n";
    }
    return out;
}

}  // namespace toolstest
