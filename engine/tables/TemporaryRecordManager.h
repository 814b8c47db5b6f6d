#pragma once
// TZDBTemporaryRecordManager: the records of a temporary table, an append-only sequence of
// memory records. A record is known by its 0-based sequence number (the low 48 bits of its
// identifier: the page field holds the low 32 bits, the slot the next 16).
//
// Contract:
// - The first records are kept in memory, in chunks of GrowthStep records (growing never moves
//   the records stored), up to MemoryLimit records; a memory-only manager keeps all of them
//   there. The records after those go through a write buffer of WriteBufferSize records to a
//   temporary file (made on first need, deleted when the manager goes): a full buffer is
//   written at its place in the file before the next record goes in.
// - Reading in sequence order from the file goes through a read-ahead buffer, so a scan costs a
//   few large reads instead of one per record.
// - A failed write or read raises the stream error ("Cannot write to stream...", "Cannot read
//   from stream...") and loses nothing already stored: the record that failed is not counted.
// - Records are never updated or deleted one by one.
// - The manager takes no lock: the table data's callers hold the database data's lock.
#include "engine/base/ZDBMemoryManager.h"
#include "engine/tables/BaseRecordManager.h"

#include <cstdint>
#include <memory>
#include <vector>

class TZDBFileStream;

class TZDBTemporaryRecordManager : public TZDBBaseRecordManager {
public:
    // "Invalid record size = %d" (10124) for recordSize 0. memoryLimit: records kept in memory
    // before the file is used; -1 for the engine's temporary memory (TZDBMemoryManager::
    // TemporaryMemory) divided by the record size.
    TZDBTemporaryRecordManager(int32_t recordSize, int32_t growthStep, int32_t writeBufferSize,
                               bool memoryOnly, int64_t memoryLimit = -1);
    ~TZDBTemporaryRecordManager() override;

    // Slots 0-6. Update and Delete refuse (false): records are only appended.
    void DeleteAll(int32_t session) override;
    bool Insert(int32_t session, const uint8_t* record, TZDBRecordID& id) override;
    bool Update(int32_t session, const TZDBRecordID& id, const uint8_t* record) override;
    bool Delete(int32_t session, const TZDBRecordID& id) override;
    void GetRecord(int32_t session, TZDBGetRecordRequest& request) override;
    // Sequence numbers compared as numbers.
    int CompareRecordIDs(const TZDBRecordID& a, const TZDBRecordID& b) const override;
    // The sequence number plus one.
    int64_t ApproximatePosition(int32_t session, const TZDBRecordID& id) override;

    // Takes back the last record appended (an insert whose index upkeep failed).
    void UndoInsert();

    static TZDBRecordID IDOf(int64_t sequence);
    static int64_t SequenceOf(const TZDBRecordID& id);

    int64_t MemoryLimit() const { return memoryLimit_; }
    int64_t InMemoryCount() const { return memoryCount_; }
    int32_t BufferedCount() const { return bufferedCount_; }
    int32_t WriteBufferSize() const { return writeBufferSize_; }
    // Records written to the file so far.
    int64_t FileRecordCount() const { return RecordCount - memoryCount_ - bufferedCount_; }
    // The temporary file's name once records went there, else empty.
    std::string FileName() const;

private:
    uint8_t* MemorySlot(int64_t sequence) const;
    // Room for one more record in memory (growing by GrowthStep); false when the limit is
    // reached and the manager is not memory-only.
    bool RoomInMemory();
    // Writes the buffer to its place in the file and empties it.
    void FlushWriteBuffer();
    // Copies the record with the sequence number into buffer.
    void ReadStored(int64_t sequence, uint8_t* buffer);
    void ReadFromFile(int64_t fileIndex, uint8_t* buffer);

    int32_t growthStep_;
    int32_t writeBufferSize_;
    bool memoryOnly_;
    int64_t memoryLimit_;
    // Records in memory (sequence numbers 0 .. memoryCount_ - 1) and the room for them.
    int64_t memoryCount_ = 0;
    int64_t memoryCapacity_ = 0;
    std::vector<std::unique_ptr<TZDBMemoryBuffer>> chunks_;
    std::unique_ptr<TZDBFileStream> file_;
    // The records appended after the file's, not written yet.
    std::vector<uint8_t> writeBuffer_;
    int32_t bufferedCount_ = 0;
    // File records [readFirst_, readFirst_ + readCount_) as last read ahead.
    std::vector<uint8_t> readBuffer_;
    int64_t readFirst_ = 0;
    int64_t readCount_ = 0;
};
