/*
 * Keeps the BLOB values of one disk table, moving them between a cache of loaded or modified
 * values and the table's blob pages. Each memory record's BLOB slot carries both a stored
 * reference and a cache handle, where 0 means no item. Reads go through LoadItem, which returns
 * the listed item or loads the stored form through ReadStored into a new item. TakeStreamValue and
 * SetBlobBlock replace the item with a modified one. StoreModifiedBlobs deletes the old stored
 * value, stores the new one as a small entry or a large blob, and frees the item. The cache map
 * and the handle counter are the shared state, and FreeRecordCache or FreeFieldCache must empty it
 * before CheckCacheReleased passes.
 */
#include "engine/tables/DiskBlobManager.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/BaseFieldManager.h"
#include "engine/tables/BaseRecordManager.h"
#include "engine/tables/BlobPage.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/LargeBlob.h"
#include "engine/tables/SmallBlobPage.h"

#include <vector>

namespace {

// "Cannot read BLOB field value": reading for a stream, and damage met while storing or
// deleting; reading a value as a block.
constexpr int32_t kStreamReadCode = 20162;
constexpr int32_t kBlockReadCode = 20291;

// A small value leaves room for its 22-byte entry head and the page's 2-byte count.
constexpr int32_t kSmallValueOverhead = 24;

} // namespace

TZDBDiskBlobManager::TZDBDiskBlobManager(TZDBPageManager& pages, TZDBBaseFieldManager& fields,
                                         TZDBBaseRecordManager& records, int32_t objectID)
    : pages_(pages), fields_(fields), records_(records), objectID_(objectID), pageIndex_(pages) {}

TZDBDiskBlobManager::~TZDBDiskBlobManager() = default;

void TZDBDiskBlobManager::CreateBlobPageIndex(int32_t session) {
    // Creates a new root for the page index, which StoreSmallValue uses to find shared pages with
    // room and DeleteAllBlobs empties or drops.
    pageIndex_.CreateRoot(session);
}

void TZDBDiskBlobManager::CheckCacheReleased() const {
    if (!cache_.empty()) throw EZDBException("Blob cache not released", 20150);
}

const TZDBFieldDef& TZDBDiskBlobManager::BlobField(int32_t fieldNo) const {
    const TZDBFieldDefs& fields = fields_.Fields();
    // The field number must be in range and must name a BLOB-typed field; otherwise error 10000 is
    // raised with the count. For example, field 5 of a 5-field table fails.
    if (fieldNo < 0 || fieldNo >= fields.Count() ||
        !IsBaseBlobType(fields.GetFieldDef(fieldNo).BaseFieldType))
        throw EZDBException(10000, "Invalid field number - FieldNo = %d, FieldCount = %d",
                            {fieldNo, fields.Count()});
    return fields.GetFieldDef(fieldNo);
}

// ---- The cache ----

TZDBBlobCacheItem* TZDBDiskBlobManager::FindItem(const uint8_t* record,
                                                 const TZDBFieldDef& field) const {
    // A handle of 0 means the field has no item, so the map is not searched.
    const uint32_t handle = TZDBBlobReference::LoadHandle(record + field.MemoryOffset);
    if (handle == 0) return nullptr;
    auto found = cache_.find(handle);
    return found == cache_.end() ? nullptr : found->second.get();
}

TZDBBlobCacheItem& TZDBDiskBlobManager::AddItem(uint8_t* record, const TZDBFieldDef& field) {
    // Handles are never 0 (a new record's slot) and never one still listed.
    do {
        // The counter wraps from the largest uint32 value to 0, and the loop then moves on to 1. A
        // handle still in the map is skipped, so two items never share one.
        ++lastHandle_;
    } while (lastHandle_ == 0 || cache_.count(lastHandle_) != 0);
    // operator[] creates the map entry, and the fresh item is then put into it. The map owns the
    // item through unique_ptr.
    auto& item = cache_[lastHandle_];
    item = std::make_unique<TZDBBlobCacheItem>();
    TZDBBlobReference::StoreHandle(record + field.MemoryOffset, lastHandle_);
    return *item;
}

