#include "engine/storage/RollbackJournal.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBCrc32.h"
#include "engine/base/ZDBException.h"
#include "platform/os/OSError.h"
#include "platform/os/OSFileSystem.h"
#include "platform/os/OSRandom.h"
#include "platform/os/OSTime.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

using zdb::LoadLE;
using zdb::StoreLE;

namespace {

constexpr char kMagic[8] = {'Z', 'D', 'B', 'J', 'R', 'N', 'L', '1'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kRecordHead = 8;
constexpr uint32_t kRecordTail = 4;
// Where the main header keeps ChangeCounter.
constexpr int64_t kChangeCounterOffset = 38;
// The largest record a journal holds: an image of one page (pages are at most 64 KB) or a list
// of pages; anything larger is damage.
constexpr uint32_t kMaxPayload = 64u << 20;

[[noreturn]] void FileError(int32_t code, const char* what, const std::string& path, int error) {
    throw EZDBException(code, "Cannot %s rollback journal '%s'. ErrorCode:%d. ErrorMessage: %s",
                        {what, path, error, OSErrorText(error)});
}

void Check(int error, int32_t code, const char* what, const std::string& path) {
    if (error != 0) FileError(code, what, path, error);
}

std::vector<int32_t> PageList(const uint8_t* payload, uint32_t size) {
    std::vector<int32_t> pages(size / 4);
    for (size_t i = 0; i < pages.size(); ++i)
        pages[i] = LoadLE<int32_t>(payload + 4 * i);
    return pages;
}

std::vector<uint8_t> PagePayload(const std::vector<int32_t>& pages) {
    std::vector<uint8_t> payload(pages.size() * 4);
    for (size_t i = 0; i < pages.size(); ++i)
        StoreLE<int32_t>(payload.data() + 4 * i, pages[i]);
    return payload;
}

// Writes a new generation's header at the start of the file; returns its nonce.
uint32_t WriteJournalHeader(TOSFile& file, const std::string& path, uint64_t device, uint64_t inode,
                            int64_t databaseOffset) {
    uint8_t header[TZDBRollbackJournal::HeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    const uint32_t nonce = OSRandom(0xFFFFFFFFu) + 1;
    StoreLE<uint32_t>(header + 8, nonce);
    StoreLE<uint32_t>(header + 12, kVersion);
    StoreLE<uint64_t>(header + 16, device);
    StoreLE<uint64_t>(header + 24, inode);
    StoreLE<int64_t>(header + 32, databaseOffset);
    StoreLE<uint32_t>(header + 40, ZDBCrc32(0, header, 40));
    Check(file.WriteAt(header, sizeof header, 0), 10469, "write", path);
    return nonce;
}

// Appends one record (payload `a` then `b`) at `end`, which moves past it.
void WriteRecord(TOSFile& file, const std::string& path, uint32_t nonce, int64_t& end, char kind,
                 const uint8_t* a, uint32_t aSize, const uint8_t* b, uint32_t bSize,
                 std::vector<uint8_t>& buffer) {
    const uint32_t total = aSize + bSize;
    buffer.resize(kRecordHead + total + kRecordTail);
    uint8_t* r = buffer.data();
    std::memset(r, 0, kRecordHead);
    r[0] = static_cast<uint8_t>(kind);
    StoreLE<uint32_t>(r + 4, total);
    if (aSize > 0) std::memcpy(r + kRecordHead, a, aSize);
    if (bSize > 0) std::memcpy(r + kRecordHead + aSize, b, bSize);
    StoreLE<uint32_t>(r + kRecordHead + total, ZDBCrc32(nonce, r, kRecordHead + total));
    Check(file.WriteAt(r, buffer.size(), end), 10469, "write", path);
    end += static_cast<int64_t>(buffer.size());
}

} // namespace

std::string TZDBRollbackJournal::PathFor(const std::string& databaseFile, bool multiUser) {
    if (!multiUser) return databaseFile + "-journal";
    // Several multi-user openings of one process each keep their own.
    static std::atomic<uint32_t> openings{0};
    return databaseFile + "-journal-" + std::to_string(::getpid()) + "-" +
           std::to_string(openings.fetch_add(1) + 1);
}

std::vector<std::string> TZDBRollbackJournal::Existing(const std::string& databaseFile) {
    const std::string folder = OSFolderOf(databaseFile);
    const std::string prefix = OSNameOf(databaseFile) + "-journal";
    std::vector<std::string> names;
    std::vector<std::string> found;
    if (OSListFolder(folder, names) != 0) return found;
    for (const std::string& name : names) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        // "" or "-<pid>-<n>": nothing else is a journal of this file.
        bool ours = rest.empty();
        if (!ours && rest.size() > 1 && rest[0] == '-') {
            ours = rest.find_first_not_of("0123456789-", 1) == std::string::npos;
        }
        if (ours) found.push_back(folder + "/" + name);
    }
    return found;
}

bool TZDBRollbackJournal::AnyDead(const std::string& databaseFile) {
    for (const std::string& path : Existing(databaseFile)) {
        TOSFile probe;
        int64_t size = 0;
        if (probe.Open(path, TOSAccess::Read, TOSShare::None) == 0 && probe.GetSize(size) == 0 &&
            size > 0)
            return true;
    }
    return false;
}

void TZDBRollbackJournal::Attach(const std::string& path, TZDBDatabaseFile& database,
                                 int64_t databaseOffset) {
    path_ = path;
    database_ = &database;
    databaseOffset_ = databaseOffset;
}

void TZDBRollbackJournal::WriteHeader() {
    uint64_t device = 0;
    uint64_t inode = 0;
    Check(database_->Identity(device, inode), 30371, "identify the database of", path_);
    nonce_ = WriteJournalHeader(file_, path_, device, inode, databaseOffset_);
    end_ = HeaderSize;
}

void TZDBRollbackJournal::Create() {
    // Made under DatabaseLock, where every other process looking for journals also is, so
    // nobody can take the flock of a new journal between its creation and this writer's flock.
    // A reader probing for dead writers' journals holds the flock for a moment: wait it out.
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        error =
            file_.Open(path_, TOSAccess::ReadWrite, TOSShare::None, TOSDisposition::CreateAlways);
        if (error != EWOULDBLOCK) break;
        OSSleep(2);
    }
    Check(error, 30361, "create", path_);
    try {
        WriteHeader();
        // The journal's name must outlive a power loss as surely as its contents.
        Check(OSSyncFolder(OSFolderOf(path_)), 30379, "sync the folder of", path_);
    } catch (...) {
        (void)file_.Close();
        (void)OSDeleteFile(path_);
        throw;
    }
    unsynced_ = true;
}

