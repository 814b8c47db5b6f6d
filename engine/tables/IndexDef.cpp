/*
 * Reads, writes and copies index definitions and their columns. An index's stream form carries its
 * column count before its root page, then each column's stream form in order; Temporary, SessionID
 * and IndexVersion stay out of it. Columns are owned by the index through unique pointers;
 * SetColumnCount is the resizing path that Assign and SetColumns use, and GetColumn is the
 * bounds-checked accessor.
 */
#include "engine/tables/IndexDef.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/DefinitionStream.h"
#include "engine/values/StreamItems.h"
#include "platform/text/Format.h"

using namespace zdb;
using namespace zdb::defstream;

namespace {

// The smallest stored column: empty name, two flags and the key size.
constexpr int32_t kMinColumnBytes = 1 + 1 + 1 + 4;

// Marked noreturn so the callers' checks need no code after the call.
[[noreturn]] void ThrowLengths(int32_t code, size_t l1, size_t l2) {
    throw EZDBException(code, "Error - different lists length. L1 = %d, L2 = %d",
                        {static_cast<int64_t>(l1), static_cast<int64_t>(l2)});
}

} // namespace

void TZDBIndexColumn::LoadFromStream(TStream& stream) {
    FieldName = ReadShortString(stream, TLengthForm::Byte, ColumnNameLength, ColumnName);
    Descending = ReadBool(stream, ColumnDescending);
    CaseInsensitive = ReadBool(stream, ColumnCaseInsensitive);
    MaxIndexedSize = ReadItem<int32_t>(stream, ColumnMaxIndexedSize);
    // A negative key size is rejected; zero is accepted.
    if (MaxIndexedSize < 0) ThrowBadStreamItem(stream, 4, ColumnMaxIndexedSize);
}

void TZDBIndexColumn::SaveToStream(TStream& stream) const {
    WriteShortString(stream, FieldName, TLengthForm::Byte, ColumnNameLength, ColumnName);
    WriteBool(stream, Descending, ColumnDescending);
    WriteBool(stream, CaseInsensitive, ColumnCaseInsensitive);
    WriteItem<int32_t>(stream, MaxIndexedSize, WriteCode(ColumnMaxIndexedSize));
}

void TZDBIndexDef::Assign(const TZDBMetaObjectDef& source) {
    TZDBMetaObjectDef::Assign(source);
    auto* index = dynamic_cast<const TZDBIndexDef*>(&source);
    if (!index) return;
    IndexKind = index->IndexKind;
    Unique = index->Unique;
    Primary = index->Primary;
    RootPageNo = index->RootPageNo;
    Temporary = index->Temporary;
    SessionID = index->SessionID;
    IndexVersion = index->IndexVersion;
    Reserved = index->Reserved;
    // Existing column objects are reused, only the surplus freed or added, before each is copied.
    SetColumnCount(index->ColumnCount());
    for (int32_t i = 0; i < ColumnCount(); ++i)
        GetColumn(i).Assign(index->GetColumn(i));
}

void TZDBIndexDef::SaveToStream(TStream& stream) const {
    TZDBMetaObjectDef::SaveToStream(stream);
    WriteItem<uint8_t>(stream, IndexKind, WriteCode(defstream::IndexKind));
    WriteBool(stream, Unique, IndexUnique);
    WriteBool(stream, Primary, IndexPrimary);
    WriteItem<int32_t>(stream, ColumnCount(), WriteCode(IndexColumnCount));
    WriteItem<int32_t>(stream, RootPageNo, WriteCode(IndexRootPage));
    for (const auto& column : columns_)
        column->SaveToStream(stream);
}

void TZDBIndexDef::LoadFromStream(TStream& stream) {
    TZDBMetaObjectDef::LoadFromStream(stream);
    IndexKind = ReadItem<uint8_t>(stream, defstream::IndexKind);
    Unique = ReadBool(stream, IndexUnique);
    Primary = ReadBool(stream, IndexPrimary);
    // The count is read before the root page to match the written order, but checked after it.
    int32_t count = ReadItem<int32_t>(stream, IndexColumnCount);
    RootPageNo = ReadItem<int32_t>(stream, IndexRootPage);
    // -1, the default, is the lowest root page accepted.
    if (RootPageNo < -1) ThrowBadStreamItem(stream, 4, IndexRootPage);
    // Each column takes at least kMinColumnBytes (7) bytes, so a count the remaining stream cannot
    // hold is rejected before any column is allocated: with 50 bytes left, 8 columns need 56 and
    // fail. The product is taken in 64 bits so a huge count cannot wrap.
    if (count < 0 ||
        static_cast<int64_t>(count) * kMinColumnBytes > stream.GetSize() - stream.GetPosition())
        ThrowBadStreamItem(stream, 4, IndexColumnCount);
    // Temporary is not stored, so a loaded index counts as stored; SessionID and IndexVersion keep
    // their values.
    Temporary = false;
    // Old columns are dropped only after every header check has passed.
    columns_.clear();
    for (int32_t i = 0; i < count; ++i) {
        columns_.push_back(std::make_unique<TZDBIndexColumn>());
        columns_.back()->LoadFromStream(stream);
    }
}

void TZDBIndexDef::SetColumnCount(int32_t count) {
    // A negative count empties the list.
    if (count < 0) count = 0;
    while (ColumnCount() > count)
        columns_.pop_back();
    while (ColumnCount() < count)
        columns_.push_back(std::make_unique<TZDBIndexColumn>());
}

TZDBIndexColumn& TZDBIndexDef::GetColumn(int32_t index) const {
    if (index < 0 || index >= ColumnCount())
        throw Exception(Format("List index out of bounds (%d)", {index}));
    return *columns_[static_cast<size_t>(index)];
}

void TZDBIndexDef::SetColumns(const std::vector<std::string>& fieldNames,
                              const std::vector<std::string>& directions,
                              const std::vector<std::string>& cases) {
    // Both length checks run before any column changes, so a failed call leaves the index
    // untouched.
    if (fieldNames.size() != directions.size())
        ThrowLengths(10278, fieldNames.size(), directions.size());
    if (fieldNames.size() != cases.size()) ThrowLengths(10279, fieldNames.size(), cases.size());
    SetColumnCount(static_cast<int32_t>(fieldNames.size()));
    for (size_t i = 0; i < fieldNames.size(); ++i) {
        TZDBIndexColumn& column = *columns_[i];
        column.FieldName = fieldNames[i];
        // Matching is exact: "desc" or "ASC" both give an ascending column, and any case string
        // other than "NO_CASE" gives a case-sensitive one.
        column.Descending = directions[i] == "DESC";
        column.CaseInsensitive = cases[i] == "NO_CASE";
        column.MaxIndexedSize = DefaultMaxIndexedSize;
    }
}
