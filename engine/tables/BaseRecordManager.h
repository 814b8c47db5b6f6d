#pragma once
// TZDBBaseRecordManager: record storage of one table, the part every kind of table shares. The
// kinds (disk, memory, temporary) keep the records; this base keeps the record count and the
// change counter that indexes, temporary indexes and record bitmaps compare against to see
// that the table changed.
#include "engine/tables/GetRecordRequest.h"
#include "engine/tables/RecordIDOrder.h"

#include <cstdint>

class TZDBBaseRecordManager {
public:
    explicit TZDBBaseRecordManager(int32_t memoryRecordSize) : MemoryRecordSize(memoryRecordSize) {}
    TZDBBaseRecordManager(const TZDBBaseRecordManager&) = delete;
    TZDBBaseRecordManager& operator=(const TZDBBaseRecordManager&) = delete;
    virtual ~TZDBBaseRecordManager() = default;

    // Slots, in this order, shared by all record managers.
    virtual void DeleteAll(int32_t session) = 0;
    // Stores a memory record; false when it cannot be stored.
    virtual bool Insert(int32_t session, const uint8_t* record, TZDBRecordID& id) = 0;
    virtual bool Update(int32_t session, const TZDBRecordID& id, const uint8_t* record) = 0;
    virtual bool Delete(int32_t session, const TZDBRecordID& id) = 0;
    // Serves a request in physical order.
    virtual void GetRecord(int32_t session, TZDBGetRecordRequest& request) = 0;
    virtual int CompareRecordIDs(const TZDBRecordID& a, const TZDBRecordID& b) const;
    // Where a record roughly stands in physical order (scan cost estimates).
    virtual int64_t ApproximatePosition(int32_t session, const TZDBRecordID& id) = 0;

    // The session's page changes were dropped: whatever the manager remembers about pages may
    // be gone.
    virtual void PagesRolledBack(int32_t /*session*/) {}

    // Reads one record by identifier into a memory record; false when it is not there.
    bool ReadRecord(int32_t session, const TZDBRecordID& id, uint8_t* record);

    int64_t RecordCount = 0;
    int32_t ChangeCounter = 0;
    int32_t MemoryRecordSize;
};
