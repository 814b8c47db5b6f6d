/*
 * Holds a cursor's field, index and constraint definitions and drives the table state it reads
 * through. The visible fields in fieldDefs_ may be a projection of the table fields in
 * tableFieldDefs_, and tableFieldNos_ maps each visible number to a table number; field access
 * goes through CheckedField and TableFieldNo into a buffer laid out by table fields. Changing the
 * index, range, condition or filter writes into table_ and invalidates its record bitmap.
 * AssignFieldDefs fixes dataSize_, the number of bytes copied from every key record, so it has to
 * run before ranges or search keys are set.
 */
#include "engine/cursor/Cursor.h"

#include "engine/base/ZDBException.h"
#include "engine/base/ZDBMemoryManager.h"
#include "engine/session/BaseSession.h"
#include "engine/tables/FieldData.h"
#include "engine/values/BaseFieldType.h"

#include <algorithm>
#include <cstring>

TZDBCursor::TZDBCursor(TZDBBaseSession& session) : session_(session) {
    table_.Session = &session_;
}

TZDBCursor::~TZDBCursor() = default;

void TZDBCursor::RenameField(const std::string& oldName, const std::string& newName) {
    TZDBFieldDef* field = fieldDefs_.FindField(oldName);
    if (!field) throw EZDBException(30345, "Field '%s' not found", {oldName});
    // Renaming a field to its own current name is allowed, because the match found is the field
    // itself.
    const TZDBFieldDef* other = fieldDefs_.FindField(newName);
    if (other && other != field)
        throw EZDBException(30346, "Cannot rename field '%s'. Field '%s' already exists",
                            {oldName, newName});
    field->Name = newName;
}

void TZDBCursor::GetIndexDefs(TZDBIndexDefs& indexes) {
    // The target is cleared first, so afterwards it holds the cursor's index definitions whatever
    // it held before.
    indexes.Clear();
    indexes.Assign(indexDefs_);
}

void TZDBCursor::FreeRecordBuffer(uint8_t*& buffer) {
    TZDBMemoryManager::Instance().Free(buffer);
}

int32_t TZDBCursor::TableFieldNo(int32_t fieldNo) const {
    // at() raises std::out_of_range for a visible number that the map does not hold.
    return tableFieldNos_.at(static_cast<size_t>(fieldNo));
}

const TZDBFieldDef& TZDBCursor::CheckedField(int32_t fieldNo, int32_t errorCode) const {
    // The number is checked against the visible field count but resolved to the table field, which
    // describes the buffer layout.
    if (fieldNo < 0 || fieldNo >= fieldDefs_.Count())
        throw EZDBException(errorCode, "Invalid field number - FieldNo = %d, FieldCount = %d",
                            {fieldNo, fieldDefs_.Count()});
    return tableFieldDefs_.GetFieldDef(TableFieldNo(fieldNo));
}

void TZDBCursor::SetRecordID(const TZDBRecordID& id) {
    table_.RecordID = id;
    // Setting a record id clears both boundary flags, so the cursor then stands on that record.
    table_.BeforeFirst = false;
    table_.AfterLast = false;
}

TZDBRecordID TZDBCursor::BookmarkOf(const uint8_t* buffer, int32_t bookmarkOffset) {
    return TZDBRecordID::Load(buffer + bookmarkOffset);
}

void TZDBCursor::SetBookmark(uint8_t* buffer, const TZDBRecordID& id, uint8_t flag) const {
    id.Store(buffer + BookmarkOffset());
    buffer[BookmarkFlagOffset()] = flag;
}

namespace {

[[noreturn]] void NoBuffer(int32_t errorCode) {
    throw EZDBException("Nil pointer occured", errorCode);
}

} // namespace

bool TZDBCursor::IsFieldNull(int32_t fieldNo, int32_t errorCode) const {
    CheckedField(fieldNo, errorCode);
    // The field number is checked before the buffer, so a bad number is reported even when no
    // buffer exists.
    if (!Buffer()) NoBuffer(errorCode);
    return ::IsFieldNull(Buffer(), TableFieldNo(fieldNo));
}

