/*
 * Keeps one connection slot's table locks as a flat list keyed by kind and file. Add counts a
 * repeated request on the existing entry, and Remove counts one use down and erases the entry on
 * its last use or when forced. Covers asks the kind table whether another kind held on the same
 * file already grants a request.
 */
#include "engine/storage/TableLockList.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/TableLockKind.h"

void TZDBTableLockList::Add(uint8_t kind, int32_t fileId, bool inFile, const TZDBRecordID& record) {
    if (TZDBTableLockEntry* entry = Find(kind, fileId)) {
        ++entry->UseCount;
        return;
    }
    entries_.push_back({kind, fileId, 1, inFile, record});
}

TZDBTableLockList::TRemoved TZDBTableLockList::Remove(uint8_t kind, int32_t fileId, bool force) {
    TZDBTableLockEntry* entry = Find(kind, fileId);
    if (entry == nullptr) throw EZDBException("Cannot remove table lock. Lock not found", 20202);
    if (--entry->UseCount > 0 && !force) return {};
    const TRemoved removed{true, entry->InFile};
    entries_.erase(entries_.begin() + (entry - entries_.data()));
    return removed;
}

TZDBTableLockEntry* TZDBTableLockList::Find(uint8_t kind, int32_t fileId) {
    for (TZDBTableLockEntry& entry : entries_)
        if (entry.Kind == kind && entry.FileId == fileId) return &entry;
    return nullptr;
}

bool TZDBTableLockList::Covers(uint8_t kind, int32_t fileId) const {
    for (const TZDBTableLockEntry& entry : entries_)
        if (entry.FileId == fileId && entry.Kind != kind && ZDBTableLockCovers(entry.Kind, kind))
            return true;
    return false;
}
