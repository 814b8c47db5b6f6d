#pragma once
// TZDBDatabaseFile: the operating-system file under a disk database.
//
// Owns one file handle. Every read, write, size change, flush, lock and unlock is tried twice:
// when the first attempt fails, Reconnect() checks the handle and, if it is dead, opens the file
// again with the remembered name and modes; only a second failure is reported. Reads and writes
// are positioned and transfer the whole count or fail (a read that meets the end of the file
// fails). Errors are EZDBException with the system error number and text; lock calls return a
// success flag and the caller decides.
//
// Byte locks belong to this object's handle: a second lock of a held byte through the same
// object fails, and IsByteLocked never drops a lock this object holds. A reopened handle has lost
// its locks; LostConnection() then tells that the failure looked like a broken handle.
//
// The file may also be mapped for reading pages in place (MapForReading), when its owner knows
// that no other process can change it. Mapped bytes are handed out only below the size this
// object knows the file to have (taken when mapped, then followed through every size change and
// write of its own), since touching a mapped byte past the end of the file is fatal. A reopened
// or closed handle drops the mapping.
//
// A write guard, when set, is told of every write before it is made (the rollback journal saves
// what is about to be overwritten there).
//
// Not thread-safe: the database's critical section serialises callers.
#include "platform/os/OSFile.h"
#include "platform/os/OSFileMapping.h"

#include <cstdint>
#include <string>

// Told of each write of a database file before it is made; may refuse it by raising.
class IZDBWriteGuard {
public:
    virtual void BeforeWrite(int64_t position, uint32_t count) = 0;

protected:
    ~IZDBWriteGuard() = default;
};

class TZDBDatabaseFile {
public:
    // The error OpenFile reports when another process holds the file in a mode this opening
    // cannot share.
    static constexpr int SharingViolation = 32;
    static constexpr const char* SharingViolationText =
        "The process cannot access the file because it is being used by another process.";

    TZDBDatabaseFile() = default;
    ~TZDBDatabaseFile();
    TZDBDatabaseFile(const TZDBDatabaseFile&) = delete;
    TZDBDatabaseFile& operator=(const TZDBDatabaseFile&) = delete;

    // Deletes an existing file of that name, then creates it new: read-write, no sharing.
    void CreateFile(const std::string& fileName);
    void OpenFile(const std::string& fileName, TOSAccess accessMode, TOSShare shareMode);
    void CloseFile();

    int64_t GetSize();
    void SetSize(int64_t size);
    bool ReadBuffer(void* buffer, int64_t position, uint32_t count);
    // Consecutive bytes from `position` into the pieces in order; false as ReadBuffer.
    bool ReadScattered(const TOSPiece* pieces, size_t count, int64_t position);
    void ReadStrict(void* buffer, int32_t nativeError, int64_t position, uint32_t count);
    bool WriteBuffer(const void* data, int64_t position, uint32_t count);
    void WriteStrict(const void* data, int32_t nativeError, int64_t position, uint32_t count);
    void FlushFileBuffers();

    bool LockByte(uint32_t count, int64_t offset);
    bool UnlockByte(uint32_t count, int64_t offset);
    // True when the byte cannot be locked through this handle right now (also when this handle
    // itself holds it).
    bool IsByteLocked(int64_t offset);
    bool IsRegionLocked(uint32_t count, int64_t offset);

    // Where the database starts: at 0, or at the first main header found further in (a database
    // appended to another file). False when no header is found.
    bool FindSignature(int64_t& databaseOffset);

    // Maps the file read-only over a range large enough for it to grow in. False when it cannot
    // be mapped: the file is then read the ordinary way, nothing else changes.
    bool MapForReading();
    // Reads go the ordinary way from now on.
    void DropMapping();
    bool IsMapped() const { return mapping_.IsMapped(); }
    // `count` bytes at `position` in the mapping; null when the file is not mapped or the range
    // does not lie wholly below the file size this object knows.
    const uint8_t* MappedBytes(int64_t position, uint32_t count) const {
        if (!mapping_.IsMapped() || position < 0 ||
            static_cast<uint64_t>(position) + count > mappedLimit_)
            return nullptr;
        return mapping_.Data() + position;
    }
    // Moves whenever bytes once handed out by MappedBytes may no longer be readable: the file was
    // cut, or its handle was reopened or closed (the mapping is dropped then).
    const uint64_t& MappingEpoch() const { return mappingEpoch_; }

    // The device and inode numbers of the open file (0 or the system error number).
    int Identity(uint64_t& device, uint64_t& inode) const {
        return file_.GetIdentity(device, inode);
    }
    // Null for none.
    void SetWriteGuard(IZDBWriteGuard* guard) { guard_ = guard; }

    const std::string& FileName() const { return fileName_; }
    TOSAccess AccessMode() const { return accessMode_; }
    TOSShare ShareMode() const { return shareMode_; }
    bool IsOpen() const { return file_.IsOpen(); }
    bool LostConnection() const { return lostConnection_; }

private:
    void CheckOpen(const char* operation) const;
    void CheckClosed(const char* operation) const;
    bool Reconnect();
    // Runs a system call that returns 0 or an error number, with one reconnect and retry.
    template <typename Call> bool WithRetry(Call call);
    bool Lock(bool lock, uint32_t count, int64_t offset);
    int64_t SizeForMessage();
    // The file may be shorter than what was mapped from now on.
    void LimitMapping(int64_t size);

    TOSFile file_;
    IZDBWriteGuard* guard_ = nullptr;
    std::string fileName_;
    TOSAccess accessMode_ = TOSAccess::ReadWrite;
    TOSShare shareMode_ = TOSShare::None;
    bool lostConnection_ = false;
    int lastError_ = 0;          // system error of the last failed call
    size_t lastTransferred_ = 0; // bytes moved by the last failed read or write
    TOSFileMapping mapping_;
    // min(file size this object knows, mapped range): bytes below it are safe to touch.
    uint64_t mappedLimit_ = 0;
    uint64_t mappingEpoch_ = 0;
};
