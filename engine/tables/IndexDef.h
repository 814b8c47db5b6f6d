#pragma once
// TZDBIndexColumn and TZDBIndexDef: an index of a table, its ordered columns and its B-tree root.
//
// Column stream form: byte n, n bytes of FieldName, byte Descending, byte CaseInsensitive,
// int32 MaxIndexedSize.
// Index stream form: header; byte IndexKind; byte Unique; byte Primary; int32 column count;
// int32 RootPageNo; the columns in order. Temporary, SessionID and IndexVersion are not stored.
#include "engine/tables/MetaObjectDef.h"

#include <memory>
#include <string>
#include <vector>

class TZDBIndexColumn {
public:
    std::string FieldName;
    bool Descending = false;
    bool CaseInsensitive = false;
    int32_t MaxIndexedSize = 0; // bytes of the column's memory data a key holds

    void Assign(const TZDBIndexColumn& source) { *this = source; }
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
};

class TZDBIndexDef : public TZDBMetaObjectDef {
public:
    // The key length of a column set from lists: 20 characters of 8-bit text.
    static constexpr int32_t DefaultMaxIndexedSize = 20;

    uint8_t IndexKind = 0;
    bool Unique = false;
    bool Primary = false;
    int32_t RootPageNo = -1;
    bool Temporary = false;
    int32_t SessionID = -1;
    int32_t IndexVersion = 0;
    int32_t Reserved = 0; // copied, not stored

    void Assign(const TZDBMetaObjectDef& source) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;

    int32_t ColumnCount() const { return static_cast<int32_t>(columns_.size()); }
    // Grows by new columns or frees the last ones.
    void SetColumnCount(int32_t count);
    TZDBIndexColumn& GetColumn(int32_t index) const;
    // Three lists of equal length: direction "DESC" makes a column descending, case "NO_CASE"
    // case-insensitive; every column's MaxIndexedSize becomes 20. Unequal lengths raise "Error -
    // different lists length. L1 = %d, L2 = %d" (10278 for directions, 10279 for cases).
    void SetColumns(const std::vector<std::string>& fieldNames,
                    const std::vector<std::string>& directions,
                    const std::vector<std::string>& cases);

private:
    std::vector<std::unique_ptr<TZDBIndexColumn>> columns_;
};