void TZDBDiskBlobManager::FreeItem(uint8_t* record, const TZDBFieldDef& field) {
    uint8_t* slot = record + field.MemoryOffset;
    // Erasing handle 0 or an unlisted handle does nothing, so freeing a field with no item only
    // zeroes its handle. The stored reference in the slot is left alone, so the value can be
    // loaded again.
    cache_.erase(TZDBBlobReference::LoadHandle(slot));
    TZDBBlobReference::StoreHandle(slot, 0);
}

TZDBBlobCacheItem* TZDBDiskBlobManager::LoadItem(int32_t session, uint8_t* record, int32_t fieldNo,
                                                 int32_t nativeCode) {
    const TZDBFieldDef& field = BlobField(fieldNo);
    // A null field yields no item even when one is listed. An empty modified value is still
    // listed, but readers see none.
    if (IsFieldNull(record, fieldNo)) return nullptr;
    if (TZDBBlobCacheItem* item = FindItem(record, field)) return item;
    const TZDBBlobReference reference = TZDBBlobReference::Load(record + field.MemoryOffset);
    if (!reference.HasValue()) return nullptr;
    // The stored value is read before AddItem, so a failed read leaves no handle in the slot and
    // no item in the map.
    TZDBBlobValue value = LoadStoredValue(session, reference, nativeCode);
    TZDBBlobCacheItem& item = AddItem(record, field);
    // Only the value part of the item is assigned; the item's Modified flag is not touched here.
    static_cast<TZDBBlobValue&>(item) = std::move(value);
    return &item;
}

void TZDBDiskBlobManager::SetModifiedValue(uint8_t* record, int32_t fieldNo, TZDBBlobValue value) {
    const TZDBFieldDef& field = BlobField(fieldNo);
    // Negative sizes are refused before the old item is freed, so the field keeps its previous
    // item when this throws.
    if (value.BlockCount < 0 || value.UncompressedSize < 0)
        throw EZDBException("Invalid blob field size", 20248);
    // Any earlier item is discarded, including an unwritten one, and the new value gets a fresh
    // handle.
    FreeItem(record, field);
    // The emptiness is taken before `value` is moved into the item.
    const bool empty = value.UncompressedSize == 0;
    TZDBBlobCacheItem& item = AddItem(record, field);
    static_cast<TZDBBlobValue&>(item) = std::move(value);
    item.Modified = true;
    // The null flag follows the size: a 0-byte value makes the field null, and StoreModifiedBlobs
    // then stores nothing for it.
    SetFieldNull(record, fieldNo, empty);
}

// ---- What the table data calls ----

std::unique_ptr<TZDBBlobFieldStream>
TZDBDiskBlobManager::OpenBlobStream(int32_t session, uint8_t* record, int32_t fieldNo,
                                    bool wantValue, bool noTemporaryFiles) {
    const TZDBFieldDef& field = BlobField(fieldNo);
    if (field.BlobBlockSize == 0)
        throw EZDBException("Stream block size = 0 is not allowed", 20149);
    // A stream for writing, or one on a missing record or a null field, starts with no item and so
    // holds an empty value.
    if (!wantValue || record == nullptr || IsFieldNull(record, fieldNo))
        return std::make_unique<TZDBBlobFieldStream>(field, nullptr, noTemporaryFiles);
    try {
        const TZDBBlobCacheItem* item = LoadItem(session, record, fieldNo, kStreamReadCode);
        if (item != nullptr && item->UncompressedSize < 0)
            throw EZDBException("Invalid blob field size", 20248);
        return std::make_unique<TZDBBlobFieldStream>(field, item, noTemporaryFiles);
    } catch (...) {
        FreeItem(record, field);
        throw;
    }
}

void TZDBDiskBlobManager::TakeStreamValue(uint8_t* record, int32_t fieldNo,
                                          TZDBBlobFieldStream& stream) {
    SetModifiedValue(record, fieldNo, stream.TakeValue());
}

void TZDBDiskBlobManager::SetBlobBlock(uint8_t* record, int32_t fieldNo, TZDBBlobValue value) {
    SetModifiedValue(record, fieldNo, std::move(value));
}

