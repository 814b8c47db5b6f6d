// The local cursor's BLOB streams and field copies (a BLOB field is copied by sharing its
// stored bytes).
#include "engine/cursor/LocalCursor.h"

#include "engine/base/ZDBException.h"
#include "engine/cursor/LocalBLOBStream.h"
#include "engine/cursor/LocalCursorLocks.h"
#include "engine/session/LocalSession.h"
#include "engine/storage/DatabaseData.h"
#include "engine/tables/BlobReference.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/TableData.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

// Picks one of three paths by field type. A BLOB value goes only to a BLOB field of another local
// cursor, through both tables' BLOB blocks. Fields of equal base type and memory size copy the
// null flag and raw bytes. Anything else is converted through GetFieldValue and SetFieldValue.
// Field numbers are visible ones, mapped to table fields by TableFieldNo.
void TZDBLocalCursor::CopyFieldValue(int32_t fieldNo, TZDBCursor& target, int32_t targetFieldNo) {
    const TZDBFieldDef& source = CheckedField(fieldNo, 10501);
    if (targetFieldNo < 0 || targetFieldNo >= target.FieldDefs().Count())
        throw EZDBException(10502, "Invalid field number - FieldNo = %d, FieldCount = %d",
                            {targetFieldNo, target.FieldDefs().Count()});
    const int32_t targetTableNo = target.TableFieldNo(targetFieldNo);
    const TZDBFieldDef& into = target.TableFieldDefs().GetFieldDef(targetTableNo);
    uint8_t* from = Buffer();
    uint8_t* to = target.Buffer();
    if (!from || !to) throw EZDBException("Nil pointer occured", 10501);
    const int32_t sourceTableNo = TableFieldNo(fieldNo);
    if (IsBaseBlobType(source.BaseFieldType)) {
        auto* local = dynamic_cast<TZDBLocalCursor*>(&target);
        if (!local || !IsBaseBlobType(into.BaseFieldType))
            throw EZDBException(10502, "Invalid field number - FieldNo = %d, FieldCount = %d",
                                {targetFieldNo, target.FieldDefs().Count()});
        // Zero means the source buffer named no cache item before the read, so any handle it names
        // after GetBlobBlock was loaded for this copy alone.
        const uint32_t cachedBefore = BlobItemHandle(from, sourceTableNo);
        TZDBBlobValue value = Table().GetBlobBlock(table_, from, sourceTableNo);
        // The copy shares the stored bytes; a value loaded only for it need not stay cached.
        if (cachedBefore == 0)
            ReleaseLoadedValue(from, sourceTableNo, BlobItemHandle(from, sourceTableNo));
        // Set through the target cursor's own table data and table cursor, which may belong to
        // another table.
        local->Table().SetBlobBlock(local->table_, to, targetTableNo, std::move(value));
        return;
    }
    // With equal base type and memory size a byte copy is exact; a difference in either goes
    // through value conversion instead.
    if (source.BaseFieldType == into.BaseFieldType &&
        source.MemoryDataSize == into.MemoryDataSize) {
        const bool isNull = ::IsFieldNull(from, sourceTableNo);
        ::SetFieldNull(to, targetTableNo, isNull);
        std::memcpy(to + into.MemoryOffset, from + source.MemoryOffset,
                    static_cast<size_t>(source.MemoryDataSize));
        return;
    }
    target.SetFieldValue(targetFieldNo, GetFieldValue(fieldNo, 10501), 10502);
}

// The returned stream is owned by blobs_ and lives until CloseBlob or FreeBlobs removes it. It is
// null when a multi-user read lock cannot be had or a browsed record is no longer stored.
TStream* TZDBLocalCursor::OpenBlob(bool inserting, bool editing, bool browsing, int32_t mode,
                                   int32_t fieldNo) {
    TZDBTableData& table = Table();
    if (!Buffer()) throw EZDBException("Nil pointer occured", 10003);
    if (fieldNo < 0 || fieldNo >= tableFieldDefs_.Count())
        throw EZDBException(10114, "Invalid field number - FieldNo = %d, FieldCount = %d",
                            {fieldNo, tableFieldDefs_.Count()});
    // The hold gives back the read lock when OpenBlob returns or throws, so the open stream holds
    // no table lock.
    TLockHold readLock(SharedDiskTable(), table_, tlkReadLock);
    if (!TakeReadLock(readLock)) return nullptr;
    TTableDataLock dataLock(table);
    const bool writing = mode == bomWrite || mode == bomReadWrite;
    // At most one writing stream per field; reading streams may be open beside it.
    if (writing) {
        for (const auto& open : blobs_)
            if (open->FieldNo() == fieldNo && open->ForWriting())
                throw EZDBException(10115,
                                    "BLOB field already opened. FieldNo = %d, FieldName = %s",
                                    {fieldNo, tableFieldDefs_.GetFieldDef(fieldNo).Name});
    }
    // When browsing with no stream open, the record is re-read from storage into the buffer, so
    // the value matches the stored record. Once streams are open, the buffer they were given is
    // left alone.
    if (browsing && !inserting && !editing && blobs_.empty()) {
        const TZDBRecordID id = PositionFromBuffer();
        if (!ReadStored(id, Buffer())) return nullptr;
    }
    // No value is loaded for a write-only stream, a record being inserted or a null field.
    const bool wantValue = mode != bomWrite && !inserting && !::IsFieldNull(Buffer(), fieldNo);
    const uint32_t cachedBefore = BlobItemHandle(Buffer(), fieldNo);
    auto stream = std::make_unique<TZDBLocalBLOBStream>(
        table.OpenBlobStream(table_, Buffer(), fieldNo, wantValue), fieldNo, mode, Buffer());
    // Only a reading stream that caused the load remembers its handle, for CloseBlob to free.
    if (!writing && cachedBefore == 0) stream->SetLoadedItem(BlobItemHandle(Buffer(), fieldNo));
    blobs_.push_back(std::move(stream));
    return blobs_.back().get();
}

