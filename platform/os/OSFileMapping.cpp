#include "platform/os/OSFileMapping.h"

#include <cerrno>
#include <limits>
#include <sys/mman.h>

TOSFileMapping::~TOSFileMapping() {
    Unmap();
}

int TOSFileMapping::Map(const TOSFile& file, uint64_t reserve, uint64_t atLeast) {
    Unmap();
    if (!file.IsOpen()) return EBADF;
    if (reserve == 0 || reserve < atLeast) return EINVAL;
    if (reserve > std::numeric_limits<size_t>::max()) reserve = std::numeric_limits<size_t>::max();
    int error = ENOMEM;
    // Halving on refusal: a limit on address space (ulimit -v) still leaves room for a
    // mapping that covers the file as it is.
    for (uint64_t length = reserve; length >= atLeast && length > 0; length /= 2) {
        void* address = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED,
                               file.Descriptor(), 0);
        if (address != MAP_FAILED) {
            address_ = static_cast<const uint8_t*>(address);
            reserved_ = length;
            return 0;
        }
        error = errno;
        if (error != ENOMEM) break;
    }
    return error;
}

void TOSFileMapping::Unmap() {
    if (address_ == nullptr) return;
    ::munmap(const_cast<uint8_t*>(address_), static_cast<size_t>(reserved_));
    address_ = nullptr;
    reserved_ = 0;
}
