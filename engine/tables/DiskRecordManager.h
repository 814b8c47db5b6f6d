#pragma once
// TZDBDiskRecordManager: the records of one disk table, kept in record pages (page type 10,
// TZDBSmallRecordPage) of the table's page manager, with the record page index listing every
// page that holds records and how many. Physical order is page order, then slot order; a record
// is known by (page, slot).
//
// Contract:
// - Every page taken is put back on every path (TZDBPageGuard); a changed page is marked dirty
//   before it goes back, so that it stays private to the session until its commit.
// - A page is listed in the record page index exactly while it holds records: a new page is
//   listed with its first record, a page whose last record goes is freed and unlisted.
// - Pages read for navigation must be record pages owned by the table, unless the owner check
//   is off (old file formats, repair): a listed page that is not one is damage and raises.
// - The manager takes no lock: the table data's callers hold the database data's lock.
// - Inserts try the page the session's last insert left with room before they search the
//   record page index, and do not search again while the last search found no room. What
//   they remember is only trusted while nothing else can have changed the table's pages: it
//   is forgotten when a record is deleted, the records are dropped or relisted, the stored
//   state is read again (rollback, another session's view), and it is never kept for a
//   database shared with other processes.
// - Reads (steps through physical order, a record fetched by its identifier, RecNo) look at
//   record pages through PeekPage: the page held in memory, else the stored page in place when
//   the file is mapped; nothing is read into the cache for them. Steps keep the bytes of the
//   record page they read and the listed pages that follow it (TZDBScanPageMemo), trusted only
//   while no page has changed or left memory since; the next step on the same page reads it
//   without asking the page manager.
#include "engine/tables/BTreeRecordPageIndex.h"
#include "engine/tables/BaseRecordManager.h"
#include "engine/tables/RecordConverter.h"
#include "engine/tables/ScanPageMemo.h"

#include <cstdint>
#include <vector>

class TStream;
class TZDBFieldDefs;
class TZDBPage;
class TZDBPageGuard;
class TZDBPageManager;
class TZDBSmallRecordPage;

class TZDBDiskRecordManager : public TZDBBaseRecordManager {
public:
    // Lays the record out (LayoutRecord).
    TZDBDiskRecordManager(TZDBPageManager& pages, const TZDBFieldDefs& fields,
                          int32_t tableObjectID);

    // Slots 0-6.
    // Frees every record page and empties the record page index; the record count becomes 0.
    void DeleteAll(int32_t session) override;
    bool Insert(int32_t session, const uint8_t* record, TZDBRecordID& id) override;
    bool Update(int32_t session, const TZDBRecordID& id, const uint8_t* record) override;
    bool Delete(int32_t session, const TZDBRecordID& id) override;
    void GetRecord(int32_t session, TZDBGetRecordRequest& request) override;
    // Half the record count, whatever the record: pages do not tell positions cheaply.
    int64_t ApproximatePosition(int32_t session, const TZDBRecordID& id) override;

    // The stored record size and the slots per page from the fields: "Error creating table -
    // no fields were specified" (20142); "Cannot create table. Record is too large to fit in
    // current database page. ..." (20174) when not one record fits a page.
    void LayoutRecord();
    int32_t RecordSize() const { return recordSize_; }
    int32_t RecordsPerPage() const { return recordsPerPage_; }
    // Off for files older than the owner field and while the database is repaired.
    void SetCheckOwner(bool check) {
        checkOwner_ = check;
        steps_.Forget();
    }
    // The page kept for the next insert is no longer to be trusted.
    void ForgetPageWithRoom() { room_ = {}; }
    void PagesRolledBack(int32_t) override { ForgetPageWithRoom(); }

    // The manager's part of the table's state: the change counter and the low 32 bits of the
    // record count. A negative count read back is damage: "Invalid table header data" (20164).
    void ReadState(TStream& stream);
    void WriteState(TStream& stream) const;
    TZDBBTreeRecordPageIndex& PageIndex() { return pageIndex_; }

