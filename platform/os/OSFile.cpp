/*
 * Wraps one POSIX file descriptor with positioned reads and writes, size changes, flushes and
 * byte-range locks, each returning an errno value with 0 for success. Open takes a whole-file
 * flock in the requested sharing mode and sets writable_ and the lock type that LockRange uses
 * later; Close releases both. Writes, size changes and flushes first ask the log in use, if any,
 * whether to refuse, and on success record what was done. Range locks are kernel OFD locks
 * mirrored in held_ under locksMutex_, so the object can see its own overlapping requests.
 */
#include "platform/os/OSFile.h"

#include "platform/os/OSFileLog.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

// Zero counts are refused because an fcntl length of 0 would lock to the end of the file. The last
// test keeps offset + count from overflowing.
bool ValidRange(int64_t offset, int64_t count) {
    return offset >= 0 && count > 0 && count <= std::numeric_limits<int64_t>::max() - offset;
}

int OpenDescriptor(const std::string& path, int flags) {
    int fd;
    do {
        // Retried on EINTR. O_CLOEXEC keeps the descriptor out of child programs, and the mode,
        // reduced by umask, matters only when O_CREAT is set.
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

TOSFile::~TOSFile() {
    Close();
}

void TOSFile::Log(int kind, int64_t position, const void* data, size_t count) const {
    TOSFileLog* log = OSFileLogInUse();
    if (log == nullptr) return;
    // The data bytes are copied into the record, so the caller's buffer may change afterwards.
    TOSFileOperation operation{static_cast<TOSFileOperation::TKind>(kind), path_, position, {}};
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (count > 0) operation.Data.assign(bytes, bytes + count);
    log->Record(std::move(operation));
}

int TOSFile::Open(const std::string& path, TOSAccess access, TOSShare share,
                  TOSDisposition disposition) {
    // Refused while a descriptor is held; Close must come first.
    if (IsOpen()) return EBUSY;
    const int create = disposition == TOSDisposition::CreateAlways ? (O_CREAT | O_TRUNC) : 0;
    // Read-write is tried first even for Read access. A refusal for permissions or a read-only
    // file system then falls back to read-only, and canWrite records which one succeeded.
    int fd = OpenDescriptor(path, O_RDWR | create);
    bool canWrite = fd >= 0;
    if (fd < 0 && access == TOSAccess::Read &&
        (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = OpenDescriptor(path, O_RDONLY);
    }
    if (fd < 0) return errno;
    struct stat info;
    // Opening a directory read-only succeeds, so this stat check turns that case into EISDIR.
    const int statError = ::fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
    if (statError != 0) {
        ::close(fd);
        return statError;
    }
    // Non-blocking: a conflicting flock held through another open makes Open fail at once with
    // that errno instead of waiting.
    if (::flock(fd, (share == TOSShare::None ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    fd_ = fd;
    path_ = path;
    // Logged only once the open has fully succeeded, so a failed lock leaves no Create record.
    if (create != 0) Log(static_cast<int>(TOSFileOperation::TKind::Create), 0, nullptr, 0);
    writable_ = canWrite && access == TOSAccess::ReadWrite;
    // An F_WRLCK range lock needs a descriptor open for writing, so a read-only fallback uses read
    // locks.
    lockType_ = canWrite ? F_WRLCK : F_RDLCK;
    return 0;
}

int TOSFile::Close() {
    if (!IsOpen()) return 0;
    {
        std::lock_guard guard(locksMutex_);
        // Closing the descriptor drops its OFD locks in the kernel, so the bookkeeping is cleared
        // to match.
        held_.Clear();
    }
    const int result = ::close(fd_);
    fd_ = -1;
    // After close() the descriptor is gone whatever it reports; EINTR is not an error here.
    return result == 0 || errno == EINTR ? 0 : errno;
}

int TOSFile::ReadAt(void* buffer, size_t count, int64_t position, size_t* done) const {
    size_t total = 0;
    int error = 0;
    if (position < 0) error = EINVAL;
    // Loops until count bytes arrive. Reaching the end of the file first gives ENODATA, and *done
    // tells how many bytes came.
    while (error == 0 && total < count) {
        const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + total, count - total,
                                  static_cast<off_t>(position + static_cast<int64_t>(total)));
        if (n > 0)
            total += static_cast<size_t>(n);
        else if (n == 0)
            error = ENODATA;
        else if (errno != EINTR)
            error = errno;
    }
    if (done) *done = total;
    return error;
}

int TOSFile::ReadAtScattered(const TOSPiece* pieces, size_t count, int64_t position,
                             size_t* done) const {
    // Kept per thread: a scattered read serves every large value a scan reads.
    thread_local std::vector<iovec> vector;
    vector.resize(count);
    for (size_t i = 0; i < count; ++i)
        vector[i] = {pieces[i].Data, pieces[i].Size};
    size_t total = 0;
    int error = 0;
    if (position < 0) error = EINVAL;
    iovec* next = vector.data();
    size_t left = count;
    while (error == 0) {
        // Pieces filled (or empty) are passed; a piece filled in part continues where it stopped.
        while (left > 0 && next->iov_len == 0) {
            ++next;
            --left;
        }
        if (left == 0) break;
        // At most IOV_MAX pieces go to one call; the rest follow in later turns of the loop.
        const ssize_t n = ::preadv(fd_, next, static_cast<int>(std::min<size_t>(left, IOV_MAX)),
                                   static_cast<off_t>(position + static_cast<int64_t>(total)));
        if (n > 0) {
            total += static_cast<size_t>(n);
            // Example: pieces of 4, 0 and 6 bytes, and 7 bytes read. The first piece is used up
            // and the empty one is stepped over. The third resumes 3 bytes in, with 3 bytes still
            // to go, and the next preadv starts at position + 7.
            for (size_t arrived = static_cast<size_t>(n); arrived > 0;) {
                const size_t taken = std::min(arrived, next->iov_len);
                next->iov_base = static_cast<char*>(next->iov_base) + taken;
                next->iov_len -= taken;
                arrived -= taken;
                if (next->iov_len == 0) {
                    ++next;
                    --left;
                }
            }
        } else if (n == 0) {
            error = ENODATA;
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    if (done) *done = total;
    return error;
}

int TOSFile::WriteAt(const void* data, size_t count, int64_t position, size_t* done) const {
    size_t total = 0;
    int error = 0;
    if (!writable_)
        error = EBADF;
    else if (position < 0)
        error = EINVAL;
    else
        error = Refused(static_cast<int>(TOSFileOperation::TKind::Write));
    // A refusal from the log skips the write entirely, leaving *done at 0.
    while (error == 0 && total < count) {
        const ssize_t n = ::pwrite(fd_, static_cast<const char*>(data) + total, count - total,
                                   static_cast<off_t>(position + static_cast<int64_t>(total)));
        // A zero-byte write for a non-empty request is reported as EIO, so the loop cannot spin.
        if (n > 0)
            total += static_cast<size_t>(n);
        else if (n == 0)
            error = EIO;
        else if (errno != EINTR)
            error = errno;
    }
    if (done) *done = total;
    // Only the bytes actually written are logged, even when the loop stopped on an error.
    if (total > 0) Log(static_cast<int>(TOSFileOperation::TKind::Write), position, data, total);
    return error;
}

int TOSFile::Refused(int kind) const {
    TOSFileLog* log = OSFileLogInUse();
    // With no log in use nothing is refused; otherwise the log's return value is the errno to
    // report.
    return log == nullptr ? 0 : log->Refuse(static_cast<TOSFileOperation::TKind>(kind), path_);
}

int TOSFile::GetSize(int64_t& size) const {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return errno;
    size = static_cast<int64_t>(info.st_size);
    return 0;
}

int TOSFile::GetIdentity(uint64_t& device, uint64_t& inode) const {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return errno;
    device = static_cast<uint64_t>(info.st_dev);
    inode = static_cast<uint64_t>(info.st_ino);
    return 0;
}

int TOSFile::SetSize(int64_t size) const {
    if (!writable_) return EBADF;
    if (size < 0) return EINVAL;
    if (const int refused = Refused(static_cast<int>(TOSFileOperation::TKind::SetSize)))
        return refused;
    int result;
    do {
        result = ::ftruncate(fd_, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    if (result != 0) return errno;
    Log(static_cast<int>(TOSFileOperation::TKind::SetSize), size, nullptr, 0);
    return 0;
}

int TOSFile::Flush() const {
    // A read-only file has nothing to flush and reports success; a closed one reports EBADF.
    if (!writable_) return IsOpen() ? 0 : EBADF;
    if (const int refused = Refused(static_cast<int>(TOSFileOperation::TKind::Flush)))
        return refused;
    // fdatasync writes the data and the metadata needed to read it back, not every timestamp.
    if (::fdatasync(fd_) != 0) return errno;
    Log(static_cast<int>(TOSFileOperation::TKind::Flush), 0, nullptr, 0);
    return 0;
}

int TOSFile::KernelLock(short type, int64_t offset, int64_t count) const {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(count);
    lock.l_pid = 0;
    // OFD locks belong to the open file description, so two TOSFile objects on one file conflict
    // even within one process. F_OFD_SETLK does not wait, and l_pid must be 0, as set above.
    return ::fcntl(fd_, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

int TOSFile::LockRange(int64_t offset, int64_t count) {
    if (!IsOpen()) return EBADF;
    if (!ValidRange(offset, count)) return EINVAL;
    std::lock_guard guard(locksMutex_);
    // The kernel lets an owner lock its own range again by replacing the old lock. An overlap with
    // a range this object already holds is therefore caught here and refused as EAGAIN.
    if (held_.Overlaps(offset, count)) return EAGAIN;
    const int error = KernelLock(lockType_, offset, count);
    // held_ changes only after the kernel has agreed, keeping the two in step.
    if (error == 0) held_.Add(offset, count);
    return error;
}

int TOSFile::UnlockRange(int64_t offset, int64_t count) {
    if (!IsOpen()) return EBADF;
    if (!ValidRange(offset, count)) return EINVAL;
    std::lock_guard guard(locksMutex_);
    // Unlocking a range that held_ does not report as held gives ENOLCK without calling the
    // kernel.
    if (!held_.Remove(offset, count)) return ENOLCK;
    const int error = KernelLock(F_UNLCK, offset, count);
    // If the kernel unlock fails, the range is put back into held_ so the bookkeeping still lists
    // it.
    if (error != 0) held_.Add(offset, count);
    return error;
}
