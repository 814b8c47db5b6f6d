/*
 * Stores a disk table's fixed-size records in the slots of record pages, with a record page index
 * counting the used slots of each page. Reads go through GetRecord, which views peeked page bytes
 * through ReadView. StepPage and PageAfter keep pages and runs of following page numbers in
 * `steps_`, so a scan does not search the index on every step. Insert takes a page from the
 * `room_` hint (single-user only) or from the index, or adds a new page; Update rewrites in place;
 * Delete frees a slot and removes a page left empty. The record count and change counter pass
 * through ReadState/WriteState, and record numbers and positions map record IDs to ordinals.
 */
#include "engine/tables/DiskRecordManager.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"
#include "engine/storage/PageGuard.h"
#include "engine/tables/FieldDefs.h"
#include "engine/tables/SmallRecordPage.h"
#include "platform/stream/Stream.h"

#include <cstring>

namespace {

// Listed pages taken from the record page index with one search for the steps that follow.
constexpr int32_t kPagesPerSearch = 128;

// Raised for a saved state that is short or holds a negative record count.
[[noreturn]] void InvalidState() {
    throw EZDBException("Invalid table header data", 20164);
}

} // namespace

// The constructor lays out the record at once, so a table with no fields, or with records too
// large for a page, fails here.
TZDBDiskRecordManager::TZDBDiskRecordManager(TZDBPageManager& pages, const TZDBFieldDefs& fields,
                                             int32_t tableObjectID)
    : TZDBBaseRecordManager(fields.MemoryRecordSize()), pages_(pages), fields_(fields),
      tableObjectID_(tableObjectID), pageIndex_(pages), steps_(pages) {
    LayoutRecord();
}

int32_t TZDBDiskRecordManager::PageDataSize() const {
    return pages_.PageSize() - pages_.HeaderSize();
}

void TZDBDiskRecordManager::LayoutRecord() {
    if (fields_.Count() == 0)
        throw EZDBException("Error creating table - no fields were specified", 20142);
    recordSize_ = fields_.RecordSize();
    // Slots per page come from the data area and the record size; 0 or less means not even one
    // record fits, which raises 20174.
    recordsPerPage_ = TZDBSmallRecordPage::RecordsPerPage(PageDataSize(), recordSize_);
    if (recordsPerPage_ <= 0)
        throw EZDBException("Cannot create table. Record is too large to fit in current database "
                            "page. Please increase page size of database file or decrease record "
                            "size",
                            20174);
    MemoryRecordSize = fields_.MemoryRecordSize();
    // The index needs the slot count to turn record numbers into a page and offset.
    pageIndex_.SlotsPerPage = recordsPerPage_;
    converter_ = TZDBRecordConverter(fields_);
    // Hints and remembered steps made under an earlier layout are dropped, and `stored_` is sized
    // to hold one stored record for Insert and Update.
    ForgetPageWithRoom();
    steps_.Forget();
    stored_.assign(static_cast<size_t>(recordSize_), 0);
}

TZDBSmallRecordPage TZDBDiskRecordManager::View(TZDBPage& page) const {
    return TZDBSmallRecordPage(page.Data(), page.DataSize(), recordsPerPage_, recordSize_);
}

// The read-only view skips the header of raw peeked bytes, whereas View takes a guarded page.
const TZDBSmallRecordPage TZDBDiskRecordManager::ReadView(const uint8_t* bytes) const {
    return TZDBSmallRecordPage::ReadOnly(bytes + pages_.HeaderSize(), PageDataSize(),
                                         recordsPerPage_, recordSize_);
}

bool TZDBDiskRecordManager::IsOwnRecordPage(const uint8_t* bytes) const {
    // With owner checks off, every page passes.
    if (!checkOwner_) return true;
    const TZDBPageHeader header = PeekedHeader(bytes);
    return header.PageType() == ptTableRecord && header.OwnerObjectId() == tableObjectID_;
}

const uint8_t* TZDBDiskRecordManager::ListedPage(int32_t session, int32_t pageNo) {
    // A page reached through the index must be this table's record page; otherwise error 20143 is
    // raised.
    const uint8_t* bytes = pages_.PeekPage(session, pageNo, ptTableRecord);
    if (!IsOwnRecordPage(bytes))
        throw EZDBException(20143, "Record not found. PageNo=%d, PageRecordCount=%d",
                            {pageNo, ReadView(bytes).UsedCount()});
    return bytes;
}

