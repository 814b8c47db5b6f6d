/*
 * Manages the front of a disk database file: the main header at the database offset, a crypto
 * block, a lock area whose 16-bit size is stored at its start, a 4-byte object counter, then the
 * pages. CreateDatabase writes all of this in one write. OpenDatabase finds the offset, reads the
 * header under the database lock, validates it, verifies the password and keys the ciphers, and
 * then repositions everything by the stored lock area size. Every page, counter and lock offset
 * comes from SetPositions, so it must run before them. Any failed create or open goes through
 * Reset, which leaves the object closed.
 */
#include "engine/storage/DatabaseFront.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"
#include "engine/base/ZDBQuietly.h"
#include "engine/crypto/ZDBCipher.h"
#include "engine/storage/DatabasePassword.h"
#include "platform/os/OSFile.h"
#include "platform/os/OSFileSystem.h"
#include "platform/os/OSRandom.h"

#include <algorithm>
#include <cmath>
#include <limits>

using zdb::LoadLE;
using zdb::StoreLE;

namespace {

// A header whose Version is below this, for example 2.5, reports repairNeeded even when its state
// is consistent.
constexpr double RepairBelowVersion = 2.99;
// Object ids handed out by read-only openers get a random offset below this, so that ids of
// several read-only openers rarely collide (nothing is written back).
constexpr uint32_t ReadOnlyIdSpread = 10000;
// The lock area must hold the two lock bytes, so the object counter lies after them.
constexpr int16_t MinLockAreaSize = TZDBDatabaseFront::DatabaseLockOffset + 1;

[[noreturn]] void InvalidFormat() {
    throw EZDBException("Invalid database format", 20237);
}

[[noreturn]] void NotOpened(int32_t code) {
    throw EZDBException("Error - database file is not opened.", code);
}

[[noreturn]] void Overflow() {
    throw EZDBException("Integer overflow", 30449);
}

// Values of a main header that must hold before any of them is used.
void CheckHeaderFields(const TZDBDatabaseHeader& h) {
    // A page must be larger than its header. LastUsedPage of -1 means no page is in use, and it
    // must lie below PageCount, so PageCount 0 allows only -1.
    if (h.HeaderSize != static_cast<int16_t>(TZDBDatabaseHeader::Size) ||
        !std::isfinite(h.Version) || h.PageSize <= ZDBPageHeaderSize || h.ExtentSize < 1 ||
        h.PageCount < 0 || h.LastUsedPage < -1 || h.LastUsedPage >= h.PageCount)
        InvalidFormat();
}

// Whether this process may write the file: open it for writing with the sharing the database
// will use and write its first byte back unchanged.
bool CanWriteBack(const std::string& fileName, bool multiUser) {
    // Opened with the same sharing the database opening will request, so the probe fails where
    // that opening would fail.
    TOSFile probe;
    if (probe.Open(fileName, TOSAccess::ReadWrite,
                   multiUser ? TOSShare::ReadWrite : TOSShare::None) != 0)
        return false;
    uint8_t first = 0;
    if (probe.ReadAt(&first, 1, 0) != 0)
        return true; // an empty file: nothing to prove, the format check will reject it
    // Writing the byte back unchanged leaves the file as it was while proving that a write is
    // accepted, which a successful open alone does not show.
    return probe.WriteAt(&first, 1, 0) == 0;
}

// Releases DatabaseLock when a scope ends.
class TDatabaseLockGuard {
public:
    explicit TDatabaseLockGuard(TZDBDatabaseFront& front) : front_(front) {}
    ~TDatabaseLockGuard() {
        // Wrapped in ZDBQuietly because a destructor can run while another exception unwinds,
        // where a second throw would terminate the program.
        ZDBQuietly([&] { front_.UnlockDatabase(); });
    }
    TDatabaseLockGuard(const TDatabaseLockGuard&) = delete;
    TDatabaseLockGuard& operator=(const TDatabaseLockGuard&) = delete;

private:
    TZDBDatabaseFront& front_;
};

// Releases a one-byte lock of the file when a scope ends.
class TByteLockGuard {
public:
    TByteLockGuard(TZDBDatabaseFile& file, int64_t offset) : file_(file), offset_(offset) {}
    ~TByteLockGuard() {
        ZDBQuietly([&] { file_.UnlockByte(1, offset_); });
    }
    TByteLockGuard(const TByteLockGuard&) = delete;
    TByteLockGuard& operator=(const TByteLockGuard&) = delete;

private:
    TZDBDatabaseFile& file_;
    int64_t offset_;
};

} // namespace