TZDBBlobValue TZDBDiskBlobManager::GetBlobBlock(int32_t session, uint8_t* record, int32_t fieldNo) {
    TZDBBlobValue copy;
    // A null field or an empty reference gives no item, so the default, empty value is returned.
    const TZDBBlobCacheItem* item = LoadItem(session, record, fieldNo, kBlockReadCode);
    if (item == nullptr) return copy;
    copy.BlockCount = item->BlockCount;
    copy.UncompressedSize = item->UncompressedSize;
    // Stored bytes never change, so the copy shares them.
    copy.Data = item->Data;
    return copy;
}

void TZDBDiskBlobManager::FreeFieldCache(uint8_t* record, int32_t fieldNo) {
    FreeItem(record, BlobField(fieldNo));
}

void TZDBDiskBlobManager::FreeRecordCache(uint8_t* record) {
    const TZDBFieldDefs& fields = fields_.Fields();
    // Only BLOB fields have slots with handles, so other fields are passed over.
    for (int32_t i = 0; i < fields.Count(); ++i)
        if (IsBaseBlobType(fields.GetFieldDef(i).BaseFieldType))
            FreeItem(record, fields.GetFieldDef(i));
}

void TZDBDiskBlobManager::StoreModifiedBlobs(int32_t session, uint8_t* record) {
    const TZDBFieldDefs& fields = fields_.Fields();
    for (int32_t i = 0; i < fields.Count(); ++i) {
        const TZDBFieldDef& field = fields.GetFieldDef(i);
        if (!IsBaseBlobType(field.BaseFieldType)) continue;
        TZDBBlobCacheItem* item = FindItem(record, field);
        // Fields with no item, or with an item that was only read, keep their stored reference
        // unchanged.
        if (item == nullptr || !item->Modified) continue;
        uint8_t* slot = record + field.MemoryOffset;
        // The old value goes first, so that a page it frees can take the new one.
        DeleteStoredValue(session, TZDBBlobReference::Load(slot));
        // The slot is cleared before storing, so that if StoreValue throws, the slot does not
        // still name the value just deleted. For an empty value it stays cleared.
        TZDBBlobReference{}.Store(slot);
        if (item->UncompressedSize > 0) StoreValue(session, *item).Store(slot);
        // The item is freed once its value has been stored, so the cache holds nothing for this
        // field afterwards.
        item->Modified = false;
        FreeItem(record, field);
    }
}

void TZDBDiskBlobManager::DeleteRecordBlobs(int32_t session, const uint8_t* record) {
    const TZDBFieldDefs& fields = fields_.Fields();
    for (int32_t i = 0; i < fields.Count(); ++i) {
        const TZDBFieldDef& field = fields.GetFieldDef(i);
        // Null fields are skipped, so their references are never read.
        if (!IsBaseBlobType(field.BaseFieldType) || IsFieldNull(record, i)) continue;
        DeleteStoredValue(session, TZDBBlobReference::Load(record + field.MemoryOffset));
        // The item stays listed but is marked unmodified, so a later StoreModifiedBlobs on this
        // buffer neither stores it nor deletes the reference again.
        if (TZDBBlobCacheItem* item = FindItem(record, field)) item->Modified = false;
    }
}

void TZDBDiskBlobManager::DeleteAllBlobs(int32_t session, bool drop) {
    // One buffer of the memory record size is reused for every record visited.
    std::vector<uint8_t> record(static_cast<size_t>(records_.MemoryRecordSize));
    TZDBGetRecordRequest request;
    request.Mode = grmNext;
    // The scan starts before the first record, and each grmNext call moves on from the RecordID
    // left in the request. Any result other than grrFound, such as end of file, ends the loop.
    request.BeforeFirst = true;
    request.Buffer = record.data();
    for (;;) {
        records_.GetRecord(session, request);
        if (request.Result != grrFound) break;
        DeleteRecordBlobs(session, record.data());
    }
    // A root of -1 means the table has no page index, so there is nothing to empty or drop.
    if (pageIndex_.RootPageNo() == -1) return;
    if (drop)
        pageIndex_.Drop(session);
    else
        pageIndex_.Empty(session);
}