TZDBPageGuard TZDBDiskRecordManager::NamedPage(int32_t session, int32_t pageNo) {
    // Page numbers of 0 or below name no page, so an empty guard is returned.
    if (pageNo <= 0) return {};
    TZDBPageGuard page;
    try {
        page = TZDBPageGuard::Get(pages_, session, pageNo, true, ptAny);
    } catch (const EZDBException&) {
        // Freed since the identifier was handed out, beyond the end of the file, or a map
        // page: no record is there. (Asking for the page count instead would read the file's
        // header on every step of a scan.)
        return {};
    }
    // A readable page of another type or owner counts as no record page.
    if (!IsOwnRecordPage(page->Buffer())) return {};
    return page;
}

const uint8_t* TZDBDiskRecordManager::NamedPageBytes(int32_t session, int32_t pageNo) {
    // Same rules as NamedPage, but the bytes are peeked and no guard is held.
    if (pageNo <= 0) return nullptr;
    const uint8_t* bytes = nullptr;
    try {
        bytes = pages_.PeekPage(session, pageNo, ptAny);
    } catch (const EZDBException&) {
        return nullptr; // as NamedPage
    }
    return IsOwnRecordPage(bytes) ? bytes : nullptr;
}

const uint8_t* TZDBDiskRecordManager::StepPage(int32_t session, int32_t pageNo, bool listed) {
    // A page remembered by `steps_` is used without reading it again.
    if (const uint8_t* kept = steps_.RecordPage(session, pageNo)) return kept;
    // Listed pages raise an error when they are not this table's; named pages just yield null.
    const uint8_t* bytes = listed ? ListedPage(session, pageNo) : NamedPageBytes(session, pageNo);
    if (bytes != nullptr) steps_.RememberRecordPage(session, pageNo, bytes);
    return bytes;
}

int32_t TZDBDiskRecordManager::PageAfter(int32_t session, int32_t pageNo) {
    int32_t next = -1;
    // A run remembered from an earlier search may already give the next page. Otherwise up to 128
    // following pages are fetched in one search and kept for the next steps.
    if (steps_.PageAfter(session, pageNo, next)) return next;
    std::vector<int32_t> run;
    pageIndex_.PagesAfter(session, pageNo, kPagesPerSearch, run);
    if (run.empty()) return -1;
    next = run.front();
    steps_.RememberPagesAfter(session, pageNo, std::move(run));
    return next;
}

void TZDBDiskRecordManager::Found(TZDBGetRecordRequest& request, const TZDBSmallRecordPage& page,
                                  int32_t pageNo, int32_t slot) {
    // The ID is always set; the record is converted into `Buffer` only when one is given.
    request.RecordID = {pageNo, static_cast<uint16_t>(slot)};
    if (request.Buffer != nullptr) converter_.StoredToMemory(page.Record(slot), request.Buffer);
    request.BeforeFirst = false;
    request.AfterLast = false;
    request.Result = grrFound;
}

void TZDBDiskRecordManager::FoundOnPage(int32_t session, TZDBGetRecordRequest& request,
                                        int32_t pageNo, bool last) {
    const TZDBSmallRecordPage page = ReadView(StepPage(session, pageNo, true));
    // Backward moves take the page's last used slot and forward moves its first. A listed page
    // with no used slot raises 20143.
    const int32_t slot = last ? page.LastUsed() : page.FirstUsed();
    if (slot < 0)
        throw EZDBException(20143, "Record not found. PageNo=%d, PageRecordCount=%d", {pageNo, 0});
    Found(request, page, pageNo, slot);
}

void TZDBDiskRecordManager::GetRecord(int32_t session, TZDBGetRecordRequest& request) {
    // With no index or no records, every mode reports end of file.
    if (pageIndex_.RootPageNo() == -1 || RecordCount == 0) {
        request.Result = grrEOF;
        return;
    }
    switch (request.Mode) {
    case grmCurrent:
        request.Result = grrNotFound;
        // Only a positioned request can have a current record. A page that is gone, or a slot no
        // longer used, gives grrNotFound.
        if (!request.BeforeFirst && !request.AfterLast) {
            const TZDBRecordID at = request.RecordID;
            if (const uint8_t* held = StepPage(session, at.PageNo, false)) {
                const TZDBSmallRecordPage page = ReadView(held);
                if (page.IsUsed(at.Slot)) Found(request, page, at.PageNo, at.Slot);
            }
        }
        return;
    case grmNext:
        NextRecord(session, request);
        return;
    case grmPrior:
        PriorRecord(session, request);
        return;
    }
    // Modes not handled above find nothing.
    request.Result = grrNotFound;
}

