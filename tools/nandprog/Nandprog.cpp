/*
 * Turns a command line into either a printed list or a job run, and reduces the outcome to an exit
 * status. For a run, the dump folder is made ready first, then a Runner takes ownership of the job
 * and streams what Read delivers into a ReadBackCheck. That check compares the bytes with the
 * runner's own copy of the image, so the runner has to outlive it. The report is printed from the
 * runner's results plus the check, and the socket dumps are written last. Messages about failures
 * go to the error stream, which keeps JSON on the output stream parseable.
 */
#include "tools/nandprog/Nandprog.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "include/AlgorithmTypes.h"
#include "include/ToolDoor.h"
#include "sim/job/OptionNames.h"
#include "sim/job/Runner.h"
#include "tools/nandprog/JobFile.h"

namespace nandprog {

using sim::job::Job;
using sim::job::JobReport;
using sim::job::Op;

std::vector<uint8_t> generatedImage(uint32_t blocks) { return generatedImage(blocks, sim::job::moduleGeometry()); }

// Starts from a buffer filled with 0xFF, the erased state of NAND, and overwrites just the data
// part of each page. Pages lie back to back as data followed by spare, in block order.
std::vector<uint8_t> generatedImage(uint32_t blocks, const sim::job::Geometry& g) {
    std::vector<uint8_t> img(static_cast<std::size_t>(blocks * g.blockBytes()), 0xFF);
    std::size_t at = 0;
    for (uint32_t b = 0; b < blocks; ++b)
        for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            // Data: each word names its block, page and place; the spare area stays erased,
            // so that no bad-block mark position is ever written.
            for (uint32_t i = 0; i < g.dataBytes; i += 2) {
                // Multiplication binds before the XOR, so the word's index scrambles a base made
                // of block and page. Block 1, page 2, i = 2 gives 0x0420 ^ 0x9E37 = 0x9A17, stored
                // high byte first as 9A 17. The cast keeps 16 bits, so block numbers 64 apart
                // share a base.
                uint16_t w = static_cast<uint16_t>((b << 10 | p << 4) ^ (i / 2) * 0x9E37u);
                img[at + i] = static_cast<uint8_t>(w >> 8);
                img[at + i + 1] = static_cast<uint8_t>(w);
            }
            // Steps over data and spare together; advancing by the data size alone would put the
            // next page's data into this page's spare area.
            at += g.pageBytes();
        }
    return img;
}

Job demoJob() {
    Job j;
    j.name = "demo";
    j.image = generatedImage(12);
    j.options["Bad block handling type"] = 1;  // "Skip Bad Blocks"
    // The array index counts from 0 while sockets are numbered from 1, hence index 1 for socket 2.
    // The bad blocks chosen here lie inside the 12 blocks the image covers.
    j.sockets[1].badBlocks = {2, 5};            // socket 2
    j.sockets[2].badBlocks = {1};               // socket 3
    j.operations = {Op::Erase, Op::Program, Op::Verify, Op::Read};
    j.windowBlocks = 4;
    return j;
}

namespace {

// Formats in a stream of its own, so the hex and uppercase flags do not stick to the caller's
// stream and change the decimal numbers printed after it.
std::string hex(uint32_t v) {
    std::ostringstream os;
    os << "0x" << std::hex << std::uppercase << v;
    return os.str();
}

// Returns the text with its surrounding quotes. Iterating as unsigned char matters: as a signed
// char, a byte of 0x80 or above would be negative and fall into the control-character branch. Such
// bytes pass through unchanged, so UTF-8 text stays intact.
std::string jsonText(const std::string& s) {
    std::string o = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': o += "\\\""; break;
        case '\\': o += "\\\\"; break;
        case '\n': o += "\\n"; break;
        case '\r': o += "\\r"; break;
        case '\t': o += "\\t"; break;
        default:
            if (c < 0x20) {
                char b[8];
                std::snprintf(b, sizeof b, "\\u%04x", c);
                o += b;
            } else {
                o += static_cast<char>(c);
            }
        }
    }
    return o + "\"";
}

