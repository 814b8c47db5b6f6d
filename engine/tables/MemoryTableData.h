#pragma once
// TZDBMemoryTableData: a table of the built-in MEMORY database. Its records are kept in memory
// by a TZDBMemoryRecordManager (slots of 1000 records at a time), its index pages in a memory
// page manager of its own, its BLOB values as engine memory blocks (TZDBMemoryBlobStore). Nothing
// of it ever goes to a file; it lives until it is deleted or the MEMORY database ends.
//
// Physical positions are slot numbers; physical RecNo counts the used slots.
#include "engine/tables/BuiltInTableData.h"
#include "engine/tables/MemoryBlobStore.h"

#include <cstdint>
#include <memory>
#include <string>

class TZDBMemoryRecordManager;

class TZDBMemoryTableData : public TZDBBuiltInTableData {
public:
    static constexpr int32_t RecordGrowthStep = 1000;

    TZDBMemoryTableData(TZDBDatabaseData& database, std::string tableName);
    ~TZDBMemoryTableData() override;

    void CreateRecordManager() override;
    // One more than the highest used slot: every slot number of a record lies below it.
    int64_t HighestPosition(int32_t session) override;
    int64_t PositionOf(int32_t session, const TZDBRecordID& id) override;
    TZDBRecordID RecordIDAt(int32_t session, int64_t position) override;
    void SetPhysicalRecNo(TZDBTableCursor& cursor, int64_t recNo) override;
    int64_t GetPhysicalRecNo(TZDBTableCursor& cursor) override;
    int64_t PhysicalRecordCount(int32_t session) override;

    void ReleaseBlobData(uint8_t* record) override;
    void TakeBlobStreamValue(TZDBTableCursor& cursor, uint8_t* record, int32_t fieldNo,
                             TZDBBlobFieldStream& stream) override;
    void FreeBlobValue(TZDBTableCursor& cursor, uint8_t* record, int32_t fieldNo) override;
    void FreeRecordBlobs(TZDBTableCursor& cursor, uint8_t* record) override;
    std::unique_ptr<TZDBBlobFieldStream> OpenBlobStream(TZDBTableCursor& cursor, uint8_t* record,
                                                        int32_t fieldNo, bool wantValue) override;
    TZDBBlobValue GetBlobBlock(TZDBTableCursor& cursor, uint8_t* record, int32_t fieldNo) override;
    void SetBlobBlock(TZDBTableCursor& cursor, uint8_t* record, int32_t fieldNo,
                      TZDBBlobValue value) override;
    bool InsertRecord(TZDBTableCursor& cursor) override;

    TZDBMemoryRecordManager& MemoryRecords() const;
    // Values held by the table and by record buffers not yet stored.
    size_t BlobValueCount() const { return blobs_ ? blobs_->ValueCount() : 0; }

protected:
    int32_t NoFieldsCode() const override { return 10025; }
    void CreateStorage(TZDBTableCursor& cursor) override;
    void FreeAllBlobs() override;
    void UndoInsert(TZDBTableCursor& cursor, bool recordStored) override;
    void StoreBlobs(TZDBTableCursor& cursor, uint8_t* record) override;
    void DeleteBlobs(TZDBTableCursor& cursor, const uint8_t* record) override;

private:
    TZDBMemoryBlobStore& Blobs() const;

    std::unique_ptr<TZDBMemoryBlobStore> blobs_;
    // Set while an insert stores its record's BLOB values.
    bool inserting_ = false;
};

// The factory through which the MEMORY database makes its table data objects.
TZDBTableDataFactory ZDBMemoryTableDataFactory();
