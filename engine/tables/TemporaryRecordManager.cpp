/*
 * Keeps a temporary table's records as an append-only sequence split across three places in
 * sequence order: memory chunks first, then a temporary file, then a write buffer of records not
 * yet written. Insert picks the place through RoomInMemory and FlushWriteBuffer. ReadStored maps a
 * sequence number back to memory, file or buffer, and file reads go through a read-ahead window.
 * Record identifiers carry the sequence number, so GetRecord moves by adding or subtracting one.
 * RecordCount, memoryCount_ and bufferedCount_ together give the number of records in the file.
 */
#include "engine/tables/TemporaryRecordManager.h"

#include "engine/base/ZDBException.h"
#include "engine/base/ZDBFileStream.h"
#include "engine/base/ZDBStreamBlocks.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t WriteCode = 10127;
constexpr int32_t PositionCode = 10128;
constexpr int32_t ReadCode = 10129;
// Bytes read ahead from the file in one read while a reader goes through it.
constexpr int64_t ReadAheadBytes = 256 * 1024;

} // namespace

// A growthStep or writeBufferSize below 1 is raised to 1, so MemorySlot never divides by zero and
// the write buffer always holds at least one record.
TZDBTemporaryRecordManager::TZDBTemporaryRecordManager(int32_t recordSize, int32_t growthStep,
                                                       int32_t writeBufferSize, bool memoryOnly,
                                                       int64_t memoryLimit)
    : TZDBBaseRecordManager(recordSize), growthStep_(std::max(growthStep, 1)),
      writeBufferSize_(std::max(writeBufferSize, 1)), memoryOnly_(memoryOnly) {
    if (recordSize <= 0) throw EZDBException(10124, "Invalid record size = %d", {recordSize});
    // The size check runs before this division, so a zero size never divides. Example: 64 MB of
    // temporary memory with 128-byte records gives a limit of 524288 records.
    memoryLimit_ = memoryLimit >= 0 ? memoryLimit
                                    : TZDBMemoryManager::Instance().TemporaryMemory() / recordSize;
}

// The file stream deletes its file.
TZDBTemporaryRecordManager::~TZDBTemporaryRecordManager() = default;

// Example: sequence 4294967301 (2^32 + 5) gives PageNo 5 and Slot 1; bits above 48 are dropped by
// the 16-bit cast.
TZDBRecordID TZDBTemporaryRecordManager::IDOf(int64_t sequence) {
    return {static_cast<int32_t>(static_cast<uint32_t>(sequence)),
            static_cast<uint16_t>(static_cast<uint64_t>(sequence) >> 32)};
}

int64_t TZDBTemporaryRecordManager::SequenceOf(const TZDBRecordID& id) {
    // PageNo goes through uint32_t so a negative page field does not sign-extend into the slot
    // bits; the result always lies between 0 and 2^48 - 1.
    return static_cast<int64_t>(static_cast<uint64_t>(id.Slot) << 32 |
                                static_cast<uint32_t>(id.PageNo));
}

std::string TZDBTemporaryRecordManager::FileName() const {
    return file_ ? file_->FileName() : std::string();
}

// Example: with a growth step of 100, sequence 250 is record 50 of chunk 2.
uint8_t* TZDBTemporaryRecordManager::MemorySlot(int64_t sequence) const {
    return chunks_[static_cast<size_t>(sequence / growthStep_)]->Data() +
           static_cast<size_t>(sequence % growthStep_) * static_cast<size_t>(MemoryRecordSize);
}