// Where a report points: the block and page of its address; a blank check's page and
// column as the device shows them, their sum when it does not.
std::string failureText(const sim::job::FailureReport& f) {
    std::ostringstream os;
    // The address carries the block above bit 12 and the page, or a blank check's sum, in the low
    // 12 bits: 0x5003 reads as block 5, page 3.
    os << f.step << ": operation " << f.op << " at block " << (f.addr >> 12);
    // A report that has a page must have a column too, since both are dereferenced on the strength
    // of the page alone.
    if (f.page) os << ", page " << *f.page << ", column " << *f.column;
    else if (f.op == AlgorithmTypes::BLANK_CHECK) os << ", page + column " << (f.addr & 0xFFF);
    else os << " page " << (f.addr & 0xFFF);
    os << " (address " << hex(f.addr) << ", expected " << hex(f.expected) << ")";
    return os.str();
}

// Read's data as it comes: compared with the image, and written to the read-back file when
// there is one; never held whole.
class ReadBackCheck final : public sim::job::ReadBackSink {
public:
    // Keeps a bare pointer to the image, which must stay valid as long as the check is used. An
    // empty path means compare without writing a file.
    ReadBackCheck(const uint8_t* image, std::size_t size, std::string path)
        : image_(image), size_(size), path_(std::move(path)) {}

    // Begins a pass from nothing: position, verdict and write error are reset and the file is
    // emptied. With a path set, this has to run before take(), because the constructor does not
    // open the file.
    void restart() override {
        at_ = 0;
        equal_ = true;
        writeErrno_ = 0;
        if (path_.empty()) return;
        file_.close();
        // Closing a stream that is not open sets its fail bit, as happens on the first pass; this
        // clears that and any error left by an earlier one.
        file_.clear();
        errno = 0;
        file_.open(path_, std::ios::binary | std::ios::trunc);
        // Streams need not set errno when they fail, so it is zeroed beforehand and EIO stands in,
        // keeping a nonzero value as the sign of failure.
        if (!file_) writeErrno_ = errno ? errno : EIO;
    }

    void take(const uint8_t* data, std::size_t n) override {
        // The size test comes before memcmp so that surplus data is not compared past the image's
        // end: with 10 image bytes, position 8 and 4 new bytes, 12 > 10 settles it as unequal. One
        // mismatch holds until restart().
        equal_ = equal_ && at_ + n <= size_ && std::memcmp(image_ + at_, data, n) == 0;
        at_ += n;
        // After the first write error the comparison goes on but writing stops, so the error kept
        // is the one that started the trouble.
        if (path_.empty() || writeErrno_) return;
        errno = 0;
        file_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
        if (!file_) writeErrno_ = errno ? errno : EIO;
    }

    // The whole image came back.
    bool equal() const { return equal_ && at_ == size_; }
    // Closes the file; false when it could not be written.
    bool finish() {
        // Closing flushes what is still buffered, so a full disk may show up only here. An earlier
        // write error is kept over a later one, and a repeated call just returns the same answer.
        if (file_.is_open()) {
            errno = 0;
            file_.close();
            if (!file_ && !writeErrno_) writeErrno_ = errno ? errno : EIO;
        }
        return writeErrno_ == 0;
    }
    int writeError() const { return writeErrno_; }

private:
    const uint8_t* image_;
    std::size_t size_;
    std::string path_;
    std::ofstream file_;
    std::size_t at_ = 0;
    bool equal_ = true;
    int writeErrno_ = 0;
};

// False also when no read took place, so callers look at readDone first to tell "differs" from
// "not read".
bool readBackEqualsImage(const JobReport& r, const ReadBackCheck& check) { return r.readDone && check.equal(); }

