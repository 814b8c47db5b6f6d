#include "engine/base/ZDBFileStream.h"

#include "engine/base/ZDBException.h"
#include "platform/os/OSError.h"
#include "platform/os/OSFileSystem.h"

#include <cerrno>

namespace {

// The access and share a class-library open mode asks for; false for an access value the
// library does not define.
bool OpenModes(uint16_t mode, TOSAccess& access, TOSShare& share) {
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
        return;
    }
    TOSAccess access;
    TOSShare share;
    if (!OpenModes(mode, access, share) || file_.Open(fileName, access, share) != 0)
        throw EZDBException(10105, "Cannot open file. FileName = %s, Mode = %d", {fileName, mode});
}

TZDBFileStream::~TZDBFileStream() {
    file_.Close();
    if (temporary_) OSDeleteFile(fileName_);
}

int32_t TZDBFileStream::Read(void* buffer, int32_t count) {
    if (count < 1) return 0;
    size_t done = 0;
    file_.ReadAt(buffer, static_cast<size_t>(count), position_, &done);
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
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
    position_ = base + offset;
    return position_;
}

void TZDBFileStream::SetSize(int64_t size) {
    const int error = file_.SetSize(size);
    if (error != 0)
        throw EZDBException(error, "System Error. Code: %d. %s", {error, OSErrorText(error)});
    if (position_ > size) position_ = size;
}

int64_t TZDBFileStream::GetSize() {
    int64_t size = 0;
    return file_.GetSize(size) == 0 ? size : -1;
}
