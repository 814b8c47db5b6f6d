#pragma once
// TZDBDatabaseFront: the fixed area at the front of a disk database and the file-level operations
// of the disk page manager (create, open, close, header, fixed locks, object ids, file growth).
//
// Layout, relative to DatabaseOffset (0 unless the database was appended to another file):
//     0  76  main header (TZDBDatabaseHeader)
//    76 280  crypto block (TZDBCryptoBlock)
//   356  20  lock area: int16 size (20), then bytes that are only ever locked, never used:
//            +3 TablesLock, +4 DatabaseLock
//   376   4  object counter (int32, last id issued); its first byte is ObjectCounterLock
//   380      page area: page n at 380 + n * PageSize
// The positions after the header are derived from the stored sizes when a file is opened.
//
// Invariants kept for an open database:
// - Every header value was checked when read: 40 < PageSize, ExtentSize >= 1, 0 <= PageCount,
//   -1 <= LastUsedPage < PageCount, and the page area PageOffset(PageCount) fits in the file.
// - The file never ends before the page area: growing extends the file before PageCount grows,
//   shrinking writes the smaller PageCount before the file is cut.
// - DatabaseLock is re-entrant through a counter; only the outermost lock and unlock reach the
//   file.
// - The password is not kept: one cipher per cipher id is keyed from it at create and open.
//
// Not thread-safe: the database's critical section serialises callers.
#include "engine/storage/CryptoBlock.h"
#include "engine/storage/DatabaseFile.h"
#include "engine/storage/DatabaseHeader.h"
#include "engine/storage/LockRetry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TZDBCipher;
class TZDBPassword;

// Size of the header of every disk page; a page's data follows it.
inline constexpr uint16_t ZDBPageHeaderSize = 40;

class TZDBDatabaseFront {
public:
    // The standard front-area positions (relative to DatabaseOffset) of files this engine writes.
    static constexpr int64_t CryptoBlockPosition = TZDBDatabaseHeader::Size;
    static constexpr int64_t LockAreaPosition = CryptoBlockPosition + TZDBCryptoBlock::Size;
    static constexpr int16_t LockAreaSize = 20;
    static constexpr int64_t TablesLockOffset = 3;   // within the lock area
    static constexpr int64_t DatabaseLockOffset = 4; // within the lock area

    TZDBDatabaseFront();
    ~TZDBDatabaseFront();
    TZDBDatabaseFront(const TZDBDatabaseFront&) = delete;
    TZDBDatabaseFront& operator=(const TZDBDatabaseFront&) = delete;

    // Creates the file anew (an existing file of that name is deleted) and writes the front area.
    // The database is then open read-write, single-user.
    void CreateDatabase(const std::string& fileName, const TZDBPassword& password,
                        uint16_t extentSize, uint16_t pageSize);
    // Opens and verifies an existing database. `multiUser` comes back false when the file is
    // opened exclusively or cannot be written; `readOnly` comes back true when the file cannot be
    // written; the password record gets the stored cipher id.
    void OpenDatabase(const std::string& fileName, TZDBPassword& password, bool& multiUser,
                      bool exclusive, bool& repairNeeded, bool& readOnly);
    void CloseDatabase();

    bool IsOpen() const { return file_.IsOpen(); }
    bool IsEncrypted() const { return header_.IsEncrypted(); }
    bool IsReadOnly() const { return readOnly_; }

    // Reloads the main header from the file (another process may have changed page counts).
    void ReadHeader();
    // Writes the main header held in memory.
    void WriteHeader();
    TZDBDatabaseHeader& Header() { return header_; }
    const TZDBDatabaseHeader& Header() const { return header_; }

    // Whether a database with this header needs repair: a commit was cut short (State 1), or the
    // file is of an old format.
    static bool NeedsRepair(const TZDBDatabaseHeader& header);

    // One attempt each; callers wait with Retry() where they must. The hook, when set, runs each
    // time the lock is newly taken (not on re-entry); if it raises, the lock is given back.
    bool LockDatabase();
    void SetLockHook(std::function<void()> hook) { lockHook_ = std::move(hook); }
    bool UnlockDatabase();
    // With the standard retry: "Database tables are locked" (20210) when it cannot be had.
    void LockTables();
    void UnlockTables();

    // The next object id for tables, fields, indexes and constraints.
    int32_t NextObjectID();
    // The last object id issued, as stored; nothing is changed.
    int32_t ReadObjectCounter();

    // Grows the file by n pages and PageCount with it; the caller writes the header.
    void GrowFile(int32_t pages);
    // Lowers PageCount by n pages (not below 0), writes the header and cuts the file.
    void ShrinkFile(int32_t pages);
    // Cuts the pages after LastUsedPage.
    void TruncateFreeTail();

    // File offset of page n: "Invalid PageNo = %d" (10471) for a negative number.
    int64_t PageOffset(int32_t pageNo) const;
    uint16_t PageSize() const { return header_.PageSize; }
    uint16_t PageDataSize() const { return header_.PageSize - ZDBPageHeaderSize; }

    // The cipher the database writes pages with now, and the one for any page's cipher id
    // ("Unknown cipher id: %d" (30444) for an id this database has no key for).
    int CipherId() const { return crypto_.CipherId; }
    const TZDBCipher& Cipher(int cipherId) const;

    int64_t DatabaseOffset() const { return databaseOffset_; }
    int64_t ObjectCounterPosition() const { return objectCounterPosition_; }
    int64_t PageAreaPosition() const { return pageAreaPosition_; }
    TZDBDatabaseFile& File() { return file_; }
    const TZDBDatabaseFile& File() const { return file_; }

    // The wait used for DatabaseLock at open, TablesLock and ObjectCounterLock.
    TZDBLockRetry& Retry() { return retry_; }

private:
    void SetPositions(int64_t databaseOffset, int16_t lockAreaSize);
    void CheckHeader(const TZDBDatabaseHeader& header, int64_t fileSize) const;
    void KeyCiphers(const TZDBPassword& password);
    void Reset();

    TZDBDatabaseFile file_;
    TZDBDatabaseHeader header_;
    TZDBCryptoBlock crypto_;
    int64_t databaseOffset_ = 0;
    int64_t lockAreaPosition_ = 0;
    int64_t objectCounterPosition_ = 0;
    int64_t pageAreaPosition_ = 0;
    bool readOnly_ = false;
    int databaseLockCount_ = 0;
    std::function<void()> lockHook_;
    std::array<std::unique_ptr<TZDBCipher>, 8> ciphers_;
    TZDBLockRetry retry_;
};
