/*
 * Implements a file-backed stream that keeps its own position and moves bytes with positioned
 * reads and writes at it. Opening either creates the file read-write or turns the library's mode
 * bits into an access and share request. Temporary streams put their name in a process-wide set,
 * and an exit or terminate handler unlinks any file in it whose stream was never destroyed.
 */
#include "engine/base/ZDBFileStream.h"

#include "engine/base/ZDBException.h"
#include "platform/os/OSError.h"
#include "platform/os/OSFileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <set>
#include <unistd.h>

namespace {

// The temporary files of the process still in use, removed when the process ends with them still
// there: at exit, and before an uncaught exception ends it (std::terminate).
class TTemporaryFiles {
public:
    static TTemporaryFiles& Instance() {
        // Never destroyed, so the set and mutex stay usable when RemoveAll runs as the process
        // ends.
        static TTemporaryFiles* instance = new TTemporaryFiles; // used while the process ends
        return *instance;
    }
    void Add(const std::string& name) {
        static std::once_flag installed;
        // The handlers are installed once, when the first temporary file appears.
        std::call_once(installed, [] {
            std::atexit(RemoveAll);
            previousTerminate_ = std::set_terminate(OnTerminate);
        });
        std::lock_guard guard(mutex_);
        names_.insert(name);
    }
    void Remove(const std::string& name) {
        std::lock_guard guard(mutex_);
        names_.erase(name);
    }

private:
    static void RemoveAll() {
        TTemporaryFiles& files = Instance();
        // A thread that ends the process while it holds the list cannot be waited for.
        std::unique_lock guard(files.mutex_, std::try_to_lock);
        if (!guard.owns_lock()) return;
        for (const std::string& name : files.names_)
            ::unlink(name.c_str());
        files.names_.clear();
    }
    [[noreturn]] static void OnTerminate() {
        RemoveAll();
        if (previousTerminate_) previousTerminate_();
        std::abort();
    }

    std::mutex mutex_;
    std::set<std::string> names_;
    static inline std::terminate_handler previousTerminate_ = nullptr;
};

// The access and share a class-library open mode asks for; false for an access value the
// library does not define.
bool OpenModes(uint16_t mode, TOSAccess& access, TOSShare& share) {
    // Example: fmOpenWrite | fmShareDenyNone is 0x0041, giving access bits 0x0001 (read-write) and
    // share bits 0x0040 (shared); access bits 0x0003 fail.
    switch (mode & 0x0003) {
    case TZDBFileStream::fmOpenRead:
        access = TOSAccess::Read;
        break;
    case TZDBFileStream::fmOpenWrite:
    case TZDBFileStream::fmOpenReadWrite:
        access = TOSAccess::ReadWrite;
        break;
    default:
        return false;
    }
    const uint16_t shareBits = mode & 0x00F0;
    share = shareBits == TZDBFileStream::fmShareDenyWrite ||
                    shareBits == TZDBFileStream::fmShareDenyNone
                ? TOSShare::ReadWrite
                : TOSShare::None;
    return true;
}

} // namespace

TZDBFileStream::TZDBFileStream(const std::string& fileName, bool temporary, uint16_t mode)
    : fileName_(fileName), mode_(mode), temporary_(temporary && mode == fmCreate) {
    if (mode == fmCreate) {
        if (file_.Open(fileName, TOSAccess::ReadWrite, TOSShare::None,
                       TOSDisposition::CreateAlways) != 0)
            throw EZDBException(10104, "Cannot create file. FileName = %s", {fileName});
        // Registered only once the create succeeded, so a failed create leaves no name in the set.
        if (temporary_) TTemporaryFiles::Instance().Add(fileName_);
        return;
    }
    TOSAccess access;
    TOSShare share;
    if (!OpenModes(mode, access, share) || file_.Open(fileName, access, share) != 0)
        throw EZDBException(10105, "Cannot open file. FileName = %s, Mode = %d", {fileName, mode});
}

TZDBFileStream::~TZDBFileStream() {
    file_.Close();
    // The file is closed before the delete, and its name leaves the set only after the delete, so
    // the exit handler still covers the file until it is gone.
    if (!temporary_) return;
    OSDeleteFile(fileName_);
    TTemporaryFiles::Instance().Remove(fileName_);
}

std::unique_ptr<TZDBFileStream> TZDBFileStream::CreateTemporary() {
    const std::string folder = OSTempFolder();
    std::string name;
    if (OSCreateTempFile(folder, "ZDB", name) != 0)
        throw EZDBException(10104, "Cannot create file. FileName = %s", {folder + "/ZDB"});
    try {
        // The constructor replaces the file just made; if that fails, the file is deleted before
        // the error goes on.
        return std::make_unique<TZDBFileStream>(name, true, fmCreate);
    } catch (const EZDBException&) {
        OSDeleteFile(name);
        throw;
    }
}

int32_t TZDBFileStream::Read(void* buffer, int32_t count) {
    if (count < 1) return 0;
    size_t done = 0;
    file_.ReadAt(buffer, static_cast<size_t>(count), position_, &done);
    // Advances by the bytes actually moved: asking for 100 with 40 left moves the position by 40.
    position_ += static_cast<int64_t>(done);
    return static_cast<int32_t>(done);
}

int32_t TZDBFileStream::Write(const void* buffer, int32_t count) {
    if (count < 1) return 0;
    size_t done = 0;
    file_.WriteAt(buffer, static_cast<size_t>(count), position_, &done);
    position_ += static_cast<int64_t>(done);
    return static_cast<int32_t>(done);
}

int64_t TZDBFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = 0;
    if (origin == TSeekOrigin::Current)
        base = position_;
    else if (origin == TSeekOrigin::End && (base = GetSize()) < 0)
        return -1;
    // Rejects overflow and any target before the start: base 10 with offset -20 returns -1 and
    // keeps the position. A target past the end is allowed.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
    position_ = base + offset;
    return position_;
}

void TZDBFileStream::SetSize(int64_t size) {
    const int error = file_.SetSize(size);
    if (error != 0)
        throw EZDBException(error, "System Error. Code: %d. %s", {error, OSErrorText(error)});
    // Reached only when the system accepted the size; for example, position 500 after SetSize(200)
    // becomes 200.
    if (position_ > size) position_ = size;
}

int64_t TZDBFileStream::GetSize() {
    int64_t size = 0;
    return file_.GetSize(size) == 0 ? size : -1;
}