void TZDBRollbackJournal::Append(char kind, const uint8_t* payload, uint32_t size,
                                 const uint8_t* more, uint32_t moreSize) {
    if (!file_.IsOpen())
        Create();
    else if (end_ == 0)
        WriteHeader(); // a new generation after a reset to nothing
    WriteRecord(file_, path_, nonce_, end_, kind, payload, size, more, moreSize, record_);
    unsynced_ = true;
}

void TZDBRollbackJournal::AppendPages(char kind, const std::vector<int32_t>& pages) {
    const std::vector<uint8_t> payload = PagePayload(pages);
    Append(kind, payload.data(), static_cast<uint32_t>(payload.size()));
}

void TZDBRollbackJournal::AppendBegin(int64_t databaseSize, int32_t changeCounter) {
    uint8_t payload[12];
    StoreLE<int64_t>(payload, databaseSize);
    StoreLE<int32_t>(payload + 8, changeCounter);
    Append('B', payload, sizeof payload);
}

void TZDBRollbackJournal::AppendImage(int64_t position, const uint8_t* bytes, uint32_t count) {
    uint8_t payload[8];
    StoreLE<int64_t>(payload, position);
    Append('I', payload, sizeof payload, bytes, count);
}

void TZDBRollbackJournal::Sync() {
    if (!unsynced_ || !file_.IsOpen()) return;
    Check(file_.Flush(), 30379, "flush", path_);
    unsynced_ = false;
}

void TZDBRollbackJournal::Reset(const std::vector<int32_t>& pending) {
    if (!file_.IsOpen()) return;
    // Cut first: a power loss then leaves either the old generation or an empty file, and the
    // new generation's nonce keeps the old records' bytes from being read as its own.
    Check(file_.SetSize(0), 30370, "cut", path_);
    end_ = 0;
    if (!pending.empty()) {
        WriteHeader();
        AppendPages('A', pending);
    }
    unsynced_ = true;
    Sync();
}

void TZDBRollbackJournal::Close(bool remove) {
    if (!file_.IsOpen()) return;
    // Deleted while still locked, so nobody takes it for a dead writer's meanwhile.
    if (remove) (void)OSDeleteFile(path_);
    (void)file_.Close();
    unsynced_ = false;
}