void printText(const JobReport& r, const ReadBackCheck& check, std::ostream& out, bool debug) {
    out << "--- event log ---\n";
    for (const auto& l : r.eventLog) {
        out << l;
        // Adds a line end just where the entry lacks one; the empty test guards back().
        if (l.empty() || l.back() != '\n') out << '\n';
    }
    if (debug) out << "--- debug output ---\n" << r.debugOutput;
    out << "--- results ---\n";
    if (!r.handshake) out << "the module did not answer signal 3\n";
    for (const auto& s : r.steps) out << std::left << std::setw(12) << s.step << s.result << '\n';
    if (r.error)
        out << "error " << r.error->code << " in " << r.error->step << " (" << r.error->file << ":"
            << r.error->line << "): " << (r.error->message.empty() ? "(no text)" : r.error->message) << '\n';
    for (const auto& h : r.hostFailures) out << "host: " << h.step << ": " << h.text << '\n';
    if (r.readDone)
        out << "read back from socket " << r.readSocket << " "
            << (readBackEqualsImage(r, check) ? "equals" : "differs from") << " the image\n";
    out << "--- sockets ---\n";
    for (const auto& s : r.sockets) {
        out << "socket " << s.socket << ": ";
        if (!s.active) {
            out << "not active\n";
            continue;
        }
        out << (s.passed ? "passed" : "FAILED");
        out << ", bad blocks: ";
        if (!s.badBlocksKnown) out << "(no scheme)";
        else if (s.badBlocks.empty()) out << "none";
        for (std::size_t i = 0; i < s.badBlocks.size(); ++i) out << (i ? ", " : "") << s.badBlocks[i];
        out << '\n';
        // One failure can name several sockets and is then repeated under each of them.
        for (const auto& f : r.failures)
            if (f.names(s.socket)) out << "  failed in " << failureText(f) << '\n';
    }
}

template <typename T>
std::string jsonOr(const std::optional<T>& v) {
    return v ? std::to_string(*v) : "null";
}

// Writes the JSON by hand, so every free-form string has to go through jsonText. Separators are
// put before each element except the first, which leaves empty lists valid.
void printJson(const JobReport& r, const ReadBackCheck& check, std::ostream& out) {
    out << "{\n  \"passed\": " << (r.passed() ? "true" : "false") << ",\n  \"device\": " << jsonText(r.device)
        << ",\n  \"results\": [";
    for (std::size_t i = 0; i < r.steps.size(); ++i)
        out << (i ? ", " : "") << "{\"step\": " << jsonText(r.steps[i].step) << ", \"result\": " << r.steps[i].result
            << ", \"checks\": " << r.steps[i].checks << "}";
    out << "],\n  \"error\": ";
    if (r.error)
        out << "{\"step\": " << jsonText(r.error->step) << ", \"code\": " << r.error->code
            << ", \"file\": " << jsonText(r.error->file) << ", \"line\": " << r.error->line
            << ", \"message\": " << jsonText(r.error->message) << "}";
    else
        out << "null";
    out << ",\n  \"host_failures\": [";
    for (std::size_t i = 0; i < r.hostFailures.size(); ++i)
        out << (i ? ", " : "") << "{\"step\": " << jsonText(r.hostFailures[i].step)
            << ", \"text\": " << jsonText(r.hostFailures[i].text) << "}";
    out << "],\n  \"image_past_program\": ";
    if (r.imagePastProgram)
        out << "{\"first_block\": " << r.imagePastProgram->firstBlock << ", \"blocks\": " << r.imagePastProgram->blocks
            << ", \"program_blocks\": " << r.imagePastProgram->programBlocks << "}";
    else
        out << "null";
    out << ",\n  \"socket_failures\": [";
    for (std::size_t i = 0; i < r.failures.size(); ++i) {
        const auto& f = r.failures[i];
        // For a blank check without a separate page, the low address bits hold page plus column,
        // which cannot be split again; page is then written as null in place of a misleading
        // number.
        const bool sum = f.op == AlgorithmTypes::BLANK_CHECK && !f.page;
        out << (i ? "," : "") << "\n    {\"step\": " << jsonText(f.step) << ", \"dut_mask\": " << unsigned{f.dutMask}
            << ", \"sockets\": [";
        for (std::size_t k = 0; k < f.sockets.size(); ++k) out << (k ? ", " : "") << f.sockets[k];
        out << "], \"operation\": " << f.op << ", \"address\": " << f.addr << ", \"expected\": " << f.expected
            << ", \"block\": " << (f.addr >> 12) << ", \"page\": "
            << (f.page ? std::to_string(*f.page) : sum ? "null" : std::to_string(f.addr & 0xFFF))
            << ", \"column\": " << jsonOr(f.column) << "}";
    }
    out << (r.failures.empty() ? "" : "\n  ") << "],\n  \"sockets\": [";
    for (std::size_t i = 0; i < r.sockets.size(); ++i) {
        const auto& s = r.sockets[i];
        out << (i ? "," : "") << "\n    {\"socket\": " << s.socket << ", \"active\": " << (s.active ? "true" : "false")
            << ", \"passed\": " << (s.passed ? "true" : "false") << ", \"bad_blocks\": ";
        // Null says the bad blocks are not known, while an empty list says there are none.
        if (!s.badBlocksKnown) {
            out << "null";
        } else {
            out << "[";
            for (std::size_t b = 0; b < s.badBlocks.size(); ++b) out << (b ? ", " : "") << s.badBlocks[b];
            out << "]";
        }
        // This key appears only for runs with on-chip ECC, so readers of the JSON must treat it as
        // optional.
        if (r.onChipEcc) {
            out << ", \"on_chip_ecc_blocks\": [";
            for (std::size_t b = 0; b < s.onChipEccBlocks.size(); ++b) out << (b ? ", " : "") << s.onChipEccBlocks[b];
            out << "]";
        }
        out << "}";
    }
    out << "\n  ],\n  \"event_log\": [";
    for (std::size_t i = 0; i < r.eventLog.size(); ++i) out << (i ? "," : "") << "\n    " << jsonText(r.eventLog[i]);
    // Socket number 0 means no socket was read and becomes null. The comparison has three
    // outcomes: true, false, or null when Read did not finish.
    out << "\n  ],\n  \"read_socket\": " << (r.readSocket ? std::to_string(r.readSocket) : "null")
        << ",\n  \"read_back_equals_image\": " << (r.readDone ? readBackEqualsImage(r, check) ? "true" : "false" : "null")
        << ",\n  \"live_buffers\": " << r.liveBuffersAfter << "\n}\n";
}

