/*
 * Collects the table's live records through AddLiveRecord, then for each index walks its B-tree
 * entries and checks each one against those records. An entry fails if it names no live record, if
 * it names a record a second time, or if its key differs from the key rebuilt from the stored
 * record. After the walk, every live record the index never named is reported, in the order the
 * records were added. Live records are held twice: as a hash set of packed page and slot keys for
 * lookup, and as a vector for ordered reports. CheckIndex sees only records added before it is
 * called.
 */
#include "tools/zdb/ZdbIndexEntriesCheck.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/PageGuard.h"
#include "engine/tables/BTree.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/FieldDefs.h"
#include "engine/tables/IndexDef.h"
#include "engine/tables/RecordKeyRef.h"
#include "engine/tables/SmallRecordPage.h"
#include "platform/text/Format.h"

namespace {

constexpr int32_t SystemSession = TZDBPageManager::SystemSession;

std::string RecordName(const TZDBRecordID& id) {
    return Format("the record at page %d slot %d", {id.PageNo, id.Slot});
}

} // namespace

TZdbIndexEntriesCheck::TZdbIndexEntriesCheck(TZDBPageManager& pages, const std::string& table,
                                             const TZDBFieldDefs& fields, int32_t recordsPerPage)
    : pages_(pages), table_(table), fields_(fields), recordsPerPage_(recordsPerPage) {}

void TZdbIndexEntriesCheck::AddLiveRecord(const TZDBRecordID& id) {
    // The set's insert returns false for a page and slot already added, so liveInOrder_ holds each
    // record once, in the order first added.
    if (live_.insert(Key(id)).second) liveInOrder_.push_back(id);
}

void TZdbIndexEntriesCheck::Problem(int32_t pageNo, const std::string& structure,
                                    const std::string& text) {
    Problems.push_back("page " + std::to_string(pageNo) + " (" + structure + "): " + text);
}

void TZdbIndexEntriesCheck::ReadRecord(const TZDBRecordID& id, std::vector<uint8_t>& record) {
    // Each read takes the record's page again through a guard held only for this call; ptAny
    // accepts any page type.
    TZDBPageGuard page = TZDBPageGuard::Get(pages_, SystemSession, id.PageNo, false, ptAny);
    const TZDBSmallRecordPage records(page->Data(), page->DataSize(), recordsPerPage_,
                                      fields_.RecordSize());
    // Converts the stored record in that slot into memory layout in the caller's buffer, which
    // must hold MemoryRecordSize bytes.
    StoredToMemoryRecord(fields_, records.Record(id.Slot), record.data());
}

void TZdbIndexEntriesCheck::CheckIndex(const TZDBIndexDef& index) {
    const std::string structure = "table '" + table_ + "' index '" + index.Name + "'";
    // Records named by this index so far; a fresh set per index, so duplicates are counted within
    // one index only.
    std::unordered_set<uint64_t> indexed;
    try {
        TZDBRecordKeyRef keyRef(index, fields_);
        TZDBBTree tree(pages_, SystemSession, keyRef, index.RootPageNo);
        std::vector<uint8_t> entryKey(static_cast<size_t>(keyRef.KeySize()));
        std::vector<uint8_t> recordKey(entryKey.size());
        std::vector<uint8_t> record(static_cast<size_t>(fields_.MemoryRecordSize()));
        uint8_t reference[TZDBRecordID::Size];
        TZDBKeyPath path;
        for (bool more = tree.Search(soNone, true, nullptr, path, entryKey.data(), reference); more;
             more = tree.Next(path, entryKey.data(), reference)) {
            const TZDBRecordID id = TZDBRecordID::Load(reference);
            // The leaf holding the entry is the page a fault about that entry is reported on.
            const int32_t leaf = path.Current().PageNo;
            if (live_.count(Key(id)) == 0) {
                Problem(leaf, structure,
                        "the entry for " + RecordName(id) + " names no record of the table");
                // An entry for no live record is not added to indexed, and its key is not
                // compared, as there is no record to read.
                continue;
            }
            if (!indexed.insert(Key(id)).second) {
                Problem(leaf, structure, "a second entry for " + RecordName(id));
                // Only the first entry for a record is compared against the record's key.
                continue;
            }
            ReadRecord(id, record);
            keyRef.BuildKey(record.data(), recordKey.data());
            // A nonzero result means the key rebuilt from the record differs from the stored entry
            // under the index's own comparison.
            if (keyRef.CompareKeys(recordKey.data(), entryKey.data(), reference, false) != 0)
                Problem(leaf, structure,
                        "the key of the entry for " + RecordName(id) + " is not the record's");
        }
    } catch (const EZDBException& e) {
        // An engine error anywhere in the walk, including while reading a record, ends this
        // index's check against its root page. The missing-record pass is skipped, because records
        // past the break would falsely show as missing. Problems already added are kept.
        Problem(index.RootPageNo, structure, "the entries cannot be walked: " + e.Message());
        return;
    }
    // Each missing record is reported on its own record page.
    for (const TZDBRecordID& id : liveInOrder_)
        if (indexed.count(Key(id)) == 0)
            Problem(id.PageNo, structure, RecordName(id) + " has no entry in the index");
}
