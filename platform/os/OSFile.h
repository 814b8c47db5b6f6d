#pragma once
// TOSFile: one open file handle with the semantics the engine was built on.
//
// - Access and share modes. Sharing is emulated with flock(): a handle that shares nothing holds
//   an exclusive flock, a sharing handle a shared one, so an exclusive opener keeps every other
//   opener out (and is kept out by them). flock() and byte locks are independent on local file
//   systems; on network file systems that emulate flock() with whole-file byte locks the two
//   would collide, so databases shared over such systems must be opened sharing.
// - Positioned I/O: ReadAt/WriteAt transfer the whole count or fail; a read that meets the end of
//   the file fails with ENODATA. The file position is never used.
// - Byte-range locks: exclusive, non-blocking, per handle (open-file-description locks), not
//   inherited by child processes, allowed beyond the end of the file. A second lock of a held
//   byte through the same handle fails (see TOSHeldRanges); locks of two handles conflict even
//   inside one process. An unlock must name a range exactly as it was locked.
// - A handle opened for reading only still takes exclusive locks when the user may write the
//   file (the descriptor is then opened read-write and writes are refused here); on a file the
//   user cannot write at all, read-only handles can only take shared locks, which exclude writers
//   but not other read-only handles.
//
// Every operation returns 0 or the system error number. Closing releases the handle's locks.
#include "platform/os/OSHeldRanges.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

enum class TOSAccess : uint8_t { Read = 0, ReadWrite = 1 };
enum class TOSShare : uint8_t { None = 0, ReadWrite = 1 };
enum class TOSDisposition : uint8_t { OpenExisting, CreateAlways };

// One buffer of a scattered read.
struct TOSPiece {
    void* Data;
    size_t Size;
};

class TOSFile {
public:
    TOSFile() = default;
    ~TOSFile();
    TOSFile(const TOSFile&) = delete;
    TOSFile& operator=(const TOSFile&) = delete;

    int Open(const std::string& path, TOSAccess access, TOSShare share,
             TOSDisposition disposition = TOSDisposition::OpenExisting);
    int Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The system's descriptor, for a mapping of the file (TOSFileMapping); -1 while closed.
    int Descriptor() const { return fd_; }

    // On failure `done` (when given) tells how many bytes were transferred before the error.
    int ReadAt(void* buffer, size_t count, int64_t position, size_t* done = nullptr) const;
    // Reads consecutive bytes from `position` into the pieces in order (one call for what
    // would be a read and a copy per piece); the whole of every piece or an error, as ReadAt.
    int ReadAtScattered(const TOSPiece* pieces, size_t count, int64_t position,
                        size_t* done = nullptr) const;
    int WriteAt(const void* data, size_t count, int64_t position, size_t* done = nullptr) const;
    int GetSize(int64_t& size) const;
    // The file's device and inode numbers: which file this handle is, whatever its name now.
    int GetIdentity(uint64_t& device, uint64_t& inode) const;
    int SetSize(int64_t size) const;
    int Flush() const;

    int LockRange(int64_t offset, int64_t count);
    int UnlockRange(int64_t offset, int64_t count);

private:
    int KernelLock(short type, int64_t offset, int64_t count) const;

    void Log(int kind, int64_t position, const void* data, size_t count) const;
    int Refused(int kind) const;

    int fd_ = -1;
    std::string path_;      // for the file log
    bool writable_ = false; // writes allowed through this handle
    short lockType_ = 0;    // F_WRLCK, or F_RDLCK on a descriptor that cannot write
    std::mutex locksMutex_;
    TOSHeldRanges held_;
};