const char* const kReadBackFile = "readback.bin";

std::string dumpName(unsigned socket) { return "socket" + std::to_string(socket) + ".bin"; }

// The dump folder, made ready before anything runs: made when missing, and every file a
// run writes there opened for writing and emptied, so that nothing of an earlier run stays
// and a folder that cannot take them is found now. False with a message when it cannot be.
bool prepareDumpDir(const std::string& dir, std::ostream& err) {
    namespace fs = std::filesystem;
    // Passing an error_code makes the filesystem calls report failure through it and their
    // results, not by throwing.
    std::error_code ec;
    if (fs::exists(dir, ec)) {
        if (!fs::is_directory(dir, ec)) {
            err << "nandprog: --dump " << dir << ": not a folder\n";
            return false;
        }
    } else if (!fs::create_directories(dir, ec)) {
        err << "nandprog: --dump " << dir << ": cannot create it: " << ec.message() << '\n';
        return false;
    }
    std::vector<std::string> files{kReadBackFile};
    for (unsigned k = 1; k <= 4; ++k) files.push_back(dumpName(k));
    for (const auto& name : files) {
        const std::string path = dir + "/" + name;
        // Opening with trunc both proves the file writable and drops its old content. If a later
        // file fails, those already handled stay behind, empty.
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        if (!f) {
            err << "nandprog: --dump " << dir << ": cannot write " << path << ": " << std::strerror(errno) << '\n';
            return false;
        }
    }
    return true;
}