void TZDBDiskRecordManager::NextRecord(int32_t session, TZDBGetRecordRequest& request) {
    int32_t pageNo = -1;
    if (request.BeforeFirst) {
        pageNo = pageIndex_.FirstPage(session);
    } else if (request.AfterLast) {
        request.Result = grrEOF;
        return;
    } else {
        const TZDBRecordID at = request.RecordID;
        // A later slot on the same page is taken first. When the page is gone, the index is still
        // asked for the page after that number.
        if (const uint8_t* held = StepPage(session, at.PageNo, false)) {
            const TZDBSmallRecordPage page = ReadView(held);
            const int32_t slot = page.NextUsed(at.Slot);
            if (slot >= 0) {
                Found(request, page, at.PageNo, slot);
                return;
            }
        }
        pageNo = PageAfter(session, at.PageNo);
    }
    if (pageNo == -1) {
        request.Result = grrEOF;
        return;
    }
    FoundOnPage(session, request, pageNo, false);
}

void TZDBDiskRecordManager::PriorRecord(int32_t session, TZDBGetRecordRequest& request) {
    int32_t pageNo = -1;
    if (request.BeforeFirst) {
        request.Result = grrBOF;
        return;
    }
    if (request.AfterLast) {
        pageNo = pageIndex_.LastPage(session);
    } else {
        const TZDBRecordID at = request.RecordID;
        const uint8_t* held = StepPage(session, at.PageNo, false);
        if (held == nullptr) {
            // The page is gone: the prior record is the last one.
            pageNo = pageIndex_.LastPage(session);
        } else {
            const TZDBSmallRecordPage page = ReadView(held);
            const int32_t slot = page.PriorUsed(at.Slot);
            if (slot >= 0) {
                Found(request, page, at.PageNo, slot);
                return;
            }
            // With no earlier slot on this page, the search moves to the listed page before it.
            pageNo = pageIndex_.PageBefore(session, at.PageNo);
        }
    }
    if (pageNo == -1) {
        request.Result = grrBOF;
        return;
    }
    FoundOnPage(session, request, pageNo, true);
}

TZDBPageGuard TZDBDiskRecordManager::PageWithRoom(int32_t session) {
    // The hint holds only for the same session and only when not multi-user, since other sessions'
    // changes are not seen.
    if (room_.Session != session || pages_.MultiUser()) ForgetPageWithRoom();
    if (room_.PageNo != -1) {
        TZDBPageGuard guard = NamedPage(session, room_.PageNo);
        // The hinted page must still exist, still be this table's, and still have a free slot.
        if (guard && View(*guard).FirstFreeSlot() >= 0) return guard;
        ForgetPageWithRoom();
    }
    // The index's search would find nothing again: only this session's inserts have happened
    // since it last found nothing, and they fill the pages they take.
    if (room_.NoneElsewhere) return {};
    // Room for one record is enough.
    const int32_t found = pageIndex_.FindPageWithSpace(session, 1);
    // The search result is remembered with no page. NoneElsewhere records an empty search, so
    // later inserts skip the index until the hint is forgotten.
    if (!pages_.MultiUser()) room_ = {session, -1, found == -1};
    if (found == -1) return {};
    return TZDBPageGuard::Get(pages_, session, found, true, ptTableRecord);
}