TZDBVariant TZDBCursor::GetFieldValue(int32_t fieldNo, int32_t errorCode) const {
    const TZDBFieldDef& field = CheckedField(fieldNo, errorCode);
    if (!Buffer()) NoBuffer(errorCode);
    return ReadFieldValue(field, TableFieldNo(fieldNo), Buffer());
}

void TZDBCursor::SetFieldValue(int32_t fieldNo, const TZDBVariant& value, int32_t errorCode) {
    const TZDBFieldDef& field = CheckedField(fieldNo, errorCode);
    if (!Buffer()) NoBuffer(errorCode);
    WriteFieldValue(field, TableFieldNo(fieldNo), value, Buffer());
}

void TZDBCursor::ClearTextTails(uint8_t* buffer) const {
    for (int32_t i = 0; i < tableFieldDefs_.Count(); ++i) {
        const TZDBFieldDef& field = tableFieldDefs_.GetFieldDef(i);
        // Only text fields are touched. Every byte after the terminator up to MemoryDataSize
        // becomes zero, and a null field is zeroed completely because end stays 0.
        if (!IsBaseTextType(field.BaseFieldType)) continue;
        uint8_t* data = buffer + field.MemoryOffset;
        const int32_t size = field.MemoryDataSize;
        int32_t end = 0;
        if (!::IsFieldNull(buffer, i)) {
            if (IsBaseWideTextType(field.BaseFieldType)) {
                // Wide text is scanned in 2-byte units until a zero pair is found. In a 10-byte
                // field holding two characters, end stops at 4 and bytes 4 to 9 are zeroed. With
                // an odd size, the last byte is never part of a pair and is always zeroed.
                while (end + 1 < size && (data[end] != 0 || data[end + 1] != 0))
                    end += 2;
            } else {
                // Narrow text stops at its first zero byte; without any zero byte end reaches size
                // and nothing is cleared.
                while (end < size && data[end] != 0)
                    ++end;
            }
        }
        std::fill(data + end, data + size, uint8_t{0});
    }
}

void TZDBCursor::SetProjection(const std::vector<std::string>& sourceNames,
                               const std::vector<std::string>& aliases) {
    // Names and aliases are paired by position, so both lists must have the same length.
    if (sourceNames.size() != aliases.size())
        throw EZDBException(10321, "Error - different lists length. L1 = %d, L2 = %d",
                            {sourceNames.size(), aliases.size()});
    if (sourceNames.empty())
        throw EZDBException("No fields were specified while setting projection", 10322);
    TZDBFieldDefs visible;
    std::vector<int32_t> numbers;
    for (size_t i = 0; i < sourceNames.size(); ++i) {
        // Source names resolve against the table fields, not the current visible ones, so one
        // projection can replace another.
        const int32_t tableNo = tableFieldDefs_.IndexOfName(sourceNames[i]);
        if (tableNo < 0) throw EZDBException(10323, "Cannot find field %s", {sourceNames[i]});
        std::string name = aliases[i];
        // Repeated aliases get suffixes: "A", "A", "A" become A, A_1 and A_2, because the third
        // tries A and A_1 before settling on A_2.
        for (int suffix = 1; visible.FindField(name); ++suffix)
            name = aliases[i] + "_" + std::to_string(suffix);
        TZDBFieldDef& field = visible.AddFieldDef();
        field.Assign(tableFieldDefs_.GetFieldDef(tableNo));
        field.Name = name;
        numbers.push_back(tableNo);
    }
    // The new fields and mapping are stored only after every name has resolved, so a failing name
    // leaves the previous projection in place.
    fieldDefs_ = std::move(visible);
    tableFieldNos_ = std::move(numbers);
    projected_ = true;
}

void TZDBCursor::SetIndexName(const std::string& name) {
    // An empty or unknown name gives IndexID -1, yet indexName_ still keeps the name exactly as
    // passed.
    const TZDBIndexDef* index = name.empty() ? nullptr : indexDefs_.FindIndex(name);
    indexName_ = name;
    table_.IndexID = index ? index->ObjectID : -1;
    // Cached positions belong to the previous order, so they are dropped along with the bitmap.
    table_.PositionCache.Clear();
    InvalidateRecordBitmap();
}

