#pragma once
// TZDBRollbackJournal: the file beside a database that undoes a commit cut short (by a kill, a
// power loss or a failed write) and gives back the pages a writer took for changes it never
// committed. The database file's own format is untouched; the journal is all the engine adds.
//
// What it owns: one journal file of one writer. A single-user writer's is "<database>-journal";
// each multi-user writer has its own, "<database>-journal-<pid>-<n>", since several of them may
// hold uncommitted pages at once. The writer holds its journal open with an exclusive flock from
// creation to removal, so a journal whose flock can be taken belongs to a writer that died, and
// one that is locked is never touched. Journals are created, rolled back and removed only under
// the database's DatabaseLock.
//
// Layout (little-endian): a 48-byte header
//     0 8 "ZDBJRNL1"   8 4 nonce (random per generation)   12 4 version (1)
//    16 8 device and 24 8 inode of the database file it belongs to
//    32 8 DatabaseOffset   40 4 CRC of bytes 0..39   44 4 zero
// then records: 1 kind, 3 zero, 4 payload size, payload, 4 CRC (seeded with the nonce) of the
// record's head and payload:
//    'A' int32 pages    taken from free space for changes not yet committed
//    'F' int32 pages    given back to free space: no longer the writer's
//    'B' int64 size, int32 counter   a generation of changes began (at the latest, a commit);
//                       the database file was `size` bytes long, its ChangeCounter `counter`
//    'I' int64 pos, bytes  what the database held at `pos` before the commit first wrote there
// A record that fails its CRC ends the journal: it was never synced, and nothing it would undo
// was written before it was (images and A records are synced before the writes they answer
// for), so the records before it are the whole story. A fresh nonce per generation keeps stale
// bytes of an earlier generation from passing for records.
//
// A journal belongs to the database whose device and inode it names, and its images only to that
// file while its ChangeCounter is where the generation found it (or one more, the commit having
// got that far): a file that took the database's name since (a repaired or replaced one, even
// one given the old inode number again) is never rolled back from it.
//
// Rolling back a dead journal: the images after its B record are written back and the file
// given its old size, the database synced; the journal is rewritten to hold only the pages still
// taken (A less F) and synced, so the images are never written again over later changes; the
// caller frees those pages that are still marked used; then the journal is deleted and the
// folder synced.
//
// Not thread-safe: the database's critical section serialises callers.
#include "engine/storage/DatabaseFile.h"
#include "platform/os/OSFile.h"

#include <cstdint>
#include <string>
#include <vector>

class TZDBRollbackJournal {
public:
    static constexpr uint32_t HeaderSize = 48;

    TZDBRollbackJournal() = default;
    TZDBRollbackJournal(const TZDBRollbackJournal&) = delete;
    TZDBRollbackJournal& operator=(const TZDBRollbackJournal&) = delete;

    // The journal name of a writer of `databaseFile`.
    static std::string PathFor(const std::string& databaseFile, bool multiUser);
    // Journals of `databaseFile` that exist now, the live ones included.
    static std::vector<std::string> Existing(const std::string& databaseFile);
    // Whether `databaseFile` has a journal with something in it whose writer is gone (a commit
    // to roll back, or pages to give back).
    static bool AnyDead(const std::string& databaseFile);

    // Where this writer's journal goes and whom it belongs to; the file is made on first use.
    void Attach(const std::string& path, TZDBDatabaseFile& database, int64_t databaseOffset);
    bool IsOpen() const { return file_.IsOpen(); }
    const std::string& Path() const { return path_; }

    // Appends a record (creating the journal if needed); not synced until Sync.
    void AppendPages(char kind, const std::vector<int32_t>& pages);
    void AppendBegin(int64_t databaseSize, int32_t changeCounter);
    void AppendImage(int64_t position, const uint8_t* bytes, uint32_t count);
    bool NeedsSync() const { return unsynced_; }
    void Sync();
    // The commit point: from now on the journal holds only an A record of `pending` (a new
    // generation), or nothing when none is left; synced.
    void Reset(const std::vector<int32_t>& pending);
    // Closes the journal, deleting it when `remove` (its records name nothing left to undo);
    // otherwise it stays, for whoever takes DatabaseLock or opens the database next.
    void Close(bool remove);

    enum class TOutcome { Live, Foreign, Empty, RolledBack };
    // Takes a dead journal at `path` in hand (held open and locked in `held`): a live one is
    // left alone (Live), one of another file too (Foreign); otherwise its commit images are
    // written back onto `database` and `pending` gets the pages still taken. The caller frees
    // those and then calls Forget.
    static TOutcome RollBack(const std::string& path, TZDBDatabaseFile& database, TOSFile& held,
                             std::vector<int32_t>& pending);
    // Deletes a journal taken in hand by RollBack and closes it.
    static void Forget(const std::string& path, TOSFile& held);

private:
    void Create();
    void Append(char kind, const uint8_t* payload, uint32_t size, const uint8_t* more = nullptr,
                uint32_t moreSize = 0);
    void WriteHeader();

    std::string path_;
    TZDBDatabaseFile* database_ = nullptr;
    int64_t databaseOffset_ = 0;
    TOSFile file_;
    uint32_t nonce_ = 0;
    int64_t end_ = 0;
    bool unsynced_ = false;
    std::vector<uint8_t> record_;
};