bool TZDBDiskRecordManager::Insert(int32_t session, const uint8_t* record, TZDBRecordID& id) {
    try {
        TZDBPageGuard guard = PageWithRoom(session);
        if (!guard) {
            // With no page found, a new page is added and stamped with the table's object ID.
            guard = TZDBPageGuard::Add(pages_, session, ptTableRecord);
            guard->PageHeader().SetOwnerObjectId(tableObjectID_);
        }
        converter_.MemoryToStored(record, stored_.data());
        TZDBSmallRecordPage page = View(*guard);
        const int32_t slot = page.AddRecord(stored_.data());
        guard->Dirty = true;
        const int32_t pageNo = guard->PageNo;
        // Whether the page still has room is read before the guard is released and becomes the
        // next hint.
        const bool roomLeft = page.FirstFreeSlot() >= 0;
        guard.Release();
        // The index learns of the new record only after the page has been written and released.
        pageIndex_.AddRecords(session, pageNo, 1);
        if (!pages_.MultiUser()) room_.PageNo = roomLeft ? pageNo : -1;
        id = {pageNo, static_cast<uint16_t>(slot)};
        ++RecordCount;
        ++ChangeCounter;
        return true;
    } catch (const EZDBException&) {
        // The caller rolls the session's page changes back and reports the refusal.
        ForgetPageWithRoom();
        return false;
    }
}

bool TZDBDiskRecordManager::Update(int32_t session, const TZDBRecordID& id, const uint8_t* record) {
    TZDBPageGuard guard = NamedPage(session, id.PageNo);
    if (!guard) return false;
    converter_.MemoryToStored(record, stored_.data());
    // A slot that is not in use gives false without dirtying the page.
    if (!View(*guard).UpdateRecord(id.Slot, stored_.data())) return false;
    guard->Dirty = true;
    ++ChangeCounter;
    return true;
}

bool TZDBDiskRecordManager::Delete(int32_t session, const TZDBRecordID& id) {
    // The freed slot may be where the record page index would put the next record.
    ForgetPageWithRoom();
    TZDBPageGuard guard = NamedPage(session, id.PageNo);
    if (!guard) return false;
    TZDBSmallRecordPage page = View(*guard);
    if (!page.DeleteRecord(id.Slot)) return false;
    guard->Dirty = true;
    // The remaining count is taken before release: at 0 the page is removed, and the index is set
    // to the new count either way.
    const int32_t left = page.UsedCount();
    guard.Release();
    --RecordCount;
    ++ChangeCounter;
    if (left == 0) pages_.RemovePage(session, id.PageNo);
    pageIndex_.SetRecordCount(session, id.PageNo, left);
    return true;
}

int64_t TZDBDiskRecordManager::ApproximatePosition(int32_t, const TZDBRecordID&) {
    // The same answer is given for every record: half the count, rounded down, so 7 for 15
    // records.
    return RecordCount / 2;
}

void TZDBDiskRecordManager::ReadState(TStream& stream) {
    ForgetPageWithRoom();
    uint8_t bytes[8];
    // The state is 8 bytes: a little-endian 32-bit change counter, then the record count. A short
    // read raises 20164.
    if (stream.Read(bytes, sizeof bytes) != sizeof bytes) InvalidState();
    const int32_t counter = zdb::LoadLE<int32_t>(bytes);
    const int32_t count = zdb::LoadLE<int32_t>(bytes + 4);
    if (count < 0) InvalidState();
    ChangeCounter = counter;
    RecordCount = count;
}

void TZDBDiskRecordManager::WriteState(TStream& stream) const {
    uint8_t bytes[8];
    zdb::StoreLE(bytes, ChangeCounter);
    // The count is written as a 32-bit field, as ReadState reads it back.
    zdb::StoreLE(bytes + 4, static_cast<int32_t>(static_cast<uint32_t>(RecordCount)));
    stream.Write(bytes, sizeof bytes);
}

void TZDBDiskRecordManager::CreatePageIndex(int32_t session) {
    pageIndex_.CreateRoot(session);
}

void TZDBDiskRecordManager::FreeRecordPages(int32_t session) {
    ForgetPageWithRoom();
    std::vector<int32_t> listed;
    TZDBKeyPath path;
    // The listed page numbers are gathered before any page is removed. The index is emptied or
    // dropped afterwards by DeleteAll or DropAll.
    for (bool ok = pageIndex_.First(session, path); ok; ok = pageIndex_.Next(session, path))
        listed.push_back(pageIndex_.Entry(session, path).PageNo);
    for (int32_t pageNo : listed)
        pages_.RemovePage(session, pageNo);
    RecordCount = 0;
}