// ---- Stored values ----

template <typename TResult, typename TLarge, typename TSmall>
TResult TZDBDiskBlobManager::ReadStored(int32_t session, TZDBBlobReference reference,
                                        int32_t nativeCode, TLarge large, TSmall small) {
    if (!reference.HasValue()) return {};
    // A reference that has a value but a page number below 1 is damage, reported with the caller's
    // code.
    if (reference.PageNo < 1) throw EZDBException("Cannot read BLOB field value", nativeCode);
    // The large-form reader receives nativeCode, so damage it meets carries the same code as the
    // small form.
    auto largeForm = [&] { return large(TZDBLargeBlob(pages_, session, objectID_, nativeCode)); };
    auto smallForm = [&] {
        // Read only: the view is const, and what it gives is copied out.
        thread_local std::vector<uint8_t> scratch;
        // The returned bytes may lie in `scratch`, which this thread reuses on every later call.
        const uint8_t* data =
            ReadBlobPageData(pages_, session, reference.PageNo, nativeCode, scratch);
        const TZDBSmallBlobPage view(const_cast<uint8_t*>(data),
                                     pages_.PageSize() - pages_.HeaderSize(), nativeCode);
        const int32_t offset = view.Find(reference.BlobID);
        // A reference to an entry that is not there is damage, not an empty value.
        if (offset < 0) throw EZDBException("Cannot read BLOB field value", nativeCode);
        return small(view, offset);
    };
    // A reference marked large, or one whose BlobID is not the ambiguous identifier, names only
    // one form.
    if (reference.IsLarge()) return largeForm();
    if (reference.BlobID != TZDBSmallBlobPage::AmbiguousID) return smallForm();
    // Under the ambiguous identifier, the form the page looks like is tried first; on
    // EZDBException the other form is tried. If both fail, the second error is the one raised.
    const bool largeFirst = LargeFormLikely(session, reference.PageNo, nativeCode);
    try {
        return largeFirst ? largeForm() : smallForm();
    } catch (const EZDBException&) {
        return largeFirst ? smallForm() : largeForm();
    }
}

TZDBBlobValue TZDBDiskBlobManager::LoadStoredValue(int32_t session, TZDBBlobReference reference,
                                                   int32_t nativeCode) {
    return ReadStored<TZDBBlobValue>(
        session, reference, nativeCode,
        [&](TZDBLargeBlob blob) { return blob.Load(reference.PageNo); },
        [](const TZDBSmallBlobPage& page, int32_t offset) { return page.Read(offset); });
}

TZDBBlobDescriptor TZDBDiskBlobManager::LoadStoredDescriptor(int32_t session,
                                                             TZDBBlobReference reference,
                                                             int32_t nativeCode) {
    return ReadStored<TZDBBlobDescriptor>(
        session, reference, nativeCode,
        [&](TZDBLargeBlob blob) { return blob.LoadDescriptor(reference.PageNo); },
        [](const TZDBSmallBlobPage& page, int32_t offset) { return page.ReadDescriptor(offset); });
}

bool TZDBDiskBlobManager::LargeFormLikely(int32_t session, int32_t pageNo, int32_t nativeCode) {
    // Only the data after the page header is examined to judge the form.
    const uint8_t* bytes = PeekBlobPage(pages_, session, pageNo, nativeCode);
    return TZDBLargeBlob::LooksLarge(bytes + pages_.HeaderSize(),
                                     pages_.PageSize() - pages_.HeaderSize());
}

TZDBBlobReference TZDBDiskBlobManager::StoreValue(int32_t session, const TZDBBlobValue& value) {
    // A value goes to a shared page only if it and its 24-byte overhead fit strictly inside the
    // data area. For example, with a 4000-byte area, 3975 stored bytes give 3999 and go small,
    // while 3976 bytes give 4000 and go large.
    if (value.StoredSize() + kSmallValueOverhead < pages_.PageSize() - pages_.HeaderSize())
        return StoreSmallValue(session, value);
    // A large value's reference is the first page number returned by Store, paired with LargeID.
    return {TZDBLargeBlob(pages_, session, objectID_, kStreamReadCode).Store(value),
            TZDBBlobReference::LargeID};
}