TZDBDatabaseFront::TZDBDatabaseFront() = default;

TZDBDatabaseFront::~TZDBDatabaseFront() {
    Reset();
}

// Called by the destructor and after every failed create or open. A close error is swallowed
// because the state must be cleared regardless.
void TZDBDatabaseFront::Reset() {
    if (file_.IsOpen()) {
        try {
            file_.CloseFile();
        } catch (...) {
            // The handle is gone either way; the failure was reported where it mattered.
        }
    }
    for (auto& cipher : ciphers_)
        cipher.reset();
    header_ = TZDBDatabaseHeader{};
    crypto_ = TZDBCryptoBlock{};
    databaseOffset_ = lockAreaPosition_ = objectCounterPosition_ = pageAreaPosition_ = 0;
    readOnly_ = false;
    // The byte locks belonged to the closed handle, so the database lock count starts again at 0.
    databaseLockCount_ = 0;
}

// For a database appended at offset 1000 with a 16-byte lock area, the counter lies at 1000 +
// LockAreaPosition + 16 and the pages start 4 bytes later.
void TZDBDatabaseFront::SetPositions(int64_t databaseOffset, int16_t lockAreaSize) {
    databaseOffset_ = databaseOffset;
    lockAreaPosition_ = databaseOffset + LockAreaPosition;
    objectCounterPosition_ = lockAreaPosition_ + lockAreaSize;
    pageAreaPosition_ = objectCounterPosition_ + 4;
}

void TZDBDatabaseFront::CheckHeader(const TZDBDatabaseHeader& h, int64_t fileSize) const {
    CheckHeaderFields(h);
    // Computed in 64 bits, so 1000 pages of 4096 bytes need pageAreaPosition_ + 4,096,000 bytes
    // without risk of int32 overflow. A longer file is accepted.
    if (pageAreaPosition_ + static_cast<int64_t>(h.PageCount) * h.PageSize > fileSize)
        InvalidFormat();
}

void TZDBDatabaseFront::KeyCiphers(const TZDBPassword& password) {
    // Every cipher id gets its own cipher keyed with the same password text, so Cipher can serve
    // any id a page names.
    for (int id = 0; id < static_cast<int>(ciphers_.size()); ++id)
        ciphers_[id] = std::make_unique<TZDBCipher>(id, password.Text());
}

const TZDBCipher& TZDBDatabaseFront::Cipher(int cipherId) const {
    // A slot that was never keyed, as in an unencrypted database, is reported like an unknown id.
    if (cipherId < 0 || cipherId >= static_cast<int>(ciphers_.size()) || !ciphers_[cipherId])
        throw EZDBException(30444, "Unknown cipher id: %d", {cipherId});
    return *ciphers_[cipherId];
}

