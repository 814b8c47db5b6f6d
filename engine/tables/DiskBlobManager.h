#pragma once
// TZDBDiskBlobManager: the BLOB values of one disk table. A record holds a 6-byte reference per
// BLOB field; the values live in pages of type 11 of the table, several small ones sharing a page
// (TZDBSmallBlobPage) or one large one over its own pages (TZDBLargeBlob). The BLOB page index
// lists the shared pages with the bytes in use, so that a new small value finds room.
//
// Contract:
// - A value read or written through a stream is held in the cache until its record is written
//   (StoreModifiedBlobs) or the record buffer is released (FreeRecordCache). A memory record's
//   BLOB slot names its cache item by a handle that counts only while the item is listed.
// - Every size, offset and page number read from a BLOB page is checked before use; damage
//   raises "Cannot read BLOB field value" (never a crash, never a quietly empty value).
// - Runs under the table data's calls and locks; takes no lock of its own. Its page changes are
//   the session's and are undone with them.
// - Items still listed when the manager goes are freed with it; CheckCacheReleased reports them
//   first ("Blob cache not released", 20150) where that is a fault.
#include "engine/tables/BTreeBlobPageIndex.h"
#include "engine/tables/BlobFieldStream.h"
#include "engine/tables/BlobLink.h"
#include "engine/tables/BlobReference.h"
#include "engine/tables/BlobValue.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

class TZDBBaseFieldManager;
class TZDBBaseRecordManager;
class TZDBFieldDef;
class TZDBPageManager;

class TZDBDiskBlobManager {
public:
    TZDBDiskBlobManager(TZDBPageManager& pages, TZDBBaseFieldManager& fields,
                        TZDBBaseRecordManager& records, int32_t objectID);
    TZDBDiskBlobManager(const TZDBDiskBlobManager&) = delete;
    TZDBDiskBlobManager& operator=(const TZDBDiskBlobManager&) = delete;
    ~TZDBDiskBlobManager();

    // The BLOB page index: created for a new table with BLOB fields; its root page number is
    // kept in the table's metadata (-1: none).
    void CreateBlobPageIndex(int32_t session);
    int32_t BlobPageIndexRoot() const { return pageIndex_.RootPageNo(); }
    void SetBlobPageIndexRoot(int32_t pageNo) { pageIndex_.SetRootPageNo(pageNo); }
    TZDBBTreeBlobPageIndex& BlobPageIndex() { return pageIndex_; }

    // Before an insert or update: every modified value of the record replaces the stored one
    // its reference names (an empty value is not stored: the reference then names none).
    void StoreModifiedBlobs(int32_t session, uint8_t* record);
    // Before a delete: the stored values of the record's non-null BLOB fields are deleted.
    void DeleteRecordBlobs(int32_t session, const uint8_t* record);
    // Emptying (drop false) or deleting (drop true) the table: every record's values are
    // deleted, records visited in physical order; then the page index is emptied or dropped.
    void DeleteAllBlobs(int32_t session, bool drop);

    // Opens a stream on the field: for writing, an empty value; with wantValue, the current
    // value for reading (loaded into the cache when needed). "Stream block size = 0 is not
    // allowed" (20149); "Invalid blob field size" (20248).
    std::unique_ptr<TZDBBlobFieldStream> OpenBlobStream(int32_t session, uint8_t* record,
                                                        int32_t fieldNo, bool wantValue,
                                                        bool noTemporaryFiles);
    // A written stream, once closed, becomes the field's modified value; an empty one makes the
    // field null.
    void TakeStreamValue(uint8_t* record, int32_t fieldNo, TZDBBlobFieldStream& stream);
    // The field's value as a copy of its stored form (sharing its unchanging bytes); empty for
    // a null field. "Cannot read BLOB
    // field value" (20291) when a stored value cannot be had.
    TZDBBlobValue GetBlobBlock(int32_t session, uint8_t* record, int32_t fieldNo);
    // The given value becomes the field's modified value, as TakeStreamValue.
    void SetBlobBlock(uint8_t* record, int32_t fieldNo, TZDBBlobValue value);
    // Frees the field's cache item (an unwritten value is lost).
    void FreeFieldCache(uint8_t* record, int32_t fieldNo);
    // Frees the cache items of every BLOB field of the record.
    void FreeRecordCache(uint8_t* record);

    // The stored value a reference names (empty when it names none); damage raises "Cannot read
    // BLOB field value" with the given code.
    TZDBBlobValue LoadStoredValue(int32_t session, TZDBBlobReference reference,
                                  int32_t nativeCode = 20162);
    // The descriptor of the stored value a reference names, without reading the value whole.
    TZDBBlobDescriptor LoadStoredDescriptor(int32_t session, TZDBBlobReference reference,
                                            int32_t nativeCode = 20162);
    // "Blob cache not released" (20150) while items are listed.
    void CheckCacheReleased() const;
    size_t CachedItemCount() const { return cache_.size(); }

private:
    const TZDBFieldDef& BlobField(int32_t fieldNo) const;
    // The field's listed cache item, or null.
    TZDBBlobCacheItem* FindItem(const uint8_t* record, const TZDBFieldDef& field) const;
    // The field's item, loading the stored value when there is none; null for a null field.
    TZDBBlobCacheItem* LoadItem(int32_t session, uint8_t* record, int32_t fieldNo,
                                int32_t nativeCode);
    TZDBBlobCacheItem& AddItem(uint8_t* record, const TZDBFieldDef& field);
    void FreeItem(uint8_t* record, const TZDBFieldDef& field);
    void SetModifiedValue(uint8_t* record, int32_t fieldNo, TZDBBlobValue value);

    TZDBBlobReference StoreValue(int32_t session, const TZDBBlobValue& value);
    TZDBBlobReference StoreSmallValue(int32_t session, const TZDBBlobValue& value);
    void DeleteStoredValue(int32_t session, TZDBBlobReference reference);
    void DeleteSmallValue(int32_t session, TZDBBlobReference reference);
    // Reads the stored form a reference names with `large` (a TZDBLargeBlob) or `small` (the
    // shared page's view and the entry's offset); an empty result when it names none.
    template <typename TResult, typename TLarge, typename TSmall>
    TResult ReadStored(int32_t session, TZDBBlobReference reference, int32_t nativeCode,
                       TLarge large, TSmall small);
    // Identifier 255 may name either form: the likelier is tried first, then the other.
    bool LargeFormLikely(int32_t session, int32_t pageNo, int32_t nativeCode);

    TZDBPageManager& pages_;
    TZDBBaseFieldManager& fields_;
    TZDBBaseRecordManager& records_;
    int32_t objectID_;
    TZDBBTreeBlobPageIndex pageIndex_;
    std::unordered_map<uint32_t, std::unique_ptr<TZDBBlobCacheItem>> cache_;
    uint32_t lastHandle_ = 0;
};
