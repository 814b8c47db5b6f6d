#pragma once
// A disk table's BLOB storage on a real database file: a field list with BLOB fields, records
// kept in memory (TMemoryRecords), and the BLOB manager over the file's page manager. Values are
// given in stored form with made-up bytes, so that sizes land exactly where a test wants them.
#include "RecordTestSupport.h"
#include "TablesTestSupport.h"
#include "engine/base/Bytes.h"
#include "engine/storage/PageGuard.h"
#include "engine/tables/BaseFieldManager.h"
#include "engine/tables/DiskBlobManager.h"
#include "engine/tables/FieldData.h"

#include <memory>
#include <vector>

class TBlobFixture : public testing::Test {
protected:
    static constexpr int32_t kSession = 1;
    static constexpr int32_t kTableID = 77;

    explicit TBlobFixture(uint16_t pageSize = 4096) : db(pageSize) {
        fields.Add("id", aftInteger);
        fields.Add("obrazek", aftBlob);
        fields.Add("popis", aftMemo);
        fieldManager.SetFields(fields.defs);
        records = std::make_unique<TMemoryRecords>(fields.defs.MemoryRecordSize());
        MakeManager();
        blobs->CreateBlobPageIndex(kSession);
        Commit();
    }
    void MakeManager() {
        const int32_t root = blobs ? blobs->BlobPageIndexRoot() : -1;
        blobs = std::make_unique<TZDBDiskBlobManager>(*db.pm, fieldManager, *records, kTableID);
        blobs->SetBlobPageIndexRoot(root);
    }
    // The database closed and opened again, with a new manager on the reopened file.
    void Reopen() {
        const int32_t root = blobs->BlobPageIndexRoot();
        blobs.reset();
        db.Reopen();
        blobs = std::make_unique<TZDBDiskBlobManager>(*db.pm, fieldManager, *records, kTableID);
        blobs->SetBlobPageIndexRoot(root);
    }
    void Commit() { db.pm->ApplyChanges(kSession); }

    int32_t DataSize() const { return db.pm->PageSize() - db.pm->HeaderSize(); }
    int32_t No(const char* name) const { return fields.No(name); }

    // A stored form of `size` bytes that tells values apart by their seed (as an uncompressed
    // field stores it).
    static TZDBBlobValue Value(int32_t size, uint8_t seed) {
        TZDBBlobValue value;
        value.BlockCount = 1 + size / 1000;
        value.UncompressedSize = size;
        if (size > 0) {
            value.Data = std::make_unique<TZDBMemoryBuffer>(size);
            for (int32_t i = 0; i < size; ++i)
                value.Data->Data()[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
        }
        return value;
    }
    static std::vector<uint8_t> Bytes(const TZDBBlobValue& value) {
        return {value.Bytes(), value.Bytes() + value.StoredSize()};
    }

    // A new record whose BLOB field holds the value, stored as an insert stores it.
    std::vector<uint8_t> Insert(int32_t size, uint8_t seed, const char* field = "obrazek") {
        std::vector<uint8_t> record = fields.NewRecord();
        fields.SetInteger(record, "id", seed);
        blobs->SetBlobBlock(record.data(), No(field), Value(size, seed));
        blobs->StoreModifiedBlobs(kSession, record.data());
        TZDBRecordID id;
        records->Insert(kSession, record.data(), id);
        ids.push_back(id);
        return record;
    }
    // The record as a fresh read gives it: no cache item.
    std::vector<uint8_t> Fresh(std::vector<uint8_t> record, const char* field = "obrazek") const {
        TZDBBlobReference::StoreHandle(record.data() + fields.Field(field).MemoryOffset, 0);
        return record;
    }
    TZDBBlobReference Reference(const std::vector<uint8_t>& record,
                                const char* field = "obrazek") const {
        return TZDBBlobReference::Load(record.data() + fields.Field(field).MemoryOffset);
    }
    std::vector<uint8_t> Read(std::vector<uint8_t> record, const char* field = "obrazek") {
        record = Fresh(record, field);
        std::vector<uint8_t> bytes = Bytes(blobs->GetBlobBlock(kSession, record.data(), No(field)));
        blobs->FreeRecordCache(record.data());
        return bytes;
    }

    // The page's type, or -1 when it cannot be read (freed, beyond the end).
    int32_t PageType(int32_t pageNo) {
        try {
            TZDBPageGuard page = TZDBPageGuard::Get(*db.pm, kSession, pageNo, true, ptAny);
            return page->PageHeader().PageType();
        } catch (const EZDBException&) {
            return -1;
        }
    }
    // Changes a page in place through the page manager and commits, as damage on disk would be
    // read back.
    template <typename F> void Damage(int32_t pageNo, F change) {
        TZDBPageGuard page = TZDBPageGuard::Get(*db.pm, kSession, pageNo, true, ptAny);
        change(page->Data());
        page->Dirty = true;
        page.Release();
        Commit();
    }
    // The pages of a large value as its first page and list name them: data pages, then the
    // list pages.
    std::pair<std::vector<int32_t>, std::vector<int32_t>> LargePages(int32_t firstPage) {
        std::vector<int32_t> data, list;
        TZDBPageGuard first = TZDBPageGuard::Get(*db.pm, kSession, firstPage, true, ptTableBlob);
        int32_t page = zdb::LoadLE<int32_t>(first->Data() + 22);
        int32_t offset = zdb::LoadLE<uint16_t>(first->Data() + 26);
        const int32_t count = zdb::LoadLE<int32_t>(first->Data() + 28);
        while (static_cast<int32_t>(data.size()) < count) {
            TZDBPageGuard listPage = TZDBPageGuard::Get(*db.pm, kSession, page, true, ptTableBlob);
            list.push_back(page);
            for (; offset + 4 <= DataSize() && static_cast<int32_t>(data.size()) < count;
                 offset += 4)
                data.push_back(zdb::LoadLE<int32_t>(listPage->Data() + offset));
            page = listPage->PageHeader().NextPage();
            offset = 0;
        }
        return {data, list};
    }

    TTestDatabase db;
    TTestFields fields;
    TZDBBaseFieldManager fieldManager;
    std::unique_ptr<TMemoryRecords> records;
    std::unique_ptr<TZDBDiskBlobManager> blobs;
    std::vector<TZDBRecordID> ids;
};