TZDBRollbackJournal::TOutcome TZDBRollbackJournal::RollBack(const std::string& path,
                                                            TZDBDatabaseFile& database,
                                                            TOSFile& held,
                                                            std::vector<int32_t>& pending) {
    pending.clear();
    const int openError = held.Open(path, TOSAccess::ReadWrite, TOSShare::None);
    if (openError == EWOULDBLOCK || openError == EAGAIN) return TOutcome::Live;
    if (openError == ENOENT) return TOutcome::Empty;
    Check(openError, 30364, "open", path);

    int64_t size = 0;
    Check(held.GetSize(size), 30371, "measure", path);
    uint8_t header[HeaderSize];
    if (size < HeaderSize || held.ReadAt(header, HeaderSize, 0) != 0 ||
        std::memcmp(header, kMagic, sizeof kMagic) != 0 ||
        LoadLE<uint32_t>(header + 40) != ZDBCrc32(0, header, 40) ||
        LoadLE<uint32_t>(header + 12) != kVersion)
        return TOutcome::Empty; // never got its header: nothing was written under it
    uint64_t device = 0;
    uint64_t inode = 0;
    Check(database.Identity(device, inode), 30371, "identify the database of", path);
    if (LoadLE<uint64_t>(header + 16) != device || LoadLE<uint64_t>(header + 24) != inode)
        return TOutcome::Foreign;
    const uint32_t nonce = LoadLE<uint32_t>(header + 8);

    // The valid records, up to the first that is torn or was never synced.
    struct TImage {
        int64_t JournalPosition;
        uint32_t Size;
    };
    std::vector<TImage> images;
    int64_t databaseSize = -1;
    std::vector<uint8_t> record;
    for (int64_t at = HeaderSize; at + kRecordHead + kRecordTail <= size;) {
        uint8_t head[kRecordHead];
        if (held.ReadAt(head, kRecordHead, at) != 0) break;
        const uint32_t payload = LoadLE<uint32_t>(head + 4);
        if (payload > kMaxPayload || at + kRecordHead + payload + kRecordTail > size) break;
        record.resize(kRecordHead + payload + kRecordTail);
        if (held.ReadAt(record.data(), record.size(), at) != 0) break;
        if (LoadLE<uint32_t>(record.data() + kRecordHead + payload) !=
            ZDBCrc32(nonce, record.data(), kRecordHead + payload))
            break;
        const uint8_t* data = record.data() + kRecordHead;
        switch (head[0]) {
        case 'A':
            for (int32_t page : PageList(data, payload))
                pending.push_back(page);
            break;
        case 'F':
            for (int32_t page : PageList(data, payload))
                std::erase(pending, page);
            break;
        case 'B': {
            if (payload != 12) return TOutcome::Foreign;
            databaseSize = LoadLE<int64_t>(data);
            // The file with this inode must still be the one the commit was writing: its
            // counter is where the commit found it, or one more if it got that far.
            uint8_t counter[4];
            if (!database.ReadBuffer(counter, LoadLE<int64_t>(header + 32) + kChangeCounterOffset,
                                     sizeof counter))
                return TOutcome::Foreign;
            const uint32_t found = LoadLE<uint32_t>(counter);
            const uint32_t began = LoadLE<uint32_t>(data + 8);
            if (found != began && found != began + 1) return TOutcome::Foreign;
            images.clear();
            break;
        }
        case 'I':
            if (payload < 8 || databaseSize < 0) return TOutcome::Foreign;
            images.push_back({at + kRecordHead, payload});
            break;
        default:
            return TOutcome::Foreign;
        }
        at += static_cast<int64_t>(record.size());
    }

    if (databaseSize >= 0) {
        database.SetSize(databaseSize);
        // Each place has one image (the first write of the commit there), so the order of
        // writing them back does not matter.
        for (const TImage& image : images) {
            record.resize(image.Size);
            Check(held.ReadAt(record.data(), image.Size, image.JournalPosition), 10464, "read",
                  path);
            const int64_t position = LoadLE<int64_t>(record.data());
            if (position < 0 || position + image.Size - 8 > databaseSize) continue;
            database.WriteStrict(record.data() + 8, 10469, position, image.Size - 8);
        }
        database.FlushFileBuffers();
        // The images are spent: written again later they would undo other writers' changes.
        Check(held.SetSize(0), 30370, "cut", path);
        if (!pending.empty()) {
            int64_t end = HeaderSize;
            const uint32_t fresh =
                WriteJournalHeader(held, path, device, inode, LoadLE<int64_t>(header + 32));
            const std::vector<uint8_t> payload = PagePayload(pending);
            WriteRecord(held, path, fresh, end, 'A', payload.data(),
                        static_cast<uint32_t>(payload.size()), nullptr, 0, record);
        }
        Check(held.Flush(), 30379, "flush", path);
    }
    return TOutcome::RolledBack;
}

void TZDBRollbackJournal::Forget(const std::string& path, TOSFile& held) {
    // Deleted while still locked; the folder synced so that it stays deleted.
    (void)OSDeleteFile(path);
    (void)OSSyncFolder(OSFolderOf(path));
    (void)held.Close();
}
