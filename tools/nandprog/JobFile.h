// Job files: a TOML description of a whole job, checked in full before anything runs.
#pragma once
#include <stdexcept>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/job/Job.h"

namespace nandprog {

// A job file that cannot be run: where and why.
class BadJobFile : public std::runtime_error {
public:
    BadJobFile(std::string file, unsigned line, std::string key, const std::string& why);
    const std::string& file() const { return file_; }
    unsigned line() const { return line_; }
    const std::string& key() const { return key_; }
private:
    std::string file_;
    unsigned line_;
    std::string key_;
};

// Reads a plain file of at most `maxBytes` (never waiting on a FIFO or a device); false with
// the reason when it cannot.
bool readRegularFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out, std::string& why);
// The same, but a file of at least `mapFrom` bytes is mapped read-only into `mapped` in
// place of being read into `out`.
bool loadRegularFile(const std::string& path, uint64_t maxBytes, uint64_t mapFrom, std::vector<uint8_t>& out,
                     std::shared_ptr<const sim::job::MappedFile>& mapped, std::string& why);

// Images of at least this many bytes are mapped from their file (Job::imageFile), smaller
// ones read into the job (Job::image): a full device's image is never copied.
constexpr uint64_t kMapImageBytes = uint64_t{16} << 20;

// Reads and checks a job file; the image is loaded (a relative path is taken from the
// job file's folder).
sim::job::Job loadJobFile(const std::string& path, uint64_t mapImagesFrom = kMapImageBytes);
// The same from text already read; `path` names it in messages and anchors the image.
sim::job::Job parseJob(const std::string& text, const std::string& path, uint64_t mapImagesFrom = kMapImageBytes);

}  // namespace nandprog