bool TZDBTemporaryRecordManager::RoomInMemory() {
    // Example with a limit of 250 and a step of 100: capacity grows to 100, 200 and then 250, and
    // the 251st record goes to the write buffer.
    if (memoryCount_ < memoryCapacity_) return true;
    // Once records went past memory, the ones after them follow in the file.
    if (!memoryOnly_ && (memoryCapacity_ >= memoryLimit_ || RecordCount > memoryCount_))
        return false;
    // A chunk's byte size must fit the 32-bit buffer size, otherwise the growth step is refused
    // with the record count error.
    const int64_t bytes = int64_t{growthStep_} * MemoryRecordSize;
    if (bytes > std::numeric_limits<int32_t>::max())
        throw EZDBException(10126, "Invalid record count = %d. Limit is %d",
                            {growthStep_, std::numeric_limits<int32_t>::max() / MemoryRecordSize});
    chunks_.push_back(std::make_unique<TZDBMemoryBuffer>(static_cast<int32_t>(bytes)));
    // Past the limit the chunk still counts in full, but only records up to the limit use it.
    memoryCapacity_ = memoryOnly_ ? memoryCapacity_ + growthStep_
                                  : std::min(memoryCapacity_ + growthStep_, memoryLimit_);
    return true;
}

void TZDBTemporaryRecordManager::FlushWriteBuffer() {
    // An empty buffer writes nothing and creates no file.
    if (bufferedCount_ == 0) return;
    if (!file_) file_ = TZDBFileStream::CreateTemporary();
    // Buffered records follow those already in the file, so they are written FileRecordCount
    // records from its start. bufferedCount_ is cleared only after the write succeeds, so a failed
    // flush keeps them.
    SetStreamPosition(*file_, PositionCode, FileRecordCount() * MemoryRecordSize);
    WriteBlock(writeBuffer_.data(), bufferedCount_ * MemoryRecordSize, *file_, WriteCode);
    bufferedCount_ = 0;
}

bool TZDBTemporaryRecordManager::Insert(int32_t, const uint8_t* record, TZDBRecordID& id) {
    // Sequence numbers must fit the 48 bits of an identifier; a full table refuses the insert with
    // false instead of raising.
    if (RecordCount >= (int64_t{1} << 48) - 1) return false;
    const size_t size = static_cast<size_t>(MemoryRecordSize);
    if (RoomInMemory()) {
        std::memcpy(MemorySlot(memoryCount_), record, size);
        ++memoryCount_;
    } else {
        if (bufferedCount_ > writeBufferSize_)
            throw EZDBException(10126, "Invalid record count = %d. Limit is %d",
                                {bufferedCount_, writeBufferSize_});
        // A full buffer is flushed before the record goes in. If the flush throws, the new record
        // is not counted and the buffered ones stay.
        if (bufferedCount_ == writeBufferSize_) FlushWriteBuffer();
        // The buffer is sized for writeBufferSize records on every buffered insert; after
        // DeleteAll cleared it, it is allocated again here.
        writeBuffer_.resize(size * static_cast<size_t>(writeBufferSize_));
        std::memcpy(writeBuffer_.data() + size * static_cast<size_t>(bufferedCount_), record, size);
        ++bufferedCount_;
    }
    // The id is made before RecordCount grows, so the new record's sequence number is the old
    // count.
    id = IDOf(RecordCount);
    ++RecordCount;
    ++ChangeCounter;
    return true;
}

void TZDBTemporaryRecordManager::UndoInsert() {
    if (RecordCount == 0) return;
    // The newest record is in the write buffer, or in memory while nothing went past it.
    if (bufferedCount_ > 0)
        --bufferedCount_;
    else if (memoryCount_ == RecordCount)
        --memoryCount_;
    else
        return;
    --RecordCount;
    ++ChangeCounter;
}

bool TZDBTemporaryRecordManager::Update(int32_t, const TZDBRecordID&, const uint8_t*) {
    return false;
}

bool TZDBTemporaryRecordManager::Delete(int32_t, const TZDBRecordID&) {
    return false;
}

void TZDBTemporaryRecordManager::DeleteAll(int32_t) {
    // Dropping the file stream deletes the temporary file. The read-ahead window is cleared too,
    // so file records from before are never served after new inserts.
    chunks_.clear();
    file_.reset();
    writeBuffer_.clear();
    readBuffer_.clear();
    readFirst_ = readCount_ = 0;
    bufferedCount_ = 0;
    memoryCount_ = memoryCapacity_ = 0;
    RecordCount = 0;
}

