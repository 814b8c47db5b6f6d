#pragma once
// TZDBTemporaryTableData: a table of the built-in TEMP database: an append-only store for
// intermediate and result data. Its records are kept by a TZDBTemporaryRecordManager (in memory,
// then through a write buffer of 10 records in a temporary file), its index pages in a temporary
// page manager of its own, its BLOB values in a temporary stream (TZDBTemporaryBlobStore). With
// the creating cursor's temporary option (NoTemporaryFiles) nothing of it goes to a file.
//
// Records are never changed or deleted one by one: UpdateRecord and DeleteRecord refuse
// (false) and change nothing. Physical positions and RecNo are sequence numbers.
#include "engine/tables/BuiltInTableData.h"
#include "engine/tables/TemporaryBlobStore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TZDBTemporaryPageManager;
class TZDBTemporaryRecordManager;

class TZDBTemporaryTableData : public TZDBBuiltInTableData {
public:
    static constexpr int32_t RecordGrowthStep = 1000;
    static constexpr int32_t WriteBufferSize = 10;

    TZDBTemporaryTableData(TZDBDatabaseData& database, std::string tableName);
    ~TZDBTemporaryTableData() override;

    void CreateRecordManager() override;
    bool UpdateRecord(TZDBTableCursor& cursor) override;
    bool DeleteRecord(TZDBTableCursor& cursor) override;
    int64_t HighestPosition(int32_t session) override;
    int64_t PositionOf(int32_t session, const TZDBRecordID& id) override;
    TZDBRecordID RecordIDAt(int32_t session, int64_t position) override;
    void SetPhysicalRecNo(TZDBTableCursor& cursor, int64_t recNo) override;
    int64_t GetPhysicalRecNo(TZDBTableCursor& cursor) override;
    int64_t PhysicalRecordCount(int32_t session) override;

    // "Nil pointer occured" (10140, 10144) while the table has no BLOB store.
    void TakeBlobStreamValue(TZDBTableCursor& cursor, uint8_t* record, int32_t fieldNo,
                             TZDBBlobFieldStream& stream) override;
    std::unique_ptr<TZDBBlobFieldStream> OpenBlobStream(TZDBTableCursor& cursor, uint8_t* record,
                                                        int32_t fieldNo, bool wantValue) override;
    TZDBBlobValue GetBlobBlock(TZDBTableCursor& cursor, uint8_t* record, int32_t fieldNo) override;
    void SetBlobBlock(TZDBTableCursor& cursor, uint8_t* record, int32_t fieldNo,
                      TZDBBlobValue value) override;

    using TMakeSource = std::shared_ptr<IZDBBlobLinkSource>();
    // The field of the record links to a base record's value (BlobLink.h). The source that
    // reads values of the base table is made once per table (`baseKey` names it).
    void SetBlobLink(uint8_t* record, int32_t fieldNo, const void* baseKey,
                     const std::function<TMakeSource>& makeSource, const TZDBBlobLink& link);

    TZDBTemporaryRecordManager& TemporaryRecords() const;
    TZDBTemporaryPageManager& TemporaryPages() const;
    // Null until the table is created.
    TZDBTemporaryBlobStore* BlobStore() const { return blobs_.get(); }

protected:
    int32_t NoFieldsCode() const override { return 10132; }
    void CreateStorage(TZDBTableCursor& cursor) override;
    void FreeAllBlobs() override {}
    void UndoInsert(TZDBTableCursor& cursor, bool recordStored) override;

private:
    TZDBTemporaryBlobStore& Blobs(int32_t nilCode) const;
    TZDBTemporaryBlobEntry Entry(const uint8_t* record, int32_t fieldNo);

    std::unique_ptr<TZDBTemporaryBlobStore> blobs_;
    // The creating cursor's temporary option.
    bool memoryOnly_ = false;
};

// The factory through which the TEMP database makes its table data objects.
TZDBTableDataFactory ZDBTemporaryTableDataFactory();
