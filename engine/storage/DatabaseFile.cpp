#include "engine/storage/DatabaseFile.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/DatabaseHeader.h"
#include "platform/os/OSError.h"
#include "platform/os/OSFileSystem.h"
#include "platform/os/OSTime.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

constexpr int ReopenAttempts = 3;
constexpr uint32_t ReopenDelayMs = 1000;
// FindSignature reads the file in windows of this size.
constexpr int64_t SignatureWindow = 10000;
// Address space reserved for a mapping: the file can grow this far without a new one. When a
// limit refuses it, smaller ranges are tried down to the file's size and a quarter more.
constexpr uint64_t MappingReserve = uint64_t{64} << 30;

} // namespace

TZDBDatabaseFile::~TZDBDatabaseFile() {
    (void)file_.Close();
}

void TZDBDatabaseFile::CheckOpen(const char* operation) const {
    if (!IsOpen())
        throw EZDBException(30376, "Cannot perform this operation (%s) on a closed file",
                            {operation});
}

void TZDBDatabaseFile::CheckClosed(const char* operation) const {
    if (IsOpen())
        throw EZDBException(30377, "Cannot perform this operation (%s) on a opened file",
                            {operation});
}

void TZDBDatabaseFile::CreateFile(const std::string& fileName) {
    CheckClosed("CreateFile");
    if (fileName.empty()) throw EZDBException("Cannot create file with blank FileName", 30374);
    if (OSFileExists(fileName)) (void)OSDeleteFile(fileName); // a failure shows in the create below
    const int error =
        file_.Open(fileName, TOSAccess::ReadWrite, TOSShare::None, TOSDisposition::CreateAlways);
    if (error != 0)
        throw EZDBException(30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
                            {fileName, error, OSErrorText(error)});
    fileName_ = fileName;
    accessMode_ = TOSAccess::ReadWrite;
    shareMode_ = TOSShare::None;
    lostConnection_ = false;
}

void TZDBDatabaseFile::OpenFile(const std::string& fileName, TOSAccess accessMode,
                                TOSShare shareMode) {
    CheckClosed("OpenFile");
    const int error = file_.Open(fileName, accessMode, shareMode);
    // Another process holds the file in a mode this opening cannot share (its flock): reported
    // as the platform the format comes from reports a sharing violation, with its number.
    if (error == EWOULDBLOCK)
        throw EZDBException(30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s",
                            {fileName, SharingViolation, std::string(SharingViolationText)});
    if (error != 0)
        throw EZDBException(30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s",
                            {fileName, error, OSErrorText(error)});
    fileName_ = fileName;
    accessMode_ = accessMode;
    shareMode_ = shareMode;
    lostConnection_ = false;
}

void TZDBDatabaseFile::CloseFile() {
    CheckOpen("CloseFile");
    DropMapping();
    const int error = file_.Close();
    if (error != 0)
        throw EZDBException(30365, "Cannot close file:'%s' Error code: %d. ErrorMessage: %s",
                            {fileName_, error, OSErrorText(error)});
}

bool TZDBDatabaseFile::Reconnect() {
    int64_t size = 0;
    if (file_.IsOpen() && file_.GetSize(size) == 0) return true;
    // The mapping shows the old handle's file, which may no longer be this name's.
    DropMapping();
    for (int attempt = 1; attempt <= ReopenAttempts; ++attempt) {
        (void)file_.Close();
        if (file_.Open(fileName_, accessMode_, shareMode_) == 0) return true;
        if (attempt < ReopenAttempts) OSSleep(ReopenDelayMs);
    }
    return false;
}

template <typename Call> bool TZDBDatabaseFile::WithRetry(Call call) {
    lastError_ = call();
    if (lastError_ == 0) return true;
    if (!Reconnect()) return false;
    lastError_ = call();
    return lastError_ == 0;
}

int64_t TZDBDatabaseFile::SizeForMessage() {
    int64_t size = -1;
    return file_.IsOpen() && file_.GetSize(size) == 0 ? size : -1;
}

