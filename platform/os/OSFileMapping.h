#pragma once
// TOSFileMapping: a read-only shared mapping of an open file, reserved once over a large range
// of addresses so that the file can grow under it without a new mapping: bytes the file gains
// later become readable in place (one page cache serves the mapping and the file's reads and
// writes, so a write through the handle is seen here at once).
//
// Contract:
// - The mapping never decides which bytes may be read: touching a byte at or past the file's
//   end raises SIGBUS. The owner keeps the file size it knows and reads only below it.
// - The mapping keeps the file (not the descriptor) alive: closing the handle does not unmap.
// - A failed mapping (no address space, a limit on it, a file system without mmap) is not an
//   error for anybody: the file is then read the ordinary way.
#include "platform/os/OSFile.h"

#include <cstddef>
#include <cstdint>

class TOSFileMapping {
public:
    TOSFileMapping() = default;
    ~TOSFileMapping();
    TOSFileMapping(const TOSFileMapping&) = delete;
    TOSFileMapping& operator=(const TOSFileMapping&) = delete;

    // Maps the file from offset 0 over `reserve` bytes (larger than the file is fine); when that
    // much address space cannot be had, smaller ranges down to `atLeast` bytes are tried. Returns
    // 0 or the system error number of the last attempt; an existing mapping is dropped first.
    int Map(const TOSFile& file, uint64_t reserve, uint64_t atLeast);
    void Unmap();

    bool IsMapped() const { return address_ != nullptr; }
    const uint8_t* Data() const { return address_; }
    // The bytes of the range that was reserved (not the file's size).
    uint64_t Reserved() const { return reserved_; }

private:
    const uint8_t* address_ = nullptr;
    uint64_t reserved_ = 0;
};