void TZDBCursor::SetRange(const uint8_t* startKey, bool startExclusive, int32_t startFieldCount,
                          const uint8_t* endKey, bool endExclusive, int32_t endFieldCount) {
    TZDBScanRange& range = table_.Range;
    range.Clear();
    if (startKey) {
        range.HasStart = true;
        // dataSize_ bytes are copied from each key, so a key record must be at least that long.
        range.StartKey.assign(startKey, startKey + dataSize_);
        range.StartExclusive = startExclusive;
        range.StartKeyFieldCount = startFieldCount;
    }
    if (endKey) {
        range.HasEnd = true;
        range.EndKey.assign(endKey, endKey + dataSize_);
        range.EndExclusive = endExclusive;
        range.EndKeyFieldCount = endFieldCount;
    }
    InvalidateRecordBitmap();
}

void TZDBCursor::ClearRange() {
    table_.Range.Clear();
    InvalidateRecordBitmap();
}

void TZDBCursor::SetSearchKey(const uint8_t* keyRecord, int32_t keyFieldCount, bool partialKey) {
    // As with ranges, dataSize_ bytes are copied from keyRecord, so it must be at least that long.
    searchKey_.assign(keyRecord, keyRecord + dataSize_);
    searchKeyFieldCount_ = keyFieldCount;
    searchKeyPartial_ = partialKey;
}

void TZDBCursor::SetCondition(IZDBScanExpression* condition) {
    table_.Condition = condition;
    InvalidateRecordBitmap();
}

void TZDBCursor::SetFilterCallback(std::function<bool(const uint8_t* record)> callback) {
    table_.Filter = std::move(callback);
    InvalidateRecordBitmap();
}

void TZDBCursor::InvalidateRecordBitmap() {
    table_.Bitmap.Invalidate();
}

void TZDBCursor::AssignFieldDefs(const TZDBFieldDefs& fields,
                                 const TZDBConstraintDefs& constraints) {
    tableFieldDefs_.Clear();
    tableFieldDefs_.Assign(fields);
    // A projected cursor keeps its visible fields and mapping; otherwise the visible fields are
    // the table fields, mapped one to one.
    if (!projected_) {
        fieldDefs_.Clear();
        fieldDefs_.Assign(fields);
        tableFieldNos_.resize(static_cast<size_t>(fields.Count()));
        for (int32_t i = 0; i < fields.Count(); ++i)
            tableFieldNos_[static_cast<size_t>(i)] = i;
    }
    dataSize_ = 0;
    if (fields.Count() > 0) {
        const TZDBFieldDef& last = fields.GetFieldDef(fields.Count() - 1);
        // The data length is the end of the last field: a last field at offset 40 with 8 bytes
        // gives 48, and the buffer adds BufferTailSize for the bookmark.
        dataSize_ = last.MemoryOffset + last.MemoryDataSize;
    }
    bufferSize_ = dataSize_ + BufferTailSize;
    constraintDefs_.Clear();
    constraintDefs_.Assign(constraints);
}

void TZDBCursor::AssignIndexDefs(const TZDBIndexDefs& indexes) {
    indexDefs_.Clear();
    indexDefs_.Assign(indexes);
}

void TZDBCursor::SetResult(int32_t code, std::string text) {
    resultCode_ = code;
    // Only crOtherError keeps the caller's text; every other code takes the standard text for that
    // code.
    resultText_ = code == crOtherError ? std::move(text) : ZDBCursorResultText(code);
}

void TZDBCursor::ClearDefinitions() {
    fieldDefs_.Clear();
    tableFieldDefs_.Clear();
    tableFieldNos_.clear();
    // Clearing the projection flag lets the next AssignFieldDefs rebuild the visible fields and
    // the identity mapping.
    projected_ = false;
    indexDefs_.Clear();
    constraintDefs_.Clear();
}