void TZDBLocalCursor::ReadBlobValue(const uint8_t* record, int32_t fieldNo, std::string& bytes) {
    if (!record) throw EZDBException("Nil pointer occured", 10003);
    if (fieldNo < 0 || fieldNo >= tableFieldDefs_.Count())
        throw EZDBException(10114, "Invalid field number - FieldNo = %d, FieldCount = %d",
                            {fieldNo, tableFieldDefs_.Count()});
    // A null field yields empty bytes.
    bytes.clear();
    if (::IsFieldNull(record, fieldNo)) return;
    TZDBTableData& table = Table();
    TTableDataLock dataLock(table);
    // Opening a stream may load the value and note its handle in the record: a copy takes it,
    // and a value loaded only for this read is released again, also when reading fails.
    blobRecord_.assign(record, record + tableFieldDefs_.MemoryRecordSize());
    const uint32_t cachedBefore = BlobItemHandle(blobRecord_.data(), fieldNo);
    // Declared before the stream, so the stream is destroyed first and the release runs after it,
    // on return and on each throw alike.
    struct TRelease {
        TZDBLocalCursor& cursor;
        int32_t fieldNo;
        bool loaded;
        ~TRelease() {
            if (loaded)
                cursor.ReleaseLoadedValue(
                    cursor.blobRecord_.data(), fieldNo,
                    cursor.BlobItemHandle(cursor.blobRecord_.data(), fieldNo));
        }
    } release{*this, fieldNo, cachedBefore == 0};
    std::unique_ptr<TZDBBlobFieldStream> stream =
        table.OpenBlobStream(table_, blobRecord_.data(), fieldNo, true);
    const int64_t size = stream->GetSize();
    // A value over the int32 maximum, such as 3 GB, cannot pass through one Read and is refused;
    // so is a short read below.
    if (size < 0 || size > std::numeric_limits<int32_t>::max())
        throw EZDBException("Cannot read BLOB field value", 20162);
    bytes.resize(static_cast<size_t>(size));
    stream->SetPosition(0);
    if (stream->Read(bytes.data(), static_cast<int32_t>(size)) != size)
        throw EZDBException("Cannot read BLOB field value", 20162);
}

// Read from the field's slot at its memory offset; fieldNo is a table field number and is not
// checked here.
uint32_t TZDBLocalCursor::BlobItemHandle(const uint8_t* record, int32_t fieldNo) const {
    return TZDBBlobReference::LoadHandle(record +
                                         tableFieldDefs_.GetFieldDef(fieldNo).MemoryOffset);
}

void TZDBLocalCursor::ReleaseLoadedValue(uint8_t* record, int32_t fieldNo, uint32_t loaded) {
    // A value written meanwhile has an item of its own (a new handle): that one stays.
    if (loaded != 0 && BlobItemHandle(record, fieldNo) == loaded)
        Table().FreeBlobValue(table_, record, fieldNo);
}

// Closes every open stream of the field, not only the first. A writing stream that was modified
// hands its content to its record's field; any other stream frees the value that it alone loaded.
void TZDBLocalCursor::CloseBlob(int32_t fieldNo) {
    TZDBTableData& table = Table();
    TTableDataLock dataLock(table);
    for (auto it = blobs_.begin(); it != blobs_.end();) {
        TZDBLocalBLOBStream& blob = **it;
        if (blob.FieldNo() != fieldNo) {
            ++it;
            continue;
        }
        // Dropped from the list whatever happens to its content.
        std::unique_ptr<TZDBLocalBLOBStream> closing = std::move(*it);
        it = blobs_.erase(it);
        if (closing->ForWriting() && closing->Modified())
            table.TakeBlobStreamValue(table_, closing->Record(), fieldNo, closing->FieldStream());
        else
            ReleaseLoadedValue(closing->Record(), fieldNo, closing->LoadedItem());
    }
}

// writeOnly drops only writing streams, and false drops all. Unlike CloseBlob, no content is taken
// into a record and no loaded value is freed here.
void TZDBLocalCursor::FreeBlobs(bool writeOnly) {
    std::erase_if(blobs_, [&](const auto& blob) { return !writeOnly || blob->ForWriting(); });
}