int64_t TZDBDatabaseFile::GetSize() {
    CheckOpen("GetSize");
    int64_t size = 0;
    if (!WithRetry([&] { return file_.GetSize(size); }))
        throw EZDBException(30371,
                            "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                            {fileName_, lastError_, OSErrorText(lastError_)});
    return size;
}

bool TZDBDatabaseFile::MapForReading() {
    CheckOpen("MapForReading");
    if constexpr (sizeof(void*) < 8) return false; // no address space to reserve
    int64_t size = 0;
    if (file_.GetSize(size) != 0) return false;
    const uint64_t known = static_cast<uint64_t>(size);
    if (mapping_.Map(file_, std::max(MappingReserve, 2 * known),
                     std::max<uint64_t>(known + known / 4, 1)) != 0)
        return false;
    mappedLimit_ = std::min(known, mapping_.Reserved());
    return true;
}

void TZDBDatabaseFile::LimitMapping(int64_t size) {
    const uint64_t limit = static_cast<uint64_t>(std::max<int64_t>(size, 0));
    if (limit >= mappedLimit_) return;
    mappedLimit_ = limit;
    ++mappingEpoch_;
}

void TZDBDatabaseFile::DropMapping() {
    if (!mapping_.IsMapped()) return;
    mapping_.Unmap();
    mappedLimit_ = 0;
    ++mappingEpoch_;
}

void TZDBDatabaseFile::SetSize(int64_t size) {
    CheckOpen("SetSize");
    // Before the cut, whether or not it then succeeds: a failed cut may have done part of it.
    LimitMapping(size);
    const bool done = WithRetry([&] { return file_.SetSize(size); });
    if (done && mapping_.IsMapped())
        mappedLimit_ = std::min(static_cast<uint64_t>(size), mapping_.Reserved());
    if (!done)
        throw EZDBException(30370,
                            "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s",
                            {fileName_, size, lastError_, OSErrorText(lastError_)});
}

bool TZDBDatabaseFile::ReadBuffer(void* buffer, int64_t position, uint32_t count) {
    CheckOpen("ReadBuffer");
    return WithRetry([&] { return file_.ReadAt(buffer, count, position, &lastTransferred_); });
}

bool TZDBDatabaseFile::ReadScattered(const TOSPiece* pieces, size_t count, int64_t position) {
    CheckOpen("ReadBuffer");
    return WithRetry(
        [&] { return file_.ReadAtScattered(pieces, count, position, &lastTransferred_); });
}

void TZDBDatabaseFile::ReadStrict(void* buffer, int32_t nativeError, int64_t position,
                                  uint32_t count) {
    if (ReadBuffer(buffer, position, count)) return;
    const int error = lastError_;
    const int64_t reached = position + static_cast<int64_t>(lastTransferred_);
    throw EZDBException(
        nativeError,
        "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = "
        "%d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s",
        {fileName_, position, count, reached, SizeForMessage(), error, OSErrorText(error)});
}

bool TZDBDatabaseFile::WriteBuffer(const void* data, int64_t position, uint32_t count) {
    CheckOpen("WriteBuffer");
    if (guard_ != nullptr) guard_->BeforeWrite(position, count);
    if (!WithRetry([&] { return file_.WriteAt(data, count, position, &lastTransferred_); }))
        return false;
    // A write past the end made the file longer.
    if (mapping_.IsMapped())
        mappedLimit_ = std::max(
            mappedLimit_, std::min(static_cast<uint64_t>(position) + count, mapping_.Reserved()));
    return true;
}

void TZDBDatabaseFile::WriteStrict(const void* data, int32_t nativeError, int64_t position,
                                   uint32_t count) {
    if (WriteBuffer(data, position, count)) return;
    const int error = lastError_;
    const int64_t reached = position + static_cast<int64_t>(lastTransferred_);
    throw EZDBException(
        nativeError,
        "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = "
        "%d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s",
        {fileName_, position, count, reached, SizeForMessage(), error, OSErrorText(error)});
}

void TZDBDatabaseFile::FlushFileBuffers() {
    CheckOpen("FlushFileBuffers");
    if (!WithRetry([&] { return file_.Flush(); }))
        throw EZDBException(
            30379, "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
            {fileName_, lastError_, OSErrorText(lastError_)});
}

bool TZDBDatabaseFile::Lock(bool lock, uint32_t count, int64_t offset) {
    auto call = [&] {
        return lock ? file_.LockRange(offset, count) : file_.UnlockRange(offset, count);
    };
    lastError_ = call();
    if (lastError_ == 0) return true;
    // A refused lock is the normal case; a broken handle is remembered so callers can tell
    // that the locks this handle held are gone once it is reopened.
    lostConnection_ = OSIsLostConnectionError(lastError_);
    if (!Reconnect()) return false;
    lastError_ = call();
    return lastError_ == 0;
}

bool TZDBDatabaseFile::LockByte(uint32_t count, int64_t offset) {
    CheckOpen("LockByte");
    return Lock(true, count, offset);
}

bool TZDBDatabaseFile::UnlockByte(uint32_t count, int64_t offset) {
    CheckOpen("UnlockByte");
    return Lock(false, count, offset);
}

bool TZDBDatabaseFile::IsByteLocked(int64_t offset) {
    return IsRegionLocked(1, offset);
}

bool TZDBDatabaseFile::IsRegionLocked(uint32_t count, int64_t offset) {
    CheckOpen("IsRegionLocked");
    // The lock fails when this handle already holds any of the bytes, so a held lock is
    // reported as locked and never released here.
    if (!Lock(true, count, offset)) return true;
    Lock(false, count, offset);
    return false;
}

bool TZDBDatabaseFile::FindSignature(int64_t& databaseOffset) {
    CheckOpen("FindSignature");
    constexpr int64_t headerSize = TZDBDatabaseHeader::Size;
    std::vector<uint8_t> window(SignatureWindow);
    if (ReadBuffer(window.data(), 0, headerSize) && ZDBIsHeaderStart(window.data())) {
        databaseOffset = 0;
        return true;
    }
    const int64_t size = GetSize();
    // Only starts where a whole header fits are tested, and windows overlap by one header less
    // a byte, so every such start of the file is tested exactly once.
    for (int64_t p = 0; p + headerSize <= size; p += SignatureWindow - (headerSize - 1)) {
        const int64_t bytes = std::min(SignatureWindow, size - p);
        if (!ReadBuffer(window.data(), p, static_cast<uint32_t>(bytes))) return false;
        for (int64_t i = 0; i + headerSize <= bytes; ++i) {
            if (window[i] == ZDBSignature[0] && ZDBIsHeaderStart(window.data() + i)) {
                databaseOffset = p + i;
                return true;
            }
        }
    }
    return false;
}