TZDBBlobReference TZDBDiskBlobManager::StoreSmallValue(int32_t session,
                                                       const TZDBBlobValue& value) {
    // The space asked of the index is the stored bytes plus the entry head.
    const auto entrySize =
        static_cast<int32_t>(value.StoredSize()) + TZDBSmallBlobPage::EntryHeaderSize;
    // The index returns a page listed with at least `entrySize` free bytes, or -1 when there is
    // none.
    const int32_t pageNo = pageIndex_.FindPageWithSpace(session, entrySize);
    TZDBPageGuard page;
    if (pageNo == -1) {
        page = TZDBPageGuard::Add(pages_, session, ptTableBlob);
        // A new page is stamped with the table's object ID, marking it as this table's blob page.
        page->PageHeader().SetOwnerObjectId(objectID_);
    } else {
        page = GetBlobPage(pages_, session, pageNo, kStreamReadCode);
    }
    TZDBSmallBlobPage view(page->Data(), page->DataSize(), kStreamReadCode);
    // New entries are appended at the end of the page's used bytes.
    const int32_t offset = view.End();
    // If the index claimed room that the page does not have, error 20290 reports the page's
    // figures next to the index's.
    if (offset + entrySize > page->DataSize())
        throw EZDBException(20290,
                            "Cannot add blob. Page is full: BlobCount=%d, BlobOffset=%d, "
                            "BlobSize=%d, PageDataSize=%d, SizeInBlobPageIndex=%d",
                            {view.Count(), offset, entrySize, page->DataSize(),
                             pageIndex_.UsedBytes(session, page->PageNo)});
    // The identifier is taken from the page before the entry is written.
    const int16_t blobID = view.NewID();
    view.Append(offset, blobID, value);
    page->Dirty = true;
    const TZDBBlobReference reference{page->PageNo, blobID};
    // The page is released before the index is updated, which may itself touch pages.
    page.Release();
    pageIndex_.AddBytes(session, reference.PageNo, entrySize);
    return reference;
}

// Deleting uses the same checks and the same ambiguous-identifier order as ReadStored, all with
// the stream read code.
void TZDBDiskBlobManager::DeleteStoredValue(int32_t session, TZDBBlobReference reference) {
    if (!reference.HasValue()) return;
    if (reference.PageNo < 1) throw EZDBException("Cannot read BLOB field value", kStreamReadCode);
    auto large = [&] {
        TZDBLargeBlob(pages_, session, objectID_, kStreamReadCode).Delete(reference.PageNo);
    };
    auto small = [&] { DeleteSmallValue(session, reference); };
    if (reference.IsLarge()) return large();
    if (reference.BlobID != TZDBSmallBlobPage::AmbiguousID) return small();
    const bool largeFirst = LargeFormLikely(session, reference.PageNo, kStreamReadCode);
    try {
        largeFirst ? large() : small();
    } catch (const EZDBException&) {
        largeFirst ? small() : large();
    }
}

void TZDBDiskBlobManager::DeleteSmallValue(int32_t session, TZDBBlobReference reference) {
    TZDBPageGuard page = GetBlobPage(pages_, session, reference.PageNo, kStreamReadCode);
    TZDBSmallBlobPage view(page->Data(), page->DataSize(), kStreamReadCode);
    const int32_t offset = view.Find(reference.BlobID);
    // A missing entry here raises 20171, not the read error.
    if (offset < 0) throw EZDBException("Cannot find blob field", 20171);
    // The entry's size is read before removal, so the index can be reduced by the same amount that
    // was added.
    const int32_t entrySize = view.EntrySize(offset);
    view.Remove(offset);
    page->Dirty = true;
    // The count is read before the guard is released. A page left empty is returned to the page
    // manager, and the index is still told to remove the bytes.
    const bool emptied = view.Count() == 0;
    page.Release();
    if (emptied) pages_.RemovePage(session, reference.PageNo);
    pageIndex_.RemoveBytes(session, reference.PageNo, entrySize);
}