void TZDBDiskRecordManager::DeleteAll(int32_t session) {
    FreeRecordPages(session);
    pageIndex_.Empty(session);
    ++ChangeCounter;
}

void TZDBDiskRecordManager::DropAll(int32_t session) {
    // With no index there are no pages to free, and the change counter stays as it is.
    if (pageIndex_.RootPageNo() == -1) return;
    FreeRecordPages(session);
    pageIndex_.Drop(session);
    ++ChangeCounter;
}

void TZDBDiskRecordManager::RebuildPageIndex(int32_t session) {
    ForgetPageWithRoom();
    // The index is rebuilt from an empty root, new or emptied, by scanning every page of the file.
    if (pageIndex_.RootPageNo() == -1)
        pageIndex_.CreateRoot(session);
    else
        pageIndex_.Empty(session);
    int64_t count = 0;
    const int32_t pageCount = pages_.GetPageCount();
    // Page 0 is not visited; pages run from 1 up to one below the page count.
    for (int32_t pageNo = 1; pageNo < pageCount; ++pageNo) {
        TZDBPageGuard guard;
        try {
            guard = TZDBPageGuard::Get(pages_, session, pageNo, true, ptAny);
        } catch (const EZDBException&) {
            continue; // map pages, freed pages and pages that cannot be read hold no records
        }
        const TZDBPageHeader header = guard->PageHeader();
        // Only this table's record pages are counted.
        if (header.PageType() != ptTableRecord || header.OwnerObjectId() != tableObjectID_)
            continue;
        const int32_t used = View(*guard).UsedCount();
        guard.Release();
        // Empty pages are left out of the index.
        if (used == 0) continue;
        pageIndex_.AddRecords(session, pageNo, used);
        count += used;
    }
    RecordCount = count;
}

void TZDBDiskRecordManager::CheckPageIndex(int32_t session) {
    pageIndex_.CheckRecordCount(session, RecordCount);
}

TZDBRecordID TZDBDiskRecordManager::RecordIDAtRecNo(int32_t session, int64_t recNo) {
    int32_t pageNo = -1;
    int32_t offset = 0;
    // Record numbers start at 1 and the index counts from 0, so record 1 asks for ordinal 0, the
    // first used slot of the first listed page.
    pageIndex_.RecordAt(session, recNo - 1, pageNo, offset);
    const TZDBSmallRecordPage page = ReadView(ListedPage(session, pageNo));
    // The offset counts used slots only, so NthUsed skips free ones; no such slot raises 20143.
    const int32_t slot = page.NthUsed(offset);
    if (slot < 0)
        throw EZDBException(20143, "Record not found. PageNo=%d, PageRecordCount=%d",
                            {pageNo, page.UsedCount()});
    return {pageNo, static_cast<uint16_t>(slot)};
}

int64_t TZDBDiskRecordManager::RecNoOf(int32_t session, const TZDBRecordID& id) {
    const uint8_t* bytes = NamedPageBytes(session, id.PageNo);
    // A page that is gone, or a slot that is free, has no record number and gives -1.
    if (bytes == nullptr || !ReadView(bytes).IsUsed(id.Slot)) return -1;
    // The used slots before this one are added by the index to the records on earlier pages.
    const int32_t before = ReadView(bytes).UsedBefore(id.Slot);
    return pageIndex_.RecNoOf(session, id.PageNo, before);
}

int64_t TZDBDiskRecordManager::HighestPosition(int32_t session) {
    const int32_t last = pageIndex_.LastPage(session);
    // Positions on page p run from p × recordsPerPage. For example, with 20 slots and last page 9,
    // 200 lies past slot 19 of page 9, which is position 199. With no pages the answer is 1.
    return last == -1 ? 1 : (int64_t(last) + 1) * recordsPerPage_;
}

int64_t TZDBDiskRecordManager::PositionOf(const TZDBRecordID& id) const {
    // Page 3, slot 5 with 20 slots per page gives 65.
    return int64_t(id.PageNo) * recordsPerPage_ + id.Slot;
}

TZDBRecordID TZDBDiskRecordManager::RecordIDAt(int64_t position) const {
    // Position 65 with 20 slots per page gives page 3, slot 5, the inverse of PositionOf.
    return {static_cast<int32_t>(position / recordsPerPage_),
            static_cast<uint16_t>(position % recordsPerPage_)};
}
