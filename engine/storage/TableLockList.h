#pragma once
// TZDBTableLockList: the table locks one connection slot holds, so that nested requests are
// counted instead of repeated and a stronger lock makes weaker requests free. An entry is "in
// the file" when its byte is set in the table's lock file; a lock granted because a stronger
// one covers it is not. Record locks (kind 5) also remember the record they lock.
#include "engine/storage/RecordID.h"

#include <cstdint>
#include <vector>

struct TZDBTableLockEntry {
    uint8_t Kind = 0;
    int32_t FileId = -1;
    int32_t UseCount = 0;
    bool InFile = false;
    TZDBRecordID Record; // kind 5 only
};

class TZDBTableLockList {
public:
    struct TRemoved {
        bool Deleted = false; // the last use went and the entry is gone
        bool InFile = false;  // the gone entry's byte was set in the file
    };

    // A new entry, or one more use of an existing (kind, file) entry.
    void Add(uint8_t kind, int32_t fileId, bool inFile, const TZDBRecordID& record = {});
    // One use less (all of them when forced): "Cannot remove table lock. Lock not found"
    // (20202) when the slot does not hold it.
    TRemoved Remove(uint8_t kind, int32_t fileId, bool force);
    TZDBTableLockEntry* Find(uint8_t kind, int32_t fileId);
    bool Has(uint8_t kind, int32_t fileId) { return Find(kind, fileId) != nullptr; }
    // Whether another lock on the same table makes a request for `kind` free.
    bool Covers(uint8_t kind, int32_t fileId) const;

    std::vector<TZDBTableLockEntry>& Entries() { return entries_; }
    bool Empty() const { return entries_.empty(); }

private:
    std::vector<TZDBTableLockEntry> entries_;
};
