/*
 * Keeps the table list in memory as UTF-8 entries and stores it as 272-byte records in its
 * transacted file. Load replaces the memory copy from the file, and Save rewrites the whole file
 * from it. AddTable, DeleteTable and RenameTable change only the memory copy. Names pass through
 * StoredName on every way in, so the memory copy holds just what a later Load would read back, and
 * every lookup goes through FindIndex's case-folding linear search.
 */
#include "engine/storage/TableListFile.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"
#include "engine/storage/PageManager.h"
#include "engine/storage/PageType.h"
#include "platform/text/CodePage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t Session = TZDBPageManager::SystemSession;

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only ASCII letters fold, as in the run-time's ASCII upper-casing; other bytes compare as
// they are.
bool SameTableName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiUpper(x) == AsciiUpper(y);
           });
}

// The stored form of a name: its code-page bytes, at most 255 of them.
std::string StoredName(const std::string& name) {
    std::string bytes;
    try {
        bytes = Utf8ToAnsi(name);
    } catch (const ECodePageError&) {
        throw EZDBException(30457, "Table name '%s' cannot be stored in the database code page",
                            {name});
    }
    // The cut is by bytes, after conversion: a name of 300 code-page bytes keeps its first 255.
    if (bytes.size() > TZDBTableListFile::MaxNameLength)
        bytes.resize(TZDBTableListFile::MaxNameLength);
    return bytes;
}

} // namespace

TZDBTableListFile::TZDBTableListFile(TZDBPageManager& pageManager)
    : file_(pageManager, ptTableList) {}

int32_t TZDBTableListFile::Create() {
    file_.Create(Session);
    entries_.clear();
    return file_.StartPage();
}

void TZDBTableListFile::Open(int32_t startPage) {
    if (file_.IsOpen()) throw EZDBException("Table list file already opened.", 30393);
    file_.Open(startPage);
}

void TZDBTableListFile::Load() {
    const std::vector<uint8_t> content = file_.ReadAll(Session, true);
    if (content.size() % EntrySize != 0)
        throw EZDBException(30456, "Invalid table list size. FileSize=%d",
                            {static_cast<int64_t>(content.size())});
    std::vector<TZDBTableListEntry> entries;
    // Entries are built in a local vector and assigned at the end, so a throw while parsing leaves
    // the previous list in place.
    for (size_t at = 0; at < content.size(); at += EntrySize) {
        const uint8_t* p = content.data() + at;
        TZDBTableListEntry entry;
        // The length byte bounds the name; bytes after it in the 255-byte field are ignored.
        entry.Name = AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(p + 1), p[0]));
        entry.ObjectID = zdb::LoadLE<int32_t>(p + 256);
        entry.MetaDataStart = zdb::LoadLE<int32_t>(p + 260);
        entry.MostUpdatedStart = zdb::LoadLE<int32_t>(p + 264);
        entry.LockFileStart = zdb::LoadLE<int32_t>(p + 268);
        entries.push_back(std::move(entry));
    }
    entries_ = std::move(entries);
}

void TZDBTableListFile::Save() {
    // The buffer starts zeroed, so the unused tail of each name field is written as zeros.
    std::vector<uint8_t> content(entries_.size() * EntrySize);
    for (size_t i = 0; i < entries_.size(); ++i) {
        uint8_t* p = content.data() + i * EntrySize;
        // A name that cannot be converted throws here, before WriteFile, so the file is left as it
        // was.
        const std::string name = StoredName(entries_[i].Name);
        p[0] = static_cast<uint8_t>(name.size());
        std::memcpy(p + 1, name.data(), name.size());
        zdb::StoreLE(p + 256, entries_[i].ObjectID);
        zdb::StoreLE(p + 260, entries_[i].MetaDataStart);
        zdb::StoreLE(p + 264, entries_[i].MostUpdatedStart);
        zdb::StoreLE(p + 268, entries_[i].LockFileStart);
    }
    file_.WriteFile(Session, content.data(), 0, 0, static_cast<int32_t>(content.size()));
}

int TZDBTableListFile::FindIndex(const std::string& name) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (SameTableName(entries_[i].Name, name)) return static_cast<int>(i);
    return -1;
}

void TZDBTableListFile::AddTable(const std::string& name, int32_t objectID, int32_t metaDataStart,
                                 int32_t mostUpdatedStart, int32_t lockFileStart) {
    // The duplicate check compares the stored form, so two names equal in their first 255
    // code-page bytes count as the same table.
    TZDBTableListEntry entry{AnsiToUtf8(StoredName(name)), objectID, metaDataStart,
                             mostUpdatedStart, lockFileStart};
    if (FindIndex(entry.Name) != -1)
        throw EZDBException(30395, "Cannot create table. Table '%s' already exists", {name});
    entries_.push_back(std::move(entry));
}

TZDBTableListEntry TZDBTableListFile::FindTable(const std::string& name) const {
    const int index = FindIndex(name);
    if (index == -1) throw EZDBException(30396, "Table '%s' not exists.", {name});
    // Returns a copy, which stays valid after later changes to the list.
    return entries_[static_cast<size_t>(index)];
}

bool TZDBTableListFile::TableExists(const std::string& name) const {
    return FindIndex(name) != -1;
}

void TZDBTableListFile::DeleteTable(const std::string& name) {
    const int index = FindIndex(name);
    if (index == -1) throw EZDBException(30405, "Table '%s' not exists.", {name});
    entries_.erase(entries_.begin() + index);
}

void TZDBTableListFile::RenameTable(const std::string& oldName, const std::string& newName) {
    const int index = FindIndex(oldName);
    if (index == -1) throw EZDBException(30397, "Table '%s' not exists.", {oldName});
    // The new name gets the same conversion and cut as in AddTable.
    entries_[static_cast<size_t>(index)].Name = AnsiToUtf8(StoredName(newName));
}

void TZDBTableListFile::GetTableNames(std::vector<std::string>& list) {
    // Reloads from the file first, so changes made in memory since the last Save are dropped from
    // entries_ as well as from the result.
    Load();
    list.clear();
    for (const TZDBTableListEntry& entry : entries_)
        list.push_back(entry.Name);
}