// Writes one file through `fill`; false with a message naming it when the write fails.
bool writeFile(const std::string& path, const std::function<void(std::ostream&)>& fill, std::ostream& err) {
    // Each step runs only if the stream is still good, so a failure in opening, filling, flushing
    // or closing ends in the same message. The reason is left out when errno is 0, which is why
    // the caller clears it first.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (f) fill(f);
    if (f) f.flush();
    if (f) f.close();
    if (f) return true;
    const int e = errno;
    err << "nandprog: cannot write " << path << (e ? std::string(": ") + std::strerror(e) : std::string()) << '\n';
    return false;
}

// Each socket's dump, and the line of what Read delivered (written as it came); false when a
// file could not be written.
bool writeDumps(const sim::job::Runner& runner, const JobReport& r, ReadBackCheck& check, const std::string& dir,
                std::ostream& out, std::ostream& err, bool quiet) {
    if (!quiet) out << "--- dumps ---\n";
    bool ok = true;
    for (unsigned k = 1; k <= 4; ++k) {
        const std::string path = dir + "/" + dumpName(k);
        // The preparation left an empty file for each of the four sockets; it is removed where
        // there is nothing to dump, so it cannot be taken for a real one.
        if (!runner.job().sockets[k - 1].present || !runner.devices().hasContents()) {
            std::remove(path.c_str());
            continue;
        }
        errno = 0;
        const bool written = writeFile(path, [&](std::ostream& f) { runner.writeDump(k, f); }, err);
        // A failure is remembered but does not stop the loop, so the remaining sockets still get
        // their dumps.
        ok = ok && written;
        if (!quiet)
            out << path << ": " << runner.dumpBlocks(k) << " blocks" << (written ? "" : " (WRITE FAILED)") << '\n';
    }
    const std::string rb = dir + "/" + kReadBackFile;
    // The file is closed before it is either removed or reported. Without a completed read it is
    // deleted, and its write status has no effect on the result.
    const bool written = check.finish();
    if (!r.readDone) {
        std::remove(rb.c_str());
        return ok;
    }
    if (!written) err << "nandprog: cannot write " << rb << ": " << std::strerror(check.writeError()) << '\n';
    if (!quiet)
        out << rb << ": " << r.readBackBytes << " bytes read from socket " << r.readSocket
            << (written ? "" : " (WRITE FAILED)") << '\n';
    return ok && written;
}

int runJob(Job job, const std::string& dumpDir, bool json, bool debug, std::ostream& out, std::ostream& err) {
    // Must come before the run: kBadInput promises that nothing was run.
    if (!dumpDir.empty() && !prepareDumpDir(dumpDir, err)) return kBadInput;
    sim::job::Runner runner(std::move(job));
    // The job was moved into the runner, so from here on it is read through this reference.
    const Job& ran = runner.job();
    sim::job::ProgressFn progress;
    // isatty looks at standard output itself, so the result means something only if `out` is
    // std::cout; a caller's own stream gets no progress line.
    const bool tty = &out == &std::cout && !json && isatty(STDOUT_FILENO);
    if (tty)
        progress = [&](const std::string& step, uint32_t done, uint32_t total) {
            if (total < 16) return;
            // The carriage return redraws the same line and \033[K erases what a longer text left
            // behind. At the last block the line is wiped, so the report starts on a clean one.
            // Steps of fewer than 16 blocks show nothing.
            out << "\r" << step << " block " << done << "/" << total << "\033[K" << (done == total ? "\r\033[K" : "")
                << std::flush;
        };
    ReadBackCheck check(ran.imageData(), ran.imageSize(), dumpDir.empty() ? std::string() : dumpDir + "/" + kReadBackFile);
    JobReport r = runner.run(progress, &check);
    if (json) printJson(r, check, out);
    else printText(r, check, out, debug);
    // With no dump folder the right-hand side is skipped and counts as success. JSON output
    // silences the dump listing, but a failed write still reaches the error stream and the exit
    // status.
    const bool dumped = dumpDir.empty() || writeDumps(runner, r, check, dumpDir, out, err, json);
    if (r.error) {
        err << "nandprog: " << ran.name << ": error " << r.error->code << ": "
            << (r.error->message.empty() ? "(no text)" : r.error->message) << '\n';
    }
    for (const auto& h : r.hostFailures) err << "nandprog: " << ran.name << ": " << h.step << ": " << h.text << '\n';
    // A run whose sockets passed still returns kFailed if a requested dump could not be written.
    return r.passed() && dumped ? kPassed : kFailed;
}