void TZDBDatabaseFront::CreateDatabase(const std::string& fileName, const TZDBPassword& password,
                                       uint16_t extentSize, uint16_t pageSize) {
    if (IsOpen())
        throw EZDBException(10461, "Error - database file %s is in use.", {file_.FileName()});
    if (pageSize <= ZDBPageHeaderSize || extentSize < 1)
        throw EZDBException(20239, "Invalid database parameters. PageSize = %d, ExtentSize = %d",
                            {pageSize, extentSize});
    const bool encrypted = !password.IsEmpty();
    // Keyed before the file is touched: an unknown cipher id must not cost an existing file.
    std::unique_ptr<TZDBCipher> cipher;
    if (encrypted) cipher = std::make_unique<TZDBCipher>(password.CipherId(), password.Text());

    // CreateFile deletes an existing file of this name first, which is why the cipher was keyed
    // before this call.
    file_.CreateFile(fileName);
    try {
        SetPositions(0, LockAreaSize);
        header_ = TZDBDatabaseHeader::New(pageSize, extentSize, encrypted);
        crypto_ = encrypted ? TZDBCryptoBlock::New(*cipher) : TZDBCryptoBlock{};
        readOnly_ = false;

        // Zero-filled, so an unencrypted database gets an all-zero crypto block and any bytes the
        // stores leave untouched stay 0.
        uint8_t front[TZDBDatabaseHeader::Size + TZDBCryptoBlock::Size + LockAreaSize + 4] = {};
        header_.Store(front);
        crypto_.Store(front + CryptoBlockPosition);
        StoreLE<int16_t>(front + LockAreaPosition, LockAreaSize);
        // The object counter starts at 0. The new file is open without sharing, so nobody can
        // hold ObjectCounterLock yet and the counter is written without it.
        StoreLE<int32_t>(front + LockAreaPosition + LockAreaSize, 0);
        file_.WriteStrict(front, 10462, 0, sizeof front);
        if (encrypted) KeyCiphers(password);
    } catch (...) {
        // Reset only closes the handle; the partly written file stays on disk.
        Reset();
        throw;
    }
}

void TZDBDatabaseFront::OpenDatabase(const std::string& fileName, TZDBPassword& password,
                                     bool& multiUser, bool exclusive, bool& repairNeeded,
                                     bool& readOnly) {
    if (IsOpen())
        throw EZDBException(10462, "Error - database file %s is in use.", {file_.FileName()});
    // A caller asking for read-only skips both probes. A read-only file attribute also forces
    // single-user, while a failed write probe leaves multiUser as it was.
    if (!readOnly && OSFileExists(fileName)) {
        if (OSIsFileReadOnly(fileName)) {
            readOnly = true;
            multiUser = false;
        } else if (!CanWriteBack(fileName, multiUser)) {
            readOnly = true;
        }
    }
    TOSAccess access = TOSAccess::ReadWrite;
    TOSShare share = TOSShare::ReadWrite;
    // Exclusive is ignored for a read-only opening, which keeps ReadWrite sharing.
    if (readOnly) {
        access = TOSAccess::Read;
    } else if (exclusive) {
        share = TOSShare::None;
        multiUser = false;
    }
    file_.OpenFile(fileName, access, share);

    try {
        readOnly_ = readOnly;
        int64_t databaseOffset = 0;
        // A file with no header anywhere is read from offset 0 and then rejected by the signature
        // check below.
        if (!file_.FindSignature(databaseOffset)) databaseOffset = 0;
        SetPositions(databaseOffset, LockAreaSize);

        TZDBDatabaseHeader h;
        {
            // The header is read only while this object holds the database lock, waiting through
            // retry_ if another holder has it.
            if (!retry_.Run([this] { return LockDatabase(); }))
                throw EZDBException("Database is locked", 20230);
            TDatabaseLockGuard unlock(*this);
            // A file too short for a header is read as far as it goes, so that it is reported
            // by its (missing) signature like any other foreign file.
            uint8_t bytes[TZDBDatabaseHeader::Size] = {};
            // For a 50-byte file at offset 0 only 50 bytes are read, and the rest of the header
            // stays zero.
            const int64_t available =
                std::clamp<int64_t>(file_.GetSize() - databaseOffset, 0, TZDBDatabaseHeader::Size);
            if (available > 0)
                file_.ReadStrict(bytes, 10464, databaseOffset, static_cast<uint32_t>(available));
            h.Load(bytes);
        }
        // Set before the signature check, so it is reported even when the open then fails.
        repairNeeded = NeedsRepair(h);

        if (!h.HasSignature())
            throw EZDBException(10470, "Invalid file format. Found signature: '%s', expected: '%s'",
                                {h.SignatureText(), ZDBSignature});
        CheckHeaderFields(h);
        header_ = h;

        uint8_t block[TZDBCryptoBlock::Size];
        file_.ReadStrict(block, 30439, databaseOffset + CryptoBlockPosition, sizeof block);
        crypto_.Load(block);
        // The password is tried with the cipher id stored in the file, and the caller's password
        // takes that id over.
        if (header_.IsEncrypted()) {
            if (!ZDBIsValidCipherId(crypto_.CipherId)) InvalidFormat();
            if (!crypto_.Verifies(TZDBCipher(crypto_.CipherId, password.Text())))
                throw EZDBException("Cannot open database because incorrect password", 30445);
            password.SetCipherId(crypto_.CipherId);
            KeyCiphers(password);
        }
        // Checked for unencrypted databases too.
        if (crypto_.BlockSize != static_cast<int16_t>(TZDBCryptoBlock::Size)) InvalidFormat();

        uint8_t sizeBytes[2];
        file_.ReadStrict(sizeBytes, 30439, lockAreaPosition_, sizeof sizeBytes);
        const int16_t lockAreaSize = LoadLE<int16_t>(sizeBytes);
        if (lockAreaSize < MinLockAreaSize) InvalidFormat();
        // The counter and the page area move with the stored size: a size 8 bytes larger than the
        // default shifts both by 8.
        SetPositions(databaseOffset, lockAreaSize);
        // Only now, with the final page area position, can the page count be checked against the
        // file size.
        CheckHeader(header_, file_.GetSize());
    } catch (...) {
        Reset();
        throw;
    }
}