    void CreatePageIndex(int32_t session);
    // Frees every record page and the record page index itself (a table being deleted).
    void DropAll(int32_t session);
    // Lists anew every page of the file that is a record page of the table (pages that cannot be
    // read are skipped) and takes the record count from their used slots.
    void RebuildPageIndex(int32_t session);
    // "Invalid table RecordPageIndex or MostUpdated. ..." (20292) when the listed counts do not
    // add up to the record count.
    void CheckPageIndex(int32_t session);

    // Physical RecNo (1-based) and record identifiers: "Cannot set RecNo greater than
    // RecordCount" (20113).
    TZDBRecordID RecordIDAtRecNo(int32_t session, int64_t recNo);
    int64_t RecNoOf(int32_t session, const TZDBRecordID& id);
    // Positions number every possible slot: page x RecordsPerPage + slot.
    int64_t HighestPosition(int32_t session);
    int64_t PositionOf(const TZDBRecordID& id) const;
    TZDBRecordID RecordIDAt(int64_t position) const;

private:
    int32_t PageDataSize() const;
    TZDBSmallRecordPage View(TZDBPage& page) const;
    // A view of page bytes PeekPage gave, for reading.
    const TZDBSmallRecordPage ReadView(const uint8_t* bytes) const;
    // Whether a page read for navigation is a record page of this table.
    bool IsOwnRecordPage(const uint8_t* bytes) const;
    // A listed page, for reading: one that is not a record page of the table is damage.
    const uint8_t* ListedPage(int32_t session, int32_t pageNo);
    // A page a record identifier names, which may have been freed or reused since; empty
    // (NamedPage) or null (NamedPageBytes, for reading) when it is no record page of the table.
    TZDBPageGuard NamedPage(int32_t session, int32_t pageNo);
    const uint8_t* NamedPageBytes(int32_t session, int32_t pageNo);
    // The record page a step through physical order reads: the one the last step kept while it
    // is still to be trusted, else a listed (`listed`) or named page, kept for the next step;
    // null when a named page is no record page of the table. Valid until the next page manager
    // call.
    const uint8_t* StepPage(int32_t session, int32_t pageNo, bool listed);
    // The listed page after a page number (-1 when none), from the run of listed pages the last
    // search gave while it is still to be trusted.
    int32_t PageAfter(int32_t session, int32_t pageNo);
    // A listed page with a free slot for the session's next record: the one its last insert
    // left with room, else the record page index's choice; empty when no page has room.
    TZDBPageGuard PageWithRoom(int32_t session);
    // The record at (page, slot) into the request (found); the slot must be used.
    void Found(TZDBGetRecordRequest& request, const TZDBSmallRecordPage& page, int32_t pageNo,
               int32_t slot);
    // The first (last) used slot of a listed page into the request.
    void FoundOnPage(int32_t session, TZDBGetRecordRequest& request, int32_t pageNo, bool last);
    void NextRecord(int32_t session, TZDBGetRecordRequest& request);
    void PriorRecord(int32_t session, TZDBGetRecordRequest& request);
    void FreeRecordPages(int32_t session);

    TZDBPageManager& pages_;
    const TZDBFieldDefs& fields_;
    int32_t tableObjectID_;
    int32_t recordSize_ = 0;
    int32_t recordsPerPage_ = 0;
    bool checkOwner_ = true;
    // What the session's inserts know about room in the table's pages. Not kept when the
    // database is shared with other processes, which may fill or free any page.
    struct TRoom {
        int32_t Session = 0;
        // The page the last insert left with room; -1 when none is known.
        int32_t PageNo = -1;
        // The record page index's search found no page with room, and no page gained room
        // since (a new record then goes into a new page, as the search would decide).
        bool NoneElsewhere = false;
    } room_;
    TZDBRecordConverter converter_;
    std::vector<uint8_t> stored_;
    TZDBBTreeRecordPageIndex pageIndex_;
    TZDBScanPageMemo steps_;
};