int listDevices(std::ostream& out) {
    out << std::left << std::setw(30) << "name" << std::setw(6) << "bus" << std::setw(8) << "blocks" << std::setw(7)
        << "pages" << std::setw(14) << "page bytes" << std::setw(9) << "bad max" << "ID\n";
    for (const DeviceDefinition* d : tooldoor::Devices()) {
        const tooldoor::DeviceGeometry g = tooldoor::GeometryOf(*d);
        // A width applies to the next item alone, so the two page sizes are joined into one string
        // first, to fill a single column.
        out << std::setw(30) << d->name << std::setw(6) << g.busWidth << std::setw(8) << g.blocks << std::setw(7)
            << g.pagesPerBlock << std::setw(14) << (std::to_string(g.dataBytes) + " + " + std::to_string(g.spareBytes))
            << std::setw(9) << g.maxBadBlocks << hex(g.makerId) << " " << hex(g.deviceId)
            << (d == &tooldoor::ConfiguredDevice() ? "  (configured)" : "") << '\n';
    }
    return kPassed;
}

int listOptions(std::ostream& out) {
    const auto& names = sim::job::knownOptionNames();
    for (const auto& n : names) out << n << '\n';
    out << names.size() << " option names\n";
    return kPassed;
}

int listSchemes(std::ostream& out) {
    const auto schemes = tooldoor::RegisteredSchemes();
    out << std::left << std::setw(8) << "id" << std::setw(48) << "name" << "source\n";
    for (const auto& s : schemes) out << std::setw(8) << hex(s.id) << std::setw(48) << s.name << s.source << '\n';
    out << schemes.size() << " schemes\n";
    return kPassed;
}

}  // namespace

// Parses first, then dispatches to the one chosen subcommand. A BadJobFile becomes a message and
// kBadInput; other exceptions from the run pass on to the caller.
int nandprogMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"nandprog: runs NAND programming jobs on the simulated four-socket programmer"};
    app.require_subcommand(1);
    std::string dumpDir, jobPath;
    bool json = false, debug = false;
    CLI::App* demo = app.add_subcommand("demo", "the built-in job: Skip Bad Blocks, factory bad blocks on sockets 2 and 3");
    CLI::App* run = app.add_subcommand("run", "run a job file");
    CLI::App* schemes = app.add_subcommand("schemes", "list the bad-block schemes the module carries");
    CLI::App* devices = app.add_subcommand("devices", "list the device definitions a job may name");
    CLI::App* options = app.add_subcommand("options", "list the option names the module reads, as [options] takes them");
    // Both subcommands write to the same variables, which works because exactly one subcommand is
    // accepted per call.
    for (CLI::App* sub : {demo, run}) {
        sub->add_option("--dump", dumpDir, "write each socket's device contents to DIR/socketN.bin");
        sub->add_flag("--json", json, "print a machine-readable summary");
        sub->add_flag("--debug", debug, "print the module's debug output too");
    }
    run->add_option("JOB", jobPath, "the job file (TOML)")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Asking for help also arrives here as an exception, with status 0. Other parse errors
        // carry the library's own codes, which are folded into kBadInput.
        int rc = app.exit(e, out, err);
        return rc == 0 ? kPassed : kBadInput;
    }
    try {
        if (*schemes) return listSchemes(out);
        if (*devices) return listDevices(out);
        if (*options) return listOptions(out);
        if (*demo) return runJob(demoJob(), dumpDir, json, debug, out, err);
        // Reached for "run" alone, the others having returned. The job file is loaded before
        // runJob starts, so a bad one is reported before the dump folder is touched.
        return runJob(loadJobFile(jobPath), dumpDir, json, debug, out, err);
    } catch (const BadJobFile& e) {
        err << "nandprog: " << e.what() << '\n';
        return kBadInput;
    }
}

}  // namespace nandprog