void TZDBDatabaseFront::CloseDatabase() {
    if (!IsOpen()) return;
    try {
        file_.CloseFile();
    } catch (...) {
        Reset();
        throw;
    }
    // Reset runs on both paths, and a close failure is raised again after it.
    Reset();
}

void TZDBDatabaseFront::ReadHeader() {
    if (!IsOpen()) NotOpened(10459);
    uint8_t bytes[TZDBDatabaseHeader::Size];
    file_.ReadStrict(bytes, 10464, databaseOffset_, sizeof bytes);
    TZDBDatabaseHeader h;
    h.Load(bytes);
    // The page size must not change while the database is open, since every page offset already in
    // use depends on it.
    if (!h.HasSignature() || h.PageSize != header_.PageSize) InvalidFormat();
    CheckHeader(h, file_.GetSize());
    header_ = h;
}

void TZDBDatabaseFront::WriteHeader() {
    if (!IsOpen()) NotOpened(10460);
    uint8_t bytes[TZDBDatabaseHeader::Size];
    header_.Store(bytes);
    // Only the main header is written; the crypto block and the lock area are left as they are.
    file_.WriteStrict(bytes, 10462, databaseOffset_, sizeof bytes);
}

bool TZDBDatabaseFront::NeedsRepair(const TZDBDatabaseHeader& header) {
    return header.State != ZDBStateConsistent || header.Version < RepairBelowVersion;
}

bool TZDBDatabaseFront::LockDatabase() {
    // Counted, so nested calls share one byte lock: only the first call takes the byte and only
    // the matching last unlock releases it.
    if (databaseLockCount_ > 0) {
        ++databaseLockCount_;
        return true;
    }
    if (!file_.LockByte(1, lockAreaPosition_ + DatabaseLockOffset)) return false;
    databaseLockCount_ = 1;
    if (lockHook_) {
        try {
            lockHook_();
        } catch (...) {
            // A failing hook leaves no lock behind: the count is 1 here, so this releases the
            // byte.
            UnlockDatabase();
            throw;
        }
    }
    return true;
}

bool TZDBDatabaseFront::UnlockDatabase() {
    // An unlock with no lock held reports false instead of touching the file.
    if (databaseLockCount_ == 0) return false;
    if (databaseLockCount_ > 1) {
        --databaseLockCount_;
        return true;
    }
    // When the byte cannot be unlocked, the count stays at 1 so the unlock can be tried again.
    if (!file_.UnlockByte(1, lockAreaPosition_ + DatabaseLockOffset)) return false;
    databaseLockCount_ = 0;
    return true;
}

