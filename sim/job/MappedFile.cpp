#include "sim/job/MappedFile.h"

#include <sys/mman.h>

#include <cerrno>
#include <system_error>

namespace sim::job {

MappedFile::MappedFile(int fd, std::size_t size) : size_(size) {
    if (size == 0) return;
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "cannot map the file");
    // Read front to back, once per pass.
    ::madvise(p, size, MADV_SEQUENTIAL);
    data_ = static_cast<const uint8_t*>(p);
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
}

}  // namespace sim::job
