// The local cursor: BLOB values of query results linked to their base records instead of
// copied, and reading them back through the link.
#include "engine/cursor/LocalCursor.h"

#include "engine/base/ZDBException.h"
#include "engine/cursor/LocalCursorLocks.h"
#include "engine/session/LocalSession.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/TemporaryTableData.h"

#include <cstring>
#include <memory>

namespace {

constexpr int32_t ReadCode = 20162;

// Reads the linked values of one base table through a cursor of its own, which keeps the table
// open as long as the result that links to it.
class TLinkSource : public IZDBBlobLinkSource {
public:
    TLinkSource(TZDBLocalSession& session, const std::string& tableName) : cursor_(session) {
        cursor_.Settings().TableName = tableName;
        cursor_.Settings().ReadOnly = true;
        cursor_.Open(nullptr, nullptr, nullptr);
    }
    TZDBBlobValue Resolve(const TZDBBlobLink& link) override {
        return cursor_.ReadLinkedValue(link);
    }

private:
    TZDBLocalCursor cursor_;
};

[[noreturn]] void Stale(const std::string& tableName) {
    throw EZDBException(TZDBBlobLink::StaleCode,
                        "Record of table '%s' was changed or deleted after the query read it. "
                        "Run the query again",
                        {tableName});
}

} // namespace

std::vector<uint8_t> TZDBLocalCursor::StoredImage(const uint8_t* record) const {
    const auto bitmap = static_cast<size_t>(tableFieldDefs_.NullBitmapSize());
    std::vector<uint8_t> image(record, record + bitmap);
    for (int32_t i = 0; i < tableFieldDefs_.Count(); ++i) {
        const TZDBFieldDef& field = tableFieldDefs_.GetFieldDef(i);
        // A BLOB slot's stored part is its page reference; its cache handle is the buffer's.
        image.insert(image.end(), record + field.MemoryOffset,
                     record + field.MemoryOffset + field.DataSize);
    }
    return image;
}

void TZDBLocalCursor::LinkFieldValue(int32_t fieldNo, TZDBCursor& target, int32_t targetFieldNo) {
    auto* base = dynamic_cast<TZDBDiskTableData*>(tableData_);
    auto* into = dynamic_cast<TZDBLocalCursor*>(&target);
    auto* result = into ? dynamic_cast<TZDBTemporaryTableData*>(into->tableData_) : nullptr;
    uint8_t* from = Buffer();
    const bool candidate = base && result && from && into->Buffer() && fieldNo >= 0 &&
                           fieldNo < FieldDefs().Count() && targetFieldNo >= 0 &&
                           targetFieldNo < target.FieldDefs().Count();
    if (candidate) {
        const int32_t sourceNo = TableFieldNo(fieldNo);
        const int32_t targetNo = into->TableFieldNo(targetFieldNo);
        const TZDBRecordID id = BookmarkOf(from, BookmarkOffset());
        // Only a stored, unchanged value can be read again later: not one of a new or edited
        // buffer (its bytes are in the buffer's cache item).
        const bool stored = id == RecordID() && id.PageNo >= 0 && !::IsFieldNull(from, sourceNo) &&
                            BlobItemHandle(from, sourceNo) == 0;
        if (stored && IsBaseBlobType(tableFieldDefs_.GetFieldDef(sourceNo).BaseFieldType) &&
            IsBaseBlobType(into->tableFieldDefs_.GetFieldDef(targetNo).BaseFieldType)) {
            TZDBBlobLink link;
            link.RecordID = id;
            link.FieldNo = sourceNo;
            link.StoredRecord = StoredImage(from);
            link.Descriptor = base->GetBlobDescriptor(table_, from, sourceNo);
            TZDBLocalSession& session = localSession_;
            const std::string& tableName = settings_.TableName;
            result->SetBlobLink(
                into->Buffer(), targetNo, base,
                [&] { return std::make_shared<TLinkSource>(session, tableName); }, link);
            return;
        }
    }
    CopyFieldValue(fieldNo, target, targetFieldNo);
}

TZDBBlobValue TZDBLocalCursor::ReadLinkedValue(const TZDBBlobLink& link) {
    TZDBTableData& table = Table();
    if (link.FieldNo < 0 || link.FieldNo >= tableFieldDefs_.Count() ||
        !IsBaseBlobType(tableFieldDefs_.GetFieldDef(link.FieldNo).BaseFieldType))
        Stale(settings_.TableName);
    TLockHold readLock(SharedDiskTable(), table_, tlkReadLock);
    if (!TakeReadLock(readLock)) throw EZDBException("Table is locked", 20215);
    TTableDataLock dataLock(table);
    if (TZDBDiskTableData* shared = SharedDiskTable())
        shared->RefreshState(localSession_.SessionID());
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordManager().MemoryRecordSize));
    if (!ReadStored(link.RecordID, record.data()) ||
        StoredImage(record.data()) != link.StoredRecord)
        Stale(settings_.TableName);
    const TZDBBlobReference reference = TZDBBlobReference::Load(
        record.data() + tableFieldDefs_.GetFieldDef(link.FieldNo).MemoryOffset);
    auto* disk = dynamic_cast<TZDBDiskTableData*>(&table);
    if (!disk) Stale(settings_.TableName);
    TZDBBlobValue value = disk->LoadStoredBlob(table_, reference, ReadCode);
    if (TZDBBlobDescriptor::Of(value) != link.Descriptor) Stale(settings_.TableName);
    return value;
}