void TZDBDatabaseFront::LockTables() {
    const int64_t offset = lockAreaPosition_ + TablesLockOffset;
    // Not counted: a second LockTables through this handle fails, because a byte this handle holds
    // cannot be locked again.
    if (!retry_.Run([&] { return file_.LockByte(1, offset); }))
        throw EZDBException("Database tables are locked", 20210);
}

void TZDBDatabaseFront::UnlockTables() {
    if (!file_.UnlockByte(1, lockAreaPosition_ + TablesLockOffset))
        throw EZDBException("Cannot unlock database tables", 20211);
}

int32_t TZDBDatabaseFront::NextObjectID() {
    if (!IsOpen()) NotOpened(30399);
    const int64_t position = objectCounterPosition_;
    // The counter's first byte doubles as its lock, so only one opener at a time reads and
    // advances it.
    if (!retry_.Run([&] { return file_.LockByte(1, position); }))
        throw EZDBException("Cannot get NextObjectID. File area is Locked.", 30401);
    TByteLockGuard unlock(file_, position);

    const int32_t counter = ReadObjectCounter();
    if (counter < 0) InvalidFormat();
    int64_t next = static_cast<int64_t>(counter) + 1;
    // A read-only opener never writes the counter; with counter 41 and a random 7 it returns 49,
    // and the file keeps 41.
    if (readOnly_) next += OSRandom(ReadOnlyIdSpread);
    // The sum is checked in 64 bits before it is narrowed.
    if (next > std::numeric_limits<int32_t>::max()) Overflow();
    if (!readOnly_) {
        uint8_t bytes[4];
        StoreLE<int32_t>(bytes, static_cast<int32_t>(next));
        file_.WriteStrict(bytes, 30404, position, sizeof bytes);
    }
    return static_cast<int32_t>(next);
}

int32_t TZDBDatabaseFront::ReadObjectCounter() {
    if (!IsOpen()) NotOpened(30399);
    uint8_t bytes[4];
    file_.ReadStrict(bytes, 30400, objectCounterPosition_, sizeof bytes);
    return LoadLE<int32_t>(bytes);
}

int64_t TZDBDatabaseFront::PageOffset(int32_t pageNo) const {
    if (pageNo < 0) throw EZDBException(10471, "Invalid PageNo = %d", {pageNo});
    // Page 3 with 4096-byte pages lies at pageAreaPosition_ + 12288, a product computed in 64
    // bits.
    return pageAreaPosition_ + static_cast<int64_t>(pageNo) * header_.PageSize;
}

void TZDBDatabaseFront::GrowFile(int32_t pages) {
    if (pages <= 0) return;
    const int64_t count = static_cast<int64_t>(header_.PageCount) + pages;
    if (count > std::numeric_limits<int32_t>::max()) Overflow();
    // The file is extended before PageCount changes, so a failed SetSize leaves the in-memory
    // header as it was. PageCount is not written to the file here.
    file_.SetSize(pageAreaPosition_ + count * header_.PageSize);
    header_.PageCount = static_cast<int32_t>(count);
}

void TZDBDatabaseFront::ShrinkFile(int32_t pages) {
    // Pages up to LastUsedPage hold data and are never cut off.
    const int32_t count =
        std::max(header_.PageCount - std::max(pages, 0), header_.LastUsedPage + 1);
    if (count >= header_.PageCount) return;
    header_.PageCount = count;
    // The smaller count is written before the cut. If the cut fails, the file is longer than the
    // header says, which CheckHeader accepts; the reverse order could leave a header claiming
    // pages past the end.
    WriteHeader();
    file_.SetSize(PageOffset(count));
}

void TZDBDatabaseFront::TruncateFreeTail() {
    // The pages after the last used one: PageCount 10 with LastUsedPage 5 gives a tail of 4.
    const int32_t tail = header_.PageCount - 1 - header_.LastUsedPage;
    if (tail > 0) ShrinkFile(tail);
}
