// A plain file's bytes, mapped read-only: a full device's image is read where the system
// keeps the file, never copied into the job. The file must not be cut short while mapped.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sim::job {

class MappedFile {
public:
    // Maps `size` bytes of the open file `fd` (kept open by the caller only as long as it
    // likes); throws std::system_error when the system refuses.
    MappedFile(int fd, std::size_t size);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace sim::job