void TZDBTemporaryRecordManager::ReadFromFile(int64_t fileIndex, uint8_t* buffer) {
    const int64_t size = MemoryRecordSize;
    // A record inside the current window is served from memory; otherwise a new window starts at
    // the wanted record.
    if (fileIndex < readFirst_ || fileIndex >= readFirst_ + readCount_) {
        // Example: with 1000-byte records the window holds 262 records, fewer near the end of the
        // file. A record larger than 256 KB is read one at a time.
        const int64_t wanted = std::max<int64_t>(ReadAheadBytes / size, 1);
        const int64_t count = std::min(wanted, FileRecordCount() - fileIndex);
        readBuffer_.resize(static_cast<size_t>(count * size));
        // The window is emptied before reading, so a failed read leaves no window claiming bytes
        // it does not hold.
        readCount_ = 0;
        SetStreamPosition(*file_, PositionCode, fileIndex * size);
        ReadBlock(readBuffer_.data(), static_cast<int32_t>(count * size), *file_, ReadCode);
        readFirst_ = fileIndex;
        readCount_ = count;
    }
    std::memcpy(buffer, readBuffer_.data() + (fileIndex - readFirst_) * size,
                static_cast<size_t>(size));
}

void TZDBTemporaryRecordManager::ReadStored(int64_t sequence, uint8_t* buffer) {
    const size_t size = static_cast<size_t>(MemoryRecordSize);
    // Example with 100 records in memory, 50 in the file and 3 buffered: sequence 120 is file
    // record 20, and sequence 151 is buffer entry 1.
    if (sequence < memoryCount_) {
        std::memcpy(buffer, MemorySlot(sequence), size);
        return;
    }
    const int64_t fileIndex = sequence - memoryCount_;
    const int64_t inFile = FileRecordCount();
    if (fileIndex >= inFile) {
        std::memcpy(buffer, writeBuffer_.data() + size * static_cast<size_t>(fileIndex - inFile),
                    size);
        return;
    }
    ReadFromFile(fileIndex, buffer);
}

void TZDBTemporaryRecordManager::GetRecord(int32_t, TZDBGetRecordRequest& request) {
    if (RecordCount == 0) {
        request.Result = grrEOF;
        return;
    }
    int64_t sequence;
    // From before the first record only Next finds one; Prior reports BOF and Current reports not
    // found.
    if (request.BeforeFirst) {
        if (request.Mode != grmNext) {
            request.Result = request.Mode == grmPrior ? grrBOF : grrNotFound;
            return;
        }
        sequence = 0;
    } else if (request.AfterLast) {
        if (request.Mode != grmPrior) {
            request.Result = request.Mode == grmNext ? grrEOF : grrNotFound;
            return;
        }
        sequence = RecordCount - 1;
    } else {
        // Next and Prior step by one from the current sequence. A step past either end reports EOF
        // or BOF, and Current on a sequence that does not exist reports not found.
        const int64_t current = SequenceOf(request.RecordID);
        sequence = request.Mode == grmNext    ? current + 1
                   : request.Mode == grmPrior ? current - 1
                                              : current;
        if (sequence >= RecordCount) {
            request.Result = request.Mode == grmCurrent ? grrNotFound : grrEOF;
            return;
        }
        if (sequence < 0) {
            request.Result = request.Mode == grmCurrent ? grrNotFound : grrBOF;
            return;
        }
    }
    // A null buffer moves the position without copying the record.
    if (request.Buffer != nullptr) ReadStored(sequence, request.Buffer);
    request.RecordID = IDOf(sequence);
    request.BeforeFirst = false;
    request.AfterLast = false;
    request.Result = grrFound;
}

int TZDBTemporaryRecordManager::CompareRecordIDs(const TZDBRecordID& a,
                                                 const TZDBRecordID& b) const {
    const int64_t x = SequenceOf(a), y = SequenceOf(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

int64_t TZDBTemporaryRecordManager::ApproximatePosition(int32_t, const TZDBRecordID& id) {
    const int64_t sequence = SequenceOf(id);
    // Positions are 1-based; an id outside the stored records gives -1.
    return sequence < 0 || sequence >= RecordCount ? -1 : sequence + 1;
}
