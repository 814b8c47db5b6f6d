#pragma once
// The index part of "zdb check" for one table, once its record pages have been read: every
// entry of every stored index must name a live record of the table, once, under the key that
// record gives (compared as the index compares keys), and every live record must have an entry
// in every index. Each fault is reported with the page (the index leaf holding a bad entry, or
// the record page of a record without entry), the table, the index and the record.
#include "engine/storage/RecordID.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class TZDBFieldDefs;
class TZDBIndexDef;
class TZDBPageManager;

class TZdbIndexEntriesCheck {
public:
    TZdbIndexEntriesCheck(TZDBPageManager& pages, const std::string& table,
                          const TZDBFieldDefs& fields, int32_t recordsPerPage);

    // A record found on a record page of the table.
    void AddLiveRecord(const TZDBRecordID& id);
    // Walks the index's entries against the live records. An index that cannot be walked to
    // its end is reported, and its records are not looked for.
    void CheckIndex(const TZDBIndexDef& index);

    std::vector<std::string> Problems;

private:
    static uint64_t Key(const TZDBRecordID& id) {
        return static_cast<uint64_t>(static_cast<uint32_t>(id.PageNo)) << 16 | id.Slot;
    }
    // The memory record of a live record, read from its page.
    void ReadRecord(const TZDBRecordID& id, std::vector<uint8_t>& record);
    void Problem(int32_t pageNo, const std::string& structure, const std::string& text);

    TZDBPageManager& pages_;
    std::string table_;
    const TZDBFieldDefs& fields_;
    int32_t recordsPerPage_;
    std::unordered_set<uint64_t> live_;
    // In page and slot order, for reports of records without entry.
    std::vector<TZDBRecordID> liveInOrder_;
};
